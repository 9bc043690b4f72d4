"""Memory refused in the middle of a transect on the device manager's thread, which carries the
instrument's ensembles from the line into the program: the ensembles the program loses are told as
lost inside it, each named, in a box, a note of the transect and the error log, and the transect's
lost ensembles in its summary are those the program named."""
import os
import re
import shutil
import subprocess
import tempfile
import unittest

import error_log
from driver import BUILD, recording, temp_base, wait_until
from flows import box_text, start_program
from test_moving_boat import enter_edge, error_log_lines, save_summary, set_up, status
from test_section import (MEASURE_NEXT, MEASUREMENT_NUMBER, RESULT_ACCEPT, RIVER, STATION_DISTANCE, STATION_NEXT,
                          decide, edge, fill, fitted, run_wizard)
from test_section import status as section_status

# The test tool that refuses allocations (tools/allocations), preloaded into the program: every
# 150th allocation of the device manager's task thread refused, 20 in all, from the moment the test
# says so. It is built with the program, so a build without it, or with one that cannot be
# preloaded, is a broken build: the test fails, never skips.
REFUSER = os.path.join(BUILD, "bin", "libvelmora-refuse-allocations.so")
REFUSALS = 20
# Section by section: refused within one vertical, every third allocation of an ensemble's size or
# more (1000 bytes; the recording's are 1180 to 1480). A vertical is short: a refusal where nothing
# is lost (a task's bookkeeping, the copy of what the line brought, which the next run takes again)
# must not use up the refusals, or the vertical may end with nothing lost and nothing to tell. Of
# the large allocations, the thread's copies of the line's chunks and the ensembles framed from
# them follow in turn, so every third refused meets both.
SECTION_REFUSALS = 8
SECTION_EVERY = 3
ENSEMBLE_SIZE = 1000
TOLD = "Ensembles lost inside the program, where memory was refused: "


def named(text):
    """What a box or a line names: the ensembles ("12, 15 to 17 and 2 more") and their count."""
    found = re.search(r"where memory was refused: (.*) \((\d+) in all\)", text)
    return found.group(1), int(found.group(2))


def answering_lost(program, told, condition):
    """A check for wait_until: answers a box that tells lost ensembles (its text added to `told`),
    then looks whether the condition holds."""
    def check():
        text = box_text(program)
        if text and TOLD in text:
            told.append(text)
            program.click(text="OK", within=program.find(kind="window", cls="QMessageBox")[0])
            return False
        return not text and condition()
    return check


