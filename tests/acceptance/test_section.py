"""Section by section: the operator walks the site configuration wizard from the Setup page, measures
the starting edge, four verticals (the first missing its first ping, one rejected and taken again,
one estimated) and the closing edge on the Measurement page, and saves and exports the summary from
the History (summary) page. The page, the summary file, the CSV file and the export agree, and the
export opens in a browser through the style sheet beside it as a discharge summary whose station
table is the CSV's. The Playback page replays the measurement's raw file to the same stations and
totals, station by station; a recording whose ensemble numbers never start again, in which the
replay cannot tell the verticals apart, is replayed to a box naming the stations it did not find
and no total."""
import csv
import html.parser
import os
import shutil
import subprocess
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

import error_log
import screen_checks
from driver import SHOTS, Program, Screen, colours_in, recording, wait_until, write_png
from flows import answer_box, box_text, choose_application, find_files
from test_moving_boat import error_log_lines

RIVER = "river-1200k-5beam-variable-cells.pd0"
SAMPLE_SECONDS = "4"
# What the operator types is kept as typed in every file: a site name outside any 8-bit set, and a
# party that a spreadsheet splitting at semicolons would take for a formula behind its first cell.
SITE_NAME = "Река Żółta"
PARTY = "x;=3+4"
# The measurement number given in the wizard: the first measurement's files, notes and summary
# carry it.
MEASUREMENT_NUMBER = "7"

# Controls, by their ids: the wizard's Next/Finish button and fields; the Measurement page's
# Start / Next Stn button and status lines; the dialogs' fields and buttons; the summary page's
# menu button and grids.
WIZARD_NEXT = 5234
MEASURE_NEXT, STATUS_UPPER = 5309, 5327
STATION_EDGE, STATION_DISTANCE, STATION_NEXT = 1002, 1010, 1011
EDGE_LEFT, EDGE_DISTANCE, EDGE_DEPTH, EDGE_CORRECTION = 1103, 1108, 1109, 1110
RESULT_PINGS, RESULT_ACCEPT, RESULT_CREATE, RESULT_REJECT = 1207, 1213, 1214, 1215
ESTIMATE_DEPTH, ESTIMATE_CORRECTION, ESTIMATE_Q = 1302, 1303, 1304
SUMMARY_MENU, SUMMARY_TOTALS, SUMMARY_STATIONS = 5267, 5266, 5268
PLAYBACK_ENSEMBLE, PLAYBACK_GRAPH = 6219, 6276


def chromium():
    return shutil.which("chromium") or shutil.which("chromium-browser")


def fill(program, id, text, within=None):
    """Replaces the text of an edit field through the keyboard. A character outside the keyboard's
    map is typed through a key the X server maps for it at once, and an application may see the key
    before the new map, and on a busy machine such a key can come out as another character: the
    field is typed again, as an operator would."""
    reads = lambda: [e for e in program.find(id=id, kind="widget", within=within) if e.text == text]
    for attempt in range(3):
        field = program.wait_for(id=id, kind="widget", within=within)
        program.screen.click(*field.centre)
        program.screen.keys("ctrl+a", "BackSpace")
        program.screen.type(text)
        try:
            wait_until(reads, 20, 0.1, "field %d to read %r" % (id, text))
            return
        except AssertionError:
            if attempt == 2:
                shown = [e.text for e in program.find(id=id, kind="widget", within=within)]
                raise AssertionError("field %d reads %r, not %r" % (id, shown, text))


def wait_for_wizard_page(program, name):
    """Waits for the wizard to show one of its pages; gives the wizard's window."""
    program.wait_for(cls="CWizard%sPage" % name)
    return program.wait_for(kind="window", cls="CSiteWizard")


def start_wizard(program, choice, visit_start=None):
    """The Setup page's site configuration wizard opened and its first page answered with a choice
    ("New Configuration", "Load Configuration"): Next. visit_start() runs on the first page."""
    program.click(kind="tab", text="Setup")
    program.click(text="Configuration File")
    program.click(kind="item", text="Site Configuration Wizard")
    wizard = wait_for_wizard_page(program, "Start")
    if visit_start:
        visit_start()
    program.click(text=choice, within=wizard)
    program.click(id=WIZARD_NEXT, within=wizard)


