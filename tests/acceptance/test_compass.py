"""Compass calibration on the Compass page against the simulated sensor, to "Calibration Complete"."""
import unittest

from driver import Program, Screen
from flows import answer_box, choose_application, find_files


class CompassCalibration(unittest.TestCase):
    def setUp(self):
        self.screen = Screen(480, 640)
        self.addCleanup(self.screen.close)

    def test_a_calibration_in_advanced_mode_ends_complete_and_leaves_its_files(self):
        # The instrument is nodded through every heading column at four pitches, as the advanced
        # calibration asks; its iron makes a heading error of several degrees until it is calibrated.
        program = Program(self.screen, simulator_args=["--compass-tour", "nods"])
        self.addCleanup(program.remove)
        self.addCleanup(program.close)
        choose_application(program, "Velmora")
        program.click(kind="tab", text="Compass")
        program.click(text="Advanced")
        program.click(text="Start Calibration")
        program.wait_for(text="Stop Calibration")

        # Collection ends by itself; the page then asks to verify, and ends complete.
        first = answer_box(program, "OK", timeout=240)
        self.assertIn("Calibration data collection complete", first)
        last = answer_box(program, "OK", timeout=240)
        self.assertTrue(last.startswith("Calibration Complete"), last)
        program.wait_for(text="Start Calibration")
        # The tabs are free again.
        self.assertTrue(all(tab.enabled for tab in program.find(kind="tab")))

        self.assertTrue(find_files(program.root, "CalibrationOLD.CAL"), "no calibration file in the device root")
        program.close()
        self.assertEqual(program.process.returncode, 0, program.output())
