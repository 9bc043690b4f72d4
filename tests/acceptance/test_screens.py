"""Every page and dialog of both applications on a handheld's screen and on a laptop's: saved as
screenshots and checked where a fault would show (a page left empty, a control cut off by its page
or the screen, a text cut short or too small to read, a control too small to tap)."""
import os
import unittest

import screen_checks
from driver import SHOTS, Element, Program, Screen, colours_in, wait_until
from flows import answer_box, box_text, choose_application
from test_section import run_wizard

SIZES = [(480, 640), (1280, 800)]
APPLICATIONS = [("Velmora", "moving-boat"), ("Section-by-Section", "section")]


def file_name(text):
    return "".join(c if c.isalnum() else "-" for c in text).strip("-").lower()


class PageScreens(unittest.TestCase):
    def check_page(self, program, rows, tab, shot):
        listing = program.elements()
        views = [i for i, e in enumerate(listing) if "CTabView" in e.cls and e.kind == "widget"]
        self.assertTrue(views, "no tab view on the screen")
        view = listing[views[0]]
        screen = program.screen
        self.assertTrue(view.x >= 0 and view.y >= 0 and view.x + view.w <= screen.width
                        and view.y + view.h <= screen.height, "%s: the control is cut off (%s)" % (tab, shot))
        # The page on show: the tab view's visible child window.
        pages = [i for i in range(views[0] + 1, len(listing)) if listing[i].kind == "widget"
                 and listing[i].depth == view.depth + 1]
        self.assertTrue(pages, "%s: no page shows (%s)" % (tab, shot))
        page = listing[pages[0]]
        controls = []
        for e in listing[pages[0] + 1:]:
            if e.depth <= page.depth:
                break
            controls.append(e)
        if len([c for c in controls if c.kind == "widget"]) < 3:
            self.fail("%s: the page shows next to nothing (%s)" % (tab, shot))
        # Every control of the page lies within the page: one that reaches past its edge is cut off.
        for control in controls:
            if control.kind == "widget" and control.w > 0 and control.h > 0:
                self.assertTrue(page.contains(control), "%s: %r reaches past its page %r (%s)" % (tab, control, page, shot))
        # Drawn, not blank: a page shows text and lines in several colours.
        self.assertGreater(colours_in(rows, page.x, page.y, page.w, page.h), 3, "%s: the page is blank (%s)" % (tab, shot))

    def show_page(self, program, index, tab, name):
        element = program.find(kind="tab", text=tab)[0]
        program.screen.click(*element.centre)
        wait_until(lambda: program.current_tab() == index, 10, message="page " + tab)
        shot = os.path.join(SHOTS, name)
        _, _, rows = program.settled_screenshot(shot)
        self.check_page(program, rows, tab, shot)
        self.check_screen(program, tab)

    def check_screen(self, program, where, shot=None):
        """Every text on the screen whole and readable, every control tappable, every window on it."""
        if shot:
            program.settled_screenshot(os.path.join(SHOTS, shot))
        with self.subTest(screen=where):
            screen_checks.assert_readable_and_tappable(self, program, where)

    def check_menus(self, program, prefix):
        """The menu bar's menus, opened one after the other."""
        for title in [e.text for e in program.find(kind="item", cls="QMenuBar")]:
            program.click(kind="item", cls="QMenuBar", text=screen_checks.plain(title))
            program.wait_for(kind="window", cls="QMenu")
            self.check_screen(program, "menu " + title, "%s-menu-%s.png" % (prefix, file_name(title)))
            program.screen.keys("Escape")
            wait_until(lambda: not program.find(kind="window", cls="QMenu"), 10, message="the menu to close")

    def leave_load_dialog(self, program, where, open_dialog, leave, shot=None):
        """Opens a Load... dialog, leaves it by Cancel or Escape and sees the program answer: the
        dialog goes at once, the screen listing comes and the tabs still change."""
        open_dialog()
        dialog = program.wait_for(kind="window", cls="CFileOpenDialog")
        if shot:
            self.check_screen(program, where + " Load...", shot)
        if leave == "Cancel":
            program.click(text="Cancel", within=dialog)
        else:
            program.screen.keys("Escape")
        wait_until(lambda: not program.find(kind="window", cls="CFileOpenDialog"), 10, 0.2,
                   "%s's Load... to close after %s" % (where, leave))
        current = program.current_tab()
        other = 0 if current != 0 else 1
        program.click(kind="tab", text=[t.text for t in program.find(kind="tab")][other])
        wait_until(lambda: program.current_tab() == other, 10, 0.2, "the program to answer after " + leave)

    def check_load_dialogs(self, program, short, prefix, leave):
        """The Playback page's File menu, and every Load... of the application left by Cancel or
        Escape (a Load... left so once froze the program for good)."""
        def playback_load():
            program.click(kind="tab", text="Playback")
            program.click(cls="CIconButton", text="File")
            program.wait_for(kind="window", cls="QMenu")
            self.check_screen(program, "Playback File menu", prefix + "-playback-file-menu.png")
            program.click(kind="item", cls="QMenu", text="Load...")

        self.leave_load_dialog(program, "Playback", playback_load, leave, prefix + "-playback-load.png")
        if short == "moving-boat":
            def setup_load():
                program.click(kind="tab", text="Setup")
                program.click(text="Configuration File")
                program.click(kind="item", text="Load...")

            self.leave_load_dialog(program, "Setup", setup_load, leave)

    def check_dialogs(self, program, short, prefix, leave):
        """The program's own dialogs (About, Edit Notes with its message) and the application's."""
        self.check_menus(program, prefix)
        self.check_load_dialogs(program, short, prefix, leave)
        program.menu("Help", "About...")
        about = program.wait_for(kind="window", text="About")
        self.check_screen(program, "About", prefix + "-about.png")
        program.click(text="OK", within=about)
        wait_until(lambda: not program.find(kind="window", text="About"), 10, message="About to close")
        program.menu("File", "Edit Notes")  # without a measurement it says what it needs
        wait_until(lambda: box_text(program) or program.find(kind="window", cls="QDialog"), 20, 0.3, "Edit Notes")
        self.check_screen(program, "Edit Notes", prefix + "-notes.png")
        if box_text(program):
            answer_box(program, "OK")
        else:
            program.screen.keys("Escape")
        program.click(kind="tab", text="Setup")
        program.click(text="Configuration File")
        self.check_screen(program, "Configuration File menu", prefix + "-configuration-menu.png")
        if short == "moving-boat":
            program.click(kind="item", text="Factory Default")  # so that there are settings to change
            program.wait_for(id=6213, text="Factory Defaults Loaded")
            program.click(text="Configuration File")
            program.click(kind="item", text="Change Settings")
            dialog = program.wait_for(kind="window", text="Change Settings")
            self.check_screen(program, "Change Settings", prefix + "-change-settings.png")
            program.click(text="Cancel", within=dialog)
        else:
            program.screen.keys("Escape")  # the wizard opens the menu itself

            def visit(page):
                self.check_screen(program, "wizard " + page, "%s-wizard-%s.png" % (prefix, page.lower()))
                if page != "File":
                    return
                # Browse: the file dialog takes the wizard's place, with one row of buttons; left by
                # Cancel or Escape, it goes and the wizard stays.
                program.click(text="Browse", within=program.wait_for(kind="window", cls="CSiteWizard"))
                browse = program.wait_for(kind="window", cls="CFileSaveDialog")
                wizard = program.find(kind="window", cls="CSiteWizard")[0]
                self.check_screen(program, "Browse", prefix + "-wizard-browse.png")
                self.assertTrue(browse.contains(wizard), "%r does not cover %r" % (browse, wizard))
                if leave == "Cancel":
                    program.click(text="Cancel", within=browse)
                else:
                    program.screen.keys("Escape")
                wait_until(lambda: not program.find(kind="window", cls="CFileSaveDialog"), 10, message="Browse to close")
                program.wait_for(kind="window", cls="CSiteWizard")

            run_wizard(program, visit)

    def test_every_page_of_both_applications_at_both_sizes(self):
        # The dialogs are left by Cancel on the handheld's screen and by Escape on the laptop's.
        for (width, height), leave in zip(SIZES, ("Cancel", "Escape")):
            for application, short in APPLICATIONS:
                with self.subTest(size="%dx%d" % (width, height), application=application):
                    screen = Screen(width, height)
                    program = Program(screen, simulator_args=[])
                    try:
                        program.wait_for(text="Section-by-Section", cls="QPushButton", timeout=60)
                        self.check_screen(program, "the choice", "choice-%dx%d.png" % (width, height))
                        choose_application(program, application)
                        # No window manager runs: the window takes the screen by itself.
                        window = program.find(kind="window", cls="QMainWindow")[0]
                        self.assertEqual((window.x, window.y, window.w, window.h), (0, 0, width, height))
                        tabs = [t.text for t in program.find(kind="tab")]
                        self.assertGreaterEqual(len(tabs), 5, tabs)
                        for index, tab in enumerate(tabs):
                            with self.subTest(tab=tab):
                                self.show_page(program, index, tab, "%s-%dx%d-%d-%s.png" % (
                                    short, width, height, index, file_name(tab)))
                        self.check_dialogs(program, short, "%s-%dx%d" % (short, width, height), leave)
                        program.close()
                        self.assertEqual(program.process.returncode, 0, program.output())
                    finally:
                        program.close()
                        program.remove()
                        screen.close()