def run_wizard(program, visit=None, sample_seconds=SAMPLE_SECONDS):
    """The Setup page's site configuration wizard, from its first page to Finish; gives the path
    of the configuration it saved, as the Setup page shows it. visit(name) runs on each page as it
    shows."""
    def wizard_page(program, name):
        wizard = wait_for_wizard_page(program, name)
        if visit:
            visit(name)
        return wizard

    start_wizard(program, "New Configuration", lambda: visit and visit("Start"))

    wizard = wizard_page(program, "Station")
    # A new site's measurements are numbered from 0: the field proposes the number the first one's
    # files will take.
    wait_until(lambda: [e for e in program.find(id=5306, kind="widget", within=wizard) if e.text == "0"], 10, 0.2,
               "the measurement number to propose 0")
    for id, text in ((5284, "0815"), (5330, SITE_NAME), (5307, "1.2"), (5308, "5"), (5306, MEASUREMENT_NUMBER)):
        fill(program, id, text, wizard)
    program.click(text="SI", within=wizard)
    program.click(id=WIZARD_NEXT, within=wizard)

    wizard = wizard_page(program, "Party")
    fill(program, 5332, PARTY, wizard)
    fill(program, 5333, "R1234", wizard)
    program.click(id=WIZARD_NEXT, within=wizard)

    # The operator enters where each vertical lies as the measurement goes.
    wizard = wizard_page(program, "Spacing")
    program.click(text="Irregularly Spaced Positions", within=wizard)
    program.click(id=WIZARD_NEXT, within=wizard)

    # The instrument: the factory's cells are what "Default" proposes, so the box is ticked and the
    # cells follow the depth: 20 cells of 10 cm reach the bottom of a 2 m stream.
    wizard = wizard_page(program, "Adcp")
    fill(program, 5211, "2", wizard)
    for id, text in ((5210, "20"), (5206, "10")):
        wait_until(lambda: [e for e in program.find(id=id, kind="widget", within=wizard) if e.text == text], 5, 0.1,
                   "field %d to propose %r" % (id, text))
    program.click(id=WIZARD_NEXT, within=wizard)

    wizard = wizard_page(program, "Sampling")
    fill(program, 5310, sample_seconds, wizard)
    program.click(id=WIZARD_NEXT, within=wizard)

    wizard = wizard_page(program, "File")
    path = program.wait_for(id=5308, within=wizard).text
    finish = program.wait_for(id=WIZARD_NEXT, within=wizard)
    assert finish.text == "Finish", finish
    program.click(id=WIZARD_NEXT, within=wizard)
    wait_until(lambda: not program.find(kind="window", cls="CSiteWizard"), 20, 0.2, "the wizard to close")
    program.wait_for(id=6213, text=path)
    return path


def status(program):
    return [e.text for e in program.find(cls="CLabelCtrl", id=STATUS_UPPER)]


def fitted(program, dialog):
    """A dialog spreads over the screen, as large as it fits (across a handheld's, down a laptop's):
    one left at its template's size is small and its fields lie on top of each other. Its texts show
    whole and its controls can be tapped."""
    assert dialog.w >= program.screen.width * 0.8 or dialog.h >= program.screen.height * 0.8, \
        "%r is not fitted to the screen" % dialog
    program.settled_pixels(within=dialog)  # its values painted
    screen_checks.require_readable_and_tappable(program, dialog.cls)
    return dialog


def edge(program, distance, depth, correction, left=False):
    """Answers the edge of water dialog (distance None: where it is proposed); gives the distance
    it proposed."""
    dialog = fitted(program, program.wait_for(kind="window", cls="CEdgeDlg", timeout=30))
    if left:
        program.click(id=EDGE_LEFT, within=dialog)
    proposed = program.wait_for(id=EDGE_DISTANCE, kind="widget", within=dialog).text
    if distance is not None:
        fill(program, EDGE_DISTANCE, distance, dialog)
    fill(program, EDGE_DEPTH, depth, dialog)
    fill(program, EDGE_CORRECTION, correction, dialog)
    program.click(text="OK", cls="QPushButton", within=dialog)
    wait_until(lambda: not program.find(kind="window", cls="CEdgeDlg"), 10, 0.2, "the edge dialog to close")
    return proposed


