"""What the pages say is what happened, at a handheld's size and a laptop's: the History page after
the first replay of another recording whose transect bears the live transect's number; the
DataCollection page's status lines and Transect button in every picture after Re-Connect!, Abort
and behind the end edge's dialog; the Playback page's ensemble line and its first ensemble."""
import os
import shutil
import time
import unittest

import ensembles
from driver import SHOTS, Program, Screen, recording, wait_until
from flows import (answer_box, box_text, choose_application, load_for_playback, ruler_to_last_ensemble,
                   shown_ensemble)
from test_moving_boat import RIVER, enter_edge, measure_transect, set_up, status, transect_rows

SIZES = ((480, 640), (1280, 800))
EARTH = "earth-600k-bt.000"
TRANSECT_BUTTON, STATUS_LINES = 6210, (6225, 6226)
PLAYBACK_DISCHARGE, PLAYBACK_ENSEMBLE = 6244, 6219
TAP_TO_BEGIN = "Tap 'Transect Start' to begin"
# The lines of a transect under way.
RUNNING = ("Transect In Progress", "Move to the far edge", "Collecting Edge Data...", "Please Hold Position",
           "Programming instrument...", "Initializing...", "(Please wait)", "No Valid Measurement, move and tap",
           "'Transect Stop' for new edge value")


def start(test, size, **program_args):
    """The program on a screen of that size, the moving-boat application chosen; closed and removed
    after the test."""
    screen = Screen(*size)
    test.addCleanup(screen.close)
    program = Program(screen, **program_args)
    test.addCleanup(program.remove)
    test.addCleanup(program.close)
    choose_application(program, "Velmora")
    return program


def picture(elements):
    """What one screen listing (one moment of the GUI thread) shows of the DataCollection page: its
    two status lines, the Transect button's text and whether it is enabled, and the text of a message
    box on the screen (None without one)."""
    controls = [e for e in elements if e.kind not in ("screen", "text", "cell", "check")]

    def control(cls, id):
        found = [e for e in controls if cls in e.cls and e.id == id]
        return found[0] if found else None

    lines = tuple((control("CLabelCtrl", id).text if control("CLabelCtrl", id) else "") for id in STATUS_LINES)
    button = control("CIconButton", TRANSECT_BUTTON)
    boxes = [e for e in controls if e.kind == "window" and "QMessageBox" in e.cls]
    box = None
    if boxes:
        box = "\n".join(e.text for e in controls if "QLabel" in e.cls and e.text and boxes[0].contains(e))
    return {"lines": lines, "button": button.text if button else "", "enabled": bool(button and button.enabled),
            "box": box}


def disagreement(shown):
    """Where the status lines and the Transect button of a picture disagree (None where they
    agree): a transect's lines beside an enabled "Transect Start", the idle line beside anything but
    "Transect Start", "Transect In Progress" beside anything but "Transect Stop"."""
    lines, button = shown["lines"], shown["button"]
    if any(line in RUNNING for line in lines) and shown["enabled"] and button == "Transect Start":
        return shown
    if TAP_TO_BEGIN in lines and button != "Transect Start":
        return shown
    if "Transect In Progress" in lines and button != "Transect Stop":
        return shown
    return None


def at_rest(shown):
    return shown["box"] is None and shown["button"] == "Transect Start" and shown["enabled"]


