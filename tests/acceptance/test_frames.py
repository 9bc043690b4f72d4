"""Recordings in the frames an instrument records in: velocities the instrument already turned to
the earth are not turned by the heading again, live or replayed, with the compass used or ignored;
the replay of a live transect in earth coordinates gives the live transect. Velocities recorded
across the instrument's tilted head are levelled by its pitch and roll before the heading turns
them: a recording turned back into instrument coordinates gives its source's transect, replayed and
live. Section by section, the Compass choice turns each ensemble of a station by its heading: a
station of one ensemble held still while the heading swings gives one discharge in ship and in
earth coordinates, live and replayed."""
import datetime
import os
import re
import shutil
import tempfile
import unittest

import ensembles
from driver import Program, Screen, recording, wait_until
from flows import choose_application, find_files, start_program
from test_moving_boat import enter_edge, measure_transect, replay, save_summary, set_up, status, transect_rows
from test_section import (MEASURE_NEXT, SUMMARY_STATIONS, accepted, closing_edge, edge, grid_rows, raw_file,
                          replay as replay_measurement, run_wizard)

EARTH = "earth-600k-bt.000"
# A boat's recording in ship coordinates, its head pitched and rolled by up to 4 and 3 degrees.
SHIP = "ship-1200k-bt-gps.pd0"
# The recording's first 507 ensembles, and 313 more in its middle, have no bottom track (the boat
# lay at the bank, then over a bed too deep); from this one on every ensemble has it.
TRACKED_FROM = 860
# The edges' distances of the replay: with them the reference program gives 142.05 m3/s for the
# recording, its right edge +10.81.
LEFT, RIGHT = "7.216", "25.72"
REFERENCE_TOTAL = 142.05


def set_compass(program, choice):
    """Setup page: Compass > Use or Ignore; waits until the page shows the choice."""
    program.click(kind="tab", text="Setup")
    program.click(cls="CIconButton", text="Compass")
    program.click(kind="item", text=choice)
    program.wait_for(id=6873, text=choice)


def with_edges(configuration, left, right):
    """A saved configuration's text with the edges' distances set, and the transducer depth the
    program ships with (0.1 m)."""
    for key, value in (("Begin_Shore_Distance", left), ("End_Shore_Distance", right),
                       ("ADCP_Transducer_Depth_Q4HmH4Q", "0.100")):
        configuration, count = re.subn(r"<%s>[^<]*</%s>" % (key, key), "<%s>%s</%s>" % (key, value, key),
                                       configuration)
        assert count == 1, key
    return configuration


def summary_block(program, name):
    """History page: the summary's block of a transect (the summary saved anew where the page
    proposes: an earlier one is removed first, so that nothing asks to replace it and the one read
    is the new one)."""
    for old in find_files(program.root, "Summary File.xml"):
        os.remove(old)
    return save_summary(program).find("Transect_" + name)


def summary_total(program, name):
    """The summary's total discharge of a transect: its five parts, to the summary's three decimals
    each."""
    block = summary_block(program, name)
    return sum(float(block.find("Q_%s_Shore_Q4Hm3K8ZsH4Q" % part).text)
               for part in ("Left", "Right", "Top", "Bot", "Mid"))


def write_recording(path, frames):
    with open(path, "wb") as out:
        out.write(b"".join(frames))


def summary_edges(program, name):
    """History page: the summary's left and right edge discharge of a transect."""
    block = summary_block(program, name)
    return tuple(float(block.find(tag).text) for tag in ("Q_Left_Shore_Q4Hm3K8ZsH4Q", "Q_Right_Shore_Q4Hm3K8ZsH4Q"))