def vertical(program, distance, following, opened=False):
    """Next Stn (unless the station dialog is open, as after the starting edge): where the vertical
    lies and the next one; waits for the pings and gives the result dialog."""
    if not opened:
        program.click(id=MEASURE_NEXT, text="Next Stn", timeout=30)
    dialog = fitted(program, program.wait_for(kind="window", cls="CStationDlg", timeout=30))
    fill(program, STATION_DISTANCE, distance, dialog)
    fill(program, STATION_NEXT, following, dialog)
    program.click(text="OK", cls="QPushButton", within=dialog)
    # Programming the instrument, then the sample time's pings.
    return fitted(program, program.wait_for(kind="window", cls="CSectionResultDlg", timeout=90))


def decide(program, button):
    result = program.wait_for(kind="window", cls="CSectionResultDlg")
    program.click(id=button, within=result)
    wait_until(lambda: not program.find(kind="window", cls="CSectionResultDlg"), 10, 0.2, "the result to close")


def accepted(program, distance, following, opened=False):
    """A vertical measured and accepted."""
    vertical(program, distance, following, opened)
    decide(program, RESULT_ACCEPT)
    wait_until(lambda: "Section Successful" in status(program), 10, 0.2, "the vertical to be taken")


def grid_rows(program, id):
    grids = program.find(cls="CGridListCtrl", id=id)
    if not grids:
        return None
    return [r.text.split(" | ") for r in program.find(kind="row", within=grids[0]) if r.w > 0] or None


def save_from_menu(program, item):
    """The summary page's menu item that saves a file, under the name the page proposes; gives the
    name and where the file was written."""
    program.click(id=SUMMARY_MENU)
    program.click(kind="item", text=item)
    save = program.wait_for(kind="window", cls="CFileSaveDialog")
    name = program.wait_for(id=6314, within=save).text
    program.click(text="OK", within=save)
    return name, wait_until(lambda: find_files(program.root, name), 20, 0.3, name)[0]


def open_device_file(program, dialog, path):
    """Picks a file of the device root in a file open dialog: each folder of its path in the tree
    (opened to show the next), then the file in the list."""
    parts = os.path.relpath(path, program.root).split(os.sep)
    parent = None
    for folder in parts[:-1]:
        # The folder of that name below the one opened before (the tree indents a branch's rows).
        parent = wait_until(lambda: [r for r in program.find(kind="row", text=folder, within=dialog)
                                     if parent is None or (r.y > parent.y and r.x > parent.x)], 10, 0.3, folder)[0]
        program.screen.click(*parent.centre)
        program.screen.keys("Right")
    try:
        row = wait_until(lambda: [r for r in program.find(kind="row", within=dialog)
                                  if r.text.startswith(parts[-1] + " |") and r.w > 0], 10, 0.3, parts[-1])[0]
    except AssertionError as failure:
        raise AssertionError("%s in %s; the screen: %s" % (failure, parts[:-1], program.keep_screen("open"))) from None
    program.screen.click(*row.centre)
    program.click(text="OK", within=dialog)


def replay(program, raw_path):
    """The Playback page replays a raw file: gives the texts of the boxes it shows until the file
    counts as loaded, each answered OK."""
    program.click(kind="tab", text="Playback")
    program.click(cls="CIconButton", text="File")
    program.click(kind="item", text="Load...")
    open_device_file(program, program.wait_for(kind="window", cls="CFileOpenDialog"), raw_path)
    said = [answer_box(program, "OK", 90)]
    while not said[-1].startswith("Loading File Completed."):
        said.append(answer_box(program, "OK", 30))
    return said


def raw_file(program):
    """The measurement's raw data file (the only one in the device root)."""
    raw = [os.path.join(folder, f) for folder, _, files in os.walk(program.root) for f in files
           if f.endswith("r.000")]
    assert len(raw) == 1, raw
    return raw[0]


