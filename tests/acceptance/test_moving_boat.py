"""Moving boat: the operator sets up, tests the instrument and measures two transects with edges of a
recorded river; the History page and the summary file agree, the raw files hold what the
instrument sent, and the Playback page replays them to the same transects."""
import datetime
import os
import shutil
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

import ensembles
import error_log
import screen_checks
from driver import SHOTS, Program, Screen, recording, wait_until, write_png
from flows import (answer_box, choose_application, find_files, load_for_playback, ruler_to_last_ensemble, save_as,
                   save_configuration_as, start_program)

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


def set_up(program, name, typing=None, in_memory=False):
    """Setup page: factory default, one setting changed, saved under a name in My Documents (typed
    by `typing(program, field, name)` when given; on a file system kept only in memory the operator
    is warned and goes on)."""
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
    save_configuration_as(program, "My Documents", name, typing, in_memory)


def measure_transect(program, left, right, seconds, shot=None):
    """One transect on the DataCollection page, from the left edge to the right one, over as many
    ensembles as the instrument sends in `seconds` at its rate (however long a busy machine takes)."""
    program.click(kind="tab", text="DataCollection")
    program.click(text="Transect Start")
    enter_edge(program, "Left Edge", left)
    wait_until(lambda: "Transect In Progress" in status(program), 60, 0.3, "the transect to run")
    program.wait_for(text="Transect Stop", enabled=True, timeout=30)
    program.simulator.wait_for_pings(program.simulator.pings_in(seconds))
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

        # Short transects: both fit in one pass of the recording, so that each raw file can be
        # compared with it byte for byte.
        measure_transect(program, "5", "3", 2, "moving-boat-transect.png")
        # The transect on the graphs: discharge and velocity over the distance, with the river bed
        # under the water.
        for item, shot in (("Discharge", "discharge"), ("Vel. Magnitude", "velocity")):
            graph = show_graph(program, item, "moving-boat-graph-%s.png" % shot)
            self.assertGreater(graph["series_width"], 0.4, "the %s graph draws next to nothing: %r" % (item, graph))
            self.assertTrue(graph["bed_below_surface"], "the %s graph draws the river bed as a hill: %r" % (item, graph))
        program.click(cls="CIconButton", text="Display")
        program.click(kind="item", text="Digits")
        measure_transect(program, "4.5", "2", 2)

        program.click(kind="tab", text="History")
        # The comparison grid: one row per transect, newest first: name | delta Q | total Q | area | velocity.
        rows = wait_until(lambda: transect_rows(program), 20, 0.3, "the transects in the history")
        self.assertEqual([r[0] for r in rows], ["001", "000"])
        program.settled_screenshot(os.path.join(SHOTS, "moving-boat-history.png"))
        screen_checks.assert_readable_and_tappable(self, program, "the History page with two transects")

        summary = save_summary(program)
        transects = [e for e in summary if e.tag.startswith("Transect_")]
        self.assertEqual(sorted(e.tag for e in transects), ["Transect_000", "Transect_001"])
        for name, _, total, area, _ in rows:
            block = summary.find("Transect_" + name)
            parts = [float(block.find(tag).text) for tag in
                     ("Q_Left_Shore_Q4Hm3K8ZsH4Q", "Q_Right_Shore_Q4Hm3K8ZsH4Q", "Q_Top_Shore_Q4Hm3K8ZsH4Q",
                      "Q_Bot_Shore_Q4Hm3K8ZsH4Q", "Q_Mid_Shore_Q4Hm3K8ZsH4Q")]
            # The history's total is the sum of the summary's parts, to the digits both show.
            self.assertAlmostEqual(sum(parts), float(total), delta=0.003 * 5 + 0.0005)
            # The History page shows the area to one decimal: half of that, and a hair for the
            # binary fractions (354.75 shown as 354.7).
            self.assertAlmostEqual(float(block.find("Total_Area_Q4Hm2H4Q").text), float(area), delta=0.05 + 1e-9)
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
        # From the start to the exit nothing named a method or a page command nobody holds, and the
        # whole day's error log holds no line whose code or text is untrue.
        for unknown in ("unknown method name", "unknown page command"):
            self.assertEqual(error_log_lines(program, unknown), [])
        error_log.assert_true(self, program)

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
        # Every ensemble reached its raw file: the error log, where a real failed write is told,
        # holds none (the ensembles still on their way at a stop are no failure).
        self.assertEqual(error_log_lines(program, "WriteData"), [])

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

        # The instrument pinged on after the end edge: the DataCollection page still shows the
        # transect's own discharge, the History row's, and its distance (checked with the summary).
        program.click(kind="tab", text="DataCollection")
        expected = discharge_as_shown(float(live[2]))
        wait_until(lambda: page_values(program)[0] == expected, 10, 0.3,
                   "the page's discharge %s to be the history's %s (it shows %r)" % (expected, live[2],
                                                                                   page_values(program)))
        shown_distance = page_values(program)[1]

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
        wait_until(lambda: program.find(kind="tab", text="Expert")[0].current, 10, 0.2, "the Expert page")
        program.settled_pixels()
        program.menu("Tools", "Re-Connect!")
        answer_box(program, "Yes")
        self.assertIn("is open", answer_box(program, "OK"))
        unchanged("the Expert page and a reconnect")

        # The replay: at its last ensemble the Playback page shows the live transect's discharge.
        replay(program, "River000r.000")
        program.click(kind="tab", text="Playback")
        if not ruler_to_last_ensemble(program):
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

        # The summary names the transect's own files, and the distance the page showed.
        program.click(kind="tab", text="History")
        block = save_summary(program).find("Transect_000")
        # The page rounds the distance to two places; the summary keeps more, so a value on a
        # rounding edge (144.035) may read 144.04 on the page and round to 144.03 once more.
        summary_distance = float(block.find("Distance_Traveled_Q4HsH4Q").text)
        self.assertLessEqual(abs(float(shown_distance) - summary_distance), 0.005 + 1e-9,
                             "the page's %s against the summary's %s" % (shown_distance, summary_distance))
        self.assertEqual(block.find("Name").text, "River000r.000")
        self.assertEqual(block.find("ConfigFileName").text, "River000w.xml")
        program.close()
        self.assertEqual(program.process.returncode, 0, program.output())
        unchanged("the end of the program")