@unittest.skipUnless(recording(EARTH), "the recording %s is not beside the project" % EARTH)
class EarthCoordinates(unittest.TestCase):
    def test_an_earth_recording_replays_to_one_transect_with_the_compass_used_or_ignored(self):
        """The recording replayed on the Playback page with Compass "Use" (as every start sets it)
        and with "Ignore": the History page and the summary show the same transect, the reference
        program's total and a right edge that flows the way the river does."""
        program = start_program(self, "Velmora", simulator_args=["--rate", "50"])
        set_up(program, "Earth")
        with open(os.path.join(program.documents, "Earth.xml"), encoding="utf-8") as saved:
            configuration = with_edges(saved.read(), LEFT, RIGHT)
        # One copy for each replay: the History page keeps the row of a name it holds, and a file of
        # another name starts it anew.
        seen = []
        for name, choice in (("000", "Use"), ("001", "Ignore"), ("002", "Use")):
            shutil.copy(recording(EARTH), os.path.join(program.documents, "Earth%sr.000" % name))
            with open(os.path.join(program.documents, "Earth%sw.xml" % name), "w", encoding="utf-8") as copy:
                copy.write(configuration)
            set_compass(program, choice)
            row = replay(program, "Earth%sr.000" % name)
            self.assertEqual(row[0], name)
            seen.append((choice, (row[2], row[3]) + summary_edges(program, name)))
        # total and area as the History page shows them, the edges as the summary holds them
        self.assertEqual([figures for _, figures in seen], [seen[0][1]] * 3, seen)
        total, area, left, right = seen[0][1]
        self.assertAlmostEqual(float(total), REFERENCE_TOTAL, delta=0.0005 * REFERENCE_TOTAL)
        self.assertGreater(right, 0.0)
        self.assertGreater(left, 0.0)
        program.close()
        self.assertEqual(program.process.returncode, 0, program.output())

    def test_a_live_transect_in_earth_coordinates_equals_its_replay(self):
        """The simulator plays the recording from where its bottom track holds: a transect with
        edges measured live, then replayed with the compass used and ignored, gives the live
        transect's discharge and area; the summary's edges agree."""
        source, _ = ensembles.read(recording(EARTH))
        folder = tempfile.mkdtemp(prefix="velmora-earth-")
        self.addCleanup(shutil.rmtree, folder, True)
        tracked = os.path.join(folder, "earth-tracked.pd0")
        with open(tracked, "wb") as out:
            out.write(b"".join(source[TRACKED_FROM:]))
        program = start_program(self, "Velmora", simulator_args=["--file", tracked, "--rate", "50", "--once"])
        set_up(program, "Live")
        measure_transect(program, "5", "3", 8)
        program.click(kind="tab", text="History")
        live = wait_until(lambda: transect_rows(program), 20, 0.3, "the transect in the history")[0]
        live_edges = summary_edges(program, "000")
        self.assertNotEqual(float(live[2]), 0.0)

        # Each replay from a copy of its own (see above), with its configuration copy.
        for name, choice in (("001", "Use"), ("002", "Ignore")):
            for kind in ("r.000", "w.xml"):
                shutil.copy(os.path.join(program.documents, "Live000" + kind),
                            os.path.join(program.documents, "Live%s%s" % (name, kind)))
            set_compass(program, choice)
            replayed = replay(program, "Live%sr.000" % name)
            self.assertEqual(replayed[0], name)
            self.assertEqual(replayed[2:4], live[2:4], choice)
            for got, want in zip(summary_edges(program, name), live_edges):
                self.assertAlmostEqual(got, want, delta=0.0005 + 1e-6 * abs(want))
        program.close()
        self.assertEqual(program.process.returncode, 0, program.output())

    def test_a_transect_begun_where_the_recording_has_no_bottom_track_says_its_start_edge_failed(self):
        """Played from its start, the recording gives 507 ensembles without bottom track: the start
        edge fails after its bad ensembles and says so; the transect does not run, and nothing
        waits for it."""
        program = start_program(self, "Velmora", simulator_args=["--file", recording(EARTH), "--rate", "50"])
        set_up(program, "Bank")
        program.click(kind="tab", text="DataCollection")
        program.click(text="Transect Start")
        enter_edge(program, "Left Edge", "5")
        wait_until(lambda: status(program) == ["No Valid Edge Measurement", "Tap 'Transect Start' to begin"], 60,
                   0.3, "the start edge to fail (%r)" % status(program))
        self.assertLess(program.simulator.ensembles_sent(), 507)
        program.wait_for(text="Transect Start", enabled=True, timeout=30)
        program.close()
        self.assertEqual(program.process.returncode, 0, program.output())


