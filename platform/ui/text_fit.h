// Whether a control's text shows whole: the room Qt gives the text of a label, a button, a check
// box, a radio button or a group box's title, and the room the text needs in the control's font.
// A layout shrinks a text that does not fit (never below the smallest readable size) instead of
// letting its end be cut off: "Average at Edg" or a number missing its sign is a wrong reading.
#pragma once

#include <QRect>
#include <QSize>

#include <optional>

class QWidget;

namespace velmora::ui {

struct TextFit {
    QSize need;  // the text's width and height in the control's font (a single line: its glyphs')
    QRect room;  // where Qt draws it, in the control's coordinates
    bool Fits() const { return need.width() <= room.width() && need.height() <= room.height(); }
};

// The fit of a control's own text; nothing for a control without one, for rich text and for other
// kinds of controls (an edit field scrolls its text). GUI thread.
std::optional<TextFit> MeasureControlText(const QWidget* control);

// Makes the control's font smaller, a pixel at a time, until its text fits, but not below
// `smallest` pixels. True when the text fits in the end. GUI thread.
bool ShrinkTextToFit(QWidget* control, int smallest);

}  // namespace velmora::ui
