"""The README's route without a display: the start script (what ./run.sh runs) with no DISPLAY serves
the program over VNC from a virtual X server, window manager and VNC server of its own. What it
shows is checked twice: as the X server holds it (xwd, as every other scenario's screenshots) and as
a VNC viewer sees it (vncsnapshot). Nobody else gets in: the VNC server asks for the password shown
in the terminal, and the X server turns away a client without the cookie of its authority file."""
import os
import shutil
import socket
import stat
import subprocess
import tempfile
import unittest

from driver import SHOTS, HeadlessScreen, Program, Screen, colour_spread, temp_base, wait_until
from flows import answer_box, choose_application

# A window drawn with its text: more than a few colours, and no colour takes almost all of it.
MANY_COLOURS = 8
MOSTLY_ONE = 0.97


class HeadlessRoute(unittest.TestCase):
    def start(self, runtime=True, root=None):
        screen = HeadlessScreen(runtime)
        program = Program(screen, root=root, simulator_args=[])
        self.addCleanup(program.remove)
        self.addCleanup(program.close)
        return screen, program

    def assert_shows_text(self, program, element, name):
        """The window shows its text in the X server's picture (once the program has drawn it) and
        in the viewer's (once the VNC server has sent it)."""
        screen = program.screen

        def drawn(rows):
            colours, commonest = colour_spread(rows, element.x, element.y, element.w, element.h)
            return colours > MANY_COLOURS and commonest < MOSTLY_ONE

        pictures = {
            "X server": program.settled_screenshot(os.path.join(SHOTS, "headless-%s-x-server.png" % name)),
            "VNC viewer": screen.viewer_screenshot(os.path.join(SHOTS, "headless-%s-vnc-viewer.png" % name), drawn),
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
        self.assert_shows_text(program, choice, "choice")

        choose_application(program, "Velmora")
        program.click(kind="item", cls="QMenuBar", text="Tools")
        menu = program.wait_for(kind="window", cls="QMenu")
        program.wait_for(kind="item", cls="QMenu", text="Re-Connect!")
        self.assert_shows_text(program, menu, "menu")

        program.click(kind="item", cls="QMenu", text="Re-Connect!")
        box = program.wait_for(kind="window", cls="QMessageBox", timeout=30)
        self.assert_shows_text(program, box, "message-box")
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


    def test_the_viewer_lines_work_as_written_without_a_runtime_folder_and_for_a_deep_root(self):
        """The README's lines for a viewer that reads its password from a file, walked as written by
        a newcomer whose session sets no XDG_RUNTIME_DIR and whose device root lies deeper than 200
        characters: the files are where the README says, the terminal names them, and the two lines
        it shows, run in a shell as they stand, make the password file and bring the screen to
        TigerVNC's viewer (installed by tools/install-deps.sh --display, as the README says)."""
        temp = tempfile.mkdtemp(prefix="velmora-deep-", dir=temp_base())
        self.addCleanup(shutil.rmtree, temp, True)
        root = os.path.join(temp, *["a-folder-of-a-deep-device-root-%02d" % i for i in range(7)])
        self.assertGreater(len(root), 200)
        os.makedirs(root)
        screen, program = self.start(runtime=False, root=root)
        program.wait_for(kind="window", cls="QDialog", timeout=60)

        # Where the README says: /tmp/velmora-<uid>/ without XDG_RUNTIME_DIR, named by the SHA-1 sum of
        # a device root's path longer than 200 characters.
        key = subprocess.run(["bash", "-c", "printf '%s' \"$VELMORA_ROOT\" | sha1sum"], env=dict(os.environ, VELMORA_ROOT=root),
                             check=True, stdout=subprocess.PIPE, text=True).stdout.split()[0]
        self.assertEqual(screen.run_dir, "/tmp/velmora-%d" % os.getuid())
        self.assertEqual(screen.password_file, os.path.join(screen.run_dir, key + ".vncpasswd"))
        self.assertEqual(screen.xauthority, os.path.join(screen.run_dir, key + ".xauth"))
        self.assertTrue(os.path.isfile(screen.password_file))

        # The terminal's two lines, as they stand, in the user's shell. The password file they make
        # is the user's only under the usual umask, made afresh or over one an earlier line left
        # readable by every account.
        self.assertIsNotNone(screen.viewer_lines, program.terminal())
        home = os.path.join(temp, "home")
        os.makedirs(home)
        user = dict(os.environ, HOME=home)
        passwd = os.path.join(home, "velmora.passwd")
        for left_before in (False, True):
            if left_before:
                os.chmod(passwd, 0o644)
            subprocess.run(["bash", "-c", "umask 022; " + screen.viewer_lines[0]], env=user, check=True)
            self.assertTrue(os.path.isfile(passwd))
            self.assertEqual(stat.S_IMODE(os.stat(passwd).st_mode), 0o600, "left before: %s" % left_before)
        desk = Screen(800, 800)  # the display the viewer is shown on
        self.addCleanup(desk.close)
        viewer = subprocess.Popen(["bash", "-c", "exec " + screen.viewer_lines[1]], env=dict(desk.env, HOME=home),
                                  stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        self.addCleanup(stop, viewer)

        # The viewer's window shows the program's screen: 480x640 of it, drawn.
        def shown():
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "TigerVNC"], env=desk.env,
                                   stdout=subprocess.PIPE, text=True).stdout.split()
            if not found:
                return None
            geometry = subprocess.run(["xdotool", "getwindowgeometry", "--shell", found[0]], env=desk.env,
                                      stdout=subprocess.PIPE, text=True, check=True).stdout
            place = dict(line.split("=", 1) for line in geometry.split())
            x, y, w, h = (int(place[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))
            if (w, h) != (480, 640):
                return None
            colours, commonest = colour_spread(desk.pixels()[2], x, y, w, h)
            return (x, y) if colours > MANY_COLOURS and commonest < MOSTLY_ONE else None

        try:
            wait_until(shown, 60, 0.5, "the viewer to show the program's screen")
        finally:
            desk.screenshot(os.path.join(SHOTS, "headless-readme-viewer.png"))
        self.assertIsNone(viewer.poll(), viewer.stderr.read() if viewer.poll() is not None else "")
        program.close()
        self.assertEqual(program.process.returncode, 0, program.output())


def stop(process):
    """Ends a process the test started (the viewer) and closes its pipe."""
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait(10)
    if process.stderr:
        process.stderr.close()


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
