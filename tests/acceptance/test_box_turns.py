"""One question at a time. Section by section, at 480x640 and 1280x800, the screen is sampled through
the program's own listing at every step of a vertical's way, and at no sample are two of the program's
boxes or dialogs shown at once: About, Edit Notes and the Re-Connect! question opened while a vertical
pings keep its result dialog back until they are closed; another program's bytes appended to the raw
file while Tools > Abort Measurement's question is open are told once that question is answered
(the question stays where the operator's tap meant it); a raw file deleted while a vertical pings is
told once, and the result dialog comes after that box, never over it; a card that fills while a
vertical pings is told once for the raw file (first) and at most once for the measurement file. Moving
boat: a raw file lost while About is open is told once About is closed."""
import os
import unittest

from driver import SHOTS, recording, wait_until
from flows import answer_box, box_text, start_program
from test_moving_boat import RIVER, enter_edge, set_up
from test_moving_boat import status as transect_status
from test_raw_file_loss import (STATION_NOT_AS_LEFT, TRANSECT_LOST, fill_card, first_vertical_kept,
                                mounts_for_the_program, next_vertical, small_card, start_transect, wait_for_ensembles)
from test_section import MEASURE_NEXT, RESULT_ACCEPT, accepted, decide, edge, raw_file, run_wizard
from test_section import status as station_status

# Top-level windows that are no box or dialog of the program: the main window, an open menu, a tip.
NOT_A_BOX = ("MainWindow", "QMenu", "QTipLabel", "QComboBoxPrivateContainer")
LOST = "is no longer the file this measurement began writing"
FOREIGN = b"another program's line\r\n"


class Sampler:
    """Samples the program's boxes and dialogs each time it is asked to (every wait of the routes below
    asks at each of its looks): fails at once when two are shown together, and keeps the order in
    which they were shown."""

    def __init__(self, test, program, name):
        self.test, self.program, self.name = test, program, name
        self.shown = []  # each box or dialog as it was first seen: its class, title and text
        self.samples = 0
        self.box_now = None  # the text of the message box in the last sample

    def boxes(self):
        listing = self.program.elements()
        self.samples += 1
        open_now = [e for e in listing if e.kind == "window" and not any(n in e.cls for n in NOT_A_BOX)]
        if len(open_now) > 1:
            path = self.program.keep_screen("two-boxes-%s" % self.name)
            self.test.fail("%s: %d boxes at once (%s): %r" % (self.name, len(open_now), path, open_now))
        self.box_now = None
        for window in open_now:
            said = "\n".join(e.text for e in listing if "QLabel" in e.cls and e.text and window.contains(e))
            seen = (window.cls, window.text, said.replace("\\n", "\n"))
            if not self.shown or self.shown[-1] != seen:
                self.shown.append(seen)
            if "QMessageBox" in window.cls:
                self.box_now = seen[2]
        return open_now

    def told(self):
        """The texts of the message boxes shown so far, each once, in order."""
        return [said for cls, _, said in self.shown if "QMessageBox" in cls]

    def until(self, condition, timeout, what):
        """Waits for condition(), sampling at each look; gives what it gave."""
        try:
            return wait_until(lambda: (self.boxes(), condition())[1], timeout, 0.1, what)
        except AssertionError as failure:
            raise AssertionError("%s; the boxes shown: %r; the screen: %s" % (
                failure, self.shown, self.program.keep_screen("box-turns"))) from None

    def box(self, contains, timeout=60):
        """Waits for the message box that says `contains` (seen in a sample); gives its text."""
        return self.until(lambda: self.box_now if self.box_now and contains in self.box_now else None, timeout,
                          "the box that says %r" % contains)

    def answer(self, contains, button, timeout=60):
        said = self.box(contains, timeout)
        answer_box(self.program, button)
        self.boxes()
        return said

    def only(self, cls=None, text=None, within=None):
        """The one box or dialog shown now (after a trip through the program's GUI thread, the screen
        held still, `within` an element when the page beneath keeps changing) is this one."""
        self.program.settled_pixels(within=within)
        open_now = self.boxes()
        self.test.assertEqual(len(open_now), 1, open_now)
        if cls:
            self.test.assertIn(cls, open_now[0].cls)
        if text:
            self.test.assertIn(text, box_text(self.program) or open_now[0].text)


def newest_raw(program):
    """The raw data file of the newest measurement (the highest number)."""
    raw = [os.path.join(folder, f) for folder, _, files in os.walk(program.root) for f in files if f.endswith("r.000")]
    return max(raw, key=lambda path: path[-9:])