def line(kind, cls, place, text="", fit=(-1,) * 6, enabled=True):
    """One line of the screen listing as the program writes it."""
    return Element([kind, cls, "0", *map(str, place), "1" if enabled else "0", "1", "0", text, *map(str, fit)])


class ScreenChecks(unittest.TestCase):
    """The checks themselves, on listings of the screens that once passed them: the Playback page's
    File menu at 1280x800 drawn as "Lo.....", the menu bar's "File" 29 px wide and the History page's
    Use check box 28 px wide; and a listing whose verdict its own numbers contradict (a menu item
    called whole that needs more than its room), which the check does not take on trust."""
    SCREEN = line("screen", "QScreen", (0, 0, 1280, 800), "touch 35 text 10")
    LOAD = (28, 166, 264, 39)

    def test_a_cut_or_unmeasured_menu_text_and_a_small_target_fail(self):
        cases = [
            ("Load... drawn cut", line("item", "QMenu", self.LOAD, "Load...", (98, 31, 40, 39, 24, 0)), "needs 98x31"),
            ("Load... not measured", line("item", "QMenu", self.LOAD, "Load..."), "not measured"),
            ("the menu bar's File", line("item", "QMenuBar", (0, 0, 29, 40), "File", (26, 25, 26, 40, 20, 1)), "29x40"),
            ("a list's check box", line("check", "CGridList", (4, 60, 28, 30)), "28x30"),
            ("Load... called whole, needing more than its room",
             line("item", "QMenu", self.LOAD, "Load...", (98, 31, 96, 39, 24, 1)), "(the listing calls it whole)"),
        ]
        for name, element, said in cases:
            with self.subTest(name):
                found = screen_checks.problems([self.SCREEN, element], 1280, 800)
                self.assertEqual(len(found), 1, found)
                self.assertIn(said, found[0])

        whole = [self.SCREEN, line("item", "QMenu", self.LOAD, "Load...", (96, 31, 96, 39, 24, 1)),
                 line("item", "QMenu", self.LOAD, "Save As...", (118, 31, 118, 39, 24, 1), enabled=False),
                 line("item", "QMenuBar", (0, 0, 60, 40), "File", (26, 25, 26, 40, 20, 1)),
                 line("check", "CGridList", (4, 60, 35, 37))]
        self.assertEqual(screen_checks.problems(whole, 1280, 800), [])
