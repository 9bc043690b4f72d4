// Draws the DataCollection page's images into a folder, at the handheld's size and twice it:
//   6125, 6126: the edge arrow, pointing to the right bank and to the left bank;
//   6128 to 6140: the keys of the edge distance dialog: the digits 9, 1 to 8 and 0, backspace, ".".
// The PNG files beside this program are its output:
//   velmora-draw-datacollection-images pages/transect/datacollection/images
#include <QColor>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>

#include <cstdio>

namespace {

// Side of the logical square all shapes are laid out in. Each painter scales by its ratio, so one
// set of coordinates gives 16 pixels at ratio 1 and 32 at ratio 2; a shape has to stay within 0 to
// 16 or it is cut off.
constexpr int kCell = 16;
const QColor kInk(16, 32, 80);
const QColor kFill(32, 64, 150);

QImage Blank(int ratio) {
    QImage image(kCell * ratio, kCell * ratio, QImage::Format_ARGB32);
    // A new QImage holds uninitialised pixels, so without the fill the parts no shape covers would
    // be noise instead of transparent.
    image.fill(Qt::transparent);
    return image;
}

QImage Arrow(int ratio, bool right) {
    QImage image = Blank(ratio);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(ratio, ratio);
    if (!right) {
        // Mirrors the right arrow by mapping x to 16 - x, so its tip moves from 14.5 to 1.5. The
        // translation has to come first: the other way round x becomes -x - 16, outside the image.
        painter.translate(kCell, 0);
        painter.scale(-1, 1);
    }
    QPainterPath arrow;
    arrow.moveTo(1.5, 6.0);
    arrow.lineTo(8.5, 6.0);
    arrow.lineTo(8.5, 2.5);
    arrow.lineTo(14.5, 8.0);
    arrow.lineTo(8.5, 13.5);
    arrow.lineTo(8.5, 10.0);
    arrow.lineTo(1.5, 10.0);
    arrow.closeSubpath();
    painter.setPen(QPen(kInk, 1.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(kFill);
    painter.drawPath(arrow);
    return image;
}

QImage Key(int ratio, const QString& text) {
    QImage image = Blank(ratio);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.scale(ratio, ratio);
    QFont font(QStringLiteral("DejaVu Sans"));
    // Counted in logical units, so the painter's scale makes it 28 pixels at ratio 2.
    font.setPixelSize(14);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(kInk);
    painter.drawText(QRectF(0, 0, kCell, kCell), Qt::AlignCenter, text);
    return image;
}

QImage Point(int ratio) {
    QImage image = Blank(ratio);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(ratio, ratio);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kInk);
    // A circle centred on (8, 12), below the middle of the cell, where a decimal point sits.
    painter.drawEllipse(QRectF(6.0, 10.0, 4.0, 4.0));
    return image;
}

QImage Backspace(int ratio) {
    QImage image = Blank(ratio);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(ratio, ratio);
    QPainterPath shape;
    shape.moveTo(1.0, 8.0);
    shape.lineTo(5.5, 3.0);
    shape.lineTo(15.0, 3.0);
    shape.lineTo(15.0, 13.0);
    shape.lineTo(5.5, 13.0);
    // Adds the slanted edge from (5.5, 13) back to the tip at (1, 8).
    shape.closeSubpath();
    painter.setPen(QPen(kInk, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
    painter.drawLine(QPointF(7.5, 5.5), QPointF(12.5, 10.5));
    painter.drawLine(QPointF(12.5, 5.5), QPointF(7.5, 10.5));
    return image;
}

bool Save(const QImage& one, const QImage& two, const QString& folder, int id) {
    bool ok = true;
    for (const auto& [image, suffix] : {std::pair{one, QStringLiteral(".png")}, std::pair{two, QStringLiteral("@2x.png")}}) {
        const QString path = folder + QLatin1Char('/') + QString::number(id) + suffix;
        if (!image.save(path, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            ok = false;
        }
    }
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    // Has to exist before text is drawn with a font. It also takes Qt's own options out of argc,
    // so the count is checked afterwards.
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    bool ok = Save(Arrow(1, true), Arrow(2, true), folder, 6125);
    // Save stands left of && so that it still runs after an earlier failure, while ok stays false.
    ok = Save(Arrow(1, false), Arrow(2, false), folder, 6126) && ok;
    ok = Save(Key(1, QStringLiteral("9")), Key(2, QStringLiteral("9")), folder, 6128) && ok;
    // Digits 1 to 8 become 6129 to 6136; 9 comes before them at 6128 and 0 follows at 6137.
    for (int digit = 1; digit <= 8; ++digit)
        ok = Save(Key(1, QString::number(digit)), Key(2, QString::number(digit)), folder, 6128 + digit) && ok;
    ok = Save(Key(1, QStringLiteral("0")), Key(2, QStringLiteral("0")), folder, 6137) && ok;
    ok = Save(Backspace(1), Backspace(2), folder, 6139) && ok;
    ok = Save(Point(1), Point(2), folder, 6140) && ok;
    return ok ? 0 : 1;
}
