/*
 * Pictures are converted to RGB32, whose pixels read back fully opaque, so the scans can match
 * them exactly against QColor::rgb(), which is opaque too.
 */
#include "tests/pages/toolkit/controls/control_pixels.h"

#include <QEvent>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

namespace velmora::pages::test {

QImage Shot(QWidget& widget) { return widget.grab().toImage().convertToFormat(QImage::Format_RGB32); }

QImage OnScreen(QWidget& widget) {
    QWidget* window = widget.window();
    // grabWindow takes its offset relative to the window, hence the mapping.
    const QPoint at = widget.mapTo(window, QPoint(0, 0));
    const QImage shown =
        window->screen()->grabWindow(window->winId(), at.x(), at.y(), widget.width(), widget.height()).toImage();
    return shown.convertToFormat(QImage::Format_RGB32);
}

PaintCount::PaintCount(QWidget& widget) { widget.installEventFilter(this); }

bool PaintCount::eventFilter(QObject*, QEvent* event) {
    if (event->type() == QEvent::Paint) ++count;
    // False passes the event on, so the widget still paints.
    return false;
}

QRect InkBox(const QImage& image, const QColor& background) {
    QRect box;
    const QRgb back = background.rgb();
    // Uniting with the null box gives the pixel itself; ink at (2,3) and (5,4) ends as QRect(2, 3,
    // 4, 2).
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != back) box |= QRect(x, y, 1, 1);
    return box;
}

int CountColor(const QImage& image, const QColor& color, QRect area) {
    if (area.isEmpty()) area = image.rect();
    int count = 0;
    const QRgb wanted = color.rgb();
    // bottom() and right() are inclusive; a given area is in image pixels and must lie inside the
    // image.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixel(x, y) == wanted) ++count;
    return count;
}

}  // namespace velmora::pages::test
