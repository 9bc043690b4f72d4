// Looking at what a control drew: the box around the pixels of one colour, and counts of colours.
#pragma once

#include <QColor>
#include <QImage>
#include <QObject>
#include <QRect>

class QWidget;

namespace velmora::pages::test {

// What the widget shows now, at the device pixel ratio it has.
QImage Shot(QWidget& widget);
// What the screen shows where the widget is: its window's picture as last drawn and flushed (the
// offscreen platform keeps it), so a widget that was not drawn again shows as it was.
QImage OnScreen(QWidget& widget);

// Counts the paint events a widget gets while it lives.
class PaintCount : public QObject {
public:
    explicit PaintCount(QWidget& widget);
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
// The smallest rectangle holding every pixel that is not `background` (empty when there is none).
QRect InkBox(const QImage& image, const QColor& background);
// How many pixels of the area (the whole image when empty) are exactly `color`.
int CountColor(const QImage& image, const QColor& color, QRect area = QRect());

}  // namespace velmora::pages::test
