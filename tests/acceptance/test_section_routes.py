"""Section by section, the routes an operator takes every week beside the one test_section walks. A
measurement is one thing from its starting edge to its files: a rejected take, a note after the
closing edge, the summary, its export, a replay and the next measurement take nothing from it and
add nothing to it, and its summary and export name it by its own number, live or replayed. At
480x640: a measurement with an accepted, a rejected, a moved retake and a rejected moved last
vertical, closed where the last accepted vertical planned it, each row the mid-section hand
calculation; a note, the summary and the export after it; its replay; a second measurement after
that replay, one of its verticals in still water; the first replayed again, its summary, a note
(which goes to the second, as the notes dialog says) and a restart, which loads the site's
configuration. At 1280x800: a site loaded through the wizard's Load Configuration, a line drop
during a vertical and Re-Connect!, Abort Measurement, and a close and restart in the middle of a
measurement. At both sizes, before and after a restart: Abort Measurement answered Yes and No
wherever a vertical got to while its question was open (its programming, its pinging, its last
ping, its result, the question whether to extend it). At both sizes: the site's file through a day
of measurements, replays and wizard runs (after a live measurement, after a replay left by Cancel
and by Finish, after a replay and the next measurement, after a restart) holds the site alone."""
import csv
import os
import shutil
import time
import unittest
import xml.etree.ElementTree as ElementTree

import screen_checks
from driver import SHOTS, Program, Screen, Simulator, recording, wait_until
from flows import answer_box, box_text, choose_application, find_files
from test_section import (MEASURE_NEXT, MEASUREMENT_NUMBER, RESULT_ACCEPT, RESULT_REJECT, RIVER, STATION_DISTANCE,
                          STATION_EDGE, STATION_NEXT, SUMMARY_STATIONS, SUMMARY_TOTALS, WIZARD_NEXT, accepted, chromium,
                          closing_edge, decide, edge, fill, fitted, grid_rows, open_device_file, raw_file, rendered,
                          replay, replay_stations, run_wizard, save_from_menu, start_wizard, status, vertical,
                          wait_for_wizard_page)

CONFIG_LABEL = 6213  # the Setup page's configuration file line


def moved_vertical(program, distance, following):
    """Next Stn, and the vertical taken elsewhere than the dialog proposes: leaving the distance
    field asks whether the previous discharge is to be computed again, OK shows the new discharge;
    both answered Yes. Gives the distance the dialog proposed and the result dialog."""
    program.click(id=MEASURE_NEXT, text="Next Stn", timeout=30)
    dialog = fitted(program, program.wait_for(kind="window", cls="CStationDlg", timeout=30))
    field = program.wait_for(id=STATION_DISTANCE, kind="widget", within=dialog)
    proposed = field.text
    program.screen.click(*field.centre)
    program.screen.keys("ctrl+a", "BackSpace")
    program.screen.type(distance)
    program.screen.click(*program.wait_for(id=STATION_NEXT, kind="widget", within=dialog).centre)
    assert "re-calculation of the previous discharge" in answer_box(program, "Yes")
    fill(program, STATION_NEXT, following, dialog)
    program.click(text="OK", cls="QPushButton", within=dialog)
    assert "previous discharge being re-calculated" in answer_box(program, "Yes", 30)
    return proposed, fitted(program, program.wait_for(kind="window", cls="CSectionResultDlg", timeout=90))


def keep_measurement(*paths):
    """Keeps a measurement's files whose replay failed beside the screenshots, for a look afterwards."""
    kept = os.path.join(SHOTS, "failures", "measurement-%d" % time.time_ns())
    os.makedirs(kept, exist_ok=True)
    for path in paths:
        shutil.copy(path, kept)
    print("the measurement's files are kept in", kept)


def measurement_files(program, ending):
    """The measurement files of the device root that end so ("w.xml", "r.000"), by name."""
    return sorted((os.path.join(folder, f) for folder, _, files in os.walk(program.root) for f in files
                   if f.endswith(ending) and "Sum_" not in f), key=os.path.basename)


def station_list(path):
    """A measurement file's station list: (Validation, DistanceFromIP) of Meas_1, Meas_2, ..."""
    stations = ElementTree.parse(path).getroot().find("Stations")
    entries = [] if stations is None else list(stations)
    assert [e.tag for e in entries] == ["Meas_%d" % n for n in range(1, len(entries) + 1)], entries
    return [(e.find("Validation").text, float(e.find("DistanceFromIP").text)) for e in entries]


def ensemble_numbers(path):
    """The ensembles of a raw data file: (where it begins, its number) frame by frame (the number
    from the variable leader: its low 16 bits and its high byte)."""
    with open(path, "rb") as f:
        data = f.read()
    numbers, at = [], 0
    while at + 6 <= len(data) and data[at] == 0x7F and data[at + 1] == 0x7F:
        size = int.from_bytes(data[at + 2:at + 4], "little")
        for i in range(data[at + 5]):
            start = at + int.from_bytes(data[at + 6 + 2 * i:at + 8 + 2 * i], "little")
            if data[start:start + 2] == b"\x80\x00":
                numbers.append((at, int.from_bytes(data[start + 2:start + 4], "little") | data[start + 11] << 16))
                break
        at += size + 2
    assert at == len(data), "the raw data file holds whole ensembles only (stopped at %d of %d)" % (at, len(data))
    return numbers


def take_numbers(path, raw):
    """Per entry of a measurement file's station list, the ensemble numbers of its take: those of
    the raw data file between its BeginFilePtr and its EndFilePtr."""
    frames = ensemble_numbers(raw)
    takes = []
    for entry in ElementTree.parse(path).getroot().find("Stations"):
        begin, end = int(entry.find("BeginFilePtr").text), int(entry.find("EndFilePtr").text)
        takes.append([number for at, number in frames if begin <= at < end])
    return takes