class PageTruth(unittest.TestCase):
    def watch(self, program, until, samples=None, timeout=120):
        """Samples the DataCollection page listing after listing, each picture checked, and answers
        the message boxes that come with OK, until `until(picture, texts of the boxes answered)`
        holds for five pictures in a row (or `samples` pictures were taken). Gives the pictures."""
        seen, calm, answered = [], 0, set()
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            elements = program.elements()
            shown = picture(elements)
            seen.append(shown)
            if disagreement(shown):
                self.fail("picture %d disagrees: %r (before: %r) %s" % (len(seen), shown, seen[-3:-1],
                                                                       program.keep_screen("disagree")))
            if samples is not None and len(seen) >= samples:
                return seen
            if shown["box"] is not None:
                calm = 0
                # Each box is answered once: a tap on a box that has just closed would reach the page.
                if shown["box"] not in answered:
                    box = [e for e in elements if e.kind == "window" and "QMessageBox" in e.cls][0]
                    ok = [e for e in elements if e.kind != "text" and e.text == "OK" and e.enabled and box.contains(e)]
                    if ok:
                        answered.add(shown["box"])
                        program.screen.click(*ok[0].centre)
                continue
            calm = calm + 1 if until(shown, answered) else 0
            if calm >= 5:
                return seen
        self.fail("the page did not come to rest: %r %s" % (seen[-3:], program.keep_screen("rest")))

    @unittest.skipUnless(recording(RIVER), "the recording %s is not beside the project" % RIVER)
    def test_the_status_and_the_button_agree_after_reconnect_abort_and_behind_the_end_edge_dialog(self):
        for size in SIZES:
            with self.subTest(size=size):
                self.status_and_button(size)

    def status_and_button(self, size):
        program = start(self, size, simulator_args=["--file", recording(RIVER), "--rate", "50"])
        set_up(program, "Agree")
        program.click(kind="tab", text="DataCollection")

        def run():
            program.click(text="Transect Start", timeout=60)
            enter_edge(program, "Left Edge", "5")
            wait_until(lambda: "Transect In Progress" in status(program), 60, 0.3, "the transect to run")

        # Re-Connect! mid-transect: from Yes to the page at rest, whatever boxes come meanwhile.
        run()
        program.menu("Tools", "Re-Connect!")
        self.assertIn("establish a new link", wait_until(lambda: box_text(program), 30, 0.2, "the question"))
        box = program.find(kind="window", cls="QMessageBox")[0]
        program.click(text="Yes", within=box)
        # The page's box says why the transect ended, then the program's which line it opened.
        seen = self.watch(program, lambda s, told: at_rest(s) and any("is open" in t for t in told))
        self.assertTrue(any(s["box"] and "Aborted due to Instrument Reconnect" in s["box"] for s in seen), seen)
        self.assertEqual(seen[-1]["lines"], (TAP_TO_BEGIN, ""))

        # Abort mid-transect: from Yes to the page at rest.
        run()
        program.click(text="Abort")
        self.assertIn("abort this Transect", wait_until(lambda: box_text(program), 30, 0.2, "the question"))
        box = program.find(kind="window", cls="QMessageBox")[0]
        program.click(text="Yes", within=box)
        seen = self.watch(program, lambda s, told: at_rest(s))
        self.assertEqual(seen[-1]["lines"], (TAP_TO_BEGIN, ""))

        # The stop: behind the end edge's dialog, then through the end edge to the transect's end.
        run()
        program.click(text="Transect Stop")
        program.wait_for(kind="window", cls="CEdgeDistanceWnd", timeout=30)
        behind = self.watch(program, lambda s, told: False, samples=5)
        self.assertEqual(behind[-1]["lines"], ("Collecting Edge Data...", "Please Hold Position"))
        self.assertFalse(behind[-1]["enabled"], behind[-1])
        program.screen.screenshot(os.path.join(SHOTS, "truth-end-edge-dialog-%dx%d.png" % size))
        enter_edge(program, "Right Edge", "3")
        seen = self.watch(program, lambda s, told: at_rest(s) and s["lines"][0] == "Transect Successful")
        self.assertEqual(seen[-1]["lines"], ("Transect Successful", TAP_TO_BEGIN))
        program.close()
        self.assertEqual(program.process.returncode, 0, program.output())

    def assertUnsigned(self, program):
        """The Playback page's values of the ensemble the ruler stands at: one that rounds to zero
        reads without a minus sign."""
        for id in (6243, PLAYBACK_DISCHARGE, 6245, 6246):
            value = program.find(cls="CLabelCtrl", id=id)[0].text.strip()
            if value != "BAD":
                self.assertFalse(value.startswith("-") and float(value) == 0.0, (id, value))

    @unittest.skipUnless(recording(RIVER) and recording(EARTH), "the recordings are not beside the project")
    def test_a_replay_shows_on_the_history_page_what_the_playback_page_shows(self):
        for size in SIZES:
            with self.subTest(size=size):
                self.replays(size)

    def replays(self, size):
        """A live transect 000, then the first replay of another recording whose transect is 000
        too: the History page holds that replay's row, with the discharge the Playback page shows at
        the replay's last ensemble. Then a recording longer than the Playback page keeps: its
        ensemble line names only ensembles the ruler reaches, and its first ensemble's discharge
        reads without a sign."""
        program = start(self, size, simulator_args=["--file", recording(RIVER), "--rate", "50"])
        set_up(program, "River")
        measure_transect(program, "5", "3", 2)
        program.click(kind="tab", text="History")
        live = wait_until(lambda: transect_rows(program), 20, 0.3, "the live transect in the history")
        self.assertEqual([r[0] for r in live], ["000"])

        # Another recording numbered 000: the river's second half, with the live transect's settings.
        with open(recording(RIVER), "rb") as river:
            source, _ = ensembles.split(river.read())
        with open(os.path.join(program.documents, "Creek000r.000"), "wb") as creek:
            creek.write(b"".join(source[len(source) // 2:]))
        shutil.copyfile(os.path.join(program.documents, "River000w.xml"),
                        os.path.join(program.documents, "Creek000w.xml"))
        load_for_playback(program, "Creek000r.000")
        self.assertIn("Loading File Completed", answer_box(program, "OK", 90))
        wait_until(lambda: shown_ensemble(program), 60, 0.3, "the replay's ensemble line")
        self.assertUnsigned(program)
        if not ruler_to_last_ensemble(program):
            self.fail("the ruler did not reach the last ensemble: " + program.keep_screen("ruler"))
        replayed = program.find(cls="CLabelCtrl", id=PLAYBACK_DISCHARGE)[0].text.strip()
        self.assertNotEqual(replayed, live[0][2], "the recordings give the same discharge: nothing is shown")
        program.click(kind="tab", text="History")
        rows = wait_until(lambda: transect_rows(program), 20, 0.3, "the history")
        program.settled_screenshot(os.path.join(SHOTS, "truth-history-after-replay-%dx%d.png" % size))
        self.assertEqual([(r[0], r[2]) for r in rows], [("000", replayed)])

        # A long recording: the page keeps its newest results.
        os.symlink(recording(EARTH), os.path.join(program.documents, "Earth000r.000"))
        shutil.copyfile(os.path.join(program.documents, "River000w.xml"),
                        os.path.join(program.documents, "Earth000w.xml"))
        load_for_playback(program, "Earth000r.000")
        told = answer_box(program, "OK", 120)
        line = wait_until(lambda: shown_ensemble(program), 60, 0.3, "the replay's ensemble line")
        first, low, high = (int(v) for v in line)
        self.assertEqual(first, low, "the ruler stands at the line's first ensemble")
        self.assertIn("The page shows ensembles %d to %d; the file begins at ensemble 1." % (low, high), told)
        self.assertGreater(low, 1)
        self.assertUnsigned(program)
        program.settled_screenshot(os.path.join(SHOTS, "truth-playback-long-file-%dx%d.png" % size))
        if not ruler_to_last_ensemble(program):
            self.fail("the ruler did not reach the last ensemble: " + program.keep_screen("ruler"))
        self.assertEqual(shown_ensemble(program)[0], str(high))
        program.close()
        self.assertEqual(program.process.returncode, 0, program.output())
