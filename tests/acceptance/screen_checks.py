"""What an operator must be able to do with whatever the program shows: read every text whole, at a
readable size, and tap every control. Measured in the program's own screen listing (app/test_control.h):
each text comes with the room it has and the room its glyphs need in its font, the first line with
the smallest touch target and text size the page metrics allow on this screen."""
import re

from driver import plain  # noqa: F401 (the menus' texts without their marks, for the callers)

# Controls the operator taps: both sides at least the touch target. Edit fields and lists: their
# height (they are as wide as their text).
TAPPED = ("QPushButton", "QCheckBox", "QRadioButton", "QToolButton", "CIconButton", "CTouchRadioButton")
TAPPED_HEIGHT = ("QLineEdit", "CNumericEdit", "QComboBox", "QDateEdit", "QSpinBox", "QDoubleSpinBox")


def limits(listing):
    """The smallest touch target and text size (pixels) of the screen the listing was made on."""
    for e in listing:
        if e.kind == "screen":
            found = re.match(r"touch (\d+) text (\d+)", e.text)
            if found:
                return int(found.group(1)), int(found.group(2))
    raise AssertionError("the screen listing names no touch target and text size")


def cut_texts(listing):
    """Every text that does not fit its room: a label, a button, a title, a header, a cell, a menu's
    item or a text a control drew itself, with what it needs and what it has. The listing's verdict
    and its numbers must say the same: a text it calls whole whose need is larger than its room is
    cut all the same (the verdict cannot be trusted). A menu's text the listing does not measure
    counts too: the style draws it in a room of its own that may cut it ("Lo....")."""
    cut = []
    for e in listing:
        if not e.text.strip():
            continue
        measured = e.need_w >= 0 and e.room_w >= 0
        over = measured and (e.need_w > e.room_w or e.need_h > e.room_h)
        if e.fits == 0 or over:
            cut.append("%r needs %dx%d, has %dx%d%s" % (e, e.need_w, e.need_h, e.room_w, e.room_h,
                                                      " (the listing calls it whole)" if e.fits == 1 else ""))
        elif e.fits < 0 and e.kind == "item":
            cut.append("%r is not measured: whether it shows whole is unknown" % e)
    return cut


def small_texts(listing):
    """Every text below the readable size."""
    _, text = limits(listing)
    return ["%r is %d px high (at least %d)" % (e, e.font_px, text) for e in listing
            if e.font_px >= 0 and e.text.strip() and e.font_px < text]


def small_targets(listing):
    """Every enabled control the operator taps that is smaller than the touch target: buttons,
    check boxes (also those a list draws in its cells), edit fields, menu items (the menu bar's both
    ways: they stand side by side), tabs and list rows."""
    touch, _ = limits(listing)
    small = []
    for e in listing:
        if e.w <= 0 or e.h <= 0 or not e.enabled:
            continue
        both = ((e.kind == "widget" and e.cls.split("::")[-1] in TAPPED) or e.kind in ("tab", "check")
                or (e.kind == "item" and e.cls.split("::")[-1] == "QMenuBar"))
        high = (e.kind == "widget" and e.cls.split("::")[-1] in TAPPED_HEIGHT) or e.kind in ("item", "row")
        if (both and (e.w < touch or e.h < touch)) or (high and e.h < touch):
            small.append("%r is %dx%d (at least %d)" % (e, e.w, e.h, touch))
    return small


def off_screen(listing, width, height):
    """Every window that reaches past the screen's edges."""
    return ["%r reaches past the screen (%dx%d)" % (e, width, height) for e in listing if e.kind == "window"
            and (e.x < 0 or e.y < 0 or e.x + e.w > width or e.y + e.h > height)]


def problems(listing, width, height):
    """Everything on the screen an operator could not read or tap, as lines of text."""
    return cut_texts(listing) + small_texts(listing) + small_targets(listing) + off_screen(listing, width, height)


def require_readable_and_tappable(program, where):
    """Raises AssertionError with every text that is cut or too small, every control too small to
    tap and every window past the screen's edge on the screen now."""
    listing = program.elements()
    found = problems(listing, program.screen.width, program.screen.height)
    if found:
        raise AssertionError("%s: %d problems (%s):\n  %s" % (where, len(found), program.keep_screen("checks"),
                                                             "\n  ".join(found)))


def assert_readable_and_tappable(test, program, where):
    """The same as a failure of the test."""
    try:
        require_readable_and_tappable(program, where)
    except AssertionError as failure:
        test.fail(str(failure))
