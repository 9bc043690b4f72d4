"""Names the operator's configuration misspells: the hand-over to the recording, the display update
and the error log's own task, the recording queue's reader and the raw data file's port (misspelt
or left empty), and a queue's size that is no number of messages. Each is
told when the program starts, in both applications (in the terminal when it is the error log's task
that is misspelt, since the log cannot say it); a transect whose recording task is misspelt neither
keeps its ensembles in memory without end nor ends as a success, and one whose processing step is
misspelt does not blame communication for the ensembles that give no result. A failure that the
misspelling brings at every ensemble is written once and counted, not written each time."""
import os
import re
import shutil
import tempfile
import unittest

import ensembles
import error_log
from driver import PROJECT, Program, Screen, recording, temp_base, wait_until
from flows import answer_box, box_text, choose_application, load_factory_default
from test_moving_boat import RIVER, enter_edge, error_log_lines, measure_transect, replay, set_up, status

SHIPPED = os.path.join(PROJECT, "config", "CE_Configuration.xml")
# Where the installation keeps the configuration (a file already there is the operator's: kept).
INSTALLED = os.path.join("Program Files", "Quellin Instruments", "Velmora", "CE_Configuration.xml")
# What the recording queue of the shipped configuration holds at most ("RecordEnsembles", Size).
RECORDING_QUEUE = 1000


def shipped_configuration():
    with open(SHIPPED, encoding="utf-8") as shipped:
        return shipped.read()


def start_configured(test, application, configuration, simulator_args=None):
    """The program on a device root of its own with that configuration text, the application
    chosen."""
    root = tempfile.mkdtemp(prefix="velmora-wiring-", dir=temp_base())
    test.addCleanup(shutil.rmtree, root, True)
    os.makedirs(os.path.dirname(os.path.join(root, INSTALLED)))
    with open(os.path.join(root, INSTALLED), "w", encoding="utf-8") as installed:
        installed.write(configuration)
    screen = Screen(480, 640)
    test.addCleanup(screen.close)
    program = Program(screen, root=root, simulator_args=simulator_args)
    test.addCleanup(program.remove)
    test.addCleanup(program.close)
    choose_application(program, application)
    return program