def summary_stations(path):
    """The summary file's stations, each a dict of its values (texts)."""
    root = ElementTree.parse(path).getroot()
    blocks = sorted((b for b in root if b.tag.startswith("Station_")), key=lambda b: b.tag)
    return [{value.tag: value.text for value in block} for block in blocks]


def edit_note(program, note, measurement=None, shot=None):
    """File > Edit Notes: the note typed and saved. With `measurement` ("Measurement Number: 8"), the
    dialog names the measurement the note goes to so, readable whole (a screenshot `shot` beside the
    others)."""
    program.menu("File", "Edit Notes")
    program.click(cls="QPlainTextEdit", id=4205)
    if measurement is not None:
        named = [e.text for e in program.find(id=4206)]
        assert named == [measurement], named
        program.settled_screenshot(os.path.join(SHOTS, shot or "section-note.png"))
        screen_checks.require_readable_and_tappable(program, "the notes dialog")
    program.screen.type(note)
    program.click(text="Save & Close")
    wait_until(lambda: not program.find(cls="QPlainTextEdit", id=4205), 10, 0.2, "the notes dialog to close")


def named_in(summary_path, csv_path):
    """What a summary file, and the export beside its CSV file, say of their measurement: the
    number each of the three files gives (summary, CSV, export XML), and the export's comments."""
    summary = ElementTree.parse(summary_path).getroot().find("Velmora_Section_by_Section_Summary")
    with open(csv_path, newline="", encoding="utf-8-sig") as source:
        lines = [[cell.strip() for cell in line] for line in csv.reader(source, skipinitialspace=True)]
    exported = ElementTree.parse(csv_path[:-4] + ".xml").getroot().find("Summary/Dunmere_II_Section_by_Section_Summary")
    numbers = [summary.find("Meas_No").text, [line[1] for line in lines if line[:1] == ["Meas_No"]][0],
               exported.find("Meas_No").text]
    return numbers, exported.find("Comments").text or ""


def notes_of(path):
    """A measurement file's notes, each without its time stamp."""
    notes = ElementTree.parse(path).getroot().find("Notes")
    return [] if notes is None else [n.text.split("\n", 1)[-1] for n in notes]


def bytes_of(path):
    with open(path, "rb") as f:
        return f.read()


def told(program, shot, button="OK"):
    """A box the program shows, looked at (a screenshot beside the others) and answered; its text."""
    wait_until(lambda: box_text(program), 30, 0.3, "a message box")
    program.settled_screenshot(os.path.join(SHOTS, shot))
    return answer_box(program, button)


def cancel_station(program, opened=False):
    """Next Stn (unless the station dialog is open), and Cancel in the station dialog: the
    measurement goes on, and the button says so as the status line does."""
    if not opened:
        program.click(id=MEASURE_NEXT, text="Next Stn", timeout=30)
    dialog = fitted(program, program.wait_for(kind="window", cls="CStationDlg", timeout=30))
    program.click(text="Cancel", cls="QPushButton", within=dialog)
    wait_until(lambda: not program.find(kind="window", cls="CStationDlg"), 10, 0.2, "the station dialog to close")
    program.wait_for(id=MEASURE_NEXT, text="Next Stn", enabled=True)
    assert status(program) == ["Tap 'Next Stn' to continue"], status(program)


def closing_edge_refused(program, shot, opened=False):
    """The station dialog's Edge box before the measurement has a vertical kept: the closing edge
    is refused with the reason, and the measurement goes on."""
    if not opened:
        program.click(id=MEASURE_NEXT, text="Next Stn", timeout=30)
    dialog = program.wait_for(kind="window", cls="CStationDlg", timeout=30)
    program.click(id=STATION_EDGE, within=dialog)
    assert "proceed to the edge of water measurement" in answer_box(program, "Yes")
    said = told(program, shot)
    assert said.startswith("This measurement has no vertical yet"), said
    assert not program.find(kind="window", cls="CEdgeDlg")
    program.wait_for(id=MEASURE_NEXT, text="Next Stn", enabled=True)
    assert status(program) == ["Tap 'Next Stn' to continue"], status(program)


def lose_the_line(program, shown, question):
    """The line drops: the page tells of it at once (`shown`: what the wait is called), and
    Re-Connect! with Yes to its questions (the page's: `question`) brings it back."""
    program.simulator.send("hangup")
    wait_until(lambda: "Error in communication" in status(program), 5, 0.1, shown)
    program.simulator.close()
    program.simulator = Simulator(program.root, "--file", recording(RIVER), "--rate", "200", "--renumber")
    program.menu("Tools", "Re-Connect!")
    assert "establish a new link" in answer_box(program, "Yes")
    said = answer_box(program, "Yes", 60)
    assert question in said, said
    assert "is open" in answer_box(program, "OK", 30)


def history_rows(program):
    """The History page's station rows as the operator sees them now (none: an empty list)."""
    program.click(kind="tab", text="History")
    wait_until(lambda: grid_rows(program, SUMMARY_TOTALS), 20, 0.3, "the History page")
    rows = grid_rows(program, SUMMARY_STATIONS) or []
    program.click(kind="tab", text="Measurement")
    return rows


def replay_unfinished(test, program, raw):
    """The Playback page replays a measurement that ended without its closing edge: it says the end
    edge is missing, and the History page shows the replayed rows, which it gives."""
    said = replay(program, raw)
    test.assertEqual(said, ["Loading File Completed.\nNo End Edge of Water Detected!!"])
    program.click(kind="tab", text="History")
    return wait_until(lambda: grid_rows(program, SUMMARY_STATIONS), 20, 0.3, "the replayed stations")


def without_rated(rows):
    """Rows of a measurement without its closing edge, but their "% Rated Q": a replay's summary
    starts again without the site's rated discharge (as its "% Diff Rating" total does)."""
    return [row[:2] + row[3:] for row in rows]