def answer_boxes_until(sampler, program, done, what):
    """Answers each message box with OK as it comes, alone, until done() holds with no box open."""
    while True:
        state = sampler.until(lambda: "box" if sampler.box_now else ("done" if done() else None), 90, what)
        if state == "done":
            return
        answer_box(program, "OK")


def pinging(sampler, program):
    sampler.until(lambda: "Collecting Data..." in station_status(program), 60, "the vertical to ping")


def pings_over(sampler, program):
    """The vertical's pings have ended: its Next Stn is back (its result waits for its turn)."""
    sampler.until(lambda: program.find(id=MEASURE_NEXT, enabled=True), 90, "the vertical's pings to end")


def result_then_accept(sampler, program):
    sampler.until(lambda: program.find(kind="window", cls="CSectionResultDlg"), 90, "the result dialog")
    sampler.only(cls="CSectionResultDlg")
    decide(program, RESULT_ACCEPT)
    sampler.boxes()


@unittest.skipUnless(recording(RIVER), "the recording %s is not beside the project" % RIVER)
class OneQuestionAtATime(unittest.TestCase):
    def walk(self, width, height):
        program = first_vertical_kept(self, width, height)
        size = "%dx%d" % (width, height)
        sample = Sampler(self, program, size)
        at = 5

        # About, Edit Notes and the Re-Connect! question opened while a vertical pings: its result
        # waits until each is closed, then opens alone.
        def about():
            program.menu("Help", "About...")
            return lambda: program.click(text="OK", within=program.wait_for(kind="window", text="About"))

        def notes():
            program.menu("File", "Edit Notes")
            program.click(cls="QPlainTextEdit", id=4205)
            program.screen.type("taken while it pinged")
            return lambda: program.click(text="Save & Close")

        def reconnect():
            program.menu("Tools", "Re-Connect!")
            sample.box("establish a new link")
            return lambda: answer_box(program, "No")

        for opened, what in ((about, "About"), (notes, "Edit Notes"), (reconnect, "Re-Connect!")):
            next_vertical(program, str(at), str(at + 2))
            pinging(sample, program)
            close = opened()
            pings_over(sample, program)
            program.settled_screenshot(os.path.join(SHOTS, "box-turns-%s-over-result-%s.png" % (
                what.split()[0].strip("!").lower(), size)))
            sample.only()
            self.assertFalse(program.find(kind="window", cls="CSectionResultDlg"), what)
            close()
            result_then_accept(sample, program)
            sample.until(lambda: "Section Successful" in station_status(program), 20, "the vertical to be kept")
            at += 2

        # Tools > Abort Measurement while a vertical pings; another program appends to the raw file
        # meanwhile. The loss is found (the status says so) while the question is open: the question
        # stays alone on the screen, and the loss is told once it is answered (No: the measurement
        # goes on, its vertical not kept).
        raw = raw_file(program)
        with open(raw, "rb") as held:
            before = len(held.read())
        next_vertical(program, str(at), str(at + 2))
        pinging(sample, program)
        sample.until(lambda: os.path.getsize(raw) > before, 30, "the vertical's pings in the raw file")
        program.menu("Tools", "Abort Measurement")
        sample.box("abort this Measurement")
        with open(raw, "ab") as other:
            other.write(FOREIGN)
        sample.until(lambda: "Raw Data Not Recorded" in station_status(program), 30, "the loss to be found")
        pings_over(sample, program)
        program.settled_screenshot(os.path.join(SHOTS, "box-turns-abort-question-%s.png" % size))
        sample.only(cls="QMessageBox", text="abort this Measurement")
        sample.answer("abort this Measurement", "No")
        sample.answer(LOST, "OK")
        result_then_accept(sample, program)
        self.assertIn("is not kept", sample.answer(STATION_NOT_AS_LEFT, "OK"))
        sample.until(lambda: program.find(id=MEASURE_NEXT, text="Start", enabled=True), 30, "the measurement's end")

        # A new measurement; its second vertical's raw file deleted while it pings: told once, and the
        # result dialog only after that box.
        program.click(id=MEASURE_NEXT, text="Start", timeout=30)
        edge(program, "1", "0.3", "0.8", left=True)
        accepted(program, "3", "5", opened=True)
        raw = newest_raw(program)
        with open(raw, "rb") as held:
            first = len(held.read())
        next_vertical(program, "5", "7")
        sample.until(lambda: os.path.getsize(raw) > first, 30, "the vertical's pings in the raw file")
        os.remove(raw)
        sample.box(LOST)
        pings_over(sample, program)
        program.settled_screenshot(os.path.join(SHOTS, "box-turns-deleted-%s.png" % size))
        sample.only(cls="QMessageBox", text=LOST)
        sample.answer(LOST, "OK")
        result_then_accept(sample, program)
        self.assertIn("is not kept", sample.answer(STATION_NOT_AS_LEFT, "OK"))
        sample.until(lambda: program.find(id=MEASURE_NEXT, text="Start", enabled=True), 30, "the measurement's end")
        self.assertFalse(box_text(program))
        # Each loss told once: its box while the vertical recorded, then the vertical not kept.
        told = sample.told()
        self.assertEqual(len([t for t in told if LOST in t and "is not kept" not in t]), 2, told)
        self.assertFalse([t for t in told if "does not exist at end" in t], told)
        program.close()
        self.assertEqual(program.process.returncode, 0, program.output())

    def test_at_480x640(self):
        self.walk(480, 640)

    def test_at_1280x800(self):
        self.walk(1280, 800)


