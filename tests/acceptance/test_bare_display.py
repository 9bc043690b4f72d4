"""A display where no window manager runs (a kiosk's bare X server): nobody places, frames or focuses
the program's windows, so the program does. Its window takes the whole screen and F11 switches full
screen off and on; the application choice, message boxes and dialogs draw a frame of their own; when
one closes the keyboard is back with the window (F11, Ctrl+A and Ctrl+Q work without a tap); and
while the operator chooses the application the window shows no failure text."""
import os
import subprocess
import unittest

from driver import SHOTS, Program, Screen, colours_in, wait_until
from flows import answer_box, choose_application

WIDTH, HEIGHT = 1280, 800
FRAME = 2  # the width of a dialog's own frame


class BareDisplay(unittest.TestCase):
    def assert_framed(self, rows, window, shot):
        """Every pixel of the window's outermost lines is the frame's dark line."""
        def pixel(x, y):
            return rows[y][x * 3:x * 3 + 3]

        left, top, right, bottom = window.x, window.y, window.x + window.w - 1, window.y + window.h - 1
        edge = []
        for offset in range(FRAME):
            edge += [pixel(x, top + offset) for x in range(left, right + 1)]
            edge += [pixel(x, bottom - offset) for x in range(left, right + 1)]
            edge += [pixel(left + offset, y) for y in range(top, bottom + 1)]
            edge += [pixel(right - offset, y) for y in range(top, bottom + 1)]
        light = [pixel for pixel in edge if sum(pixel) > 3 * 64]
        self.assertFalse(light, "%r has no frame of its own: %d of %d edge pixels are light (%s)" % (
            window, len(light), len(edge), shot))

    def main_window(self, program):
        return program.find(kind="window", cls="QMainWindow")[0]

    def test_the_window_takes_the_screen_dialogs_draw_frames_and_the_keyboard_comes_back(self):
        screen = Screen(WIDTH, HEIGHT)
        self.addCleanup(screen.close)
        program = Program(screen, simulator_args=[])
        self.addCleanup(program.remove)
        self.addCleanup(program.close)

        choice = program.wait_for(kind="window", cls="QDialog", timeout=60)
        program.wait_for(cls="QPushButton", text="Section-by-Section")
        main = self.main_window(program)
        self.assertEqual((main.x, main.y, main.w, main.h), (0, 0, WIDTH, HEIGHT))
        shot = os.path.join(SHOTS, "bare-choice.png")
        _, _, rows = program.settled_screenshot(shot)
        self.assert_framed(rows, choice, shot)
        # Beside the choice, across the middle of the window, only the window's white: no text of a
        # failed start-up is drawn behind it.
        for x in (choice.x - 200, choice.x + choice.w):
            self.assertEqual(colours_in(rows, x, choice.y, 200, choice.h, step=1), 1, shot)

        choose_application(program, "Velmora")
        # F11 from the keyboard, which is back with the window: full screen off and on again.
        screen.keys("F11")
        wait_until(lambda: self.main_window(program).w == 480, 10, 0.2, "the window to leave full screen")
        screen.keys("F11")
        wait_until(lambda: self.main_window(program).w == WIDTH, 10, 0.2, "the window to take the screen again")

        # A message box, framed; once answered, Ctrl+A opens the About box, framed; once closed,
        # Ctrl+Q ends the program.
        program.menu("Tools", "Re-Connect!")
        box = program.wait_for(kind="window", cls="QMessageBox")
        program.wait_for(cls="QLabel", within=box)
        shot = os.path.join(SHOTS, "bare-message-box.png")
        self.assert_framed(program.settled_screenshot(shot)[2], box, shot)
        self.assertIn("establish a new link", answer_box(program, "No"))

        screen.keys("ctrl+a")
        about = program.wait_for(kind="window", text="About")
        program.wait_for(cls="QPushButton", text="OK", within=about)
        shot = os.path.join(SHOTS, "bare-about.png")
        self.assert_framed(program.settled_screenshot(shot)[2], about, shot)
        program.click(cls="QPushButton", text="OK", within=about)
        wait_until(lambda: not program.find(kind="window", text="About"), 10, 0.2, "the About box to close")

        screen.keys("ctrl+q")
        try:
            program.process.wait(30)
        except subprocess.TimeoutExpired:
            self.fail("Ctrl+Q did not end the program: %s" % program.keep_screen("bare-ctrl-q"))
        self.assertEqual(program.process.returncode, 0, program.output())


if __name__ == "__main__":
    unittest.main()
