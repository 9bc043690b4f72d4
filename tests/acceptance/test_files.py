"""Files under faults: names whose files cannot be made are refused where they are chosen; a card that
fills up during a transect is told at the first block that does not reach the raw file, which keeps
every ensemble before it, the error log names the file in UTF-8 and the transect's configuration copy
is written once the card has room again; a named pipe chosen on the Playback page is refused at once,
and a damaged configuration copy is called damaged and replayed on the defaults only when the
operator says so; a start after the program was killed half a second after Save As has the saved
configuration loaded; two starts at once on a fresh device root leave one program running and the
registry sound; and a device root that cannot be written is told as such."""
import os
import re
import resource
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

import ensembles
import error_log
import screen_checks
from driver import SHOTS, Program, Screen, recording, temp_base, wait_until
from flows import (answer_box, box_text, choose_application, choose_in_load_dialog, find_files, load_factory_default,
                   load_for_playback, save_as)
from test_moving_boat import RIVER, enter_edge, error_log_lines, set_up, status, transect_rows

# The Setup page's label that names the configuration file.
CONFIG_LABEL = 6213
# The Playback page's file label and ensemble line.
PLAYBACK_FILE_LABEL = 6201
PLAYBACK_ENSEMBLE_LINE = 6219
# A measurement name in Cyrillic letters and euro signs (no character twice in a row: xdotool types
# the second of two alike as nothing).
FULL = "\u0420\u0435\u20ac\u043a\u0430\u20ac"
# The handheld's screen and a laptop's.
SIZES = [(480, 640), (1280, 800)]