def closing_edge(program, distance, depth, correction):
    """Next Stn, the station dialog's Edge box confirmed, and the closing edge (distance None: where
    it is proposed); the measurement ends. Gives the distance the edge dialog proposed."""
    program.click(id=MEASURE_NEXT, text="Next Stn")
    dialog = program.wait_for(kind="window", cls="CStationDlg", timeout=30)
    program.click(id=STATION_EDGE, within=dialog)
    assert "proceed to the edge of water measurement" in answer_box(program, "Yes")
    proposed = edge(program, distance, depth, correction)
    assert "This was the last section for this measurement" in answer_box(program, "OK")
    program.wait_for(id=MEASURE_NEXT, text="Start")
    return proposed


def replay_stations(program, raw_path):
    """The Playback page replays a raw file: gives the summary page's station rows and totals after
    the replay. Screenshots of the page in its three displays go beside the others."""
    said = replay(program, raw_path)
    assert said == ["Loading File Completed."], said
    wait_until(lambda: [e for e in program.find(cls="CLabelCtrl", id=PLAYBACK_ENSEMBLE)
                        if e.text.startswith("Ensemble")], 30, 0.3, "the ensemble line")
    program.settled_screenshot(os.path.join(SHOTS, "section-playback-digits.png"))
    for item, shot in (("Discharge", "discharge"), ("Vel. Magnitude", "velocity")):
        program.click(cls="CIconButton", text="Display")
        program.click(kind="item", text="Graph")
        program.click(kind="item", text=item)
        graph = program.wait_for(kind="widget", id=PLAYBACK_GRAPH)
        # A worker draws the graph: it is read once it shows and holds still.
        width, height, pixels = program.wait_for_picture(
            lambda rows: colours_in(rows, graph.x, graph.y, graph.w, graph.h) > 3, within=graph,
            message="the %s graph" % item)
        write_png(os.path.join(SHOTS, "section-playback-%s.png" % shot), width, height, pixels)
        assert colours_in(pixels, graph.x, graph.y, graph.w, graph.h) > 3, "the %s graph is blank" % item
    program.click(kind="tab", text="History")
    rows = wait_until(lambda: grid_rows(program, SUMMARY_STATIONS), 20, 0.3, "the replayed stations")
    return rows, grid_rows(program, SUMMARY_TOTALS)[0]


class Cells(html.parser.HTMLParser):
    """The cells of the table of a class in an HTML page, row by row."""

    def __init__(self, table_class):
        super().__init__()
        self.table_class, self.depth, self.rows, self.cell = table_class, 0, [], None

    def handle_starttag(self, tag, attrs):
        if tag == "table":
            if self.depth or ("class", self.table_class) in attrs:
                self.depth += 1
        elif self.depth and tag == "tr":
            self.rows.append([])
        elif self.depth and tag in ("td", "th"):
            self.cell = ""

    def handle_endtag(self, tag):
        if tag == "table" and self.depth:
            self.depth -= 1
        elif self.depth and tag in ("td", "th") and self.cell is not None:
            self.rows[-1].append(self.cell.strip())
            self.cell = None

    def handle_data(self, data):
        if self.cell is not None:
            self.cell += data


def rendered(path, shot=None):
    """The page headless Chromium makes of a file (its document after the style sheet ran)."""
    profile = tempfile.mkdtemp(prefix="velmora-chromium-")
    try:
        base = [chromium(), "--headless", "--no-sandbox", "--disable-gpu", "--allow-file-access-from-files",
                "--user-data-dir=" + profile, "--no-first-run"]
        env = dict(os.environ)
        env.pop("DISPLAY", None)
        page = subprocess.run(base + ["--dump-dom", "file://" + path], stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, text=True, timeout=120, env=env).stdout
        if shot:
            subprocess.run(base + ["--window-size=1280,1200", "--screenshot=" + shot, "file://" + path],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120, env=env, cwd=profile)
        return page
    finally:
        shutil.rmtree(profile, ignore_errors=True)