def discharge_as_shown(q):
    """A discharge as the DataCollection page writes it: one decimal from 100 on, two from 10 on,
    else three."""
    return "%.1f" % q if abs(q) >= 100 else "%.2f" % q if abs(q) >= 10 else "%.3f" % q


def page_values(program):
    """The DataCollection page's discharge and distance boxes."""
    texts = [[e.text.strip() for e in program.find(cls="CLabelCtrl", id=id)] for id in (6244, 6246)]
    return tuple(t[0] if t else None for t in texts)


def save_summary(program):
    """History page: saves the summary file where the page proposes and gives its root element."""
    program.click(text="Transect")
    program.click(kind="item", text="Save Summary...")
    save = program.wait_for(kind="window", cls="CFileSaveDialog")
    program.click(text="OK", within=save)
    summary_path = wait_until(lambda: find_files(program.root, "Summary File.xml"), 20, 0.3, "the summary file")[0]
    return ElementTree.parse(summary_path).getroot()


def error_log_lines(program, text):
    """The lines of the program's error log that hold the text."""
    path = os.path.join(program.root, "Windows", "ErrorLog.txt")
    if not os.path.exists(path):
        return []
    with open(path, encoding="utf-8") as log:
        return [line for line in log if text in line]


@unittest.skipUnless(recording(RIVER), "the recording %s is not beside the project" % RIVER)
class ClockReset(unittest.TestCase):
    # Where the instrument's clock is set an hour back: about six seconds into the stream.
    RESET_AT = 120

    def test_a_clock_reset_mid_transect_takes_no_time_from_its_step_and_is_told_once(self):
        """The instrument's clock is set an hour back while the boat crosses (a simulator file built
        from the recording), and the transect outlasts the recording, which the simulator plays on as
        an instrument that kept pinging. The transect's time is the time its ensembles span without
        the jump, it counts every ensemble of its raw file, and the error log says so once."""
        source, _ = ensembles.split(open(recording(RIVER), "rb").read())
        folder = tempfile.mkdtemp(prefix="velmora-clock-reset-")
        self.addCleanup(shutil.rmtree, folder, True)
        reset = os.path.join(folder, "clock-reset.pd0")
        hour = datetime.timedelta(hours=1)
        with open(reset, "wb") as out:
            for index, ensemble in enumerate(source):
                out.write(ensemble if index < self.RESET_AT else
                          ensembles.with_clock(ensemble, ensembles.clock_of(ensemble) - hour))

        program = start_program(self, "Velmora", simulator_args=["--file", reset, "--rate", "50"])
        set_up(program, "Reset")
        # At 20 ensembles a second the recording's 273 last under 14 s.
        measure_transect(program, "5", "3", 18)
        program.click(kind="tab", text="History")
        rows = wait_until(lambda: transect_rows(program), 20, 0.3, "the transect in the history")
        self.assertEqual([r[0] for r in rows], ["000"])
        block = save_summary(program).find("Transect_000")

        with open(os.path.join(program.documents, "Reset000r.000"), "rb") as raw:
            recorded, stray = ensembles.split(raw.read())
        self.assertEqual(stray, 0)
        # The raw file went past the reset and past the end of the recording: its numbers climb one
        # by one all along, and its clock goes back an hour at the reset (again on the next pass, when
        # the transect lasted that long), never where the recording started again.
        self.assertGreater(len(recorded), len(source))
        numbers = [ensembles.number_of(e) for e in recorded]
        self.assertEqual(numbers, list(range(numbers[0], numbers[0] + len(recorded))))
        clocks = [ensembles.clock_of(e) for e in recorded]
        steps = [(later - earlier).total_seconds() for earlier, later in zip(clocks, clocks[1:])]
        first = ensembles.number_of(source[0])
        backwards = [i + 1 for i, s in enumerate(steps) if s < 0]
        self.assertTrue(backwards)
        for at in backwards:
            self.assertEqual(round(steps[at - 1] / 60), -60)
            self.assertEqual((numbers[at] - first) % len(source), self.RESET_AT)
        self.assertEqual(int(block.find("Total_Ensembles").text), len(recorded))
        # The time the instrument's clock ran from ensemble to ensemble, the hour it was set back left
        # out (before, the step back counted as 23 hours on).
        self.assertAlmostEqual(float(block.find("Time_Traveled_Q4HsH4Q").text), sum(s for s in steps if s >= 0),
                               delta=0.011)
        # The boat covered its track in that time at the speeds of a boat, not in an hour's jump.
        self.assertLess(float(block.find("Distance_Traveled_Q4HsH4Q").text),
                        3.0 * float(block.find("Time_Traveled_Q4HsH4Q").text))
        told = wait_until(lambda: error_log_lines(program, "follows ensemble"), 20, 0.3, "the error log's line")
        self.assertEqual(len(told), 1, told)
        self.assertIn("ensemble %d at" % numbers[backwards[0]], told[0])
        program.screen.screenshot(os.path.join(SHOTS, "moving-boat-clock-reset-history.png"))
        program.close()
        self.assertEqual(program.process.returncode, 0, program.output())
        error_log.assert_true(self, program)


