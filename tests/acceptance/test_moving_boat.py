"""Moving boat: the operator sets up, tests the instrument and measures two transects with edges of a
recorded river; the History page and the summary file agree, the raw files hold what the
instrument sent, and the Playback page replays them to the same transects."""
import os
import re
import time
import unittest
import xml.etree.ElementTree as ElementTree

import ensembles
from driver import SHOTS, recording, wait_until
from flows import answer_box, find_files, save_configuration_as, start_program

RIVER = "river-1200k-5beam-variable-cells.pd0"
# The edge distance dialog's keypad: the ids of its keys.
KEYPAD = {"1": 6229, "2": 6230, "3": 6231, "4": 6232, "5": 6233, "6": 6234, "7": 6235, "8": 6236, "9": 6237,
          ".": 6239, "0": 6238}


def status(program):
    return [e.text for e in program.find(cls="CLabelCtrl", id=6225)] + [e.text for e in program.find(cls="CLabelCtrl",
                                                                                                       id=6226)]


def enter_edge(program, edge, distance):
    """Answers the edge distance dialog for one edge with the keypad."""
    dialog = program.wait_for(kind="window", cls="CEdgeDistanceWnd", timeout=60)
    program.click(text=edge, within=dialog)
    field = program.find(cls="CNumericEdit", id=6217 if edge == "Left Edge" else 6218)[0]
    program.screen.click(*field.centre)
    program.screen.keys("ctrl+a", "BackSpace")
    for key in distance:
        program.click(id=KEYPAD[key], within=dialog)
    program.click(text="OK", within=dialog)
    wait_until(lambda: not program.find(kind="window", cls="CEdgeDistanceWnd"), 10, message="the dialog to close")


def set_up(program, name):
    """Setup page: factory default, one setting changed, saved under a name in My Documents."""
    program.click(kind="tab", text="Setup")
    program.click(text="Configuration File")
    program.click(kind="item", text="Factory Default")
    program.wait_for(id=6213, text="Factory Defaults Loaded")
    program.click(text="Configuration File")
    program.click(kind="item", text="Change Settings")
    dialog = program.wait_for(kind="window", text="Change Settings")
    depth = program.wait_for(cls="CNumericEdit", id=6207, within=dialog)
    program.screen.click(*depth.centre)
    program.screen.keys("ctrl+a")
    program.screen.type("0.15")
    program.click(text="Accept", within=dialog)
    program.wait_for(id=6217, text="0.150 ")
    save_configuration_as(program, "My Documents", name)


def measure_transect(program, left, right, seconds, shot=None):
    """One transect on the DataCollection page, from the left edge to the right one."""
    program.click(kind="tab", text="DataCollection")
    program.click(text="Transect Start")
    enter_edge(program, "Left Edge", left)
    wait_until(lambda: "Transect In Progress" in status(program), 60, 0.3, "the transect to run")
    wait_until(lambda: program.wait_for(text="Transect Stop", enabled=True), 30)
    time.sleep(seconds)
    if shot:
        program.screen.screenshot(os.path.join(SHOTS, shot))
    program.click(text="Transect Stop")
    enter_edge(program, "Right Edge", right)
    wait_until(lambda: program.find(text="Transect Start", enabled=True), 60, 0.3, "the transect to end")