class MemoryRefused(unittest.TestCase):
    def setUp(self):
        self.assertTrue(os.path.isfile(REFUSER), "the allocation refuser %s is not built (tools/allocations, "
                        "built with the program): the build is broken" % REFUSER)
        preloaded = subprocess.run(["true"], env=dict(os.environ, LD_PRELOAD=REFUSER), capture_output=True,
                                   text=True, timeout=60, check=False)
        self.assertEqual((preloaded.returncode, preloaded.stderr), (0, ""),
                         "the allocation refuser %s cannot be preloaded: the build is broken" % REFUSER)

    def test_ensembles_lost_while_memory_is_refused_are_named_in_a_box_a_note_and_the_error_log(self):
        scratch = tempfile.mkdtemp(prefix="velmora-refusals-", dir=temp_base())
        self.addCleanup(shutil.rmtree, scratch, True)
        begin = os.path.join(scratch, "begin")
        program = start_program(self, "Velmora", simulator_args=["--rate", "50"],
                                extra_env={"LD_PRELOAD": REFUSER,
                                           "VELMORA_REFUSE_ALLOCATIONS": "DeviceManager 150 %d" % REFUSALS,
                                           "VELMORA_REFUSE_ALLOCATIONS_FROM": begin})
        set_up(program, "Refused")
        program.click(kind="tab", text="DataCollection")
        program.click(text="Transect Start")
        enter_edge(program, "Left Edge", "5")
        wait_until(lambda: "Transect In Progress" in status(program), 60, 0.3, "the transect to run")
        open(begin, "w").close()
        told = []

        def answering(condition):
            return answering_lost(program, told, condition)

        refused = "velmora-refuse-allocations: refused allocation %d on DeviceManager" % REFUSALS
        wait_until(answering(lambda: refused in program.output()), 180, 0.3, "the refusals")
        # The ensembles after the last refusal reach the page: what was lost is told by then.
        program.simulator.wait_for_pings(program.simulator.pings_in(3))
        wait_until(answering(lambda: True), 30, 0.3, "the lost ensembles told")
        program.click(text="Transect Stop", timeout=60)
        enter_edge(program, "Right Edge", "3")
        wait_until(answering(lambda: program.find(text="Transect Start", enabled=True)), 60, 0.3, "the transect to end")

        # Something was lost, and each loss was told once, by its numbers, in a box and the error log.
        self.assertTrue(told)
        lines = error_log_lines(program, "ensembles lost inside the program, where memory was refused: ")
        self.assertEqual([named(line) for line in lines], [named(text) for text in told])
        for line in lines:
            self.assertIn("| Type: Memory | Priority: Low | HRESULT 0x8007000e | Msg: ", line)
        # The transect's summary counts as lost the ensembles the boxes named, and its notes name them.
        program.click(kind="tab", text="History")
        block = save_summary(program).find("Transect_000")
        self.assertEqual(int(block.find("Lost_Ensembles").text), sum(named(text)[1] for text in told))
        with open(os.path.join(program.documents, "Refused000w.xml"), encoding="utf-8") as copy:
            notes = copy.read()
        for text in told:
            self.assertIn("Transect 0: ensembles lost inside the program, where memory was refused: %s (%d in all)."
                          % named(text), notes)
        program.close()
        self.assertEqual(program.process.returncode, 0, program.output())
        error_log.assert_true(self, program)


    @unittest.skipUnless(recording(RIVER), "the recording %s is not beside the project" % RIVER)
    def test_ensembles_lost_in_a_vertical_are_named_as_in_a_transect(self):
        """Section by section, memory refused on the device manager's thread while a vertical pings:
        the ensembles the vertical loses are told as the moving-boat application tells them, in a box,
        a note of the measurement (by its number) and the error log, never only "Section Successful"."""
        scratch = tempfile.mkdtemp(prefix="velmora-refusals-", dir=temp_base())
        self.addCleanup(shutil.rmtree, scratch, True)
        begin = os.path.join(scratch, "begin")
        program = start_program(self, "Section-by-Section",
                                simulator_args=["--file", recording(RIVER), "--rate", "50", "--renumber"],
                                extra_env={"LD_PRELOAD": REFUSER,
                                           "VELMORA_REFUSE_ALLOCATIONS": "DeviceManager %d %d %d"
                                           % (SECTION_EVERY, SECTION_REFUSALS, ENSEMBLE_SIZE),
                                           "VELMORA_REFUSE_ALLOCATIONS_FROM": begin})
        run_wizard(program, sample_seconds="200")  # 200 pings expected: 10 s at the instrument's rate
        program.click(kind="tab", text="Measurement")
        program.click(id=MEASURE_NEXT, text="Start")
        edge(program, "1", "0.3", "0.8", left=True)
        dialog = fitted(program, program.wait_for(kind="window", cls="CStationDlg", timeout=30))
        fill(program, STATION_DISTANCE, "3", dialog)
        fill(program, STATION_NEXT, "5", dialog)
        program.click(text="OK", cls="QPushButton", within=dialog)
        wait_until(lambda: "Collecting Data..." in section_status(program), 60, 0.2, "the vertical to ping")
        open(begin, "w").close()
        told = []

        def answering(condition):
            return answering_lost(program, told, condition)

        wait_until(answering(lambda: program.find(kind="window", cls="CSectionResultDlg")), 180, 0.3,
                   "the vertical's result")
        decide(program, RESULT_ACCEPT)
        wait_until(answering(lambda: "Section Successful" in section_status(program)), 60, 0.3, "the vertical kept")
        self.assertIn("refused allocation", program.output())
        # Something was lost, and each loss was told once, by its numbers, in a box and the error log.
        # A loss found while the result was open is told in its turn, once the result is closed.
        wait_until(answering(lambda: told), 60, 0.3, "the loss told")
        lines = error_log_lines(program, "ensembles lost inside the program, where memory was refused: ")
        self.assertEqual([named(line) for line in lines], [named(text) for text in told])
        # The measurement's notes name them, under its own number (the wizard's).
        measurement = [os.path.join(folder, f) for folder, _, files in os.walk(program.root) for f in files
                       if f.endswith("%sw.xml" % MEASUREMENT_NUMBER.zfill(3))]
        self.assertEqual(len(measurement), 1, measurement)
        with open(measurement[0], encoding="utf-8") as copy:
            notes = copy.read()
        for text in told:
            self.assertIn("Transect %s: ensembles lost inside the program, where memory was refused: %s (%d in all)."
                          % ((MEASUREMENT_NUMBER,) + named(text)), notes)
        program.close()
        self.assertEqual(program.process.returncode, 0, program.output())
        error_log.assert_true(self, program)


if __name__ == "__main__":
    unittest.main()
