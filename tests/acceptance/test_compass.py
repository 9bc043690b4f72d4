"""Compass calibration on the Compass page against the simulated sensor, to "Calibration Complete"."""
import re
import unittest

from driver import Program, Screen
from flows import answer_box, choose_application, find_files


def compass_state(program):
    """The simulated sensor's largest heading error at level (degrees) and the calibrations it has
    stored, from the simulator's status line."""
    status = program.simulator.status()
    found = re.search(r"compass heading error up to ([0-9.e+-]+) degrees, (\d+) stores", status)
    if not found:
        raise AssertionError("no compass in the simulator's status: " + status)
    return float(found.group(1)), int(found.group(2))


class CompassCalibration(unittest.TestCase):
    def setUp(self):
        self.screen = Screen(480, 640)
        self.addCleanup(self.screen.close)

    def calibrate(self, program, mode):
        """Runs a calibration in the mode ("Simple" or "Advanced") from the Compass page's start:
        collection ends by itself, the page then asks to verify, and ends complete with the tabs
        free again."""
        program.click(kind="tab", text="Compass")
        program.click(text=mode)
        program.click(text="Start Calibration")
        program.wait_for(text="Stop Calibration")
        first = answer_box(program, "OK", timeout=240)
        self.assertIn("Calibration data collection complete", first)
        last = answer_box(program, "OK", timeout=240)
        self.assertTrue(last.startswith("Calibration Complete"), last)
        program.wait_for(text="Start Calibration")
        self.assertTrue(all(tab.enabled for tab in program.find(kind="tab")))

    def test_a_simple_calibration_on_a_level_turn_ends_complete_and_is_stored(self):
        # Simple mode asks for one turn with the instrument held level: a steady turn, or a faster
        # one with small swings of pitch and roll. The sensor's iron makes a heading error of
        # several degrees until the calibration is stored: a few hundredths of one after a level
        # turn; after the swings, which the fit takes as level, a fifth to four fifths of one,
        # as the swing's phase when the turn reaches the run varies with the program's start.
        for turn, within in (("10", 0.1), ("20,5,5,20", 1.0)):
            with self.subTest(turn=turn):
                program = Program(self.screen, simulator_args=["--compass-turn", turn])
                try:
                    choose_application(program, "Velmora")
                    error_before, stores_before = compass_state(program)
                    self.assertGreater(error_before, 2.0)
                    self.calibrate(program, "Simple")
                    error_after, stores_after = compass_state(program)
                    self.assertEqual(stores_after, stores_before + 1)
                    self.assertLess(error_after, within)
                    self.assertTrue(find_files(program.root, "CalibrationOLD.CAL"), "no calibration file in the device root")
                    program.close()
                    self.assertEqual(program.process.returncode, 0, program.output())
                finally:
                    program.close()
                    program.remove()

    def test_a_calibration_in_advanced_mode_ends_complete_and_leaves_its_files(self):
        # The instrument is nodded through every heading column at four pitches, as the advanced
        # calibration asks; its iron makes a heading error of several degrees until it is calibrated.
        program = Program(self.screen, simulator_args=["--compass-tour", "nods"])
        self.addCleanup(program.remove)
        self.addCleanup(program.close)
        choose_application(program, "Velmora")
        self.calibrate(program, "Advanced")
        self.assertTrue(find_files(program.root, "CalibrationOLD.CAL"), "no calibration file in the device root")
        program.close()
        self.assertEqual(program.process.returncode, 0, program.output())
