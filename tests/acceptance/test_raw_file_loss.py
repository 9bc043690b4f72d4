"""A raw data file taken away while it records: deleted or replaced during a moving-boat transect, its
storage card unmounted during a transect, deleted during a section-by-section vertical. Each is told at
once (a message naming the file, the status lines, the error log, a note), nothing is written into a
new file at its path or into the file put in its place, the measurement ends as usual but not as a
success, and every ensemble that reached the file before is where it was (the card keeps them). And a
2 GB file without an ensemble chosen for a replay: its check shows how far it has read, moving on
through the false ensemble starts it begins with, can be cancelled, and ends in "Wrong file type!";
Ctrl+Q and SIGTERM during such a check end the program at once, as they always do."""
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time
import unittest
import xml.etree.ElementTree as ElementTree

import ensembles
import error_log
import screen_checks
from driver import PROJECT, SHOTS, Program, Screen, recording, temp_base, wait_until
from flows import answer_box, box_text, choose_application, load_for_playback, save_as, start_program
from test_moving_boat import RIVER, enter_edge, error_log_lines, save_summary, set_up, status, transect_rows
from test_section import (MEASURE_NEXT, RESULT_REJECT, STATUS_UPPER, STATION_DISTANCE, STATION_NEXT, SUMMARY_STATIONS,
                          accepted, decide, edge, fill, fitted, grid_rows, raw_file, run_wizard, RESULT_ACCEPT)
from test_section_routes import ensemble_numbers, replay_unfinished, without_rated
from test_section import status as station_status

TRANSECT_LOST = "is no longer the file this transect began writing"
STATION_NOT_AS_LEFT = "is no longer the file this measurement began writing, as the measurement left it"
RECORDING_LOST = "is no longer the file this recording began writing"


def recorded_ensembles(path):
    with open(path, "rb") as raw:
        return ensembles.split(raw.read())


def start_transect(program):
    program.click(kind="tab", text="DataCollection")
    program.click(text="Transect Start")
    enter_edge(program, "Left Edge", "5")
    wait_until(lambda: "Transect In Progress" in status(program), 60, 0.3, "the transect to run")


def wait_for_ensembles(path, count):
    """Waits until the raw file holds `count` intact ensembles; gives them."""
    return wait_until(lambda: (lambda held: held if len(held) >= count else None)(
        recorded_ensembles(path)[0] if os.path.exists(path) else []), 90, 0.1, "%d ensembles in %s" % (count, path))


def stop_transect(program, file_there=True):
    """Transect Stop and the far edge; a raw file no longer there is told at the stop as well."""
    program.click(text="Transect Stop", timeout=60)
    enter_edge(program, "Right Edge", "3")
    if not file_there:
        said = answer_box(program, "OK", 60)
        assert "does not exist at end of transect" in said and "not added to the history" in said, said
    wait_until(lambda: program.find(text="Transect Start", enabled=True), 60, 0.3, "the transect to end")


def told_lost(program, what, shot):
    """Waits for the box that tells the raw file lost (while the transect still runs), keeps a
    screenshot of it and answers it."""
    told = wait_until(lambda: box_text(program) if what in (box_text(program) or "") else None, 60, 0.1,
                      "the lost raw file to be told")
    program.screen.screenshot(os.path.join(SHOTS, shot))
    answer_box(program, "OK")
    return told


@unittest.skipUnless(recording(RIVER), "the recording %s is not beside the project" % RIVER)
class RawFileTakenAway(unittest.TestCase):
    def test_a_raw_file_deleted_or_replaced_mid_transect_is_told_at_once_and_nothing_goes_elsewhere(self):
        screen = Screen(480, 640)
        self.addCleanup(screen.close)
        program = Program(screen, simulator_args=["--file", recording(RIVER), "--rate", "50"])
        self.addCleanup(program.remove)
        self.addCleanup(program.close)
        choose_application(program, "Velmora")
        set_up(program, "River")

        # Transect 000: its raw file deleted while it records. Transect 001: replaced by a copy of
        # what it held (as a copy put back over it would be).
        kept = {}
        for name, take_away in (("000", os.remove), ("001", None)):
            raw = os.path.join(program.documents, "River%sr.000" % name)
            start_transect(program)
            before = wait_for_ensembles(raw, 20)
            if take_away:
                take_away(raw)
            else:
                with open(raw, "rb") as held:
                    copy = held.read()
                with open(raw + ".new", "wb") as put:
                    put.write(copy)
                os.replace(raw + ".new", raw)
                kept[name] = copy
            told = told_lost(program, TRANSECT_LOST, "raw-file-lost-box-%s.png" % name)
            self.assertIn("The raw data file \\My Documents\\River%sr.000 %s" % (name, TRANSECT_LOST), told)
            self.assertIn("The ensembles recorded before are not in the file at that path" if take_away else
                          "a copy of it was put in its place.\nThe copy at that path holds the ensembles recorded "
                          "before", told)
            wait_until(lambda: "Raw Data Not Recorded" in status(program), 20, 0.3, "the status to say so")
            program.screen.screenshot(os.path.join(SHOTS, "raw-file-lost-%s.png" % name))
            # The transect goes on to its stop as usual: ensembles keep coming, none reaches a file.
            program.simulator.wait_for_pings(20)
            stop_transect(program, file_there=not take_away)
            # Its end is no success: a file there says its raw data were not recorded; a file gone
            # was told at the stop too, as the storage's failure.
            self.assertEqual(status(program)[0], "Storage Error" if take_away else "Raw Data Not Recorded")
            if take_away:
                self.assertFalse(os.path.exists(raw), "a new file was made for the rest of the transect")
            else:
                with open(raw, "rb") as now:
                    self.assertEqual(now.read(), kept[name], "the copy put in its place was written to")
            self.assertGreaterEqual(len(before), 20)

        # The transect without its file has no history row; the one whose file was replaced has its
        # row, which counts what that file holds. Each loss is in the error log once, and in the
        # transect's configuration copy.
        program.click(kind="tab", text="History")
        rows = wait_until(lambda: transect_rows(program), 20, 0.3, "the transect in the history")
        self.assertEqual([r[0] for r in rows], ["001"])
        block = save_summary(program).find("Transect_001")
        held, stray = recorded_ensembles(os.path.join(program.documents, "River001r.000"))
        self.assertEqual(stray, 0)
        self.assertEqual(int(block.find("Total_Ensembles").text), len(held))
        for name in ("000", "001"):
            lines = [line for line in error_log_lines(program, "Failed in method WriteData()")
                     if "River%sr.000" % name in line]
            self.assertEqual(len(lines), 1, lines)
            self.assertIn(RECORDING_LOST, lines[0])
            with open(os.path.join(program.documents, "River%sw.xml" % name), encoding="utf-8") as copy:
                self.assertIn(TRANSECT_LOST, copy.read())
        program.close()
        self.assertEqual(program.process.returncode, 0, program.output())
        # The error log says the loss as it is: no system error number a lost file did not give.
        error_log.assert_true(self, program)