@unittest.skipUnless(recording(RIVER), "the recording %s is not beside the project" % RIVER)
@unittest.skipUnless(mounts_for_the_program(), "no mount namespace for the program here")
class CardFullMidVertical(unittest.TestCase):
    def test_a_card_that_fills_while_a_vertical_pings_is_told_once_per_file(self):
        """The card (a small file system of the program's own) fills while a vertical pings: the raw
        file's failure is told once, the measurement file's once, one box at a time, however many notes
        and entries fail to be saved after it."""
        root, documents, wrapper = small_card(self)
        program = start_program(self, "Section-by-Section", root=root, wrapper=wrapper,
                                simulator_args=["--file", recording(RIVER), "--rate", "200", "--renumber"])
        run_wizard(program, sample_seconds="10")
        program.click(kind="tab", text="Measurement")
        program.click(id=MEASURE_NEXT, text="Start")
        edge(program, "1", "0.3", "0.8", left=True)
        accepted(program, "3", "5", opened=True)
        sample = Sampler(self, program, "card full")
        seen = "/proc/%d/root%s" % (program.process.pid, documents)
        next_vertical(program, "5", "7")
        pinging(sample, program)
        filler = fill_card(seen)
        sample.box("could not be written (error = 28")
        # The vertical goes on to its result, and is accepted; each box on the way answered as it
        # comes, alone: the block's first.
        answer_boxes_until(sample, program, lambda: program.find(kind="window", cls="CSectionResultDlg"), "the result")
        sample.only(cls="CSectionResultDlg")
        decide(program, RESULT_ACCEPT)
        answer_boxes_until(sample, program, lambda: program.find(id=MEASURE_NEXT, enabled=True), "the decision")
        program.settled_pixels()
        answer_boxes_until(sample, program, lambda: True, "the boxes after it")
        os.remove(filler)
        told = sample.told()
        self.assertIn("could not be written (error = 28", told[0])
        self.assertEqual(len([t for t in told if "could not be written" in t]), 1, told)
        self.assertLessEqual(len([t for t in told if "measurement file could not be saved" in t]), 1, told)
        program.close()
        self.assertEqual(program.process.returncode, 0, program.output())


@unittest.skipUnless(recording(RIVER), "the recording %s is not beside the project" % RIVER)
class MovingBoatTurns(unittest.TestCase):
    def test_a_raw_file_lost_while_about_is_open_is_told_once_about_is_closed(self):
        program = start_program(self, "Velmora", simulator_args=["--file", recording(RIVER), "--rate", "100"])
        set_up(program, "River")
        sample = Sampler(self, program, "moving boat")
        raw = os.path.join(program.documents, "River000r.000")
        start_transect(program)
        wait_for_ensembles(raw, 5)
        program.menu("Help", "About...")
        about = program.wait_for(kind="window", text="About")
        os.remove(raw)
        sample.until(lambda: "Raw Data Not Recorded" in transect_status(program), 30, "the loss to be found")
        program.screen.screenshot(os.path.join(SHOTS, "box-turns-moving-boat-about.png"))
        sample.only(text="About", within=about)
        self.assertIsNone(box_text(program))
        program.click(text="OK", within=about)
        sample.answer(TRANSECT_LOST, "OK")
        program.click(text="Transect Stop", timeout=60)
        enter_edge(program, "Right Edge", "3")
        sample.answer("does not exist at end of transect", "OK")
        sample.until(lambda: program.find(text="Transect Start", enabled=True), 60, "the transect to end")
        # Told once while it recorded, and at the stop as the storage's failure.
        self.assertEqual(len(sample.told()), 2, sample.told())
        program.close()
        self.assertEqual(program.process.returncode, 0, program.output())


if __name__ == "__main__":
    unittest.main()