def can_mount_a_card():
    """Whether a small tmpfs can be mounted in a mount namespace of this user's own (no root
    needed where the system lets users have namespaces)."""
    if not shutil.which("unshare"):
        return False
    probe = subprocess.run(["unshare", "--user", "--map-root-user", "--mount", "sh", "-c",
                            "mount -t tmpfs -o size=64k tmpfs /mnt"], stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
    return probe.returncode == 0


class Files(unittest.TestCase):
    def start(self, **options):
        screen = Screen(480, 640)
        self.addCleanup(screen.close)
        program = Program(screen, **options)
        self.addCleanup(program.remove)
        self.addCleanup(program.close)
        return program

    def test_names_whose_files_cannot_be_made_are_refused_when_saved(self):
        program = self.start()
        choose_application(program, "Velmora")
        load_factory_default(program)
        before = sorted(os.listdir(program.documents)) if os.path.isdir(program.documents) else []
        # 240 characters: a raw data file's path would not fit the file port (it was cut, and the
        # ensembles went to a file named by the prefix alone); 250: its name would not fit the
        # storage either (the start asked about every transect number for ever).
        for length in (240, 250):
            save_as(program, "R" * length)
            told = answer_box(program, "OK")
            self.assertIn("is too long for the files of its measurements", told)
            self.assertIn("Please choose a shorter name", told)
            program.wait_for(id=CONFIG_LABEL, text="Factory Defaults Loaded")
        after = sorted(os.listdir(program.documents)) if os.path.isdir(program.documents) else []
        self.assertEqual(after, before)
        program.close()
        self.assertEqual(program.process.returncode, 0, program.output())

    @unittest.skipUnless(recording(RIVER), "the recording %s is not beside the project" % RIVER)
    def test_a_card_that_fills_up_stops_the_recording_with_a_message_and_keeps_what_came_before(self):
        documents_free = 60 * 1024
        if can_mount_a_card():
            # The real card: a tmpfs mounted over My Documents, for the program alone.
            card = True
            wrapper = ["unshare", "--user", "--map-root-user", "--mount", "sh", "-c",
                       'mount -t tmpfs -o size=512k tmpfs "$0" && exec "$@"']
            preexec = None
        else:
            # A stand-in the test can make without a mount: a file size limit on the program (the
            # signal it sends ignored, so that the write fails as on a full card).
            card = False
            wrapper = []

            def preexec():
                resource.setrlimit(resource.RLIMIT_FSIZE, (documents_free, resource.RLIM_INFINITY))
                signal.signal(signal.SIGXFSZ, signal.SIG_IGN)

        screen = Screen(480, 640)
        self.addCleanup(screen.close)
        program = self.start_with_card(screen, wrapper, preexec, card)
        choose_application(program, "Velmora")
        # A name in Cyrillic letters and euro signs: the error log names its files as written. The
        # card is a tmpfs: the operator is warned and goes on.
        set_up(program, FULL, typing=type_slowly, in_memory=card)

        # What the program sees of My Documents (the card lives in its own mount namespace).
        seen = "/proc/%d/root%s" % (program.process.pid, program.documents) if card else program.documents
        if card:
            left = os.statvfs(seen).f_bavail * os.statvfs(seen).f_frsize
            with open(os.path.join(seen, "filler.bin"), "wb") as filler:
                filler.write(b"\0" * max(0, left - documents_free))

        program.click(kind="tab", text="DataCollection")
        program.click(text="Transect Start")
        if card:
            # A card kept only in memory before its first transect, then less room than ten minutes
            # of ensembles: the operator is asked, and goes on.
            self.assertIn("LOSS OF DATA", answer_box(program, "Yes"))
            warning = answer_box(program, "Yes")
            self.assertIn("ten minutes of ensembles take about", warning)
        enter_edge(program, "Left Edge", "5")
        # The first block that does not reach the raw file is told at once, while the page would
        # otherwise go on showing the transect in progress.
        told = wait_until(lambda: box_text(program) if "could not be written" in (box_text(program) or "") else None,
                          90, 0.3, "the failed write to be told")
        self.assertIn("The raw data file \\My Documents\\%s000r.000 could not be written" % FULL, told)
        self.assertIn("error = 28: No space left on device" if card else "error = 27: File too large", told)
        answer_box(program, "OK")
        wait_until(lambda: "Raw Data Not Recorded" in status(program), 20, 0.3, "the status to say so")
        program.screen.screenshot(os.path.join(SHOTS, "files-full-card.png"))

        # The transect is stopped as usual and keeps what was written.
        program.click(text="Transect Stop", timeout=60)
        enter_edge(program, "Right Edge", "3")
        if card:
            # The card has no room for the transect's configuration copy either: that is said too.
            self.assertIn("%s000w.xml failed with error = 28" % FULL, answer_box(program, "OK", 60))
        wait_until(lambda: program.find(text="Transect Start", enabled=True), 60, 0.3, "the transect to end")
        program.click(kind="tab", text="History")
        rows = wait_until(lambda: transect_rows(program), 20, 0.3, "the transect in the history")
        self.assertEqual([r[0] for r in rows], ["000"])
        if card:
            # Room again: the measurement's next save, the summary, writes the transect's copy with
            # its end and its notes (the copy on the card had kept its start).
            copy = os.path.join(seen, "%s000w.xml" % FULL)
            with open(copy, encoding="utf-8") as kept:
                self.assertNotIn("failed with error = 28", kept.read())
            os.remove(os.path.join(seen, "filler.bin"))
            program.click(text="Transect")
            program.click(kind="item", text="Save Summary...")
            program.click(text="OK", within=program.wait_for(kind="window", cls="CFileSaveDialog"))
            wait_until(lambda: find_files(seen, "Summary File.xml"), 20, 0.3, "the summary file")

            def caught_up():
                with open(copy, encoding="utf-8") as written:
                    return "%s000w.xml failed with error = 28" % FULL in written.read()
            wait_until(caught_up, 20, 0.3, "the copy to hold the transect's notes")

        with open(os.path.join(seen, "%s000r.000" % FULL), "rb") as raw:
            recorded, stray = ensembles.split(raw.read())
        self.assertEqual(stray, 0)
        self.assertGreater(len(recorded), 5)
        with open(recording(RIVER), "rb") as played:
            source, _ = ensembles.split(played.read())
        runs = ensembles.runs_of(recorded, source)
        self.assertIsNotNone(runs)
        self.assertEqual(len(runs), 1, runs)
        # The error log names the file and the error, in UTF-8.
        with open(os.path.join(program.root, "Windows", "ErrorLog.txt"), encoding="utf-8") as log:
            lines = [line for line in log if "Failed in method WriteData()" in line]
        self.assertEqual(len(lines), 1, lines)
        self.assertIn("the block of \\My Documents\\%s000r.000 did not reach the file" % FULL, lines[0])
        program.close()
        self.assertEqual(program.process.returncode, 0, program.output())
        # The system's error of the write stands in the module text, as in the message, and nothing
        # untrue beside it.
        self.assertIn("Module: ERROR: 0x%08X in " % (28 if card else 27), lines[0])
        error_log.assert_true(self, program)

    def start_with_card(self, screen, wrapper, preexec, card):
        """The program with the instrument on a recorded river; with a card, a device root whose My
        Documents is there for the card to be mounted on."""
        root = None
        if card:
            parent = tempfile.mkdtemp(prefix="velmora-card-")
            self.addCleanup(shutil.rmtree, parent, True)
            root = os.path.join(parent, "root")
            os.makedirs(os.path.join(root, "My Documents"))
            wrapper = [*wrapper, os.path.join(root, "My Documents")]
        program = Program(screen, root=root, simulator_args=["--file", recording(RIVER), "--rate", "50"],
                          wrapper=wrapper, preexec_fn=preexec)
        self.addCleanup(program.remove)
        self.addCleanup(program.close)
        return program

    def test_a_named_pipe_chosen_for_playback_is_refused_at_once(self):
        program = self.start()
        choose_application(program, "Velmora")
        os.makedirs(program.documents, exist_ok=True)
        os.mkfifo(os.path.join(program.documents, "Pipe000r.000"))
        load_for_playback(program, "Pipe000r.000")
        told = answer_box(program, "OK", 20)
        self.assertIn("Pipe000r.000 is not a file but a folder, a named pipe or a device", told)
        program.close()
        self.assertEqual(program.process.returncode, 0, program.output())

    def factory_default_saved_as(self, name):
        """A program on a device root of its own, Velmora chosen, whose factory default is saved as
        My Documents/NAME.xml and remembered for the next start."""
        program = self.start()
        choose_application(program, "Velmora")
        program.click(kind="tab", text="Setup")
        program.click(text="Configuration File")
        program.click(kind="item", text="Factory Default")
        program.wait_for(id=CONFIG_LABEL, text="Factory Defaults Loaded")
        save_as(program, name)
        wait_until(lambda: os.path.exists(os.path.join(program.documents, name + ".xml")), 20, 0.02, "the saved file")
        wait_until(lambda: remembered(program.root, name + ".xml"), 20, 0.02, "the saved file remembered")
        return program

    def test_a_start_after_the_program_was_killed_has_the_configuration_loaded(self):
        # A flat battery once the file is on the card and the program has remembered it in its user
        # configuration (as it does at once, not at the exit): nothing of the exit runs (with a
        # display the start script has become the program).
        program = self.factory_default_saved_as("Kept")
        program.process.kill()
        program.process.wait(10)

        again = self.start(root=program.root)
        choose_application(again, "Velmora")
        again.click(kind="tab", text="Setup")
        again.wait_for(id=CONFIG_LABEL, text="\\My Documents\\Kept.xml", timeout=30)
        again.close()
        self.assertEqual(again.process.returncode, 0, again.output())

    def test_two_starts_at_once_on_a_fresh_root_leave_one_program_and_a_sound_registry(self):
        """Two starts of ./run.sh's start script at the same moment on a device root never used: one
        installs and runs the application, the other says that Velmora is already running, and the
        registry names the installation's configuration folder. Twenty times over."""
        schema = '"Schema"=sz:"\\\\Program Files\\\\Quellin Instruments\\\\Velmora\\\\"'
        for round in range(20):
            with self.subTest(round=round):
                # A screen for each round: a program's start on a screen another has left is slow.
                screen = Screen(480, 640)
                self.addCleanup(screen.close)
                temp = tempfile.mkdtemp(prefix="velmora-starts-", dir=temp_base())
                self.addCleanup(shutil.rmtree, temp, True)
                root = os.path.join(temp, "root")
                os.makedirs(root)
                # One user's two starts: one runtime folder.
                runtime = os.path.join(temp, "run")
                os.makedirs(runtime, mode=0o700)
                starts = [Program(screen, root=root, extra_env={"XDG_RUNTIME_DIR": runtime}) for _ in range(2)]
                for start in starts:
                    self.addCleanup(start.remove)
                    self.addCleanup(start.close)
                ended = wait_until(lambda: [s for s in starts if s.process.poll() is not None], 120, 0.05,
                                   "one start to end")
                self.assertEqual(len(ended), 1, [s.output() for s in ended])
                second = ended[0]
                first = starts[1 - starts.index(second)]
                self.assertEqual(second.process.returncode, 0, second.output())
                self.assertIn("Velmora is already running", second.output())
                choose_application(first, "Velmora")
                self.assertIsNone(box_text(first))
                first.close()
                self.assertEqual(first.process.returncode, 0, first.output())
                with open(os.path.join(root, "registry.txt"), encoding="utf-8") as registry:
                    settings = [line.strip() for line in registry if line.startswith('"Schema"=')]
                self.assertEqual(settings, [schema])

    def test_a_remembered_configuration_damaged_while_the_program_was_closed_is_told_in_the_error_log(self):
        program = self.factory_default_saved_as("Damaged")
        program.close()
        self.assertEqual(program.process.returncode, 0, program.output())
        # Cut short while the program was closed (a card pulled as it was written, say).
        path = os.path.join(program.documents, "Damaged.xml")
        with open(path, "r+b") as configuration:
            configuration.truncate(os.path.getsize(path) // 2)

        told = 'the remembered configuration \\My Documents\\Damaged.xml could not be loaded (Line '
        for start in range(2):
            again = self.start(root=program.root)
            choose_application(again, "Velmora")
            if start == 0:
                wait_until(lambda: error_log_lines(again, told), 30, 0.3, "the damaged configuration told")
            again.click(kind="tab", text="Setup")
            self.assertIsNone(box_text(again))
            self.assertNotEqual(again.find(id=CONFIG_LABEL)[0].text, "\\My Documents\\Damaged.xml")
            again.close()
            self.assertEqual(again.process.returncode, 0, again.output())
            # Told once, at the start that found it damaged, and never in a box; that start forgot it.
            lines = error_log_lines(again, told)
            self.assertEqual(len(lines), 1, lines)
        self.assertIn("| Type: File | Priority: Low | HRESULT none | Msg: ", lines[0])
        self.assertTrue(lines[0].rstrip().endswith("): the program goes on without it and no longer remembers it"),
                        lines[0])
        error_log.assert_true(self, again)

    def test_a_device_root_that_cannot_be_written_is_told_as_such(self):
        first = self.start()
        choose_application(first, "Velmora")
        first.close()
        if os.geteuid() != 0:
            os.chmod(first.root, 0o555)
            self.addCleanup(os.chmod, first.root, 0o755)
            wrapper = ()
        elif can_mount_a_card():
            # The device root mounted read-only for the program alone (root writes anything else).
            wrapper = ["unshare", "--user", "--map-root-user", "--mount", "sh", "-c",
                       'mount --bind "$0" "$0" && mount -o remount,ro,bind "$0" "$0" && exec "$@"', first.root]
        else:
            self.skipTest("a folder cannot be made read-only for the program here")
        again = self.start(root=first.root, wrapper=wrapper)
        told = wait_until(lambda: box_text(again), 60, 0.3, "the box")
        self.assertIn("The device root %s cannot be written" % first.root, told)
        again.click(text="OK", within=again.find(kind="window", cls="QMessageBox")[0])
        again.process.wait(30)
        self.assertNotEqual(again.process.returncode, 0)
        self.assertIn("cannot be written", again.output())
        self.assertNotIn("already running", again.output())

    def test_a_full_device_root_is_told_as_full(self):
        first = self.start()
        choose_application(first, "Velmora")
        first.close()
        if not can_mount_a_card():
            self.skipTest("no file system can be mounted for the program here")
        # The device root as it was, on a small file system that has no room left, for the program
        # alone.
        slot = tempfile.mkdtemp(prefix="velmora-full-", dir=temp_base())
        self.addCleanup(shutil.rmtree, slot, True)
        wrapper = ["unshare", "--user", "--map-root-user", "--mount", "sh", "-c",
                   'root=$0 slot=$1; shift; mount -t tmpfs -o size=4m tmpfs "$slot" && cp -a "$root"/. "$slot"/ && '
                   '{ cat /dev/zero >"$slot/filler" 2>/dev/null; true; } && mount --bind "$slot" "$root" && exec "$@"',
                   first.root, slot]
        again = self.start(root=first.root, wrapper=wrapper)
        told = wait_until(lambda: box_text(again), 60, 0.3, "the box")
        self.assertIn("The device root %s is full (No space left on device)" % first.root, told)
        self.assertNotIn("lock file cannot be made", told)
        again.click(text="OK", within=again.find(kind="window", cls="QMessageBox")[0])
        again.process.wait(30)
        self.assertNotEqual(again.process.returncode, 0)
        self.assertIn("is full (No space left on device)", again.output())

    def test_a_summary_is_not_loaded_as_a_configuration(self):
        program = self.start()
        choose_application(program, "Velmora")
        load_factory_default(program)
        os.makedirs(program.documents, exist_ok=True)
        with open(os.path.join(program.documents, "Summary File.xml"), "w") as summary:
            summary.write('<?xml version="1.0"?>\n<Summary><Transect_000><Name>000</Name></Transect_000></Summary>\n')
        program.click(text="Configuration File")
        program.click(kind="item", text="Load...")
        choose_in_load_dialog(program, "My Documents", "Summary File.xml")
        told = answer_box(program, "OK")
        self.assertEqual(told.count("\\My Documents\\Summary File.xml"), 1, told)
        self.assertIn("The file is not a measurement configuration: its top element is <Summary>", told)
        # The Setup page goes on naming the configuration in use.
        program.wait_for(id=CONFIG_LABEL, text="Factory Defaults Loaded")
        program.close()
        self.assertEqual(program.process.returncode, 0, program.output())

    @unittest.skipUnless(recording(RIVER), "the recording %s is not beside the project" % RIVER)
    def test_a_damaged_configuration_copy_is_told_and_nothing_is_replayed_on_defaults_without_a_yes(self):
        program = self.start()
        choose_application(program, "Velmora")
        os.makedirs(program.documents, exist_ok=True)
        shutil.copy(recording(RIVER), os.path.join(program.documents, "Dam000r.000"))
        with open(os.path.join(program.documents, "Dam000w.xml"), "w") as copy:
            copy.write("<Configuration>\n  <Edge_Estimates>\n</Configuration>\n")

        def line():
            return program.find(cls="CLabelCtrl", id=PLAYBACK_ENSEMBLE_LINE)[0].text.strip()

        # The copy is called damaged, where it is; with the operator's word the replay runs on the
        # factory defaults.
        load_for_playback(program, "Dam000r.000")
        told = answer_box(program, "Yes", 30)
        self.assertIn("\\My Documents\\Dam000w.xml of this raw data file is damaged: line 3, column", told)
        self.assertIn("Replay the raw data file on the Factory Defaults instead?", told)
        self.assertNotIn("could not be found", told)
        self.assertIn("Loading File Completed", answer_box(program, "OK", 90))
        wait_until(lambda: line().startswith("Ensemble"), 60, 0.5, "the replay's end")
        # Without it nothing replays: the page shows no file, and no ensemble line of the last one.
        load_for_playback(program, "Dam000r.000")
        self.assertIn("is damaged", answer_box(program, "No", 30))
        program.wait_for(id=PLAYBACK_FILE_LABEL, text="<No File Selected...>")
        self.assertEqual(line(), "")
        self.assertIsNone(box_text(program))
        program.close()
        self.assertEqual(program.process.returncode, 0, program.output())

class RegistryLines(unittest.TestCase):
    """A registry.txt with lines the program cannot read, at both screen sizes: the start-up box that
    tells of them fits the screen and a tap on its OK closes it, whatever the number of lines; a
    million of them start as any other registry, and the error log gets them once."""

    def start(self, size, lines):
        """The program on a screen of that size, in a device root whose registry holds `lines` lines
        it cannot read (before the installation adds its own); gives the program once the box that
        tells of them is on the screen."""
        screen = Screen(*size)
        self.addCleanup(screen.close)
        temp = tempfile.mkdtemp(prefix="velmora-registry-", dir=temp_base())
        self.addCleanup(shutil.rmtree, temp, True)
        root = os.path.join(temp, "root")
        os.makedirs(root)
        write_junk_registry(os.path.join(root, "registry.txt"), lines)
        program = Program(screen, root=root)
        self.addCleanup(program.remove)
        self.addCleanup(program.close)
        program.click(text="Velmora", cls="QPushButton", timeout=120)
        box = program.wait_for(kind="window", cls="QMessageBox", timeout=120)
        return program, box

    def test_the_box_fits_the_screen_and_closes_by_a_tap(self):
        for size in SIZES:
            for lines in (10, 2000):
                with self.subTest(size=size, lines=lines):
                    program, box = self.start(size, lines)
                    width, height = size
                    shot = os.path.join(SHOTS, "files-registry-%d-lines-%dx%d.png" % (lines, width, height))
                    program.settled_screenshot(shot)
                    told = box_text(program)
                    self.assertIn("holds %d lines the program does not understand" % lines, told)
                    self.assertIn("... and %d more" % (lines - 3), told)
                    listing = program.elements()
                    self.assertEqual(screen_checks.off_screen(listing, width, height), [], shot)
                    ok = program.wait_for(text="OK", cls="QPushButton", within=box)
                    self.assertTrue(0 <= ok.x and ok.x + ok.w <= width and 0 <= ok.y and ok.y + ok.h <= height,
                                    "%r is off the %dx%d screen (%s)" % (ok, width, height, shot))
                    screen_checks.assert_readable_and_tappable(self, program, "the registry box")
                    # A tap, where the screen shows OK, closes it: the application comes up.
                    program.screen.click(*ok.centre)
                    program.wait_for(kind="tab", timeout=60)
                    self.assertEqual(program.find(kind="window", cls="QMessageBox"), [])
                    program.close()
                    self.assertEqual(program.process.returncode, 0, program.output())

    def test_a_million_lines_start_as_any_registry_and_reach_the_error_log_once(self):
        log = None
        grown = []
        root = None
        for start in ("first", "second"):
            with self.subTest(start=start):
                screen = Screen(480, 640)
                self.addCleanup(screen.close)
                if root is None:
                    temp = tempfile.mkdtemp(prefix="velmora-registry-", dir=temp_base())
                    self.addCleanup(shutil.rmtree, temp, True)
                    root = os.path.join(temp, "root")
                    os.makedirs(root)
                    write_junk_registry(os.path.join(root, "registry.txt"), 1000000)
                log = os.path.join(root, "Windows", "ErrorLog.txt")
                before = os.path.getsize(log) if os.path.exists(log) else 0
                began = time.monotonic()
                program = Program(screen, root=root)
                self.addCleanup(program.remove)
                self.addCleanup(program.close)
                program.click(text="Velmora", cls="QPushButton", timeout=300)
                box = program.wait_for(kind="window", cls="QMessageBox", timeout=300)
                self.assertIn("holds 1000000 lines the program does not understand", box_text(program))
                program.screen.click(*program.wait_for(text="OK", cls="QPushButton", within=box).centre)
                program.wait_for(kind="tab", timeout=120)
                print("\n%s start with a million registry lines: the application's tabs after %.1f s"
                      % (start, time.monotonic() - began))
                program.close()
                self.assertEqual(program.process.returncode, 0, program.output())
                # The terminal got the count and the first few lines, not a line each.
                self.assertLess(program.output().count("registry: "), 40, program.output())
                grown.append(os.path.getsize(log) - before)
                with open(log, encoding="utf-8", errors="replace") as text:
                    self.assertEqual(text.read().count("999900 more lines not understood are not listed here"), 1)
        # The first start wrote the first hundred lines and a count of the rest; the second nothing.
        self.assertLess(grown[0], 64 * 1024, grown)
        self.assertEqual(grown[1], 0, grown)


def write_junk_registry(path, lines):
    """A registry file of lines that are no key and no value."""
    with open(path, "w") as registry:
        registry.write("; written by hand\n")
        chunk = "".join("this line %07d is not understood\n" % i for i in range(min(lines, 10000)))
        for start in range(0, lines, 10000):
            count = min(10000, lines - start)
            registry.write(chunk if count == 10000 else "".join(
                "this line %07d is not understood\n" % (start + i) for i in range(count)))


def type_slowly(program, field, text):
    """Types into a line edit a character at a time, each seen in the field before the next (xdotool
    may lose a character outside the keyboard's layout when the next follows at once)."""
    for count in range(1, len(text) + 1):
        for attempt in range(3):
            program.screen.type(text[count - 1])
            try:
                wait_until(lambda: [e for e in program.find(cls="QLineEdit") if e.text == text[:count]], 10, 0.1,
                           "%r in the field" % text[:count])
                break
            except AssertionError:
                # A character lost on its way (a loaded machine) is typed again, only while the
                # field still holds what came before it.
                fields = [e.text for e in program.find(cls="QLineEdit")]
                unchanged = (text[:count - 1] in fields if count > 1
                             else not [f for f in fields if f.startswith(text[0])])  # a name offered, still whole
                if attempt == 2 or not unchanged:
                    raise


if __name__ == "__main__":
    unittest.main()


def remembered(root, name):
    """Whether a user configuration of the device root names the file as the one last loaded or saved."""
    pattern = re.compile(r'LastConfigPath="[^"]*\\%s"' % re.escape(name))
    for path in find_files(root, "CE_Configuration.xml"):
        with open(path, encoding="utf-8", errors="replace") as configuration:
            if pattern.search(configuration.read()):
                return True
    return False