@unittest.skipUnless(recording(RIVER), "the recording %s is not beside the project" % RIVER)
class RawFileChanged(unittest.TestCase):
    def test_what_became_of_the_raw_file_is_told_and_the_history_counts_only_what_it_holds(self):
        """The raw file changed under a transect in each way: the message says what became of it and
        of the ensembles recorded before; a file that holds none of the transect keeps no history
        row and no summary block, one that still holds them keeps its row."""
        program = start_program(self, "Velmora", simulator_args=["--file", recording(RIVER), "--rate", "50"])
        set_up(program, "River")
        source, _ = recorded_ensembles(recording(RIVER))

        def replace(raw, data):
            with open(raw + ".new", "wb") as put:
                put.write(data)
            os.replace(raw + ".new", raw)

        def append(raw):
            with open(raw, "ab") as more:
                more.write(b"written by another program")

        def pipe(raw):
            os.remove(raw)
            os.mkfifo(raw)

        # (way, what is done to the file, what the message says happened, what it says of the
        # ensembles recorded before, whether the transect keeps its history row)
        ways = (
            ("junk", lambda raw: replace(raw, b"junk" * 4096), "another file was put in its place",
             "The file at that path does not begin with the ensembles recorded before", False),
            ("another recording", lambda raw: replace(raw, b"".join(source[-20:])),
             "another file was put in its place",
             "The file at that path does not begin with the ensembles recorded before", False),
            ("cut below one ensemble", lambda raw: os.truncate(raw, 100), "it was cut short",
             "Part of the ensembles recorded before are gone from the file", False),
            ("appended to", append, "something other than this recording wrote to it",
             "The file holds the ensembles recorded before, followed by what the other wrote", True),
            ("a named pipe", pipe, "a folder, a named pipe or a device was put in its place",
             "The ensembles recorded before went with the file", False),
        )
        kept = []
        for number, (way, change, happened, earlier, keeps) in enumerate(ways):
            with self.subTest(way=way):
                name = "%03d" % number
                raw = os.path.join(program.documents, "River%sr.000" % name)
                start_transect(program)
                wait_for_ensembles(raw, 10)
                change(raw)
                told = told_lost(program, TRANSECT_LOST, "raw-file-changed-%s.png" % way.replace(" ", "-"))
                self.assertIn("The raw data file \\My Documents\\River%sr.000 %s: %s.\n%s; the ensembles from "
                              "here on are not recorded." % (name, TRANSECT_LOST, happened, earlier), told)
                program.simulator.wait_for_pings(10)
                program.click(text="Transect Stop", timeout=60)
                enter_edge(program, "Right Edge", "3")
                if keeps:
                    kept.append(name)
                else:
                    said = answer_box(program, "OK", 60)
                    self.assertIn("not added to the history", said)
                    if way != "a named pipe":
                        self.assertIn("River%sr.000 holds none of the transect's ensembles" % name, said)
                wait_until(lambda: program.find(text="Transect Start", enabled=True), 60, 0.3, "the transect to end")
                self.assertIn(status(program)[0], ("Storage Error", "Raw Data Not Recorded"))
                if way == "a named pipe":
                    os.remove(raw)

        # The history and the summary count only the transects whose file holds them, with what the
        # file holds.
        program.click(kind="tab", text="History")
        rows = wait_until(lambda: transect_rows(program), 20, 0.3, "the transects in the history")
        self.assertEqual([r[0] for r in rows], kept)
        summary = save_summary(program)
        for number in range(len(ways)):
            name = "%03d" % number
            self.assertEqual(summary.find("Transect_%s" % name) is not None, name in kept, name)
        for name in kept:
            held, _ = recorded_ensembles(os.path.join(program.documents, "River%sr.000" % name))
            self.assertEqual(int(summary.find("Transect_%s" % name).find("Total_Ensembles").text), len(held))
        program.close()
        self.assertEqual(program.process.returncode, 0, program.output())
        error_log.assert_true(self, program)


def small_card(test):
    """A device root whose My Documents is a small card of the program's own (a 64 MB tmpfs mounted
    in its mount namespace): the root, the card's folder and the wrapper that starts the program so."""
    parent = tempfile.mkdtemp(prefix="velmora-card-", dir=temp_base())
    test.addCleanup(shutil.rmtree, parent, True)
    root = os.path.join(parent, "root")
    documents = os.path.join(root, "My Documents")
    os.makedirs(documents)
    wrapper = ["unshare", "--mount", "sh", "-c", 'mount -t tmpfs -o size=64m tmpfs "$0" && exec "$@"', documents]
    return root, documents, wrapper


