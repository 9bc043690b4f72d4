"""Recordings in the frames an instrument records in: velocities the instrument already turned to
the earth are not turned by the heading again, live or replayed, with the compass used or ignored;
the replay of a live transect in earth coordinates gives the live transect."""
import os
import re
import shutil
import tempfile
import unittest

import ensembles
from driver import recording, wait_until
from flows import find_files, start_program
from test_moving_boat import enter_edge, measure_transect, replay, save_summary, set_up, status, transect_rows

EARTH = "earth-600k-bt.000"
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


def summary_edges(program, name):
    """History page: the summary's left and right edge discharge of a transect (the summary saved
    anew where the page proposes: an earlier one is removed first, so that nothing asks to replace
    it and the one read is the new one)."""
    for old in find_files(program.root, "Summary File.xml"):
        os.remove(old)
    block = save_summary(program).find("Transect_" + name)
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
        source, _ = ensembles.split(open(recording(EARTH), "rb").read())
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


if __name__ == "__main__":
    unittest.main()
