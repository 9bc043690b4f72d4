"""The README's route without a display: the start script (what ./run.sh runs) with no DISPLAY serves
the program over VNC from a virtual X server, window manager and VNC server of its own. What it
shows is checked twice: as the X server holds it (xwd, as every other scenario's screenshots) and as
a VNC viewer sees it (vncsnapshot). Nobody else gets in: the VNC server asks for the password shown
in the terminal, and the X server turns away a client without the cookie of its authority file."""
import os
import socket
import stat
import subprocess
import unittest

from driver import SHOTS, HeadlessScreen, Program, colour_spread
from flows import answer_box, choose_application

# A window drawn with its text: more than a few colours, and no colour takes almost all of it.
MANY_COLOURS = 8
MOSTLY_ONE = 0.97


class HeadlessRoute(unittest.TestCase):
    def start(self):
        screen = HeadlessScreen()
        program = Program(screen, simulator_args=[])
        self.addCleanup(program.remove)
        self.addCleanup(program.close)
        return screen, program

    def assert_shows_text(self, screen, element, name):
        """The window shows its text in the X server's picture and in the viewer's."""
        pictures = {
            "X server": screen.screenshot(os.path.join(SHOTS, "headless-%s-x-server.png" % name)),
            "VNC viewer": screen.viewer_screenshot(os.path.join(SHOTS, "headless-%s-vnc-viewer.png" % name)),
        }
        for source, (width, height, rows) in pictures.items():
            self.assertEqual((width, height), (screen.width, screen.height), source)
            colours, commonest = colour_spread(rows, element.x, element.y, element.w, element.h)
            self.assertGreater(colours, MANY_COLOURS, "%s: %s is not drawn in the %s's picture" % (name, element, source))
            self.assertLess(commonest, MOSTLY_ONE, "%s: %s is one colour in the %s's picture" % (name, element, source))

    def test_the_choice_a_menu_and_a_message_box_show_their_text_to_the_x_server_and_the_viewer(self):
        screen, program = self.start()
        choice = program.wait_for(kind="window", cls="QDialog", timeout=60)
        program.wait_for(cls="QPushButton", text="Section-by-Section")
        self.assert_shows_text(screen, choice, "choice")

        choose_application(program, "Velmora")
        program.click(kind="item", cls="QMenuBar", text="Tools")
        menu = program.wait_for(kind="window", cls="QMenu")
        program.wait_for(kind="item", cls="QMenu", text="Re-Connect!")
        self.assert_shows_text(screen, menu, "menu")

        program.click(kind="item", cls="QMenu", text="Re-Connect!")
        box = program.wait_for(kind="window", cls="QMessageBox", timeout=30)
        self.assert_shows_text(screen, box, "message-box")
        self.assertIn("establish a new link", answer_box(program, "No"))

        program.close()
        self.assertEqual(program.process.returncode, 0, program.output())

    def test_the_viewer_needs_the_password_and_an_x_client_the_cookie(self):
        screen, program = self.start()
        program.wait_for(kind="window", cls="QDialog", timeout=60)

        # The secrets are this user's only, and the terminal says where they are kept.
        self.assertEqual(stat.S_IMODE(os.stat(screen.run_dir).st_mode), 0o700)
        for secret in (screen.xauthority, screen.password_file):
            self.assertEqual(stat.S_IMODE(os.stat(secret).st_mode), 0o600, secret)
        self.assertIn(screen.run_dir, program.output())

        # The VNC server offers no way in but its password (security type 2, VNC authentication) ...
        self.assertEqual(rfb_security_types(screen.port), [2])
        # ... turns away a viewer with another password and shows the screen with the right one.
        wrong = ("Z" if screen.password[0] != "Z" else "Y") + screen.password[1:]
        with self.assertRaises(subprocess.CalledProcessError):
            screen.viewer_pixels(password=wrong)
        self.assertEqual(screen.viewer_pixels()[:2], (480, 640))

        # The X server turns away a client without the cookie, or with another one.
        other = os.path.join(program.temp, "other.xauth")
        open(other, "w").close()
        subprocess.run(["xauth", "-q", "-f", other, "source", "-"], input="add %s . %s\n" % (screen.display, "ab" * 16),
                       text=True, check=True)
        for authority in (os.devnull, other):
            refused = subprocess.run(["xwd", "-root", "-silent"], env=dict(screen.env, XAUTHORITY=authority),
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            self.assertNotEqual(refused.returncode, 0, authority)
            self.assertEqual(refused.stdout, b"", authority)
        self.assertEqual(screen.pixels()[:2], (480, 640))

        # Once the program has ended the secrets are gone with the display they opened.
        program.close()
        self.assertEqual(program.process.returncode, 0, program.output())
        for secret in (screen.xauthority, screen.password_file):
            self.assertFalse(os.path.exists(secret), secret)


def rfb_security_types(port):
    """The security types a VNC server offers a client of protocol 3.8."""
    with socket.create_connection(("127.0.0.1", port), timeout=10) as connection:
        version = connection.recv(12)
        if not version.startswith(b"RFB "):
            raise AssertionError("not a VNC server: %r" % version)
        connection.sendall(b"RFB 003.008\n")
        count = connection.recv(1)[0]
        types = b""
        while len(types) < count:
            types += connection.recv(count - len(types))
        return list(types)


if __name__ == "__main__":
    unittest.main()