@unittest.skipUnless(recording(RIVER), "the recording %s is not beside the project" % RIVER)
class MovingBoat(unittest.TestCase):
    def test_two_transects_with_edges_reach_the_history_the_summary_and_the_raw_files(self):
        program = start_program(self, "Velmora", simulator_args=["--file", recording(RIVER), "--rate", "50"])
        set_up(program, "River")

        # The self-test on the Test page.
        program.click(kind="tab", text="Test")
        program.click(text="Instrument")
        program.click(kind="item", text="Self-Test")
        program.wait_for(cls="CLabelCtrl", text="Self-Test Done", timeout=90)

        # Short transects: both fit in one pass of the recording, whose ensemble numbers start again
        # when the simulator plays it from the top.
        measure_transect(program, "5", "3", 2, "moving-boat-transect.png")
        measure_transect(program, "4.5", "2", 2)

        program.click(kind="tab", text="History")
        # The comparison grid: one row per transect, newest first: name | delta Q | total Q | area | velocity.
        rows = wait_until(lambda: transect_rows(program), 20, 0.3, "the transects in the history")
        self.assertEqual([r[0] for r in rows], ["001", "000"])
        program.screen.screenshot(os.path.join(SHOTS, "moving-boat-history.png"))

        # The summary file, saved where the History page proposes.
        program.click(text="Transect")
        program.click(kind="item", text="Save Summary...")
        save = program.wait_for(kind="window", cls="CFileSaveDialog")
        program.click(text="OK", within=save)
        summary_path = wait_until(lambda: find_files(program.root, "Summary File.xml"), 20, 0.3, "the summary file")[0]
        summary = ElementTree.parse(summary_path).getroot()
        transects = [e for e in summary if e.tag.startswith("Transect_")]
        self.assertEqual(sorted(e.tag for e in transects), ["Transect_000", "Transect_001"])
        for name, _, total, area, _ in rows:
            block = summary.find("Transect_" + name)
            parts = [float(block.find(tag).text) for tag in
                     ("Q_Left_Shore_Q4Hm3K8ZsH4Q", "Q_Right_Shore_Q4Hm3K8ZsH4Q", "Q_Top_Shore_Q4Hm3K8ZsH4Q",
                      "Q_Bot_Shore_Q4Hm3K8ZsH4Q", "Q_Mid_Shore_Q4Hm3K8ZsH4Q")]
            # The history's total is the sum of the summary's parts, to the digits both show.
            self.assertAlmostEqual(sum(parts), float(total), delta=0.003 * 5 + 0.0005)
            self.assertAlmostEqual(float(block.find("Total_Area_Q4Hm2H4Q").text), float(area), delta=0.05)
            self.assertEqual(block.find("Name").text, "River%sr.000" % name)
            self.assertGreater(int(block.find("Total_Ensembles").text), 0)
        # Playback: each raw file replays to the end and the History page shows its transect with the
        # live transect's discharge and area. The History page keeps one row per transect name and
        # the first load clears nothing, so the first file's row stays the live one; loading the
        # second file (another name) clears the page, which then shows that file's replayed row.
        # The history row accounts for every ensemble of its raw file, so the replay gives the same
        # discharge and area to the digits the History page shows.
        for name, _, total, area, _ in rows:
            replayed = replay(program, "River%sr.000" % name)
            self.assertEqual(replayed[0], name)
            self.assertEqual(replayed[2], total, name)
            self.assertEqual(replayed[3], area, name)
        program.close()
        self.assertEqual(program.process.returncode, 0, program.output())

        # Each raw file holds the instrument's ensembles back to back, in the order it sent them, and
        # nothing else; the edges and the transect between them are one unbroken run.
        source, _ = ensembles.split(open(recording(RIVER), "rb").read())
        for name, *_ in rows:
            with open(os.path.join(program.documents, "River%sr.000" % name), "rb") as raw:
                recorded, stray = ensembles.split(raw.read())
            self.assertEqual(stray, 0, name)
            self.assertGreater(len(recorded), 20, name)
            runs = ensembles.runs_of(recorded, source)
            self.assertEqual(len(runs), 1, name)
            self.assertLessEqual(runs[0][0] + runs[0][1], len(source), "%s outlasted the recording" % name)
            block = summary.find("Transect_" + name)
            # The history row counts every ensemble the file holds.
            self.assertEqual(len(recorded), int(block.find("Total_Ensembles").text), name)

    def test_a_finished_transect_keeps_its_raw_file_and_its_names_through_what_comes_after(self):
        """After a transect: the PS0 capture, a stretch of test pinging longer than the transect, the
        Expert page, a reconnect and a replay leave its raw file as the transect ended it, and the
        replay gives the live discharge; after the replay a note goes into the transect's own
        configuration copy and the summary names the transect's own files."""
        program = start_program(self, "Velmora", simulator_args=["--file", recording(RIVER), "--rate", "20"])
        set_up(program, "River")  # the prefix "River": the copy River000w.xml has no "_" to cut at
        measure_transect(program, "5", "3", 2)
        raw = os.path.join(program.documents, "River000r.000")
        with open(raw, "rb") as made:
            finished = made.read()
        recorded, _ = ensembles.split(finished)
        program.click(kind="tab", text="History")
        live = wait_until(lambda: transect_rows(program), 20, 0.3, "the transect in the history")[0]

        def unchanged(after):
            with open(raw, "rb") as now:
                self.assertEqual(now.read(), finished, "the raw file changed after " + after)

        # The PS0 capture: the instrument stopped pinging with the transect.
        program.menu("Help", "About...")
        about = program.wait_for(kind="window", text="About")
        program.click(text="Capture PS0 Information to File", within=about)
        self.assertIn("The PS0 message has been sucessfully written", answer_box(program, "OK", 90))
        program.click(text="OK", within=program.wait_for(kind="window", text="About"))

        # Test pinging: more ensembles than the transect had.
        program.click(kind="tab", text="Test")
        program.click(text="Instrument")
        program.click(kind="item", text="Start Pinging")
        program.wait_for(cls="CLabelCtrl", text="Test Pinging in progress...", timeout=90)
        start = program.simulator.ensembles_sent()
        wait_until(lambda: program.simulator.ensembles_sent() > start + 2 * len(recorded), 120, 0.5,
                   "the test pings")
        program.click(text="Instrument")
        program.click(kind="item", text="Stop Pinging")
        program.wait_for(cls="CLabelCtrl", text="Communications Test Complete", timeout=60)
        unchanged("test pinging")

        program.click(kind="tab", text="Expert")
        time.sleep(1)
        program.menu("Tools", "Re-Connect!")
        answer_box(program, "Yes")
        self.assertIn("is open", answer_box(program, "OK"))
        unchanged("the Expert page and a reconnect")

        # The replay: at its last ensemble the Playback page shows the live transect's discharge.
        replay(program, "River000r.000")
        program.click(kind="tab", text="Playback")
        # A tap on the ruler's right end moves it a page on: ten of them reach the last ensemble.
        ruler = program.wait_for(id=6202)
        for _ in range(15):
            if at_last_ensemble(program):
                break
            program.screen.click(ruler.x + ruler.w - ruler.h - 4, ruler.y + ruler.h // 2)
            time.sleep(0.3)
        if not at_last_ensemble(program):
            self.fail("the ruler did not reach the last ensemble: " + program.keep_screen("ruler"))
        replayed = program.find(cls="CLabelCtrl", id=6244)[0].text
        self.assertAlmostEqual(float(replayed), float(live[2]), delta=0.05 + 0.0005 * abs(float(live[2])))
        unchanged("the replay")

        # A note after the replay goes into the transect's own configuration copy.
        program.menu("File", "Edit Notes")
        program.click(cls="QPlainTextEdit", id=4205)
        program.screen.type("Checked on the replay")
        program.click(text="Save & Close")
        copy = os.path.join(program.documents, "River000w.xml")
        wait_until(lambda: "Checked on the replay" in text_of(copy), 20, 0.3, "the note")
        self.assertEqual(sorted(f for f in os.listdir(program.documents) if f.endswith(".xml")),
                         ["River.xml", "River000w.xml"])

        # The summary names the transect's own files.
        program.click(kind="tab", text="History")
        program.click(text="Transect")
        program.click(kind="item", text="Save Summary...")
        save = program.wait_for(kind="window", cls="CFileSaveDialog")
        program.click(text="OK", within=save)
        summary_path = wait_until(lambda: find_files(program.root, "Summary File.xml"), 20, 0.3, "the summary")[0]
        block = ElementTree.parse(summary_path).getroot().find("Transect_000")
        self.assertEqual(block.find("Name").text, "River000r.000")
        self.assertEqual(block.find("ConfigFileName").text, "River000w.xml")
        program.close()
        self.assertEqual(program.process.returncode, 0, program.output())
        unchanged("the end of the program")


def replay(program, raw_name):
    """Playback page: loads a raw file of My Documents and gives the History page's row after the
    replay."""
    program.click(kind="tab", text="Playback")
    program.click(cls="CIconButton", text="File")
    program.click(kind="item", text="Load...")
    dialog = program.wait_for(kind="window", cls="CFileOpenDialog")
    program.click(kind="row", text="My Documents", within=dialog)
    row = wait_until(lambda: [r for r in program.find(kind="row", within=dialog)
                              if r.text.startswith(raw_name + " |") and r.w > 0], 10, 0.3, raw_name)[0]
    program.screen.click(*row.centre)
    program.click(text="OK", within=dialog)
    assert "Loading File Completed" in answer_box(program, "OK", 60)
    wait_until(lambda: program.find(cls="CLabelCtrl", id=6219) and
               program.find(cls="CLabelCtrl", id=6219)[0].text.startswith("Ensemble"), 60, 0.5, "the replay's end")
    program.click(kind="tab", text="History")
    return wait_until(lambda: transect_rows(program), 20, 0.3, "the replayed row")[0]


def text_of(path):
    with open(path, encoding="utf-8") as file:
        return file.read()


def at_last_ensemble(program):
    """Whether the Playback page shows the replay's last ensemble ("Ensemble Nmb.N (first-last)")."""
    line = program.find(cls="CLabelCtrl", id=6219)
    match = re.fullmatch(r"Ensemble Nmb\.(\d+) \((\d+)-(\d+)\)", line[0].text.strip()) if line else None
    return match is not None and match.group(1) == match.group(3)


def transect_rows(program):
    """The History page's comparison rows as lists of their cells."""
    grids = program.find(cls="CGridListCtrl", id=6221)
    if not grids:
        return None
    rows = [r.text.split(" | ") for r in program.find(kind="row", within=grids[0]) if r.w > 0]
    return rows or None
