"""Every page of both applications on a handheld's screen and on a laptop's: saved as screenshots and
checked where a fault would show (a page left empty, a control cut off by its page or the screen)."""
import os
import time
import unittest

from driver import SHOTS, Program, Screen, colours_in, wait_until
from flows import choose_application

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
        time.sleep(0.5)  # the page paints
        shot = os.path.join(SHOTS, name)
        _, _, rows = program.screen.screenshot(shot)
        self.check_page(program, rows, tab, shot)

    def test_every_page_of_both_applications_at_both_sizes(self):
        for width, height in SIZES:
            for application, short in APPLICATIONS:
                with self.subTest(size="%dx%d" % (width, height), application=application):
                    screen = Screen(width, height)
                    program = Program(screen, simulator_args=[])
                    try:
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
                    finally:
                        program.close()
                        program.remove()
                        screen.close()