def mounts_for_the_program():
    """Whether a mount namespace can be made here, with mount and umount run inside it (root)."""
    if os.geteuid() != 0 or not shutil.which("unshare") or not shutil.which("nsenter"):
        return False
    return subprocess.run(["unshare", "--mount", "true"], stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode == 0


@unittest.skipUnless(recording(RIVER), "the recording %s is not beside the project" % RIVER)
@unittest.skipUnless(mounts_for_the_program(), "no mount namespace for the program here")
class CardUnmounted(unittest.TestCase):
    def test_a_card_unmounted_mid_transect_is_told_at_once_and_keeps_what_it_took(self):
        # The card: a folder bound onto the place the device root's "Storage Card" links to, in a
        # mount namespace of the program's own, unmounted there while the transect records.
        temp = tempfile.mkdtemp(prefix="velmora-card-", dir=temp_base())
        self.addCleanup(shutil.rmtree, temp, True)
        card, slot, root = (os.path.join(temp, part) for part in ("card", "slot", "root"))
        for folder in (card, slot, root):
            os.makedirs(folder)
        os.symlink(slot, os.path.join(root, "Storage Card"))
        wrapper = ["unshare", "--mount", "sh", "-c", 'mount --bind "$1" "$2" && shift 2 && exec "$@"', "mount-card",
                   card, slot]
        screen = Screen(480, 640)
        self.addCleanup(screen.close)
        program = Program(screen, root=root, simulator_args=["--file", recording(RIVER), "--rate", "50"],
                          wrapper=wrapper)
        self.addCleanup(program.remove)
        self.addCleanup(program.close)
        choose_application(program, "Velmora")
        program.click(kind="tab", text="Setup")
        program.click(text="Configuration File")
        program.click(kind="item", text="Factory Default")
        program.wait_for(id=6213, text="Factory Defaults Loaded")
        # At the top of the card: the operator is warned of a root folder, and goes on.
        save_as(program, "Card", "Storage Card")
        self.assertIn("root directory", answer_box(program, "Yes"))
        program.wait_for(id=6213, text="\\Storage Card\\Card.xml")

        on_card = os.path.join(card, "Card000r.000")
        start_transect(program)
        before = wait_for_ensembles(on_card, 20)
        # The program closes its raw file between blocks: the card unmounts (again when a block was
        # being written at that moment).
        pid = str(program.process.pid)
        wait_until(lambda: subprocess.run(["nsenter", "-t", pid, "-m", "umount", slot], stdout=subprocess.DEVNULL,
                                          stderr=subprocess.DEVNULL).returncode == 0, 20, 0.05, "the card to unmount")
        told = told_lost(program, TRANSECT_LOST, "raw-file-card-unmounted-box.png")
        self.assertIn("The raw data file \\Storage Card\\Card000r.000 %s" % TRANSECT_LOST, told)
        wait_until(lambda: "Raw Data Not Recorded" in status(program), 20, 0.3, "the status to say so")
        program.simulator.wait_for_pings(20)
        # The stop: the card is gone, so the transect's copy is not written where it was mounted,
        # and that is said before the raw file's loss.
        program.click(text="Transect Stop", timeout=60)
        enter_edge(program, "Right Edge", "3")
        self.assertEqual(answer_box(program, "OK", 60), "Attempt to save configuration XML file \\Storage "
                         "Card\\Card000w.xml failed with error = 123.\nNo medium found")
        said = answer_box(program, "OK", 60)
        self.assertIn("does not exist at end of transect", said)
        wait_until(lambda: program.find(text="Transect Start", enabled=True), 60, 0.3, "the transect to end")
        self.assertEqual(status(program)[0], "Storage Error")

        # The next transect is refused the same way while the card is away: it records nothing into
        # the folder the card was mounted on, and does not end as a success.
        program.click(text="Transect Start")
        enter_edge(program, "Left Edge", "5")
        refused = answer_box(program, "OK", 60)
        self.assertEqual(refused, "Attempt to save configuration XML file \\Storage Card\\Card001w.xml failed "
                                  "with error = 123.\nNo medium found")
        program.wait_for(text="Transect Start", enabled=True, timeout=30)
        self.assertNotIn("Transect Successful", status(program))

        # Nothing was made where the card was, and the card holds every ensemble it took, one unbroken
        # run of what the instrument sent, fewer than the transect measured.
        self.assertEqual(os.listdir("/proc/%s/root%s" % (pid, slot)), [])
        held, stray = recorded_ensembles(on_card)
        self.assertEqual(stray, 0)
        self.assertGreaterEqual(len(held), len(before))
        source, _ = recorded_ensembles(recording(RIVER))
        self.assertEqual(len(ensembles.runs_of(held, source)), 1)
        lines = error_log_lines(program, "Failed in method WriteData()")
        self.assertEqual(len(lines), 1, lines)
        self.assertIn("\\Storage Card\\Card000r.000 " + RECORDING_LOST, lines[0])
        program.close()
        self.assertEqual(program.process.returncode, 0, program.output())
        # The error log says the loss as it is: no system error number a lost file did not give.
        error_log.assert_true(self, program)


CARD_GONE = "No medium found"


def card_in_documents(test):
    """A device root whose My Documents is a card: a folder of its own bound there in the program's
    mount namespace (the wrapper), so that unmounting it leaves My Documents the bare, empty folder
    of the root's file system. Gives (root, card, documents, wrapper)."""
    temp = tempfile.mkdtemp(prefix="velmora-card-", dir=temp_base())
    test.addCleanup(shutil.rmtree, temp, True)
    card, root = os.path.join(temp, "card"), os.path.join(temp, "root")
    documents = os.path.join(root, "My Documents")
    for folder in (card, documents):
        os.makedirs(folder)
    wrapper = ["unshare", "--mount", "sh", "-c", 'mount --bind "$1" "$2" && shift 2 && exec "$@"', "mount-card",
               card, documents]
    return root, card, documents, wrapper


def in_namespace(program, *command):
    """Runs a command in the program's mount namespace (again while a file of the card is open)."""
    wait_until(lambda: subprocess.run(["nsenter", "-t", str(program.process.pid), "-m", *command],
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0,
               20, 0.05, " ".join(command))


def told_within(program, what, seconds):
    """The text of a box that says `what`, once it shows within that many seconds; it is answered."""
    told = wait_until(lambda: box_text(program) if what in (box_text(program) or "") else None, seconds, 0.1,
                      "a box saying %r" % what)
    answer_box(program, "OK")
    return told


def answer_every_box(program, until, seconds=60):
    """Answers each box OK until `until()` holds; gives the boxes' texts."""
    said = []

    def done():
        if box_text(program):
            said.append(answer_box(program, "OK"))
            return None
        return until()
    wait_until(done, seconds, 0.2, "the boxes to be answered")
    return said


def held_ping_start(program, start):
    """Starts a recording with the instrument held before its first ensemble (`start()` answers
    what the start asks); gives once the instrument pings."""
    program.simulator.send("rate 600000")
    start()
    wait_until(lambda: program.simulator.status().startswith("pinging"), 90, 0.2, "the instrument to ping")


@unittest.skipUnless(recording(RIVER), "the recording %s is not beside the project" % RIVER)
@unittest.skipUnless(mounts_for_the_program(), "no mount namespace for the program here")
class CardGoneBeforeTheFirstBlock(unittest.TestCase):
    """The card that holds My Documents (the set-up, the data folder) is unmounted at each moment
    between the set-up saved on it and a recording's first block, in both applications, twice in a
    row: told at once ("No medium found"), nothing is written into the bare folder its mount point
    leaves, and nothing ends as a success."""

    def start(self, application, simulator_rate="50"):
        root, card, documents, wrapper = card_in_documents(self)
        screen = Screen(480, 640)
        self.addCleanup(screen.close)
        program = Program(screen, root=root, wrapper=wrapper,
                          simulator_args=["--file", recording(RIVER), "--rate", simulator_rate, "--renumber"])
        self.addCleanup(program.remove)
        self.addCleanup(program.close)
        choose_application(program, application)
        self.bare = "/proc/%d/root%s" % (program.process.pid, documents)
        self.card = card
        self.documents = documents
        return program

    def unmount(self, program):
        in_namespace(program, "umount", self.documents)
        self.assertEqual(os.listdir(self.bare), [])

    def mount(self, program):
        in_namespace(program, "mount", "--bind", self.card, self.documents)

    def assert_nothing_where_the_card_was(self):
        self.assertEqual(os.listdir(self.bare), [], "written under the card's mount point")

    def moving_boat_set_up_then_gone(self):
        """Moving boat: the set-up saved on the card, the card gone before the first Transect Start.
        Each start is refused at once; so is a Save As into the folder the card left."""
        program = self.start("Velmora")
        set_up(program, "Card")
        self.unmount(program)
        program.click(kind="tab", text="DataCollection")
        for number in (0, 0):
            program.click(text="Transect Start")
            enter_edge(program, "Left Edge", "5")
            told = told_within(program, CARD_GONE, 10)
            self.assertIn("\\My Documents\\Card%03dw.xml" % number, told)
            program.wait_for(text="Transect Start", enabled=True, timeout=30)
            self.assertNotIn("Transect Successful", status(program))
            self.assert_nothing_where_the_card_was()
        save_as(program, "Again", "My Documents")
        self.assertIn(CARD_GONE, answer_every_box(program, lambda: not box_text(program), 30)[0])
        self.assert_nothing_where_the_card_was()
        return program

    def moving_boat_gone_after_start(self):
        """Moving boat: the card gone right after Transect Start, the raw file made on it, before the
        instrument's first ensemble; twice in a row (the card put back between the transects)."""
        program = self.start("Velmora")
        set_up(program, "Card")
        program.click(kind="tab", text="DataCollection")
        for number in (0, 1):
            def start():
                program.click(text="Transect Start")
                enter_edge(program, "Left Edge", "5")
            held_ping_start(program, start)
            raw = os.path.join(self.card, "Card%03dr.000" % number)
            self.assertTrue(os.path.exists(raw))
            self.unmount(program)
            program.simulator.send("rate 50")
            told = told_within(program, CARD_GONE, 15)
            self.assertIn("Card%03dr.000" % number, told)
            wait_until(lambda: "Raw Data Not Recorded" in status(program), 20, 0.3, "the status to say so")
            program.click(text="Transect Stop", timeout=60)
            enter_edge(program, "Right Edge", "3")
            answer_every_box(program, lambda: program.find(text="Transect Start", enabled=True))
            self.assertNotIn("Transect Successful", status(program))
            self.assert_nothing_where_the_card_was()
            self.assertEqual(os.path.getsize(raw), 0)
            if number == 0:
                self.mount(program)
        return program

    def section_set_up_then_gone(self):
        """Section by section: the wizard's configuration saved on the card, the card gone before the
        measurement's Start: each Start is refused at once."""
        program = self.start("Section-by-Section")
        run_wizard(program, sample_seconds="4")
        self.unmount(program)
        program.click(kind="tab", text="Measurement")
        for _ in range(2):
            program.click(id=MEASURE_NEXT, text="Start")
            # The data folder is not there without its card: the check before the start says why.
            self.assertIn("The current working folder is invalid", told_within(program, CARD_GONE, 10))
            program.wait_for(id=MEASURE_NEXT, text="Start", timeout=30)
            self.assertNotIn("Section Successful", station_status(program))
            self.assert_nothing_where_the_card_was()
        return program

    def section_gone_before_first_ensemble(self):
        """Section by section: the card gone once a vertical is under way, before its first
        ensemble reached the raw file."""
        program = self.start("Section-by-Section")
        run_wizard(program, sample_seconds="4")
        program.click(kind="tab", text="Measurement")
        program.click(id=MEASURE_NEXT, text="Start")
        edge(program, "1", "0.3", "0.8", left=True)

        def start():
            dialog = fitted(program, program.wait_for(kind="window", cls="CStationDlg", timeout=30))
            fill(program, STATION_DISTANCE, "3", dialog)
            fill(program, STATION_NEXT, "5", dialog)
            program.click(text="OK", cls="QPushButton", within=dialog)
        held_ping_start(program, start)
        self.unmount(program)
        program.simulator.send("rate 200")
        told_within(program, CARD_GONE, 15)
        self.assert_nothing_where_the_card_was()
        # The vertical runs to its end; it is not kept.
        answer_every_box(program, lambda: program.find(kind="window", cls="CSectionResultDlg"), 90)
        decide(program, RESULT_REJECT)
        answer_every_box(program, lambda: program.find(id=MEASURE_NEXT, enabled=True), 60)
        self.assertNotIn("Section Successful", station_status(program))
        self.assert_nothing_where_the_card_was()
        return program

    def test_a_card_gone_before_a_recordings_first_block_is_told_at_once_and_written_nothing(self):
        moments = (
            ("moving boat: after the set-up was saved, before the first start", self.moving_boat_set_up_then_gone),
            ("moving boat: right after the start, before the first block", self.moving_boat_gone_after_start),
            ("section by section: after the set-up was saved, before the start", self.section_set_up_then_gone),
            ("section by section: before a vertical's first ensemble", self.section_gone_before_first_ensemble),
        )
        for moment, run in moments:
            with self.subTest(moment=moment):
                program = run()
                self.assert_nothing_where_the_card_was()
                lines = error_log_lines(program, "WriteData()")
                self.assertTrue(all(CARD_GONE in line or "no longer the file" in line for line in lines), lines)
                program.screen.screenshot(os.path.join(SHOTS, "card-gone-%d.png" % moments.index((moment, run))))
                program.close()


@unittest.skipUnless(recording(RIVER), "the recording %s is not beside the project" % RIVER)
class NothingRecorded(unittest.TestCase):
    def test_a_transect_that_records_nothing_is_no_success_on_the_status_or_in_the_box(self):
        """A configuration whose raw data file's port reads no array records nothing: the transect
        runs, and its stop finds the raw data file empty. The status lines say the storage error
        while its box is open, and after it; never "Transect Successful"."""
        with open(os.path.join(PROJECT, "config", "CE_Configuration.xml"), encoding="utf-8") as shipped:
            text = shipped.read()
        reads = '<Subscription Id="RecordEnsembles"/>'
        self.assertIn(reads, text)
        root = tempfile.mkdtemp(prefix="velmora-nothing-", dir=temp_base())
        self.addCleanup(shutil.rmtree, root, True)
        os.makedirs(os.path.dirname(os.path.join(root, CONFIGURATION)))
        with open(os.path.join(root, CONFIGURATION), "w", encoding="utf-8") as configuration:
            configuration.write(text.replace(reads, '<Subscription Id="RecordNothing"/>'))
        screen = Screen(480, 640)
        self.addCleanup(screen.close)
        program = Program(screen, root=root, simulator_args=["--file", recording(RIVER), "--rate", "50"])
        self.addCleanup(program.remove)
        self.addCleanup(program.close)
        choose_application(program, "Velmora")
        set_up(program, "Nothing")
        start_transect(program)
        program.simulator.wait_for_pings(20)
        self.assertEqual(os.path.getsize(os.path.join(program.documents, "Nothing000r.000")), 0)
        program.click(text="Transect Stop", timeout=60)
        enter_edge(program, "Right Edge", "3")
        said = wait_until(lambda: box_text(program), 60, 0.1, "the stop's box")
        shown = status(program)
        self.assertIn("Nothing000r.000 is empty at end of transect", said)
        self.assertIn("not added to the history", said)
        self.assertEqual(shown[0], "Storage Error", shown)
        program.screen.screenshot(os.path.join(SHOTS, "raw-file-empty-status-and-box.png"))
        answer_box(program, "OK")
        wait_until(lambda: program.find(text="Transect Start", enabled=True), 60, 0.3, "the transect to end")
        self.assertEqual(status(program)[0], "Storage Error")
        self.assertNotIn("Transect Successful", status(program))
        program.close()
        self.assertEqual(program.process.returncode, 0, program.output())


def fill_card(folder):
    """Fills the file system of `folder` to its last byte with a file of its own; gives its path."""
    path = os.path.join(folder, "filler.bin")
    filler = os.open(path, os.O_WRONLY | os.O_CREAT, 0o644)
    try:
        for size in (1 << 20, 4096, 1):
            try:
                while os.write(filler, b"\0" * size) > 0:
                    pass
            except OSError:
                pass  # full at this size
    finally:
        os.close(filler)
    return path


def remount(pid, folder, how):
    """Mounts the card at `folder` again, read-only or writable, in the program's mount namespace
    (again once no file of it is open for writing)."""
    wait_until(lambda: subprocess.run(["nsenter", "-t", str(pid), "-m", "mount", "-o", "remount," + how, folder],
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0,
               20, 0.05, "the card to be mounted %s" % how)


def start_past_warnings(program):
    """Transect Start on the DataCollection page, going on past the warnings about the card (kept in
    memory only, less room than ten minutes of ensembles), up to the left edge."""
    program.click(kind="tab", text="DataCollection")
    program.click(text="Transect Start")

    def edge_or_box():
        said = box_text(program)
        if said and ("LOSS OF DATA" in said or "ten minutes" in said):
            answer_box(program, "Yes")
            return None
        return program.find(kind="window", cls="CEdgeDistanceWnd") or None
    wait_until(edge_or_box, 60, 0.2, "the edge dialog")
    enter_edge(program, "Left Edge", "5")


@unittest.skipUnless(recording(RIVER), "the recording %s is not beside the project" % RIVER)
@unittest.skipUnless(mounts_for_the_program(), "no mount namespace for the program here")
class FailureInARow(unittest.TestCase):
    def test_a_card_full_or_read_only_again_at_the_next_transect_is_told_at_once(self):
        """Transect A: the card fills up (or turns read-only) while it records, which is told; room
        is made again (or it is writable again). Transect B: the card fills up (turns read-only)
        again before B's first ensemble: that is told at once as well, not only at B's stop."""
        ways = (("full", "error = 28: No space left on device"), ("read-only", "error = 30: Read-only file system"))
        for way, error in ways:
            with self.subTest(way=way):
                parent = tempfile.mkdtemp(prefix="velmora-card-", dir=temp_base())
                self.addCleanup(shutil.rmtree, parent, True)
                root = os.path.join(parent, "root")
                documents = os.path.join(root, "My Documents")
                os.makedirs(documents)
                wrapper = ["unshare", "--mount", "sh", "-c", 'mount -t tmpfs -o size=64m tmpfs "$0" && exec "$@"',
                           documents]
                program = start_program(self, "Velmora", root=root, wrapper=wrapper,
                                        simulator_args=["--file", recording(RIVER), "--rate", "50"])
                set_up(program, "Card", in_memory=True)
                pid = program.process.pid
                seen = "/proc/%d/root%s" % (pid, documents)

                def fault():
                    if way == "full":
                        return fill_card(seen)
                    remount(pid, documents, "ro")
                    return None

                def mend(filler):
                    if filler:
                        os.remove(filler)
                    else:
                        remount(pid, documents, "rw")

                # Transect A: the fault while it records, told; mended before its stop.
                start_past_warnings(program)
                wait_for_ensembles(os.path.join(seen, "Card000r.000"), 10)
                filler = fault()
                told = wait_until(lambda: box_text(program) if "could not be written" in (box_text(program) or "")
                                  else None, 60, 0.1, "the first failure to be told")
                self.assertIn("Card000r.000 could not be written (%s)" % error, told)
                answer_box(program, "OK")
                mend(filler)
                stop_transect(program)

                # Transect B: held before its first ensemble, the fault, then the ensembles come.
                program.simulator.send("rate 600000")
                start_past_warnings(program)
                raw = os.path.join(seen, "Card001r.000")
                wait_until(lambda: os.path.exists(raw) and program.simulator.status().startswith("pinging"), 60,
                           0.1, "transect B to ping")
                self.assertEqual(os.path.getsize(raw), 0)
                filler = fault()
                program.simulator.send("rate 50")
                told = wait_until(lambda: box_text(program) if "could not be written" in (box_text(program) or "")
                                  else None, 30, 0.1, "the second failure to be told")
                self.assertIn("Card001r.000 could not be written (%s)" % error, told)
                program.screen.screenshot(os.path.join(SHOTS, "raw-file-second-failure-%s.png" % way))
                answer_box(program, "OK")
                wait_until(lambda: "Raw Data Not Recorded" in status(program), 20, 0.3, "the status to say so")
                mend(filler)
                program.click(text="Transect Stop", timeout=60)
                enter_edge(program, "Right Edge", "3")
                self.assertIn("Card001r.000 is empty at end of transect", answer_box(program, "OK", 60))
                wait_until(lambda: program.find(text="Transect Start", enabled=True), 60, 0.3, "the transect to end")
                lines = error_log_lines(program, "Failed in method WriteData()")
                self.assertEqual([("Card000r.000" in line, "Card001r.000" in line) for line in lines],
                                 [(True, False), (False, True)], lines)
                program.close()
                self.assertEqual(program.process.returncode, 0, program.output())
                error_log.assert_true(self, program)

def boxes_shown(program):
    """The message boxes on the screen, each with its text."""
    return [(box, "\n".join(e.text for e in program.find(cls="QLabel", within=box) if e.text).replace("\\n", "\n"))
            for box in program.find(kind="window", cls="QMessageBox")]


def answer_a_box(program, said):
    """Answers OK a message box on the screen that takes the tap (one may lie under another window),
    adding its text to `said`; gives whether one was answered."""
    shown = boxes_shown(program)
    for box, text in reversed(shown):
        ok = program.find(text="OK", within=box)
        if not ok:
            continue
        program.screen.click(*ok[0].centre)
        try:
            wait_until(lambda: [t for _, t in boxes_shown(program)].count(text) < [t for _, t in shown].count(text),
                       3, 0.2, "the box to close")
        except AssertionError:
            continue  # under another window: it waits
        said.append(text)
        return True
    return False


def answering(program, said, until, timeout=120, what="the program"):
    """Answers the message boxes OK, their texts added to `said`, until `until()` gives something when
    no box takes a tap; gives that."""
    return wait_until(lambda: None if answer_a_box(program, said) else until(), timeout, 0.2, what)


def accept_result(program, said):
    """Accept Data in the result dialog, once no box over it waits for an answer."""
    def accepted():
        result = program.find(kind="window", cls="CSectionResultDlg")
        if not result:
            return True
        program.click(id=RESULT_ACCEPT, within=result[0])
        try:
            wait_until(lambda: not program.find(kind="window", cls="CSectionResultDlg"), 3, 0.2, "the result to close")
        except AssertionError:
            return None
        return True
    answering(program, said, accepted, 60, "the result to be accepted")


# The moments of a vertical at which the card fails: before the vertical's first ensemble reaches it,
# in the middle of the vertical, after its last ensemble (its result on the screen); None: it does not.
BEFORE, MID, AFTER = "before its first ensemble", "mid-vertical", "after its last ensemble"


@unittest.skipUnless(recording(RIVER), "the recording %s is not beside the project" % RIVER)
@unittest.skipUnless(mounts_for_the_program(), "no mount namespace for the program here")
class StationCardFailure(unittest.TestCase):
    """Section by section, the card (a tmpfs over My Documents, in the program's own mount namespace)
    full or read-only at each moment of a vertical, and again at the next vertical, twice and three
    times in a row. Each time the refused blocks are told at once by a box; a vertical whose raw file
    holds none of its ensembles is never kept (Accept tells so, and it is measured again), one that
    holds some of them is; no vertical is "Section Successful" without its raw data."""

    # (when the card fails, whether the vertical is kept); each is taken 2 m beyond the one kept last.
    VERTICALS = ((MID, True), (BEFORE, False), (BEFORE, False), (BEFORE, False), (AFTER, True), (None, True))

    def test_a_full_card_at_every_moment_of_a_vertical(self):
        self.measure("full", "error = 28: No space left on device")

    def test_a_read_only_card_at_every_moment_of_a_vertical(self):
        self.measure("read-only", "error = 30: Read-only file system")

    def measure(self, way, error):
        root, documents, wrapper = small_card(self)
        screen = Screen(480, 640)
        self.addCleanup(screen.close)
        program = Program(screen, root=root, wrapper=wrapper,
                          simulator_args=["--file", recording(RIVER), "--rate", "200", "--renumber"])
        self.addCleanup(program.remove)
        self.addCleanup(program.close)
        choose_application(program, "Section-by-Section")
        run_wizard(program, sample_seconds="10")
        pid = program.process.pid
        seen = "/proc/%d/root%s" % (pid, documents)
        program.click(kind="tab", text="Measurement")
        program.click(id=MEASURE_NEXT, text="Start")
        edge(program, "1", "0.3", "0.8", left=True)

        filler = None

        def fault():
            nonlocal filler
            if way == "full":
                filler = fill_card(seen)
            else:
                remount(pid, documents, "ro")

        def mend():
            nonlocal filler
            if way == "full":
                os.remove(filler)
                filler = None
            else:
                remount(pid, documents, "rw")

        def raw():
            found = [os.path.join(folder, f) for folder, _, files in os.walk(seen) for f in files if f.endswith("r.000")]
            return found[0] if found else None

        def decided():
            lines = [e.text for e in program.find(cls="CLabelCtrl", id=STATUS_UPPER)] + \
                    [e.text for e in program.find(cls="CLabelCtrl", id=STATUS_UPPER + 1)]
            return lines if lines[1:] == ["Tap 'Next Stn' to continue"] and \
                program.find(id=MEASURE_NEXT, text="Next Stn", enabled=True) else None

        station = 1  # the station kept last
        outcomes = []  # whether each vertical was kept
        for number, (when, kept) in enumerate(self.VERTICALS):
            distance, following = str(1 + 2 * station), str(3 + 2 * station)
            if when == BEFORE:
                program.simulator.send("rate 600000")  # its first ensemble held back
            if number == 0:
                dialog = fitted(program, program.wait_for(kind="window", cls="CStationDlg", timeout=30))
                fill(program, STATION_DISTANCE, distance, dialog)
                fill(program, STATION_NEXT, following, dialog)
                program.click(text="OK", cls="QPushButton", within=dialog)
            else:
                next_vertical(program, distance, following)
            said = []
            if when == BEFORE:
                wait_until(lambda: program.simulator.status().startswith("pinging"), 60, 0.2, "the vertical to ping")
                held = os.path.getsize(raw())
                fault()
                # A card full to its last page may still take an ensemble into the raw file's own last
                # page: such a vertical holds it, and is kept.
                kept = None
                program.simulator.send("rate 200")
            elif when == MID:
                wait_until(lambda: raw() and len(recorded_ensembles(raw())[0]) >= 3, 90, 0.2, "ensembles on the card")
                fault()
            result = lambda: program.find(kind="window", cls="CSectionResultDlg")
            if when in (BEFORE, MID):
                # Told at once, while the vertical pings (or, its pings over, under its result).
                answering(program, said, lambda: any("could not be written" in t for t in said) or result(), 60,
                          "the refused blocks to be told")
                program.screen.screenshot(os.path.join(SHOTS, "station-card-%s-%d.png" % (way, number)))
            answering(program, said, result, 120, "the vertical's result")
            # Room is made (the card writable again) once a vertical that holds some of its ensembles
            # was told, and after the decision on one that holds none, or on one whose card failed
            # after its last ensemble.
            if when == AFTER:
                fault()
            if when == MID:
                mend()
            accept_result(program, said)
            lines = answering(program, said, decided, 60, "the vertical to be decided")
            if when in (BEFORE, AFTER):
                mend()
            if kept is None:
                kept = os.path.getsize(raw()) > held
            outcomes.append(kept)
            raw_path = "\\" + os.path.relpath(raw(), os.path.dirname(seen)).replace("/", "\\")
            refused = [t for t in said if t.startswith("The raw data file %s could not be written (%s)" % (raw_path, error))]
            self.assertEqual(len(refused), 1 if when in (BEFORE, MID) else 0, (number, when, said))
            if kept:
                self.assertEqual(lines[0], "Section Successful", (number, when, said))
                station += 1
            else:
                self.assertEqual(lines, ["Raw Data Not Recorded", "Tap 'Next Stn' to continue"], (number, when, said))
                not_kept = [t for t in said if "is not kept" in t]
                self.assertEqual(not_kept, ["None of the ensembles of station %d reached the raw data file %s: its "
                                            "blocks could not be written (%s).\nStation %d is not kept: tap 'Next "
                                            "Stn' to measure it again." % (station + 1, raw_path, error,
                                                                            station + 1)], (number, when, said))
                self.assertEqual(os.path.getsize(raw()), held, "the vertical wrote to the card")
        program.screen.screenshot(os.path.join(SHOTS, "station-card-%s.png" % way))

        # Every take keeps its entry; a vertical is kept only with bytes of its own in the raw file.
        measurement = [os.path.join(folder, f) for folder, _, files in os.walk(seen) for f in files
                       if f.endswith("w.xml")]
        self.assertEqual(len(measurement), 1, measurement)
        entries = list(ElementTree.parse(measurement[0]).getroot().find("Stations"))
        self.assertEqual([(e.find("Validation").text, int(e.find("EndFilePtr").text) > int(e.find("BeginFilePtr").text))
                          for e in entries], [("Accepted" if kept else "Not_Accepted", kept) for kept in outcomes])
        if way == "read-only":
            self.assertEqual(outcomes, [kept for _, kept in self.VERTICALS])
        program.click(kind="tab", text="History")
        rows = wait_until(lambda: grid_rows(program, SUMMARY_STATIONS), 20, 0.3, "the measurement's rows")
        # The starting edge and the verticals kept.
        self.assertEqual([r[0] for r in rows], [str(n) for n in range(1, 2 + outcomes.count(True))])
        program.close()
        self.assertEqual(program.process.returncode, 0, program.output())
        error_log.assert_true(self, program)


def first_vertical_kept(test, width, height):
    """A section-by-section measurement on a screen of that size, its starting edge and its first
    vertical accepted; gives the program."""
    screen = Screen(width, height)
    test.addCleanup(screen.close)
    program = Program(screen, simulator_args=["--file", recording(RIVER), "--rate", "200", "--renumber"])
    test.addCleanup(program.remove)
    test.addCleanup(program.close)
    choose_application(program, "Section-by-Section")
    run_wizard(program, sample_seconds="10")
    program.click(kind="tab", text="Measurement")
    program.click(id=MEASURE_NEXT, text="Start")
    edge(program, "1", "0.3", "0.8", left=True)
    accepted(program, "3", "5", opened=True)
    return program


@unittest.skipUnless(recording(RIVER), "the recording %s is not beside the project" % RIVER)
class StationRawFileTakenAway(unittest.TestCase):
    def test_a_raw_file_deleted_mid_vertical_is_told_at_once_and_the_vertical_is_not_kept(self):
        program = first_vertical_kept(self, 480, 640)
        raw = raw_file(program)
        first = len(recorded_ensembles(raw)[0])

        # The second vertical: its raw file deleted once its pings are being recorded.
        program.click(id=MEASURE_NEXT, text="Next Stn", timeout=30)
        dialog = fitted(program, program.wait_for(kind="window", cls="CStationDlg", timeout=30))
        fill(program, STATION_DISTANCE, "5", dialog)
        fill(program, STATION_NEXT, "7", dialog)
        program.click(text="OK", cls="QPushButton", within=dialog)
        wait_for_ensembles(raw, first + 3)
        os.remove(raw)
        told = wait_until(lambda: box_text(program) if "began writing" in (box_text(program) or "") else None, 60,
                          0.1, "the lost raw file to be told")
        self.assertIn("is no longer the file this measurement began writing", told)
        answer_box(program, "OK")
        wait_until(lambda: "Raw Data Not Recorded" in station_status(program), 20, 0.2, "the status to say so")
        # The vertical runs to its end, where the file is missed once more: the loss told already is
        # not told again (the note says it); then its result. Accepted, it is told again and not kept:
        # the measurement ends with the vertical kept before.
        program.wait_for(kind="window", cls="CSectionResultDlg", timeout=90)
        self.assertIsNone(box_text(program))
        decide(program, RESULT_ACCEPT)
        told = answer_box(program, "OK", 60)
        self.assertIn(STATION_NOT_AS_LEFT, told)
        self.assertIn("is not kept", told)
        program.wait_for(id=MEASURE_NEXT, text="Start", timeout=30)
        self.assertNotIn("Section Successful", station_status(program))
        self.assertFalse(os.path.exists(raw), "a new file was made for the rest of the vertical")
        lines = error_log_lines(program, "Failed in method WriteData()")
        self.assertEqual(len(lines), 1, lines)
        self.assertIn(RECORDING_LOST, lines[0])
        program.close()
        self.assertEqual(program.process.returncode, 0, program.output())
        # The error log says the loss as it is: no system error number a lost file did not give.
        error_log.assert_true(self, program)


def next_vertical(program, distance, following):
    """Next Stn and the station dialog answered: the vertical starts."""
    program.click(id=MEASURE_NEXT, text="Next Stn", timeout=30)
    dialog = fitted(program, program.wait_for(kind="window", cls="CStationDlg", timeout=30))
    fill(program, STATION_DISTANCE, distance, dialog)
    fill(program, STATION_NEXT, following, dialog)
    program.click(text="OK", cls="QPushButton", within=dialog)


@unittest.skipUnless(recording(RIVER), "the recording %s is not beside the project" % RIVER)
class StationKeptOnlyInItsFile(unittest.TestCase):
    """A vertical is kept only in the raw file the measurement began, as the measurement left it: bytes
    another program appends between two verticals refuse the next one; a file appended to or put in
    the raw file's place while a vertical pings is told at once, and the vertical, accepted, is told
    again and not kept. Either way the measurement ends with the vertical kept before (its rows on the
    History page, and in a replay of the file), never "Section Successful" for the lost one."""

    FOREIGN = b"another program's line\r\n"

    def test_a_vertical_whose_raw_file_was_appended_to_or_replaced_is_told_and_not_kept(self):
        for (width, height), way in (((480, 640), "appended between verticals"),
                                     ((1280, 800), "appended while pinging"),
                                     ((480, 640), "replaced while pinging")):
            with self.subTest(way=way, size=(width, height)):
                self.measure(width, height, way)

    def test_bytes_appended_after_a_verticals_last_ensemble_are_never_the_verticals(self):
        self.measure(480, 640, "appended after its last ensemble")

    def test_a_raw_file_deleted_between_verticals_is_told_as_deleted_and_the_measurement_ends(self):
        self.measure(480, 640, "deleted between verticals")

    def measure(self, width, height, way):
        program = first_vertical_kept(self, width, height)
        raw = raw_file(program)
        with open(raw, "rb") as file:
            first = file.read()

        if way == "appended between verticals":
            with open(raw, "ab") as file:
                file.write(self.FOREIGN)
            next_vertical(program, "5", "7")
            told = answer_box(program, "OK", 90)
            self.assertIn(": something other than this recording wrote to it.", told)
        elif way == "deleted between verticals":
            # Told as what happened, and that the measurement has ended; no file is made for the vertical.
            os.remove(raw)
            next_vertical(program, "5", "7")
            told = answer_box(program, "OK", 90)
            self.assertIn(": it was deleted or moved, or its card was removed.\nNo vertical is recorded into it any "
                          "more: the measurement ends with the stations kept before.", told)
            program.wait_for(id=MEASURE_NEXT, text="Start", timeout=30)
            self.assertFalse(os.path.exists(raw), "a later vertical made a file")
            program.close()
            self.assertEqual(program.process.returncode, 0, program.output())
            return
        elif way == "appended after its last ensemble":
            # The instrument's last ensemble of the vertical is in the file; another program's bytes
            # follow it before the vertical ends (Stop, answered Yes).
            sent = program.simulator.ensembles_sent()
            next_vertical(program, "5", "7")
            held = len(ensembles.split(first)[0])
            wait_for_ensembles(raw, held + 3)
            program.simulator.send("rate 600000")
            # The ping already due comes, then none for ten minutes.
            program.simulator.wait_for_pings(1)
            # Each start of pinging is numbered from 1: the newest ensemble in the file is the last sent.
            wait_until(lambda: ensemble_numbers(raw)[-1][1] == program.simulator.ensembles_sent() - sent,
                       30, 0.2, "the vertical's last ensemble in the file")
            with open(raw, "ab") as file:
                file.write(self.FOREIGN)
            # The vertical ends at its interval, its last ensemble long in: too few pings, not extended.
            wait_until(lambda: program.find(kind="window", cls="CSectionResultDlg") or
                       ("Do you wish to extend" in (box_text(program) or "") and answer_box(program, "No") and None),
                       90, 0.2, "the vertical's end")
            decide(program, RESULT_ACCEPT)
            told = answer_box(program, "OK", 60)
            self.assertIn("is not kept", told)
        else:
            next_vertical(program, "5", "7")
            wait_for_ensembles(raw, len(ensembles.split(first)[0]) + 3)
            if way == "appended while pinging":
                with open(raw, "ab") as file:
                    file.write(self.FOREIGN)
            else:
                replacement = raw + ".new"
                with open(replacement, "wb") as file:
                    file.write(self.FOREIGN)
                os.replace(replacement, raw)
            lost = wait_until(lambda: box_text(program) if "began writing" in (box_text(program) or "") else None,
                              60, 0.1, "the changed raw file to be told")
            self.assertIn("is no longer the file this measurement began writing", lost)
            answer_box(program, "OK")
            program.wait_for(kind="window", cls="CSectionResultDlg", timeout=90)
            decide(program, RESULT_ACCEPT)
            told = answer_box(program, "OK", 60)
            self.assertIn("is not kept", told)
        self.assertIn(STATION_NOT_AS_LEFT, told)
        program.wait_for(id=MEASURE_NEXT, text="Start", timeout=30)
        self.assertNotIn("Section Successful", station_status(program))
        program.screen.screenshot(os.path.join(SHOTS, "station-not-as-left-%dx%d.png" % (width, height)))

        # The file is left as it stands: the measurement's bytes, then the other program's.
        with open(raw, "rb") as file:
            now = file.read()
        if way == "replaced while pinging":
            self.assertEqual(now, self.FOREIGN)
        else:
            self.assertTrue(now.startswith(first) and now.endswith(self.FOREIGN), len(now))
        program.click(kind="tab", text="History")
        rows = wait_until(lambda: grid_rows(program, SUMMARY_STATIONS), 20, 0.3, "the measurement's rows")
        self.assertEqual([r[0] for r in rows], ["1", "2"])  # the starting edge and the vertical kept
        if way != "replaced while pinging":
            self.assertEqual(without_rated(replay_unfinished(self, program, raw)), without_rated(rows))
        program.close()
        self.assertEqual(program.process.returncode, 0, program.output())


# What a file begins with that holds no ensemble: 256 KiB of bytes that each look like the start of
# an ensemble (the last of them, with the zeros behind, a damaged frame).
FALSE_STARTS = b"\x7f" * (256 << 10)
# Frame starts 6 bytes apart, each claiming the longest frame (16381 bytes) with a sound layout and a
# wrong checksum: a check weighs every one of them, and walks them slowly however fast it reads.
DAMAGED_FRAMES = b"\x7f\x7f\xfd\x3f\x00\x00" * ((8 << 10) // 6)
# The largest file a check takes (just under 4 GiB).
LARGEST = (4 << 30) - 1
# The configuration the program writes back when it ends.
CONFIGURATION = os.path.join("Program Files", "Quellin Instruments", "Velmora", "CE_Configuration.xml")


def sparse(path, size, begins=b"", every=0, block=b""):
    """A file of `size` bytes that holds no data but what it begins with and, every `every` bytes
    after that, `block` (no real gigabytes written)."""
    with open(path, "wb") as out:
        out.write(begins)
        if every:
            for at in range(len(begins), size - len(block), every):
                out.seek(at)
                out.write(block)
        out.truncate(size)


def damaged(frames):
    """Whether no frame start of the block (the zeros of a sparse file behind it) is an intact frame."""
    data = frames + bytes(16384)
    for at in range(0, len(frames), 6):
        length = data[at + 2] | data[at + 3] << 8
        if sum(data[at:at + length]) & 0xFFFF == data[at + length] | data[at + length + 1] << 8:
            return False
    return True


class LargeFileWithoutEnsembles(unittest.TestCase):
    def start(self, **options):
        screen = Screen(480, 640)
        self.addCleanup(screen.close)
        program = Program(screen, **options)
        self.addCleanup(program.remove)
        self.addCleanup(program.close)
        choose_application(program, "Velmora")
        os.makedirs(program.documents, exist_ok=True)
        return program

    def slow_file(self, program, name):
        """The largest file a check takes, beginning with the false starts and with damaged frames
        every MiB, so that its check is still reading when the operator's answer comes, however fast
        the machine reads (half a minute here), its progress moving all the way. Made once for a
        test (32 MiB written) and linked into each program's documents."""
        if not getattr(self, "slow", None):
            self.assertTrue(damaged(DAMAGED_FRAMES))
            folder = tempfile.mkdtemp(prefix="velmora-slow-", dir=temp_base())
            self.addCleanup(shutil.rmtree, folder, True)
            self.slow = os.path.join(folder, "slow")
            sparse(self.slow, LARGEST, FALSE_STARTS, 1 << 20, DAMAGED_FRAMES)
        path = os.path.join(program.documents, name)
        self.addCleanup(lambda: os.path.exists(path) and os.remove(path))
        os.link(self.slow, path)
        return path

    @staticmethod
    def checking(program, name):
        return [e.text.replace("\\n", "\n") for e in program.find(cls="QLabel")
                if e.text.startswith("Checking " + name)]

    def test_a_2_gb_file_without_an_ensemble_shows_its_check_can_be_cancelled_and_is_refused(self):
        program = self.start()
        self.slow_file(program, "Huge000r.000")
        big = os.path.join(program.documents, "Big000r.000")
        self.addCleanup(lambda: os.path.exists(big) and os.remove(big))
        sparse(big, 2 << 30, FALSE_STARTS)

        # The check reads the whole file: the page says so at once, with a Cancel; cancelled, the
        # load ends with nothing said and nothing loaded, and File > Load... is there again.
        load_for_playback(program, "Huge000r.000")
        wait_until(lambda: [t for t in self.checking(program, "Huge000r.000") if "% of 4.0 GB read" in t], 30, 0.02,
                   "the check to show how far it has got")
        program.screen.screenshot(os.path.join(SHOTS, "playback-file-check.png"))
        screen_checks.assert_readable_and_tappable(self, program, "the file check over the Playback page")
        program.click(text="Cancel", cls="QPushButton")
        wait_until(lambda: not self.checking(program, "Huge000r.000"), 60, 0.1, "the check to end")
        self.assertIsNone(box_text(program))
        program.wait_for(id=6201, text="<No File Selected...>")

        # Checked to its end, it shows how far it has got, moving on through the false starts it
        # begins with and the rest, until it is told: no ensemble in it.
        load_for_playback(program, "Big000r.000")
        seen = []

        def told():
            seen.extend(self.checking(program, "Big000r.000"))
            return box_text(program)

        said = wait_until(told, 120, 0.02, "the check's end")
        self.assertEqual(said, "Wrong file type!\nPlease select another file.")
        answer_box(program, "OK")
        self.assertTrue(seen, "the check did not show")
        percents = []
        for text in seen:
            self.assertRegex(text, r"^Checking Big000r\.000 for ensembles\.\.\.(\n\d+ % of 2\.0 GB read)?$")
            if "\n" in text:
                percents.append(int(text.split("\n")[1].split(" ")[0]))
        self.assertEqual(percents, sorted(percents), "the progress went back")
        program.wait_for(id=6201, text="<No File Selected...>")
        program.close()
        self.assertEqual(program.process.returncode, 0, program.output())

    def test_ctrl_q_and_sigterm_end_the_program_during_a_file_check(self):
        """The operator quits while a file is checked (Ctrl+Q, or File > Exit Velmora from the menu
        bar beside the covered page), or the system stops the program (SIGTERM): the check stops and
        the program ends at once, as it always does, with the configuration written back."""
        for how in ("ctrl+q", "SIGTERM", "File > Exit Velmora"):
            with self.subTest(how=how):
                log = os.path.join(temp_base(), "velmora-check-quit-%d-%s.log" % (os.getpid(), how.split()[0]))
                self.addCleanup(lambda: os.path.exists(log) and os.remove(log))
                program = self.start(extra_env={"VELMORA_TEST_LOG": log})
                self.slow_file(program, "Slow000r.000")
                load_for_playback(program, "Slow000r.000")
                wait_until(lambda: self.checking(program, "Slow000r.000"), 30, 0.02, "the check to show")
                began = time.monotonic()
                # Its progress moves on while it walks the false starts and the damaged frames.
                shown = wait_until(lambda: [t for t in self.checking(program, "Slow000r.000")
                                            if re.search(r"\n[1-9]\d* % of 4\.0 GB read$", t)],
                                   60, 0.02, "the check's progress to move")[0]
                # The least the check still needs at the pace it has kept so far.
                read = int(shown.split("\n")[1].split(" ")[0]) + 1
                left = (time.monotonic() - began) * (100 - read) / read
                configuration = os.path.join(program.root, CONFIGURATION)
                before = os.stat(configuration).st_mtime_ns
                if how.startswith("File"):
                    program.click(kind="item", cls="QMenuBar", text="File")
                    exit_item = program.wait_for(kind="item", cls="QMenu", text="Exit Velmora", enabled=True)
                asked = time.monotonic()
                if how == "ctrl+q":
                    program.screen.keys("ctrl+q")
                elif how == "SIGTERM":
                    program.process.send_signal(signal.SIGTERM)
                else:
                    program.screen.click(*exit_item.centre)
                try:
                    program.process.wait(60)
                except subprocess.TimeoutExpired:
                    self.fail("the program did not end during the check (%s): %s" % (shown, program.output()))
                # Ended during the check, not once it had read the rest of the file.
                self.assertLess(time.monotonic() - asked, left / 2, "the check was not cut short at %s" % shown)
                self.assertEqual(program.process.returncode, 0, program.output())
                # It ended as it always does: the project saved on the way out, the run's end logged.
                self.assertGreater(os.stat(configuration).st_mtime_ns, before)
                with open(log) as lines:
                    done = lines.read().splitlines()
                self.assertEqual(done[-1], "ended", done)
                self.assertEqual(os.path.getsize(os.path.join(program.documents, "Slow000r.000")), LARGEST)
                error_log.assert_true(self, program)


if __name__ == "__main__":
    unittest.main()
