"""The alarms on a machine whose sound service cannot play them: a transect's sounds come as the
system beep, and the error log says so once, with what failed, named after the user-interface
library it came from."""
import unittest

from driver import recording, wait_until
from flows import start_program
from test_moving_boat import RIVER, error_log_lines, measure_transect, set_up


@unittest.skipUnless(recording(RIVER), "the recording %s is not beside the project" % RIVER)
class AlarmsWithoutSound(unittest.TestCase):
    def test_a_transect_whose_sounds_cannot_play_says_so_once_in_the_error_log(self):
        # The sound service is asked for a driver that does not exist: no sound can play.
        program = start_program(self, "Velmora", simulator_args=["--file", recording(RIVER), "--rate", "50"],
                                extra_env={"CANBERRA_DRIVER": "velmora-no-such-driver"})
        set_up(program, "Quiet")
        measure_transect(program, "5", "3", 2)
        lines = wait_until(lambda: error_log_lines(program, "the alarms cannot be played"), 20, 0.3,
                           "the error log's line")
        self.assertEqual(len(lines), 1, lines)
        # What failed, the sound service's own code and text, and no number it did not give: the
        # sound service has no code of the program's kind, and no system error came with it.
        self.assertRegex(lines[0], r"\| Msg: the alarms cannot be played: no sound device or sound service answers "
                                   r"\(libcanberra error -\d+: [^)]+\); they sound as the system beep")
        self.assertRegex(lines[0], r"Module: ERROR in /\S*libVelmoraUi\.so \| Source Addr: \d+ \| Class: Runtime \| "
                                   r"Type: IO \| Priority: Low \| HRESULT none \|")
        program.close()
        self.assertEqual(program.process.returncode, 0, program.output())