def text_of(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return f.read()


def section_program(test, width, height, root=None):
    """The program on a screen of that size with the simulator playing the river (each start of
    pinging numbered from 1), the section-by-section application chosen."""
    screen = Screen(width, height)
    test.addCleanup(screen.close)
    program = Program(screen, root=root, simulator_args=["--file", recording(RIVER), "--rate", "200", "--renumber"])
    test.addCleanup(program.remove)
    test.addCleanup(program.close)
    choose_application(program, "Section-by-Section")
    return program


def newest_measurement(program):
    """The measurement file with the highest number."""
    return max(measurement_files(program, "w.xml"), key=lambda path: path[-9:])


# Where a vertical got to while Tools > Abort Measurement's question was open: its instrument still
# being programmed, pinging, its last ping taken, its result reached, its interval over with too few
# pings (the question whether to extend it due).
ABORT_STATES = ("programming", "pinging", "last ping", "result", "extension")
ABORT_SAMPLE_SECONDS = 20  # a vertical's interval: long enough to open the question while it pings
SLOW_RATE, SCARCE_RATE = 2000, 5000  # ms between pings: 10 in an interval (enough), 4 (too few)


def change_site(program, leave="Finish", shot=None):
    """The site wizard on the configuration in use ("Change Current Configuration"), walked page by
    page to Finish, or left by Cancel on its station page (a screenshot `shot` of that page beside
    the others)."""
    start_wizard(program, "Change Current Configuration")
    wizard = wait_for_wizard_page(program, "Station")
    if shot:
        program.settled_screenshot(os.path.join(SHOTS, shot))
    if leave == "Cancel":
        program.click(text="Cancel", within=wizard)
    else:
        for page in ("Party", "Spacing", "Adcp", "Sampling", "File"):
            program.click(id=WIZARD_NEXT, within=wizard)
            wizard = wait_for_wizard_page(program, page)
        program.click(id=WIZARD_NEXT, text="Finish", within=wizard)
    wait_until(lambda: not program.find(kind="window", cls="CSiteWizard"), 20, 0.2, "the wizard to close")


def measurement_parts(path):
    """What of a measurement a configuration file holds: a list of takes, and notes (a site's file has
    neither: its Notes section is empty)."""
    root = ElementTree.parse(path).getroot()
    notes = root.find("Notes")
    return [e.tag for e in root if e.tag == "Stations"] + ([] if notes is None else [n.text for n in notes])


@unittest.skipUnless(recording(RIVER), "the recording %s is not beside the project" % RIVER)
class SectionRoutes(unittest.TestCase):
    def program(self, width, height, sample_seconds=None, root=None):
        return section_program(self, width, height, root)

    def test_a_measurement_keeps_its_stations_from_its_starting_edge_to_its_files(self):
        program = self.program(480, 640)
        configuration = run_wizard(program)
        site = find_files(program.root, configuration.split("\\")[-1])[0]
        site_bytes = bytes_of(site)
        # No measurement yet: none to note, none to abort; nothing is asked.
        program.menu("File", "Edit Notes")
        self.assertTrue(told(program, "section-no-measurement-note-480.png").startswith(
            "There is no measurement to add a note to."))
        self.assertFalse(program.find(cls="QPlainTextEdit", id=4205))
        program.menu("Tools", "Abort Measurement")
        self.assertEqual(told(program, "section-nothing-to-abort-480.png"), "There is no measurement under way to abort.")

        program.click(kind="tab", text="Measurement")
        program.click(id=MEASURE_NEXT, text="Start")
        edge(program, "1", "0.3", "0.8", left=True)
        # While the measurement is under way its configuration cannot be taken from under it.
        self.assertEqual([t.enabled for t in program.find(kind="tab") if t.text in ("Setup", "Playback")],
                         [False, False])
        # A note between the starting edge and the first vertical: the measurement's, already.
        cancel_station(program, opened=True)
        edit_note(program, "Before the first vertical")

        # 3 m accepted; 5 m rejected; taken again at 5.5 m (its section and the one at 3 m's move);
        # at 7.5 m, where 5.5 m did not plan it (7 m), and rejected: the verticals end at 5.5 m.
        accepted(program, "3", "5")
        edit_note(program, "Between the verticals")
        # The second vertical's station dialog cancelled: the measurement goes on.
        cancel_station(program)
        vertical(program, "5", "7")
        decide(program, RESULT_REJECT)
        wait_until(lambda: "Measurement NOT ACCEPTED" in status(program), 10, 0.2, "the rejection")
        proposed, _ = moved_vertical(program, "5.5", "7")
        self.assertEqual(proposed, "5.00")
        decide(program, RESULT_ACCEPT)
        wait_until(lambda: "Section Successful" in status(program), 10, 0.2, "the vertical to be taken")
        proposed, _ = moved_vertical(program, "7.5", "9.5")
        self.assertEqual(proposed, "7.00")
        decide(program, RESULT_REJECT)
        wait_until(lambda: "Measurement NOT ACCEPTED" in status(program), 10, 0.2, "the rejection")
        # The closing edge where the last accepted vertical planned the next one, not at the rejected
        # take's 7.5 m.
        self.assertEqual(closing_edge(program, None, "0.4", "0.7"), "7.00")
        wait_until(lambda: [t.enabled for t in program.find(kind="tab") if t.text in ("Setup", "Playback")] ==
                   [True, True], 10, 0.2, "the Setup and Playback tabs back")

        program.click(kind="tab", text="History")
        rows = wait_until(lambda: grid_rows(program, SUMMARY_STATIONS), 20, 0.3, "the stations")
        totals = grid_rows(program, SUMMARY_TOTALS)[0]
        self.assertEqual([r[0] for r in rows], ["1", "2", "3", "4"])

        # A note after the closing edge, then the summary and the export: the measurement file keeps
        # every station of the measurement (the rejected takes say so) with the note.
        copy = measurement_files(program, "w.xml")
        self.assertEqual(len(copy), 1, copy)
        copy = copy[0]
        self.assertTrue(copy.endswith("%03dw.xml" % int(MEASUREMENT_NUMBER)), copy)
        edit_note(program, "Closed at the far bank")
        wait_until(lambda: "Closed at the far bank" in text_of(copy), 20, 0.3, "the note in the measurement file")
        _, summary_path = save_from_menu(program, "Save Summary...")
        csv_name, csv_path = save_from_menu(program, "Export Summary...")
        wait_until(lambda: os.path.isfile(csv_path[:-4] + ".xml"), 20, 0.3, "the export XML file")
        self.assertEqual(station_list(copy), [("Accepted", 3.0), ("Not_Accepted", 5.0), ("Accepted", 5.5),
                                              ("Not_Accepted", 7.5)])
        # Its notes, and only its own, from before its first vertical to after its end.
        self.assertEqual(notes_of(copy), ["Before the first vertical", "Between the verticals", "Closed at the far bank"])
        first_bytes = bytes_of(copy)
        # Its summary and its export name it: its number (the wizard's here) and its first note.
        numbers, comments = named_in(summary_path, csv_path)
        self.assertEqual(numbers, [MEASUREMENT_NUMBER] * 3)
        self.assertRegex(comments, r"^\[[^]]*\]\r\nBefore the first vertical$")

        # Each row is the mid-section hand calculation: the edge strips reach half the way to their
        # vertical, each vertical's section half the way to each neighbour (the one at 3 m moved to
        # 5.5 m's, the one at 5.5 m back to the closing edge once the take at 7.5 m was rejected), so
        # that they cover the river from edge to edge once; an area is its width times its depth, an
        # edge's velocity its correction times its vertical's and its discharge velocity times area.
        # (A vertical's discharge integrates its measured profile over its section.)
        stations = summary_stations(summary_path)
        value = lambda name: [float(s[name]) for s in stations]
        self.assertEqual(value("Dist"), [1.0, 3.0, 5.5, 7.0])
        self.assertEqual(value("Width"), [1.0, 2.25, 2.0, 0.75])
        self.assertAlmostEqual(sum(value("Width")), 7.0 - 1.0)
        for s in stations:
            self.assertAlmostEqual(float(s["Area"]), float(s["Width"]) * float(s["Depth"]), delta=0.002, msg=s)
        for s in (stations[0], stations[3]):
            self.assertAlmostEqual(float(s["Stn_Q"]), float(s["Avg_V"]) * float(s["Area"]) * float(s["Ang_Cf"]),
                                   delta=0.003, msg=s)
        self.assertEqual(value("Depth")[0], 0.3)
        self.assertEqual(value("Depth")[3], 0.4)
        self.assertAlmostEqual(value("Avg_V")[0], 0.8 * value("Avg_V")[1], delta=0.001)
        self.assertAlmostEqual(value("Avg_V")[3], 0.7 * value("Avg_V")[2], delta=0.001)
        self.assertAlmostEqual(sum(value("Stn_Q")), float(totals[0]), delta=0.002)
        self.assertEqual([r[1] for r in rows], [s["Stn_Q"] for s in stations])

        # The replay gives the live rows and total, the closing edge after the rejected last take.
        first_raw = raw_file(program)
        replayed_rows, replayed_totals = replay_stations(program, first_raw)
        self.assertEqual(replayed_rows, rows)
        self.assertEqual([replayed_totals[i] for i in (0, 2, 3)], [totals[i] for i in (0, 2, 3)])

        # A second measurement after that replay: its own stations only. A closing edge asked for
        # straight after its starting edge is refused, a note before its first vertical is its own,
        # and nothing of it reaches the first one's file. Its vertical at 5 m stands in still water,
        # which has no mean to take a coefficient of variation of.
        program.click(kind="tab", text="Measurement")
        program.click(id=MEASURE_NEXT, text="Start")
        edge(program, "1", "0.3", "0.8", left=True)
        closing_edge_refused(program, "section-closing-edge-refused-480.png", opened=True)
        edit_note(program, "The second one")
        accepted(program, "3", "5")
        program.simulator.send("still 100000")
        accepted(program, "5", "7")
        program.simulator.send("still 0")
        closing_edge(program, "7", "0.4", "0.7")
        copies = measurement_files(program, "w.xml")
        self.assertEqual(len(copies), 2, copies)
        self.assertEqual(station_list(copies[1]), [("Accepted", 3.0), ("Accepted", 5.0)])
        self.assertEqual(notes_of(copies[1]), ["The second one"])
        self.assertEqual(bytes_of(copies[0]), first_bytes)
        self.assertEqual(bytes_of(site), site_bytes)

        program.click(kind="tab", text="History")
        second = wait_until(lambda: grid_rows(program, SUMMARY_STATIONS), 20, 0.3, "the second measurement")
        second_totals = grid_rows(program, SUMMARY_TOTALS)[0]
        self.assertEqual([r[0] for r in second], ["1", "2", "3", "4"])
        self.assertEqual([r[4] for r in second[2:]], ["BAD", "BAD"])  # the still vertical and its edge
        _, second_summary = save_from_menu(program, "Save Summary...")
        _, second_csv = save_from_menu(program, "Export Summary...")
        second_export = second_csv[:-4] + ".xml"
        wait_until(lambda: os.path.isfile(second_export), 20, 0.3, "the second export")
        # They name the second measurement: its own number, the one in its file names, and its note.
        second_number = str(int(os.path.basename(copies[1])[-8:-5]))
        self.assertNotEqual(second_number, MEASUREMENT_NUMBER)
        numbers, comments = named_in(second_summary, second_csv)
        self.assertEqual(numbers, [second_number] * 3)
        self.assertRegex(comments, r"^\[[^]]*\]\r\nThe second one$")
        for path in (second_summary, second_csv, second_export):
            self.assertNotIn("32768", text_of(path), path)
        self.assertEqual([s["CV"] for s in summary_stations(second_summary)][2:], ["BAD", "BAD"])
        if chromium():
            self.assertNotIn("32768", rendered(second_export))
        replayed, replayed_totals = replay_stations(program, [r for r in measurement_files(program, "r.000")
                                                              if r != first_raw][0])
        self.assertEqual(replayed, second)
        self.assertEqual(replayed_totals[0], second_totals[0])

        # The first measurement replayed again, the second being the one ended last: the summary and
        # the export name the replayed measurement, not the number the next one will take. A note
        # now goes to the measurement ended last, the second, and the notes dialog says so.
        replayed, _ = replay_stations(program, first_raw)
        self.assertEqual(replayed, rows)
        _, replay_summary = save_from_menu(program, "Save Summary...")
        _, replay_csv = save_from_menu(program, "Export Summary...")
        wait_until(lambda: os.path.isfile(replay_csv[:-4] + ".xml"), 20, 0.3, "the replay's export")
        numbers, comments = named_in(replay_summary, replay_csv)
        self.assertEqual(numbers, [MEASUREMENT_NUMBER] * 3)
        self.assertRegex(comments, r"^\[[^]]*\]\r\nBefore the first vertical$")
        edit_note(program, "After the replay", "Measurement Number: " + second_number,
                  "section-note-after-replay-480.png")
        wait_until(lambda: "After the replay" in text_of(copies[1]), 20, 0.3, "the note in the second's file")
        program.close()
        self.assertEqual(program.process.returncode, 0, program.output())
        # The day's files: the site's as the wizard saved it, each measurement's as it left it.
        self.assertEqual(bytes_of(site), site_bytes)
        self.assertEqual(bytes_of(copies[0]), first_bytes)

        # The next start loads the site's configuration, as it did before the replays.
        again = self.program(480, 640, root=program.root)
        again.click(kind="tab", text="Setup")
        again.wait_for(id=CONFIG_LABEL, kind="widget", text=configuration, timeout=30)
        again.close()
        self.assertEqual(again.process.returncode, 0, again.output())

    def test_a_loaded_site_a_line_drop_an_abort_and_a_restart_leave_each_measurement_whole(self):
        program = self.program(1280, 800)
        # The site through the wizard, then loaded again through its Load Configuration. A long
        # sampling time: the line's loss is told before the time's question would come.
        configuration = run_wizard(program, sample_seconds="30")
        start_wizard(program, "Load Configuration")
        open_device_file(program, program.wait_for(kind="window", cls="CFileOpenDialog"),
                         find_files(program.root, configuration.split("\\")[-1])[0])
        wizard = wait_for_wizard_page(program, "File")
        program.click(id=WIZARD_NEXT, within=wizard)
        wait_until(lambda: not program.find(kind="window", cls="CSiteWizard"), 20, 0.2, "the wizard to close")

        # Three verticals, the starting edge asked once; the line drops twice: right after the first
        # ensemble of the second vertical reached the raw file, and in the middle of the third.
        program.click(kind="tab", text="Measurement")
        program.click(id=MEASURE_NEXT, text="Start")
        edge(program, "1", "0.3", "0.8", left=True)
        accepted(program, "3", "5", opened=True)

        def drop_during(distance, following, recorded, rate="200", missed=0):
            """The vertical at `distance` pings until `recorded` bytes of it are in the raw file, and the
            line drops; Re-Connect! with Yes to its questions keeps the measurement, and the vertical
            is taken again, its first `missed` pings lost on the line."""
            program.click(id=MEASURE_NEXT, text="Next Stn", timeout=30)
            dialog = fitted(program, program.wait_for(kind="window", cls="CStationDlg", timeout=30))
            fill(program, STATION_DISTANCE, distance, dialog)
            fill(program, STATION_NEXT, following, dialog)
            program.simulator.send("rate " + rate)
            before = os.path.getsize(raw_file(program))
            program.click(text="OK", cls="QPushButton", within=dialog)
            wait_until(lambda: "Collecting Data..." in status(program), 60, 0.2, "the vertical to ping")
            wait_until(lambda: os.path.getsize(raw_file(program)) > before + recorded, 60, 0.05, "the take to record")
            # The page tells of it at once, long before its watchdog would.
            lose_the_line(program, "the loss to show", "stop this SECTION measurement")
            program.wait_for(id=MEASURE_NEXT, text="Next Stn", enabled=True)
            self.assertEqual(status(program), ["Tap 'Next Stn' to continue"])
            if missed:
                program.simulator.send("drop %d" % missed)
            accepted(program, distance, following)

        # Two seconds between pings: the line drops before a second ensemble of the take comes, and
        # the retake's first two pings are lost, so its numbers run on from the cut take's (1, then
        # 3, 4...): only where the station list says each take lies in the file parts them.
        drop_during("5", "7", 0, rate="2000", missed=2)
        drop_during("7", "9", 4000)
        closing_edge(program, "9", "0.4", "0.7")
        program.click(kind="tab", text="History")
        rows = wait_until(lambda: grid_rows(program, SUMMARY_STATIONS), 20, 0.3, "the stations")
        totals = grid_rows(program, SUMMARY_TOTALS)[0]
        self.assertEqual([r[0] for r in rows], ["1", "2", "3", "4", "5"])
        copy = measurement_files(program, "w.xml")[0]
        # The take the drop cut short keeps its entry, not accepted: the entries still cut the raw
        # data file into its takes.
        self.assertEqual(station_list(copy), [("Accepted", 3.0), ("Not_Accepted", 5.0), ("Accepted", 5.0),
                                              ("Not_Accepted", 7.0), ("Accepted", 7.0)])
        # The take cut after its first ensemble and its retake, missing its first two pings: the
        # numbers run on from one take to the other.
        takes = take_numbers(copy, raw_file(program))
        self.assertTrue(takes[1] and takes[2] and takes[2][0] > takes[1][-1], takes[1:3])
        try:
            replayed, replayed_totals = replay_stations(program, raw_file(program))
        except AssertionError:
            keep_measurement(raw_file(program), copy)
            raise
        self.assertEqual(replayed, rows)
        self.assertEqual(replayed_totals[0], totals[0])

        first_copy, first_bytes = copy, bytes_of(copy)
        site = find_files(program.root, configuration.split("\\")[-1])[0]
        site_bytes = bytes_of(site)

        def newest(ending):
            return max(measurement_files(program, ending), key=lambda path: path[-9:])

        def number_of(path):
            return int(os.path.basename(path)[-8:-5])

        # Abort Measurement while the second vertical pings (two seconds between pings): asked once;
        # the vertical ends with the measurement, no result is asked for, and the page is back at its
        # start. The take keeps its entry, not accepted; the replay gives the rows the page showed and
        # says that the end edge is missing.
        program.click(kind="tab", text="Measurement")
        program.click(id=MEASURE_NEXT, text="Start")
        edge(program, "1", "0.3", "0.8", left=True)
        accepted(program, "3", "5", opened=True)
        edit_note(program, "Aborted after this one", "Measurement Number: %d" % number_of(newest("w.xml")),
                  "section-note-1280.png")
        program.click(id=MEASURE_NEXT, text="Next Stn", timeout=30)
        dialog = fitted(program, program.wait_for(kind="window", cls="CStationDlg", timeout=30))
        fill(program, STATION_DISTANCE, "5", dialog)
        fill(program, STATION_NEXT, "7", dialog)
        program.simulator.send("rate 2000")
        program.click(text="OK", cls="QPushButton", within=dialog)
        wait_until(lambda: "Collecting Data..." in status(program), 60, 0.2, "the vertical to ping")
        program.menu("Tools", "Abort Measurement")
        self.assertIn("abort this Measurement", answer_box(program, "Yes"))
        program.wait_for(id=MEASURE_NEXT, text="Start", enabled=True)
        program.settled_pixels()  # trips through the GUI thread: a second question would show by now
        self.assertIsNone(box_text(program))
        self.assertFalse(program.find(kind="window", cls="CSectionResultDlg"))
        self.assertEqual(status(program), ["Tap 'Start' to begin"])
        program.simulator.send("rate 200")
        aborted_rows = history_rows(program)
        self.assertEqual([r[0] for r in aborted_rows], ["1", "2"])
        aborted = newest("w.xml")
        self.assertEqual(station_list(aborted), [("Accepted", 3.0), ("Not_Accepted", 5.0)])
        self.assertEqual(notes_of(aborted), ["Aborted after this one"])
        self.assertEqual(without_rated(replay_unfinished(self, program, newest("r.000"))), without_rated(aborted_rows))
        aborted_bytes = bytes_of(aborted)

        # The next measurement: a closing edge asked for straight after its starting edge is refused;
        # after its first vertical the line drops, and the page tells of it at once although nothing
        # pings; Re-Connect! and Yes abort the measurement, its note numbered as its files. Its replay
        # gives the rows the page showed, and says that the end edge is missing.
        program.click(kind="tab", text="Measurement")
        program.click(id=MEASURE_NEXT, text="Start")
        edge(program, "1", "0.3", "0.8", left=True)
        closing_edge_refused(program, "section-closing-edge-refused-1280.png", opened=True)
        accepted(program, "3", "5")
        lose_the_line(program, "the loss between verticals to show", "abort this MEASUREMENT")
        program.wait_for(id=MEASURE_NEXT, text="Start", enabled=True)
        reconnected_rows = history_rows(program)
        self.assertEqual([r[0] for r in reconnected_rows], ["1", "2"])
        reconnected = newest("w.xml")
        self.assertEqual(notes_of(reconnected),
                         ["Transect %d Aborted due to Instrument Reconnect" % number_of(reconnected)])
        self.assertEqual(without_rated(replay_unfinished(self, program, newest("r.000"))),
                         without_rated(reconnected_rows))
        reconnected_bytes = bytes_of(reconnected)
        # Nothing under way now: Abort Measurement says so and asks nothing.
        program.menu("Tools", "Abort Measurement")
        self.assertEqual(told(program, "section-nothing-to-abort-1280.png"), "There is no measurement under way to abort.")

        # A measurement interrupted by a close: kept on disk. Since the replay the Setup page names the
        # replayed measurement's configuration, in use until the close; the next start loads the
        # site's again.
        program.click(kind="tab", text="Setup")
        named = program.wait_for(id=CONFIG_LABEL, kind="widget").text
        self.assertTrue(named.endswith("w.xml"), named)
        program.click(kind="tab", text="Measurement")
        program.click(id=MEASURE_NEXT, text="Start")
        edge(program, "1", "0.3", "0.8", left=True)
        cancel_station(program, opened=True)
        accepted(program, "3", "5")
        interrupted_rows = history_rows(program)
        copies = measurement_files(program, "w.xml")
        self.assertEqual(len(copies), 4, copies)
        interrupted, interrupted_raw = newest("w.xml"), newest("r.000")
        program.close()
        self.assertEqual(program.process.returncode, 0, program.output())
        self.assertEqual(station_list(interrupted), [("Accepted", 3.0)])

        again = self.program(1280, 800, root=program.root)
        again.click(kind="tab", text="Setup")
        again.wait_for(id=CONFIG_LABEL, kind="widget", text=configuration, timeout=30)
        # Its replay gives the rows its page showed before the close, and says that the end edge is
        # missing.
        self.assertEqual(without_rated(replay_unfinished(self, again, interrupted_raw)), without_rated(interrupted_rows))
        again.click(kind="tab", text="Measurement")
        again.click(id=MEASURE_NEXT, text="Start")
        self.assertEqual(again.wait_for(kind="window", cls="CEdgeDlg", timeout=30).text, "Edge of Water")
        again.click(text="Cancel", cls="QPushButton")
        again.wait_for(id=MEASURE_NEXT, text="Start", enabled=True)
        again.close()
        self.assertEqual(again.process.returncode, 0, again.output())
        # Each measurement's file as it left it, whatever came after; the site's as the wizard saved it.
        self.assertEqual(bytes_of(first_copy), first_bytes)
        self.assertEqual(bytes_of(aborted), aborted_bytes)
        self.assertEqual(bytes_of(reconnected), reconnected_bytes)
        self.assertEqual(bytes_of(site), site_bytes)

    def site_through_the_day(self, width, height):
        """The site's file through a day of measurements and replays: the wizard after a replay works
        on the site's own configuration, as it does after a live measurement and after a restart.
        Left by Cancel it changes nothing (the replay's configuration stays in use); Finish saves the
        site as the wizard after the live measurement did, never the replayed measurement's copy
        with its takes and its notes, and the site is in use again; a measurement after a replay and
        the wizard after it leave nothing of either measurement in the site's file."""
        program = self.program(width, height)
        configuration = run_wizard(program)
        site = find_files(program.root, configuration.split("\\")[-1])[0]

        def measure(note):
            """A measurement of one vertical with a note; its configuration copy and raw data file."""
            program.click(kind="tab", text="Measurement")
            program.click(id=MEASURE_NEXT, text="Start")
            edge(program, "1", "0.3", "0.8", left=True)
            accepted(program, "3", "5", opened=True)
            edit_note(program, note)
            closing_edge(program, None, "0.4", "0.7")
            copy = newest_measurement(program)
            self.assertEqual(notes_of(copy), [note])
            return copy, copy[:-5] + "r.000"

        def setup_names(which=program):
            which.click(kind="tab", text="Setup")
            return which.wait_for(id=CONFIG_LABEL, kind="widget").text

        first, first_raw = measure("The first one")
        first_bytes = bytes_of(first)
        # After a live measurement the wizard works on the site: nothing of the measurement reaches its file.
        change_site(program)
        self.assertEqual(measurement_parts(site), [])
        live_bytes = bytes_of(site)

        # After a replay the configuration in use is the replayed measurement's copy. The wizard left
        # by Cancel changes nothing: the copy stays in use, the site's file as it was.
        self.assertEqual(replay(program, first_raw), ["Loading File Completed."])
        self.assertTrue(setup_names().endswith(os.path.basename(first)), setup_names())
        change_site(program, "Cancel", "section-wizard-after-replay-%dx%d.png" % (width, height))
        self.assertEqual(bytes_of(site), live_bytes)
        self.assertTrue(setup_names().endswith(os.path.basename(first)), setup_names())
        # Finish saves the site as the wizard after the live measurement did, and the site is in use.
        change_site(program)
        self.assertEqual(measurement_parts(site), [])
        self.assertEqual(bytes_of(site), live_bytes)
        self.assertEqual(setup_names(), configuration)
        program.settled_screenshot(os.path.join(SHOTS, "section-site-after-replay-%dx%d.png" % (width, height)))

        # A measurement on the replayed configuration, then the wizard: nothing of either measurement
        # reaches the site's file.
        self.assertEqual(replay(program, first_raw), ["Loading File Completed."])
        second, _ = measure("The second one")
        self.assertEqual(station_list(second), [("Accepted", 3.0)])
        change_site(program)
        self.assertEqual(measurement_parts(site), [])
        site_bytes = bytes_of(site)
        program.close()
        self.assertEqual(program.process.returncode, 0, program.output())

        # After a restart the site is loaded, and the wizard works on it.
        again = self.program(width, height, root=program.root)
        self.assertEqual(setup_names(again), configuration)
        change_site(again, "Cancel")
        self.assertEqual(bytes_of(site), site_bytes)
        change_site(again)
        self.assertEqual(measurement_parts(site), [])
        again.close()
        self.assertEqual(again.process.returncode, 0, again.output())
        # Each measurement's file as it left it.
        self.assertEqual(bytes_of(first), first_bytes)
        self.assertEqual(notes_of(second), ["The second one"])

    def test_the_site_stays_the_sites_through_replays_and_wizard_runs_at_480x640(self):
        self.site_through_the_day(480, 640)

    def test_the_site_stays_the_sites_through_replays_and_wizard_runs_at_1280x800(self):
        self.site_through_the_day(1280, 800)


@unittest.skipUnless(recording(RIVER), "the recording %s is not beside the project" % RIVER)
class AbortAnswered(unittest.TestCase):
    """Tools > Abort Measurement asked while a vertical pings is answered once the vertical got
    further (an operator reads a question for longer than a vertical of 200 ms pings takes). While
    the question is open the vertical opens nothing over it; Yes ends the measurement wherever the
    vertical got to ("Tap 'Start' to begin", no dialog left, the take kept as not accepted once it
    pinged), No lets it go on to what it held back. At both sizes, before and after a restart
    between verticals."""

    def answer_at(self, program, state, yes, distance, following, opened=False):
        """A vertical at `distance`: Tools > Abort Measurement asked while it is programmed (state
        "programming") or pings, and answered once it got to `state`. Gives the station list of the
        measurement's file afterwards."""
        sim = program.simulator
        if not opened:
            program.click(id=MEASURE_NEXT, text="Next Stn", timeout=30)
        dialog = fitted(program, program.wait_for(kind="window", cls="CStationDlg", timeout=30))
        fill(program, STATION_DISTANCE, distance, dialog)
        fill(program, STATION_NEXT, following, dialog)
        if state == "programming":
            # The instrument answers the break 9 s late (within its first wait): the question opens
            # while the vertical starts.
            sim.send("pause 9000")
        else:
            sim.send("rate %d" % (SCARCE_RATE if state == "extension" else SLOW_RATE))
        program.click(text="OK", cls="QPushButton", within=dialog)
        # Its start (the instrument programmed once a measurement, the break every vertical), or its pings.
        shown = ("Programming instrument...", "Initializing...") if state == "programming" else ("Collecting Data...",)
        wait_until(lambda: set(shown) & set(status(program)), 60, 0.2, "the vertical's " + state)
        pinged = sim.ensembles_sent()
        program.menu("Tools", "Abort Measurement")
        self.assertIn("abort this Measurement", wait_until(lambda: box_text(program), 30, 0.3, "the question"))
        if state in ("last ping", "result"):
            # The vertical takes its last pings under the question: its Next Stn comes back.
            sim.send("rate 100")
            program.wait_for(id=MEASURE_NEXT, enabled=True, timeout=60)
        elif state == "extension":
            # Its interval ends with a ping every 5 s; a ping more gives the timer's tick its time.
            sim.wait_for_pings(max(0, pinged + ABORT_SAMPLE_SECONDS * 1000 // SCARCE_RATE + 1 - sim.ensembles_sent()))
        if state in ("result", "extension"):
            # A dialog the vertical opened by now would be on the screen.
            program.settled_screenshot(os.path.join(SHOTS, "section-abort-asked-%s-%d.png" % (
                state.replace(" ", "-"), program.screen.width)))
        # One question on the screen, the operator's; nothing of the vertical's over it.
        self.assertEqual(len(program.find(kind="window", cls="QMessageBox")), 1)
        self.assertFalse(program.find(kind="window", cls="CSectionResultDlg"))

        answer_box(program, "Yes" if yes else "No")
        if yes:
            program.wait_for(id=MEASURE_NEXT, text="Start", enabled=True, timeout=60)
            program.settled_pixels()  # trips through the GUI thread: a dialog left would show by now
            self.assertIsNone(box_text(program))
            self.assertFalse(program.find(kind="window", cls="CSectionResultDlg"))
            self.assertEqual(status(program), ["Tap 'Start' to begin"])
        else:
            if state == "pinging":
                sim.send("rate 100")
            elif state == "extension":
                self.assertIn("valid pings of the expected", answer_box(program, "No", 30))
            result = fitted(program, program.wait_for(kind="window", cls="CSectionResultDlg", timeout=90))
            self.assertIsNone(box_text(program))  # the question asked once
            decide(program, RESULT_ACCEPT)
            self.assertFalse(program.find(kind="window", cls="CSectionResultDlg"), result)
            wait_until(lambda: "Section Successful" in status(program), 10, 0.2, "the vertical to be taken")
        sim.send("rate 200")
        return station_list(newest_measurement(program))

    def walk(self, program, at):
        """From a measurement whose next vertical lies at `at` (its station dialog open): each state
        answered No, the measurement going on through them; then each answered Yes, the measurement
        under way aborted first, then one measurement for each state from its starting edge."""
        kept = station_list(newest_measurement(program))
        for i, state in enumerate(ABORT_STATES):
            kept.append(("Accepted", float(at)))
            self.assertEqual(self.answer_at(program, state, False, str(at), str(at + 2), opened=i == 0), kept, state)
            at += 2
        for i, state in enumerate(ABORT_STATES):
            if i > 0:
                program.click(id=MEASURE_NEXT, text="Start", timeout=30)
                edge(program, "1", "0.3", "0.8", left=True)
                kept, at = [], 3
            # The take that pinged keeps its entry, not accepted; one that was still being programmed never pinged.
            cut = [] if state == "programming" else [("Not_Accepted", float(at))]
            self.assertEqual(self.answer_at(program, state, True, str(at), str(at + 2), opened=i > 0), kept + cut,
                             state)

    def measuring(self, width, height, root=None):
        """The program with the site (a fresh one through the wizard, or the one a restart loads) and a
        measurement begun at its starting edge: its first station dialog open."""
        program = section_program(self, width, height, root)
        if root is None:
            run_wizard(program, sample_seconds=str(ABORT_SAMPLE_SECONDS))
        program.click(kind="tab", text="Measurement")
        program.click(id=MEASURE_NEXT, text="Start", timeout=30)
        edge(program, "1", "0.3", "0.8", left=True)
        return program

    def before_a_restart(self, width, height):
        self.walk(self.measuring(width, height), 3)

    def after_a_restart(self, width, height):
        # Ctrl+Q between verticals, and the program started again: a new measurement, its starting
        # edge, a rejected and an accepted vertical, then the walk.
        first = self.measuring(width, height)
        accepted(first, "3", "5", opened=True)
        first.close()
        self.assertEqual(first.process.returncode, 0, first.output())
        program = self.measuring(width, height, first.root)
        vertical(program, "3", "5", opened=True)
        decide(program, RESULT_REJECT)
        accepted(program, "3", "5")
        program.click(id=MEASURE_NEXT, text="Next Stn", timeout=30)
        self.walk(program, 5)

    def test_at_480x640(self):
        self.before_a_restart(480, 640)

    def test_at_1280x800(self):
        self.before_a_restart(1280, 800)

    def test_after_a_restart_at_480x640(self):
        self.after_a_restart(480, 640)

    def test_after_a_restart_at_1280x800(self):
        self.after_a_restart(1280, 800)


if __name__ == "__main__":
    unittest.main()