# The instrument-coordinate copies of the recordings, and how near each comes to its source's total:
# a boat's within 0.1 %; the earth recording's within 1 %, since the first ensembles after its long
# stretches without bottom track carry those stretches' time at a boat speed of 8 cm/s, which the
# rounding to millimetres per second across the head moves by nearly that much.
INSTRUMENT_COPIES = ((EARTH, 0.01), (SHIP, 0.001))


class InstrumentCoordinates(unittest.TestCase):
    def test_recordings_across_the_tilted_head_replay_to_their_sources_transects(self):
        """Each recording and its copy in instrument coordinates (each ensemble's velocities turned
        back across its head with its own heading, pitch and roll) replayed on the Playback page
        with Compass "Use": the copy gives the source's total discharge and area."""
        present = [(name, within) for name, within in INSTRUMENT_COPIES if recording(name)]
        if not present:
            self.skipTest("the recordings are not beside the project")
        program = start_program(self, "Velmora", simulator_args=["--rate", "50"])
        set_up(program, "Tilted")
        with open(os.path.join(program.documents, "Tilted.xml"), encoding="utf-8") as saved:
            configuration = with_edges(saved.read(), LEFT, RIGHT)
        number = 0
        for name, within in present:
            source, _ = ensembles.read(recording(name))
            totals = []
            for frames in (source, [ensembles.turned_to_instrument(f) for f in source]):
                stem = "Tilted%03d" % number
                number += 1
                write_recording(os.path.join(program.documents, stem + "r.000"), frames)
                with open(os.path.join(program.documents, stem + "w.xml"), "w", encoding="utf-8") as copy:
                    copy.write(configuration)
                row = replay(program, stem + "r.000")
                self.assertEqual(row[0], stem[-3:])
                totals.append((summary_total(program, stem[-3:]), float(row[3])))
            (want, want_area), (got, got_area) = totals
            self.assertGreater(abs(want), 1.0, name)
            self.assertAlmostEqual(got, want, delta=within * abs(want), msg="%s: %r" % (name, totals))
            self.assertAlmostEqual(got_area, want_area, delta=within * want_area + 0.05, msg="%s: %r" % (name, totals))
        program.close()
        self.assertEqual(program.process.returncode, 0, program.output())

    @unittest.skipUnless(recording(EARTH), "the recording %s is not beside the project" % EARTH)
    def test_a_live_transect_across_the_tilted_head_gives_its_sources_discharge(self):
        """The simulator plays the earth recording's instrument-coordinate copy from where its bottom
        track holds (its head pitched by up to 12 degrees there, and looking down): a transect
        measured live gives the discharge of the same ensembles in earth coordinates, replayed with
        the live transect's configuration, within 0.1 % and the summary's rounding (turned by the
        heading alone, 0.4 % more)."""
        source, _ = ensembles.read(recording(EARTH))
        folder = tempfile.mkdtemp(prefix="velmora-tilted-")
        self.addCleanup(shutil.rmtree, folder, True)
        tilted = os.path.join(folder, "tilted.pd0")
        write_recording(tilted, [ensembles.turned_to_instrument(f) for f in source[TRACKED_FROM:]])
        program = start_program(self, "Velmora", simulator_args=["--file", tilted, "--rate", "50", "--once"])
        set_up(program, "Live")
        measure_transect(program, "5", "3", 8)
        program.click(kind="tab", text="History")
        wait_until(lambda: transect_rows(program), 20, 0.3, "the transect in the history")
        live = summary_total(program, "000")
        self.assertGreater(abs(live), 1.0)

        # The live transect's ensembles as the instrument recorded them in earth coordinates, with
        # its configuration copy.
        by_number = {ensembles.number_of(f): f for f in source}
        recorded, stray = ensembles.read(os.path.join(program.documents, "Live000r.000"))
        self.assertEqual(stray, 0)
        write_recording(os.path.join(program.documents, "Live001r.000"),
                        [by_number[ensembles.number_of(f)] for f in recorded])
        shutil.copy(os.path.join(program.documents, "Live000w.xml"), os.path.join(program.documents, "Live001w.xml"))
        self.assertEqual(replay(program, "Live001r.000")[0], "001")
        # each of the summary's five parts rounded to its third decimal
        self.assertAlmostEqual(summary_total(program, "001"), live, delta=0.001 * abs(live) + 0.005)
        program.close()
        self.assertEqual(program.process.returncode, 0, program.output())


