// Draws the toolkit controls' images into a folder, at the handheld's size and twice it:
//   6208 (and 5208, the same strip under the section-by-section id): the status lamps, a strip of
//        3 columns (lit, dark, grey) by 8 rows (circular red, green, yellow, blue, then the same
//        square) of 16 x 16 cells on magenta, which the lamp draws transparent;
//   6201: the buttons' icon, an arrow pointing down to the menu the button opens.
// The PNG files beside this program are its output:
//   velmora-draw-toolkit-images pages/toolkit/controls/images
#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>

#include <cstdio>

namespace {

constexpr int kCell = 16;

struct Hue {
    QColor lit, dark;
};
const Hue kHues[] = {
    {QColor(240, 30, 30), QColor(110, 20, 20)},   // red
    {QColor(40, 220, 40), QColor(20, 95, 20)},    // green
    {QColor(255, 215, 0), QColor(120, 100, 10)},  // yellow
    {QColor(40, 110, 255), QColor(20, 45, 120)},  // blue
};
const QColor kOff(150, 150, 150);

// Transparent pixels of a drawn picture are magenta with no cover, as the strip's background.
void MagentaBehind(QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) == 0) image.setPixel(x, y, qRgba(255, 0, 255, 0));
}

void Lamp(QPainter& painter, QRectF cell, const QColor& fill, bool square, bool lit) {
    const QRectF body = cell.adjusted(2.5, 2.5, -2.5, -2.5);  // the outline on whole pixels
    QPainterPath shape;
    if (square) {
        shape.addRoundedRect(body, 1.5, 1.5);
    } else {
        shape.addEllipse(body);
    }
    painter.setPen(QPen(fill.darker(220), 1.0));
    painter.setBrush(fill);
    painter.drawPath(shape);
    if (lit) {  // a glint: the lamp shines
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 255, 255, 170));
        painter.drawEllipse(QRectF(body.left() + 2.2, body.top() + 2.0, 3.2, 2.6));
    }
}

QImage Strip(int ratio) {
    QImage image(3 * kCell * ratio, 8 * kCell * ratio, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(ratio, ratio);
        for (int row = 0; row < 8; ++row) {
            const Hue& hue = kHues[row % 4];
            const bool square = row >= 4;
            for (int column = 0; column < 3; ++column) {
                const QRectF cell(column * kCell, row * kCell, kCell, kCell);
                const QColor fill = column == 0 ? hue.lit : column == 1 ? hue.dark : kOff;
                Lamp(painter, cell, fill, square, column == 0);
            }
        }
    }
    MagentaBehind(image);
    return image;
}

QImage MenuArrow(int ratio) {
    QImage image(kCell * ratio, kCell * ratio, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(ratio, ratio);
    QPainterPath arrow;
    arrow.moveTo(2.5, 5.0);
    arrow.lineTo(13.5, 5.0);
    arrow.lineTo(8.0, 11.5);
    arrow.closeSubpath();
    painter.setPen(QPen(QColor(16, 32, 80), 1.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(QColor(32, 64, 150));
    painter.drawPath(arrow);
    return image;
}

bool Save(const QImage& image, const QString& folder, const QString& name) {
    const QString path = folder + QLatin1Char('/') + name;
    if (image.save(path, "PNG")) return true;
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    bool ok = true;
    for (const char* id : {"6208", "5208"}) {
        ok = Save(Strip(1), folder, QStringLiteral("%1.png").arg(QLatin1String(id))) && ok;
        ok = Save(Strip(2), folder, QStringLiteral("%1@2x.png").arg(QLatin1String(id))) && ok;
    }
    ok = Save(MenuArrow(1), folder, QStringLiteral("6201.png")) && ok;
    ok = Save(MenuArrow(2), folder, QStringLiteral("6201@2x.png")) && ok;
    return ok ? 0 : 1;
}
