"""What an operator does on the way to a measurement, in steps the scenarios share."""
import os
import re

from driver import Program, Screen, wait_until


def start_program(test, application, **program_args):
    """Starts the program on a 480 x 640 screen (Program's arguments: the simulator's, a device
    root, a wrapper), picks the application and has everything closed and removed after the test."""
    screen = Screen(480, 640)
    test.addCleanup(screen.close)
    program = Program(screen, **program_args)
    test.addCleanup(program.remove)
    test.addCleanup(program.close)
    choose_application(program, application)
    return program


def choose_application(program, name):
    """Picks the application in the start-up choice ("Velmora" or "Section-by-Section") and waits
    for its tabs."""
    program.click(text=name, cls="QPushButton", timeout=60)
    program.wait_for(kind="tab", timeout=60)


def box_text(program):
    """The text of the message box on the screen, or None."""
    boxes = program.find(kind="window", cls="QMessageBox")
    if not boxes:
        return None
    labels = [e.text for e in program.find(cls="QLabel", within=boxes[0]) if e.text]
    return "\n".join(labels).replace("\\n", "\n")


def answer_box(program, button, timeout=30):
    """Waits for a message box, answers it with the button of that text and gives its text."""
    text = wait_until(lambda: box_text(program), timeout, 0.3, "a message box")
    box = program.find(kind="window", cls="QMessageBox")[0]
    program.click(text=button, within=box)
    wait_until(lambda: not program.find(kind="window", cls="QMessageBox") or box_text(program) != text, 10, 0.2,
               "the box to close")
    return text


def save_as(program, name, folder="My Documents", typing=None):
    """Setup page: Configuration File > Save As..., into a folder of the device root by name (the
    program may still refuse the name); `typing(program, field, name)` types it when given."""
    program.click(kind="tab", text="Setup")
    program.click(text="Configuration File")
    program.click(kind="item", text="Save As...")
    save = program.wait_for(kind="window", cls="CFileSaveDialog")
    program.click(kind="row", text=folder, within=save)
    name_field = program.wait_for(cls="QLineEdit", within=save)
    program.screen.click(*name_field.centre)
    program.screen.keys("ctrl+a")
    (typing or (lambda p, f, text: p.screen.type(text)))(program, name_field, name)
    program.click(text="OK", within=save)


def load_for_playback(program, file_name):
    """Playback page: File > Load..., the file of My Documents chosen and the dialog confirmed."""
    program.click(kind="tab", text="Playback")
    program.click(cls="CIconButton", text="File")
    program.click(kind="item", text="Load...")
    choose_in_load_dialog(program, "My Documents", file_name)


def choose_in_load_dialog(program, folder, file_name):
    """In the Load... dialog on the screen: the folder's row (by name), the file's row, and OK."""
    dialog = program.wait_for(kind="window", cls="CFileOpenDialog")
    program.click(kind="row", text=folder, within=dialog)
    row = wait_until(lambda: [r for r in program.find(kind="row", within=dialog)
                              if r.text.startswith(file_name + " |") and r.w > 0], 10, 0.3, file_name)[0]
    program.screen.click(*row.centre)
    program.click(text="OK", within=dialog)


def load_factory_default(program):
    """Setup page: Configuration File > Factory Default, until the page names it."""
    program.click(kind="tab", text="Setup")
    program.click(text="Configuration File")
    program.click(kind="item", text="Factory Default")
    program.wait_for(id=6213, text="Factory Defaults Loaded")


def find_files(root, name):
    found = []
    for folder, _, files in os.walk(root):
        found.extend(os.path.join(folder, f) for f in files if f == name)
    return found


def save_configuration_as(program, folder, name, typing=None, in_memory=False):
    """Setup page: saves the configuration into a folder of the device root by name and waits
    until the page names the file; a folder kept only in memory is warned of, and the operator
    goes on."""
    save_as(program, name, folder, typing)
    if in_memory:
        warning = answer_box(program, "Yes")
        assert "LOSS OF DATA" in warning, warning
    program.wait_for(id=6213, text="\\%s\\%s.xml" % (folder, name))


def shown_ensemble(program):
    """The Playback page's ensemble line as (shown, first, last), or None when it shows none."""
    line = program.find(cls="CLabelCtrl", id=6219)
    match = re.fullmatch(r"Ensemble Nmb\.(\d+) \((\d+)-(\d+)\)", line[0].text.strip()) if line else None
    return match.groups() if match else None


def at_last_ensemble(program):
    """Whether the Playback page shows the replay's last ensemble ("Ensemble Nmb.N (first-last)")."""
    shown = shown_ensemble(program)
    return shown is not None and shown[0] == shown[2]


def ruler_to_last_ensemble(program, taps=150):
    """Playback page: walks the ruler to the replay's last ensemble as the operator does, and gives
    whether it got there. A tap on the ruler's trough, right of its thumb, moves it a page on; once
    the thumb covers that place, the right arrow moves it one ensemble at a time to the last. Each
    tap is read before the next (a slow machine takes a while to move the ruler)."""
    ruler = program.wait_for(id=6202)
    trough = (ruler.x + ruler.w - ruler.h - 4, ruler.y + ruler.h // 2)
    arrow = (ruler.x + ruler.w - 6, ruler.y + ruler.h // 2)
    place = trough
    for _ in range(taps):
        if at_last_ensemble(program):
            break
        before = shown_ensemble(program)
        program.screen.click(*place)
        try:
            wait_until(lambda: shown_ensemble(program) != before, 5, 0.2, "the ruler to move")
        except AssertionError:
            if place == arrow:
                break  # the ruler no longer moves
            place = arrow
    return at_last_ensemble(program)