# The headings a still station swings through, and how many ensembles the still recording holds.
STILL_HEADINGS = (300.0, 0.0, 60.0)
STILL_ENSEMBLES = 30


def still_recording(path, frame):
    """One ensemble of the ship recording (the one with the most good cells and a bottom track)
    repeated, numbered on and a second apart, with the water standing still on the earth while the
    instrument's heading swings through -60, 0 and +60 degrees: as the instrument records it in earth
    coordinates (the same velocities every time), or in ship coordinates ("ship": each time the
    velocities turned back across the ship by its heading)."""
    source, _ = ensembles.read(recording(SHIP))
    chosen = ensembles.turned_to_earth(max(source, key=ensembles.good_cells_with_bottom_track))
    start = ensembles.clock_of(chosen)
    frames = []
    for k in range(STILL_ENSEMBLES):
        f = ensembles.with_heading(chosen, STILL_HEADINGS[k % len(STILL_HEADINGS)])
        if frame == "ship":
            f = ensembles.turned_to_ship(f)
        f = ensembles.with_clock(ensembles.with_number(f, k + 1), start + datetime.timedelta(seconds=k))
        frames.append(f)
    write_recording(path, frames)


def station_discharges(program):
    """History page: each station's discharge as shown."""
    program.click(kind="tab", text="History")
    return [row[1] for row in wait_until(lambda: grid_rows(program, SUMMARY_STATIONS), 20, 0.3, "the stations")]


@unittest.skipUnless(recording(SHIP), "the recording %s is not beside the project" % SHIP)
class StillStation(unittest.TestCase):
    def test_a_station_whose_heading_swings_gives_one_discharge_in_ship_and_earth_coordinates(self):
        """Section by section, one vertical of a still recording whose heading swings through -60, 0
        and +60 degrees, between the two edges: in earth coordinates and in ship coordinates, live
        and replayed, Compass "Use" (as every start sets it) gives one station discharge (to the
        millimetre per second the recordings round the velocities to). Compass "Ignore" leaves the
        earth velocities as recorded, the same station, and takes the ship velocities as they are,
        spread by the heading: a smaller discharge."""
        folder = tempfile.mkdtemp(prefix="velmora-still-")
        self.addCleanup(shutil.rmtree, folder, True)
        seen = {}
        for frame in ("earth", "ship"):
            still = os.path.join(folder, "still-%s.pd0" % frame)
            still_recording(still, frame)
            screen = Screen(480, 640)
            self.addCleanup(screen.close)
            program = Program(screen, simulator_args=["--file", still, "--rate", "200", "--renumber"])
            self.addCleanup(program.remove)
            self.addCleanup(program.close)
            choose_application(program, "Section-by-Section")
            run_wizard(program)
            program.click(kind="tab", text="Measurement")
            program.click(id=MEASURE_NEXT, text="Start")
            edge(program, "1", "0.3", "0.8", left=True)
            accepted(program, "3", "5", opened=True)
            closing_edge(program, "5", "0.4", "0.7")
            seen[(frame, "live", "Use")] = station_discharges(program)[1]
            raw = raw_file(program)
            for choice in ("Use", "Ignore"):
                set_compass(program, choice)
                self.assertEqual(replay_measurement(program, raw), ["Loading File Completed."])
                seen[(frame, "replayed", choice)] = station_discharges(program)[1]
            program.close()
            self.assertEqual(program.process.returncode, 0, program.output())
        earth = float(seen[("earth", "live", "Use")])
        self.assertGreater(earth, 1.0, seen)
        for frame, route, choice in (("earth", "replayed", "Use"), ("earth", "replayed", "Ignore"),
                                     ("ship", "live", "Use"), ("ship", "replayed", "Use")):
            self.assertAlmostEqual(float(seen[(frame, route, choice)]), earth, delta=0.001 * earth,
                                   msg="%s %s with %s: %r" % (frame, route, choice, seen))
        self.assertEqual(seen[("ship", "replayed", "Use")], seen[("ship", "live", "Use")], seen)
        self.assertLess(float(seen[("ship", "replayed", "Ignore")]), 0.9 * earth, seen)

if __name__ == "__main__":
    unittest.main()
