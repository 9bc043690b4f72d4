// What owner-drawn controls drew as text: each text with the room it was given and the room it
// needed, kept per widget while recording is on, so that a screen listing can name a text that
// does not fit its place (a number cut to "13660.08" reads as another number). DrawText notes every
// text it draws; nothing is kept while recording is off. GUI thread.
#pragma once

#include <QRect>
#include <QString>

#include <vector>

class QFontMetrics;
class QPainter;
class QWidget;

namespace velmora::ui {

struct DrawnText {
    QRect room;    // where the text may show: its rectangle, within the painter's clip and the widget
    QRect needed;  // where the text's glyphs reach
    QString text;
    int pixelSize = 0;  // the font's em height in pixels
    bool Fits() const { return room.contains(needed); }
};

// Turns recording on or off (off forgets everything). While on, a repaint of a widget forgets what
// was drawn in the repainted area before it is drawn again.
void RecordDrawnTexts(bool on);

// The texts a widget shows as it last painted them, in its own coordinates.
std::vector<DrawnText> DrawnTexts(const QWidget* widget);

// For a widget that paints into an image first and then copies it: while it lives, texts drawn on
// a painter that is not a widget's belong to `widget` (the image's coordinates are the widget's).
class DrawnTextOwner {
public:
    explicit DrawnTextOwner(QWidget* widget);
    ~DrawnTextOwner();
    DrawnTextOwner(const DrawnTextOwner&) = delete;
    DrawnTextOwner& operator=(const DrawnTextOwner&) = delete;

private:
    QWidget* previous_;
};

// Where a text's glyphs reach when its lines take `lines`: a single line by the height its glyphs
// reach (digits have no descenders), more lines as they are.
QRect GlyphReach(const QFontMetrics& metrics, const QRect& lines, const QString& text);

// Called by DrawText: `rect` is the text's rectangle (the room unless it does not clip), `needed`
// the rectangle its glyphs take, both in the painter's coordinates.
void NoteDrawnText(const QPainter& painter, const QRect& rect, bool clipped, const QRect& needed, const QString& text);

}  // namespace velmora::ui
