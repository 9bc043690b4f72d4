#!/usr/bin/env python3
"""screen_bench and its driver (tests/acceptance/driver.py) on a planted build tree whose program
ends where the real one would run: at once, a moment later, or after reading its first line (a
build that does not take the start script's lock ends so). Whatever the moment, the driver ends
with a message that the program ended, never waiting for ever on the program's control pipe; and
screen_bench itself ends so, with that message."""
import os
import signal
import stat
import subprocess
import sys
import tempfile
import threading
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
PROJECT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(PROJECT, "tests", "acceptance"))

import driver  # noqa: E402
from flows import choose_application  # noqa: E402

# Far beyond what the driver takes to tell a program that ended; only a driver that waits for ever
# reaches it.
ENDS_WITHIN_S = 90

def first_steps(program):
    """What screen_bench asks of the program first: the application chosen, then its texts no longer
    noted (a line to the pipe alone)."""
    choose_application(program, "Velmora")
    program.stop_noting_texts()


def two_lines(program):
    """A line to the pipe, the program's end awaited, and another line."""
    program.stop_noting_texts()
    driver.wait_until(lambda: program.process.poll() is not None, ENDS_WITHIN_S, 0.05, "the program's end")
    program.stop_noting_texts()


# (what the program does, its shell text, the command the start runs under or None, what the driver
# is asked, a piece of its message)
PROGRAMS = [
    ("it ends at once", "exit 3", None, first_steps, "the program ended (3)"),
    ("it ends a moment later, its pipe never opened", "sleep 0.5; exit 3", None, first_steps,
     "the program ended (3)"),
    ("it ends at once, only a line asked of it", "exit 3", None, lambda program: program.stop_noting_texts(),
     "the program ended (3) before it opened its control pipe"),
    ("it reads its first line and ends", 'exec 3<>"$VELMORA_TEST_CONTROL"; read -r line <&3; exit 4', None,
     first_steps, "the program ended"),
    ("it reads its first line and ends before the second", 'exec 3<>"$VELMORA_TEST_CONTROL"; read -r line <&3; exit 4',
     None, two_lines, "the program ended (4) while its control pipe was written to"),
    ("the command the start runs under ends at once", "exec sleep 600", ["sh", "-c", "exit 5"], first_steps,
     "the program ended (5)"),
]


def planted_build(folder, program):
    """A build tree with the three files the driver starts: the program (its shell text), the install
    hook (nothing to do) and the instrument simulator (names a device, ends on "quit")."""
    files = {
        "Velmora": program,
        "velmora-install": "exit 0",
        "velmora-simulator": 'echo /dev/null\nwhile read -r line; do [ "$line" = quit ] && exit 0; done',
    }
    os.makedirs(os.path.join(folder, "bin"))
    for name, text in files.items():
        path = os.path.join(folder, "bin", name)
        with open(path, "w") as script:
            script.write("#!/bin/sh\n" + text + "\n")
        os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)


class PlantedScreen:
    """A screen as the driver sees one, without an X server: the program is given a display name and
    never gets as far as drawing."""

    def program_env(self):
        return dict(os.environ, DISPLAY=":99")

    def attach(self, program):
        pass

    def screenshot(self, path):
        raise OSError("no X server")

    def keys(self, *keys):
        raise subprocess.CalledProcessError(1, "xdotool")


class ScreenBenchDriverTest(unittest.TestCase):
    def ends_with_message(self, work, told):
        """Runs work on a thread of its own: it must end within ENDS_WITHIN_S with the driver's
        message that the program ended, which holds told."""
        outcome = []

        def run():
            try:
                work()
                outcome.append(None)
            except AssertionError as failure:
                outcome.append(str(failure))

        thread = threading.Thread(target=run, daemon=True)
        thread.start()
        thread.join(ENDS_WITHIN_S)
        self.assertFalse(thread.is_alive(), "the driver still waits after %d s" % ENDS_WITHIN_S)
        self.assertIsNotNone(outcome[0], "the driver went on as if the program ran")
        self.assertIn(told, outcome[0])

    def test_the_driver_ends_on_a_program_that_ends(self):
        for what, text, wrapper, work, told in PROGRAMS:
            with self.subTest(what), tempfile.TemporaryDirectory() as folder:
                planted_build(folder, text)
                saved = driver.BUILD
                driver.BUILD = folder
                self.addCleanup(setattr, driver, "BUILD", saved)
                program = driver.Program(PlantedScreen(), wrapper=wrapper or ())
                try:
                    self.ends_with_message(lambda: work(program), told)
                finally:
                    program.close()
                    program.remove()

    def test_screen_bench_ends_with_the_message(self):
        if not driver.recording("river-1200k-5beam-variable-cells.pd0"):
            self.skipTest("the shared recordings are absent")
        with tempfile.TemporaryDirectory() as folder:
            planted_build(folder, "exit 3")
            # A session of its own, so that a screen_bench that waits is taken down with its X server.
            bench = subprocess.Popen([sys.executable, os.path.join(HERE, "screen_bench.py"), "live", "--build", folder,
                                      "--rounds", "1", "--ensembles", "1"], stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, text=True, start_new_session=True)
            try:
                out, err = bench.communicate(timeout=ENDS_WITHIN_S)
            except subprocess.TimeoutExpired:
                os.killpg(bench.pid, signal.SIGKILL)
                bench.communicate()
                self.fail("screen_bench still waits after %d s" % ENDS_WITHIN_S)
        self.assertNotEqual(bench.returncode, 0, out + err)
        self.assertIn("the program ended (3)", err, out + err)


if __name__ == "__main__":
    unittest.main()