class MisspeltTaskNames(unittest.TestCase):
    def start(self, application, change, simulator_args=None):
        """The program on a device root of its own whose configuration has the change (text,
        replacement) made wherever the text stands, the application chosen."""
        text = shipped_configuration()
        self.assertIn(change[0], text)
        return start_configured(self, application, text.replace(*change), simulator_args)

    def told_once_at_start(self, program, lines):
        """Each line is in the error log once as the program starts (a fault in the configuration,
        File), and the program closes as usual with every line of its error log true."""
        for line in lines:
            found = wait_until(lambda: error_log_lines(program, line), 30, 0.3, "the misspelt name told")
            self.assertEqual(len(found), 1, found)
            self.assertIn("| Type: File | Priority: Low | HRESULT 0x80070057 | Msg: ", found[0])
        program.close()
        self.assertEqual(program.process.returncode, 0, program.output())
        error_log.assert_true(self, program)

    def test_a_misspelt_hand_over_to_the_recording_or_the_display_is_told_at_start(self):
        cases = (
            ("Velmora", "RecordData", "RecordDat", "DeviceManager", "ProcessEnsembles"),
            ("Velmora", "UpdateDisplay", "UpdateDisplya", "UIManager", "ProcessEnsembles"),
            ("Section-by-Section", "RecordData", "RecordDat", "DeviceManager", "ProcessStations"),
            ("Section-by-Section", "UpdateDisplay", "UpdateDisplya", "UIManager", "ProcessStations"),
        )
        for application, task, misspelt, manager, poster in cases:
            with self.subTest(application=application, task=task):
                program = self.start(application, ('Param1="%s"' % task, 'Param1="%s"' % misspelt))
                self.told_once_at_start(program, [
                    'unknown task name "%s" sent to "%s" by the task "%s" (%s holds no task of that name' % (
                        misspelt, manager, poster, manager)])

    def test_a_misspelt_array_or_port_name_or_an_unreadable_size_is_told_at_start_in_both_applications(self):
        # Where the recording queue is published, and the control's name, in each application.
        publisher = {"Velmora": ("Record Device", "ReceiveData"),
                     "Section-by-Section": ("SectionDischarge Component", "ProcessStations")}
        control = {"Velmora": "Velmora", "Section-by-Section": "SectionbySection"}
        cases = (
            # The raw data file's port reads nothing: every ensemble of a measurement would miss it.
            ('<Subscription Id="RecordEnsembles"/>', '<Subscription Id="RecordEnsemble"/>',
             lambda application: [
                 'unknown array name "RecordEnsemble" read by "Record Port" in the task "RecordData" (no step of '
                 'the project publishes an array of that name: the step gets nothing)',
                 'the array "RecordEnsembles" that "%s" publishes in the task "%s" is read by no step of the '
                 'project (nothing takes what it holds)' % publisher[application]]),
            # The control finds no port to record through.
            ('FilePortBehavior="Record Port"', 'FilePortBehavior="Record Prt"',
             lambda application: [
                 'unknown behaviour name "Record Prt" given by "%s" as its FilePortBehavior (no one step of the '
                 'DeviceManager\'s tasks is called so: the control reaches no port by that name)'
                 % control[application]]),
            # A port name left empty names none: the raw data file would stay empty.
            ('FilePortBehavior="Record Port"', 'FilePortBehavior=""',
             lambda application: [
                 '"%s" is given FilePortBehavior="", which names no behaviour (the control reaches no port by it)'
                 % control[application]]),
            # A size that is no number of messages is refused, not read as a queue of 1.
            ('<Publication Id="RecordEnsembles" Type="Queue" Size="1000"/>',
             '<Publication Id="RecordEnsembles" Type="Queue" Size="1k"/>',
             lambda application: [
                 'the array "RecordEnsembles" that "%s" publishes in the task "%s" is given Size="1k", which is no '
                 'whole number of 1 message or more: the value is refused and the array is made to hold at most 100'
                 % publisher[application]]),
        )
        for application in ("Velmora", "Section-by-Section"):
            for text, misspelt, told in cases:
                with self.subTest(application=application, name=misspelt):
                    self.told_once_at_start(self.start(application, (text, misspelt)), told(application))

    def test_a_misspelt_processing_step_is_told_at_start_and_its_loss_is_not_blamed_on_communication(self):
        program = self.start("Velmora", ('Execute="ProcessEnsemble" Name="Discharge Component"',
                                         'Execute="ProcessEnsembl" Name="Discharge Component"'),
                             simulator_args=["--rate", "100"])
        wait_until(lambda: error_log_lines(program, 'unknown method name "ProcessEnsembl" sent to "Discharge Component"'),
                   30, 0.3, "the misspelt step told at start")
        set_up(program, "Unprocessed")
        program.click(kind="tab", text="DataCollection")
        program.click(text="Transect Start")
        enter_edge(program, "Left Edge", "5")
        # The instrument's ensembles come, and no result of them: once the watchdog's limit has
        # passed, the question says they were lost inside the program, not on the line.
        told = answer_box(program, "Yes", 120)
        self.assertIn("10 ensembles have been lost inside the program: the instrument's ensembles arrive, but no "
                      "result comes of them (the error log says why).", told)
        self.assertNotIn("communication", told)
        program.close()
        self.assertEqual(program.process.returncode, 0, program.output())
        error_log.assert_true(self, program)

    def test_a_failure_at_every_ensemble_is_written_once_and_counted(self):
        # The device's ensembles go to an array of a kind the store does not make: each ensemble
        # the instrument sends fails alike (the error log is the same in both applications).
        failure = '"Ensembles" took no message (no such array)'
        program = self.start("Velmora", ('<Publication Id="Ensembles" Type="List" Size="1000"/>',
                                         '<Publication Id="Ensembles" Type="Stack" Size="1000"/>'),
                             simulator_args=["--rate", "50"])
        load_factory_default(program)
        program.click(kind="tab", text="Test")
        program.click(text="Instrument")
        program.click(kind="item", text="Start Pinging")
        # Many more ensembles than the log may have lines of the failure.
        program.simulator.wait_for_pings(150)
        program.click(text="Instrument")
        program.click(kind="item", text="Stop Pinging")
        self.assertEqual(len(error_log_lines(program, failure)), 1, error_log_lines(program, failure))
        program.close()
        self.assertEqual(program.process.returncode, 0, program.output())
        # Once written, then counted: the count is written as the log closes.
        lines = error_log_lines(program, failure)
        self.assertEqual(len(lines), 2, lines)
        counted = lines[1].split("| Msg: the same failure came again ")[1]
        self.assertGreaterEqual(int(counted.split(" times from ")[0]), 100, lines[1])
        self.assertTrue(counted.rstrip().endswith(": " + lines[0].split("| Msg: ")[1].rstrip()), lines)
        error_log.assert_true(self, program)

    def test_a_misspelt_error_log_task_is_told_in_the_terminal(self):
        program = self.start("Velmora", ('Execute="LogError"', 'Execute="LogErrr"'))
        why = ('Velmora: the task "LogError" of the configuration names no method that writes: the error log is '
               'not written: ')

        def terminal():
            with open(program.log.name, errors="replace") as output:
                return [line for line in output if line.startswith(why)]

        lines = wait_until(lambda: [line for line in terminal() if 'unknown method name "LogErrr"' in line], 30, 0.3,
                           "the misspelt method told in the terminal")
        self.assertEqual(len(lines), 1, terminal())
        self.assertIn('Msg: unknown method name "LogErrr" sent to "Error Log" (Failed in method Execute())', lines[0])
        program.close()
        self.assertEqual(program.process.returncode, 0, program.output())
        # Nothing went into a log that is not written.
        self.assertFalse(os.path.exists(os.path.join(program.root, "Windows", "ErrorLog.txt")))

    @unittest.skipUnless(recording(RIVER), "the recording %s is not beside the project" % RIVER)
    def test_a_transect_whose_recording_task_is_misspelt_keeps_no_more_than_its_queue_and_is_no_success(self):
        program = self.start("Velmora", ('Param1="RecordData"', 'Param1="RecordDat"'),
                             simulator_args=["--file", recording(RIVER), "--rate", "20"])
        set_up(program, "Lost")
        program.click(kind="tab", text="DataCollection")
        program.click(text="Transect Start")
        enter_edge(program, "Left Edge", "5")
        # Nothing empties the recording queue: once it holds its size, what comes is not kept in
        # memory, and the operator is told at once that the raw data file misses it.
        told = wait_until(lambda: box_text(program) if "could not be written" in (box_text(program) or "") else None,
                          180, 0.3, "the lost recording told")
        self.assertIn("The raw data file \\My Documents\\Lost000r.000 could not be written "
                      "(error = 105: No buffer space available)", told)
        answer_box(program, "OK")
        wait_until(lambda: "Raw Data Not Recorded" in status(program), 20, 0.3, "the status to say so")
        # The instrument pings on: the page still says so, and the queue's line stands once.
        program.simulator.wait_for_pings(300)
        self.assertIn("Raw Data Not Recorded", status(program))
        full = error_log_lines(program, 'the queue "RecordEnsembles" holds its %d messages' % RECORDING_QUEUE)
        self.assertEqual(len(full), 1, full)

        # Ended as usual, it is no success.
        program.click(text="Transect Stop", timeout=60)
        enter_edge(program, "Right Edge", "3")
        wait_until(lambda: program.find(text="Transect Start", enabled=True), 60, 0.3, "the transect to end")
        self.assertNotIn("Transect Successful", status(program))
        self.assertIn("Raw Data Not Recorded", status(program))
        program.close()
        self.assertEqual(program.process.returncode, 0, program.output())

        # The raw data file holds what the queue held, the transect's first ensembles in order, and
        # nothing more.
        with open(os.path.join(program.documents, "Lost000r.000"), "rb") as raw:
            recorded, stray = ensembles.split(raw.read())
        self.assertEqual(stray, 0)
        self.assertEqual(len(recorded), RECORDING_QUEUE)
        numbers = [ensembles.number_of(e) for e in recorded]
        self.assertEqual(numbers, list(range(numbers[0], numbers[0] + len(recorded))))
        # The start had told why.
        self.assertEqual(len(error_log_lines(program, 'unknown task name "RecordDat"')), 1)
        error_log.assert_true(self, program)