def show_graph(program, item, shot):
    """DataCollection page: Display > Graph > item; gives what the graph's plot shows: how much of
    its width the second series (red: discharge or velocity) spans, and whether the depth line
    (blue) lies lower where the river is deeper than at the edge it starts from."""
    program.click(kind="tab", text="DataCollection")
    program.click(cls="CIconButton", text="Display")
    program.click(kind="item", text="Graph")
    program.click(kind="item", text=item)
    window = program.wait_for(kind="widget", id=6276)
    # A worker draws the graph and then has it shown: the plot is read once it shows both series
    # and holds still (or, should it never show them, as it shows itself at the end).
    width, height, pixels = program.wait_for_picture(lambda rows: graph_fits(read_graph(window, rows)), within=window,
                                                     message="the %s graph" % item)
    write_png(os.path.join(SHOTS, shot), width, height, pixels)
    return read_graph(window, pixels)


def graph_fits(graph):
    """Whether a graph read by read_graph shows what a transect's graph shows."""
    return graph["series_width"] > 0.4 and graph["bed_below_surface"]


def read_graph(window, pixels):
    """What the graph's plot shows: how much of its width the second series (red) spans, and
    whether the depth line (blue) lies lower where the river is deeper than at the edge it starts
    from."""
    red, blue = [], []
    for y in range(window.y, window.y + window.h):
        row = pixels[y]
        for x in range(window.x, window.x + window.w):
            r, g, b = row[3 * x], row[3 * x + 1], row[3 * x + 2]
            if r > 200 and g < 60 and b < 60:
                red.append(x)
            elif b > 200 and r < 60 and g < 60:
                blue.append((x, y))
    # The legend's swatches stand in its top rows: the series are below them.
    plot_blue = [(x, y) for x, y in blue if y > window.y + window.h // 4]
    series_width = (max(red) - min(red)) / window.w if red else 0.0
    bed_below_surface = False
    if plot_blue:
        # The recording starts near the bank, shallow, and runs deeper: drawn right, the line
        # stands lower (larger y) away from where it starts.
        left, right = min(x for x, _ in plot_blue), max(x for x, _ in plot_blue)
        cut = left + max(2, (right - left) // 10)
        near_edge = [y for x, y in plot_blue if x <= cut]
        beyond = [y for x, y in plot_blue if x > cut]
        bed_below_surface = bool(near_edge and beyond) and sum(beyond) / len(beyond) > sum(near_edge) / len(near_edge)
    return {"series_width": series_width, "bed_below_surface": bed_below_surface}


def replay(program, raw_name):
    """Playback page: loads a raw file of My Documents and gives the History page's row after the
    replay."""
    load_for_playback(program, raw_name)
    assert "Loading File Completed" in answer_box(program, "OK", 60)
    wait_until(lambda: program.find(cls="CLabelCtrl", id=6219) and
               program.find(cls="CLabelCtrl", id=6219)[0].text.startswith("Ensemble"), 60, 0.5, "the replay's end")
    program.click(kind="tab", text="History")
    return wait_until(lambda: transect_rows(program), 20, 0.3, "the replayed row")[0]


def text_of(path):
    with open(path, encoding="utf-8") as file:
        return file.read()


def transect_rows(program):
    """The History page's comparison rows as lists of their cells."""
    grids = program.find(cls="CGridListCtrl", id=6221)
    if not grids:
        return None
    rows = [r.text.split(" | ") for r in program.find(kind="row", within=grids[0]) if r.w > 0]
    return rows or None


def memory_folder():
    """A folder on a file system that keeps its files only in memory (/dev/shm as a tmpfs), or None."""
    with open("/proc/self/mounts") as mounts:
        if not any(line.split()[1:3] == ["/dev/shm", "tmpfs"] for line in mounts):
            return None
    return tempfile.mkdtemp(prefix="velmora-acceptance-", dir="/dev/shm")


FAILED_EDGE = ["No Valid Measurement, move and tap", "'Transect Stop' for new edge value"]


@unittest.skipUnless(recording(RIVER), "the recording %s is not beside the project" % RIVER)
class FarBank(unittest.TestCase):
    # Ensembles with bottom track before the far bank is reached; none from there on.
    GOOD = 120

    def test_the_page_shows_what_is_recorded_from_set_up_to_a_failed_far_edge_and_a_restart(self):
        """Change Settings shows on Setup at once; a configuration saved in a folder kept only in
        memory is warned of at Save As and again at the first Transect Start; at the far bank the
        bottom track is lost, the end edge fails, and its lines stay while the instrument pings on
        until the next Stop; after a restart Setup names the file in use."""
        source, _ = ensembles.split(open(recording(RIVER), "rb").read())
        folder = tempfile.mkdtemp(prefix="velmora-far-bank-")
        self.addCleanup(shutil.rmtree, folder, True)
        far_bank = os.path.join(folder, "far-bank.pd0")
        first, start = ensembles.number_of(source[0]), ensembles.clock_of(source[0])
        step = (ensembles.clock_of(source[-1]) - start) / (len(source) - 1)
        with open(far_bank, "wb") as out:
            for i in range(self.GOOD + 500):
                frame = ensembles.with_clock(ensembles.with_number(source[i % len(source)], first + i), start + i * step)
                out.write(frame if i < self.GOOD else ensembles.with_bottom_track_lost(frame))
        memory = memory_folder()
        root = os.path.join(folder, "root")
        os.makedirs(root)
        if memory:
            self.addCleanup(shutil.rmtree, memory, True)
            os.symlink(memory, os.path.join(root, "RAM Disk"))
        simulator = ["--file", far_bank, "--rate", "50"]
        program = start_program(self, "Velmora", root=root, simulator_args=simulator)

        # Change Settings: the new depth shows on the Setup page as soon as the dialog is gone.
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
        program.screen.type("0.25")
        program.click(text="Accept", within=dialog)
        wait_until(lambda: not program.find(kind="window", text="Change Settings"), 10, 0.1, "the dialog to close")
        self.assertEqual([e.text for e in program.find(cls="CLabelCtrl", id=6217)], ["0.250 "])

        # Saved where a power loss loses it: the operator is warned, and again before its first
        # transect.
        where = "RAM Disk" if memory else "My Documents"
        save_as(program, "Bank", where)
        if memory:
            self.assertIn("LOSS OF DATA", answer_box(program, "Yes"))
        program.wait_for(id=6213, text="\\%s\\Bank.xml" % where)
        program.click(kind="tab", text="DataCollection")
        program.click(text="Transect Start")
        if memory:
            self.assertIn("LOSS OF DATA", answer_box(program, "Yes"))
        enter_edge(program, "Left Edge", "5")
        wait_until(lambda: "Transect In Progress" in status(program), 60, 0.3, "the transect to run")

        # At the far bank: the ensembles have no bottom track; the end edge fails.
        wait_until(lambda: program.simulator.ensembles_sent() > self.GOOD + 10, 60, 0.3, "the far bank")
        program.click(text="Transect Stop", timeout=30)
        enter_edge(program, "Right Edge", "3")
        wait_until(lambda: status(program) == FAILED_EDGE, 60, 0.2, "the end edge to fail (%r)" % status(program))
        # The watchdog reports each ensemble as the boat moving across again: the lines stay.
        sent = program.simulator.ensembles_sent()

        def pinged_on_with_the_lines():
            self.assertEqual(status(program), FAILED_EDGE)
            return program.simulator.ensembles_sent() > sent + 20

        wait_until(pinged_on_with_the_lines, 60, 0.25, "20 more ensembles under the failed edge's lines")
        program.screen.screenshot(os.path.join(SHOTS, "moving-boat-failed-end-edge.png"))
        # The next Stop takes them away; Escape in its dialog goes back to the transect.
        program.click(text="Transect Stop")
        program.wait_for(kind="window", cls="CEdgeDistanceWnd", timeout=30)
        self.assertEqual(status(program), ["Collecting Edge Data...", "Please Hold Position"])
        program.screen.keys("Escape")
        wait_until(lambda: not program.find(kind="window", cls="CEdgeDistanceWnd"), 10, 0.2, "the dialog to close")
        wait_until(lambda: status(program)[0] == "Transect In Progress", 10, 0.2, "the transect again")
        program.click(text="Abort")
        self.assertIn("abort this Transect", answer_box(program, "Yes"))
        program.wait_for(text="Transect Start", enabled=True, timeout=30)
        program.close()
        self.assertEqual(program.process.returncode, 0, program.output())

        # A restart: Setup names the file the transects use, with its values.
        screen = Screen(480, 640)
        self.addCleanup(screen.close)
        again = Program(screen, root=root, simulator_args=simulator)
        self.addCleanup(again.remove)
        self.addCleanup(again.close)
        choose_application(again, "Velmora")
        again.click(kind="tab", text="Setup")
        again.wait_for(id=6213, text="\\%s\\Bank.xml" % where, timeout=10)
        self.assertEqual([e.text for e in again.find(cls="CLabelCtrl", id=6217)], ["0.250 "])
        again.close()
        self.assertEqual(again.process.returncode, 0, again.output())


class HeldInput(unittest.TestCase):
    def test_a_tap_while_the_program_waits_for_the_instrument_is_taken_once_the_wait_is_over(self):
        """Factory Default resets the DataCollection page, which waits for the instrument's break
        while the program keeps its screen drawn. A tap on the Playback tab meanwhile is taken once
        the wait is over, never in its middle: what the tap starts (a replay) would otherwise run
        inside the reset, whose remaining steps then emptied the replay's ensembles and History row."""
        program = start_program(self, "Velmora", simulator_args=["--rate", "50"])
        program.click(kind="tab", text="Setup")
        program.click(text="Configuration File")
        program.click(kind="item", text="Factory Default")
        reset = wait_until(program.waiting, 30, 0.05, "the reset's wait for the instrument")
        program.click(kind="tab", text="Playback")
        # The tab on show in every listing made during that wait (one listing each: the wait and the
        # tabs of the same moment).
        during = []
        while True:
            listing = program.elements()
            if program.waiting(listing) != reset:
                break
            during.append([e.text for e in listing if e.kind == "tab" and e.current])
        self.assertTrue(all(tab == ["Setup"] for tab in during), during)
        wait_until(lambda: program.find(kind="tab", text="Playback")[0].current, 20, 0.1, "the tap on Playback")
        program.close()
        self.assertEqual(program.process.returncode, 0, program.output())