@unittest.skipUnless(recording(RIVER), "the recording %s is not beside the project" % RIVER)
class SectionBySection(unittest.TestCase):
    def start(self, *simulator_args):
        """The program with the simulator streaming the river, the site configured through the wizard
        and the starting edge on the left bank, 1 m from the initial point; the station dialog of the
        first vertical follows it. Gives the program and the configuration's path."""
        screen = Screen(480, 640)
        self.addCleanup(screen.close)
        program = Program(screen, simulator_args=["--file", recording(RIVER), "--rate", "200"] + list(simulator_args))
        self.addCleanup(program.remove)
        self.addCleanup(program.close)
        choose_application(program, "Section-by-Section")
        configuration = run_wizard(program)
        program.click(kind="tab", text="Measurement")
        program.click(id=MEASURE_NEXT, text="Start")
        edge(program, "1", "0.3", "0.8", left=True)
        return program, configuration

    def test_a_measurement_from_the_wizard_to_the_three_summary_files(self):
        # The simulator numbers the pings of each start from 1, as the instrument does, so that each
        # vertical's pings count from 1 in the raw file: the replay tells the verticals apart by that.
        program, configuration = self.start("--renumber")
        self.assertTrue(configuration.endswith(".xml"), configuration)

        # Vertical at 3 m, accepted. Its first ping is lost on the line (as one can be in the read
        # buffer emptied after "CS"): its recording starts at ping 2, and the replay still takes it
        # for the first station, over its own section.
        program.simulator.send("drop 1")
        result = vertical(program, "3", "5", opened=True)
        pings = program.find(id=RESULT_PINGS, within=result)[0].text
        self.assertGreaterEqual(int(pings), 3, "valid pings of the vertical")
        program.screen.screenshot(os.path.join(SHOTS, "section-result.png"))
        decide(program, RESULT_ACCEPT)
        wait_until(lambda: "Section Successful" in status(program), 10, 0.2, "the vertical to be taken")

        # Vertical at 5 m: rejected, then taken again and accepted.
        vertical(program, "5", "7")
        decide(program, RESULT_REJECT)
        wait_until(lambda: "Measurement NOT ACCEPTED" in status(program), 10, 0.2, "the rejection")
        accepted(program, "5", "7")

        # Vertical at 7 m: estimated from the one before (its depth and a velocity factor).
        result = vertical(program, "7", "9")
        self.assertTrue(program.find(id=RESULT_CREATE, within=result, enabled=True))
        decide(program, RESULT_CREATE)
        estimate = program.wait_for(kind="window", cls="CEstimatedSectionDlg")
        fill(program, ESTIMATE_DEPTH, "3", estimate)
        fill(program, ESTIMATE_CORRECTION, "0.9", estimate)
        estimated_q = wait_until(lambda: [e.text for e in program.find(id=ESTIMATE_Q, within=estimate)
                                          if e.text not in ("", "0.000")], 10, 0.2, "the estimate")[0]
        program.click(text="OK", cls="QPushButton", within=estimate)
        wait_until(lambda: "Section Successful" in status(program), 10, 0.2, "the estimate to be taken")

        # The last vertical's section reaches 1.5 m beyond it, to the closing edge: 2.5 m wide where
        # the first vertical's is 2 m (the replay reads the measurement file as the last vertical
        # left it).
        accepted(program, "9", "12")

        # The closing edge: the station dialog's Edge box, confirmed; 12 m from the initial point.
        closing_edge(program, "12", "0.4", "0.7")

        # The History (summary) page: the totals and one row per station: the two edges and the
        # four verticals, the rejected take left out.
        program.click(kind="tab", text="History")
        rows = wait_until(lambda: grid_rows(program, SUMMARY_STATIONS), 20, 0.3, "the stations on the summary page")
        totals = grid_rows(program, SUMMARY_TOTALS)[0]
        program.settled_screenshot(os.path.join(SHOTS, "section-summary.png"))
        screen_checks.assert_readable_and_tappable(self, program, "the summary page with six stations")
        self.assertEqual([r[0] for r in rows], ["1", "2", "3", "4", "5", "6"])
        self.assertEqual(rows[3][1], estimated_q)
        # An estimate has no pings whose velocity could vary: no coefficient of variation.
        self.assertEqual(rows[3][4], "BAD")
        self.assertAlmostEqual(sum(float(r[1]) for r in rows), float(totals[0]), delta=0.0005 * 6 + 0.0005)

        # The summary file, where the page proposes it: <prefix>Sum_000.xml.
        name, summary_path = save_from_menu(program, "Save Summary...")
        self.assertRegex(name, r"Sum_000\.xml$")

        # The export: a CSV file and an XML file under the next number, the style sheet beside them.
        csv_name, csv_path = save_from_menu(program, "Export Summary...")
        self.assertRegex(csv_name, r"Sum_001\.csv$")
        export_path = csv_path[:-4] + ".xml"
        wait_until(lambda: os.path.isfile(export_path), 20, 0.3, "the export XML file")
        self.assertTrue(os.path.isfile(os.path.join(os.path.dirname(export_path), "VrtDischargeSummary.XSL")))
        self.assertIsNone(box_text(program))

        # The Playback page replays the measurement's raw file: the summary page shows the replayed
        # stations and totals, the same as the live ones to the digits shown, station by station.
        replayed_rows, replayed_totals = replay_stations(program, raw_file(program))
        self.assertEqual(len(replayed_rows), len(rows), replayed_rows)
        self.assertEqual([r[1] for r in replayed_rows], [r[1] for r in rows], "the stations' discharges replayed")
        for live, replayed in zip(rows, replayed_rows):
            self.assertEqual(replayed, live, "station %s replayed" % live[0])
        # Total discharge, mean velocity and area; the difference from the rating is not compared: a
        # replay's summary starts again without the site's rated discharge.
        self.assertEqual([replayed_totals[i] for i in (0, 2, 3)], [totals[i] for i in (0, 2, 3)])
        program.close()
        self.assertEqual(program.process.returncode, 0, program.output())
        # From the start to the exit nothing named a method or a page command nobody holds, and the
        # whole day's error log holds no line whose code or text is untrue.
        for unknown in ("unknown method name", "unknown page command"):
            self.assertEqual(error_log_lines(program, unknown), [])
        error_log.assert_true(self, program)

        # The summary file: the page's total and its stations.
        summary = ElementTree.parse(summary_path).getroot()
        site = summary.find("Velmora_Section_by_Section_Summary")
        self.assertEqual(site.find("Total_Q").text, totals[0])
        self.assertEqual(site.find("No_Stations").text, "6")
        self.assertEqual(site.find("Location").text, SITE_NAME)
        self.assertEqual(site.find("Party").text, PARTY)
        # The wizard's measurement number is the files' and the summary's.
        self.assertEqual(site.find("Meas_No").text, MEASUREMENT_NUMBER)
        self.assertTrue(raw_file(program).endswith("%03dr.000" % int(MEASUREMENT_NUMBER)), raw_file(program))
        self.assertEqual(summary.find("Station_004/CV").text, "BAD")
        self.assertEqual([summary.find("Station_%03d/Stn_Q" % n).text for n in range(1, 7)], [r[1] for r in rows])

        # The CSV file: the same totals and stations.
        # UTF-8 behind a byte-order mark, by which spreadsheets know it; a formula start behind the
        # semicolon made harmless by an apostrophe.
        with open(csv_path, "rb") as source:
            self.assertTrue(source.read().startswith(b"\xef\xbb\xbfVelmora_Section_by_Section Summary\r\n"))
        with open(csv_path, newline="", encoding="utf-8-sig") as source:
            lines = [[cell.strip() for cell in line] for line in csv.reader(source, skipinitialspace=True)]
        values = {line[0]: line[1] for line in lines if len(line) == 2}
        self.assertEqual(values["Total_Q"], totals[0])
        self.assertEqual(values["Location"], SITE_NAME)
        self.assertEqual(values["Party"], "x;'=3+4")
        # The export's XML file and the site configuration: as typed.
        exported = ElementTree.parse(export_path).getroot()
        self.assertEqual([e.text for e in exported.iter("Location")], [SITE_NAME])
        self.assertEqual([e.text for e in exported.iter("Party")], [PARTY])
        saved = ElementTree.parse(find_files(program.root, configuration.split("\\")[-1])[0]).getroot()
        self.assertEqual(saved.find("Location/Name").text, SITE_NAME)
        self.assertEqual(saved.find("Site/Party").text, PARTY)
        header = next(i for i, line in enumerate(lines) if line[:2] == ["Name", "Stn_Q"])
        stations = [line for line in lines[header + 1:] if line]
        self.assertEqual([s[0] for s in stations], ["Station_%03d" % n for n in range(1, 7)])
        self.assertEqual([s[1] for s in stations], [r[1] for r in rows])
        self.assertEqual(stations[3][lines[header].index("CV")], "BAD")
        self.assertAlmostEqual(sum(float(s[1]) for s in stations), float(values["Total_Q"]), delta=0.004)

        # The export through its style sheet in a browser: a discharge summary whose station table
        # holds the CSV's stations, number for number.
        if not chromium():
            self.skipTest("no Chromium to open the export (tools/install-deps.sh --acceptance installs it)")
        page = rendered(export_path, os.path.join(SHOTS, "section-export.png"))
        self.assertIn("Discharge Summary", page)
        table = Cells("stations")
        table.feed(page)
        self.assertEqual(len(table.rows), 7, page[-2000:])
        columns = table.rows[0]
        by_csv = {"Stn_Q": "Discharge", "%_Tot": "% of total", "Start_T": "Start", "Meas_T": "Time (s)",
                  "%_Good": "% good", "Avg_V": "Velocity", "CV": "CV", "Dist": "Distance", "Depth": "Depth",
                  "Width": "Width", "Area": "Area", "Ang_Cf": "Angle coefficient"}
        csv_columns = lines[header]
        for number, (shown, station) in enumerate(zip(table.rows[1:], stations), start=1):
            self.assertEqual(shown[0], str(number))
            for csv_column, page_column in by_csv.items():
                csv_value = station[csv_columns.index(csv_column)]
                page_value = shown[columns.index(page_column)]
                if csv_column == "Start_T" or csv_value == "BAD":
                    self.assertEqual(page_value, csv_value)
                else:
                    self.assertEqual(float(page_value), float(csv_value), "station %d, %s" % (number, csv_column))

    def test_a_replay_names_the_stations_it_cannot_find(self):
        """Recorded with ensemble numbers that never start again (the simulator numbering on from
        station to station, as an instrument does that is not told to start again), the replay
        still tells the verticals apart where the station list says each lies in the raw data file,
        and gives the live rows. Once the file has lost its last vertical (a copy cut short), the
        replay names the station it cannot find, and the History page shows no total that would
        pass for the measurement's."""
        program, _ = self.start()
        accepted(program, "3", "5", opened=True)
        accepted(program, "5", "7")
        closing_edge(program, "7", "0.4", "0.7")
        program.click(kind="tab", text="History")
        rows = wait_until(lambda: grid_rows(program, SUMMARY_STATIONS), 20, 0.3, "the stations on the summary page")
        totals = grid_rows(program, SUMMARY_TOTALS)[0]
        self.assertEqual([r[0] for r in rows], ["1", "2", "3", "4"])
        replayed, replayed_totals = replay_stations(program, raw_file(program))
        self.assertEqual(replayed, rows)
        self.assertEqual(replayed_totals[0], totals[0])

        copy = [os.path.join(folder, f) for folder, _, files in os.walk(program.root) for f in files
                if f.endswith("w.xml") and "Sum_" not in f]
        self.assertEqual(len(copy), 1, copy)
        last = ElementTree.parse(copy[0]).getroot().find("Stations/Meas_2")
        self.assertEqual(float(last.find("DistanceFromIP").text), 5.0)
        os.truncate(raw_file(program), int(last.find("BeginFilePtr").text))
        said = replay(program, raw_file(program))
        program.screen.screenshot(os.path.join(SHOTS, "section-playback-unmatched.png"))
        self.assertEqual(len(said), 2, said)
        self.assertEqual(said[0], "The raw data file does not give these stations of the measurement: 3 (5.00 m).\n"
                                  "No discharge is shown for the measurement.")
        self.assertEqual(said[1], "Loading File Completed.")
        program.click(kind="tab", text="History")
        wait_until(lambda: grid_rows(program, SUMMARY_TOTALS), 20, 0.3, "the summary page's totals")
        self.assertIsNone(grid_rows(program, SUMMARY_STATIONS))
        self.assertEqual(grid_rows(program, SUMMARY_TOTALS)[0][0], "0.000")
        program.close()
        self.assertEqual(program.process.returncode, 0, program.output())
