"""Link loss: the instrument hangs up in the middle of a transect; Tools > Re-Connect! brings a new
link (the instrument back on), the broken transect is ended and its raw file keeps every ensemble
that came before the loss; the next transect records on the new link."""
import os
import unittest

import ensembles
from driver import Simulator, recording, wait_until
from flows import answer_box, start_program
from test_moving_boat import RIVER, enter_edge, measure_transect, set_up, status, transect_rows


@unittest.skipUnless(recording(RIVER), "the recording %s is not beside the project" % RIVER)
class LinkLoss(unittest.TestCase):
    def test_reconnect_after_a_hang_up_keeps_the_raw_data_before_and_records_after(self):
        program = start_program(self, "Velmora", simulator_args=["--file", recording(RIVER), "--rate", "50"])
        set_up(program, "Loss")

        program.click(kind="tab", text="DataCollection")
        program.click(text="Transect Start")
        enter_edge(program, "Left Edge", "5")
        wait_until(lambda: "Transect In Progress" in status(program), 60, 0.3, "the transect to run")
        # The line goes down once the raw file holds a stretch of the transect.
        raw = os.path.join(program.documents, "Loss000r.000")
        wait_until(lambda: ensembles_in(raw) >= 30, 120, 0.3, "30 ensembles in the raw file")
        program.simulator.send("hangup")
        wait_until(lambda: "hung up" in program.simulator.status(), 20, 0.2, "the line to go down")
        # The instrument is switched on again: a new line under the same port name.
        program.simulator.close()
        program.simulator = Simulator(program.root, "--file", recording(RIVER), "--rate", "50")
        program.menu("Tools", "Re-Connect!")
        self.assertIn("establish a new link", answer_box(program, "Yes"))
        # The broken transect is ended, and the program says which line it opened.
        told = answer_box(program, "OK") + "\n" + answer_box(program, "OK")
        self.assertIn("Transect 0 Aborted due to Instrument Reconnect", told)
        self.assertIn("The instrument's port COM1: (%s) is open." % program.simulator.device, told)
        program.wait_for(text="Transect Start", enabled=True, timeout=30)

        measure_transect(program, "4", "3", 2)
        program.click(kind="tab", text="History")
        rows = wait_until(lambda: transect_rows(program), 20, 0.3, "the transect in the history")
        self.assertEqual([r[0] for r in rows], ["001"])
        program.close()
        self.assertEqual(program.process.returncode, 0, program.output())

        source, _ = ensembles.split(open(recording(RIVER), "rb").read())
        for name in ("000", "001"):
            with open(os.path.join(program.documents, "Loss%sr.000" % name), "rb") as raw:
                recorded, stray = ensembles.split(raw.read())
            self.assertEqual(stray, 0, name)
            self.assertGreater(len(recorded), 20, name)
            # Every ensemble that came, in the order it came: one unbroken run of the recording.
            runs = ensembles.runs_of(recorded, source)
            self.assertIsNotNone(runs, name)
            self.assertEqual(len(runs), 1, (name, runs))


def ensembles_in(path):
    """How many intact ensembles a raw file holds so far (0 before it is made)."""
    if not os.path.exists(path):
        return 0
    with open(path, "rb") as raw:
        return len(ensembles.split(raw.read())[0])