if __name__ == "__main__":
    unittest.main()


# What the error log says of a wiring or a file that is not so on an ordinary day: a block of no
# file, the instrument without its port or device.
UNTRUE_ON_AN_ORDINARY_DAY = ("did not reach the file", "stands for no device", "which no port step",
                             "reach no line", "names no ")


def transmit_first(configuration):
    """The configuration with each project's TransmitCommands task moved before its ReceiveData
    task: the same tasks in another order."""
    moved = re.sub(r'(\s*<Task Name="ReceiveData".*?</Task>)(\s*<Task Name="TransmitCommands".*?</Task>)',
                   lambda m: m.group(2) + m.group(1), configuration, flags=re.S)
    assert moved.count('<Task Name="TransmitCommands"') == 2 and moved != configuration
    assert moved.index('"TransmitCommands"') < moved.index('"ReceiveData"')
    return moved


@unittest.skipUnless(recording(RIVER), "the recording %s is not beside the project" % RIVER)
class AnOrdinaryDay(unittest.TestCase):
    def test_test_pings_a_transect_and_its_replay_leave_no_untrue_line_whatever_the_order_of_the_tasks(self):
        for order, configuration in (("shipped", shipped_configuration()),
                                     ("TransmitCommands first", transmit_first(shipped_configuration()))):
            with self.subTest(order=order):
                program = start_configured(self, "Velmora", configuration,
                                           simulator_args=["--file", recording(RIVER), "--rate", "50"])
                set_up(program, "Day")
                # Test pings, started and stopped on the Test page.
                program.click(kind="tab", text="Test")
                program.click(text="Instrument")
                program.click(kind="item", text="Start Pinging")
                program.wait_for(cls="CLabelCtrl", text="Test Pinging in progress...", timeout=90)
                program.simulator.wait_for_pings(20)
                program.click(text="Instrument")
                program.click(kind="item", text="Stop Pinging")
                program.wait_for(cls="CLabelCtrl", text="Communications Test Complete", timeout=60)
                # A transect, recorded, and its replay.
                measure_transect(program, "5", "3", 3)
                self.assertIn("Transect Successful", status(program))
                with open(os.path.join(program.documents, "Day000r.000"), "rb") as raw:
                    recorded, stray = ensembles.split(raw.read())
                self.assertGreater(len(recorded), 0)
                self.assertEqual(stray, 0)
                replay(program, "Day000r.000")
                program.close()
                self.assertEqual(program.process.returncode, 0, program.output())
                for phrase in UNTRUE_ON_AN_ORDINARY_DAY:
                    self.assertEqual(error_log_lines(program, phrase), [])
                error_log.assert_true(self, program)
