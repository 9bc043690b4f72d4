// Draws the site wizard's images into a folder, at the handheld's size and twice it:
//   5111: the wizard's icon (a river gauge); 5112 Next, 5115 Back (chevrons); 5113 Cancel (a cross);
//   5116 Finish (a tick); 5120: the river sketch of the edges page, a cross-section 240 x 60 on
//   which the marker of the field in focus is drawn (banks at x 10 to 40 and 200 to 235, the water
//   line at y 15, the bed down to y 55).
// The PNG files beside this program are its output:
//   velmora-draw-wizard-images pages/station/wizard/images
#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>

#include <cstdio>
#include <functional>

namespace {

const QColor kInk(16, 32, 80);
const QColor kFill(32, 64, 150);
const QColor kGreen(20, 130, 40);
const QColor kRed(190, 30, 30);

QImage Blank(int width, int height, int ratio, bool transparent) {
    QImage image(width * ratio, height * ratio, QImage::Format_ARGB32);
    image.fill(transparent ? QColor(Qt::transparent) : QColor(Qt::white));
    return image;
}

QImage Draw(int width, int height, int ratio, bool transparent, const std::function<void(QPainter&)>& draw) {
    QImage image = Blank(width, height, ratio, transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(ratio, ratio);
    draw(painter);
    return image;
}

// A chevron pointing right (Next) or left (Back).
void Chevron(QPainter& p, bool right) {
    const double tip = right ? 12.5 : 3.5, back = right ? 5.0 : 11.0;
    p.setPen(QPen(kFill, 3.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF({QPointF(back, 2.5), QPointF(tip, 8.0), QPointF(back, 13.5)}));
}

void Gauge(QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(90, 150, 220));
    p.drawRect(QRectF(0, 9, 16, 7));
    p.setBrush(Qt::white);
    p.setPen(QPen(kInk, 1.0));
    p.drawRect(QRectF(6.5, 1.5, 3, 13));
    for (int y = 3; y < 14; y += 3) p.drawLine(QPointF(6.5, y), QPointF(8.5, y));
}

void Sketch(QPainter& p) {
    // Sky, then the bed and the banks as one ground shape, then the water under the line.
    QPainterPath ground;
    ground.moveTo(0, 8);
    ground.lineTo(14, 8);
    ground.lineTo(34, 15);
    ground.cubicTo(80, 62, 160, 62, 210, 15);
    ground.lineTo(226, 8);
    ground.lineTo(240, 8);
    ground.lineTo(240, 60);
    ground.lineTo(0, 60);
    ground.closeSubpath();
    QPainterPath water;
    water.moveTo(34, 15);
    water.cubicTo(80, 62, 160, 62, 210, 15);
    water.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(140, 190, 240));
    p.drawPath(water);
    p.setBrush(QColor(170, 130, 80));
    p.drawPath(ground);
    p.setPen(QPen(QColor(30, 90, 170), 1.0));
    p.drawLine(QPointF(34, 15), QPointF(210, 15));
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    struct Picture {
        int id, width, height;
        bool transparent;
        std::function<void(QPainter&)> draw;
    };
    const Picture pictures[] = {
        {5111, 16, 16, true, Gauge},
        {5112, 16, 16, true, [](QPainter& p) { Chevron(p, true); }},
        {5115, 16, 16, true, [](QPainter& p) { Chevron(p, false); }},
        {5113, 16, 16, true,
         [](QPainter& p) {
             p.setPen(QPen(kRed, 2.5, Qt::SolidLine, Qt::RoundCap));
             p.drawLine(QPointF(4, 4), QPointF(12, 12));
             p.drawLine(QPointF(12, 4), QPointF(4, 12));
         }},
        {5116, 16, 16, true,
         [](QPainter& p) {
             p.setPen(QPen(kGreen, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
             p.drawPolyline(QPolygonF({QPointF(3, 8.5), QPointF(6.5, 12), QPointF(13, 4)}));
         }},
        {5120, 240, 60, false, Sketch},
    };
    for (const Picture& picture : pictures)
        for (int ratio : {1, 2}) {
            const QImage image = Draw(picture.width, picture.height, ratio, picture.transparent, picture.draw);
            const QString path = folder + QStringLiteral("/%1%2.png").arg(picture.id).arg(ratio == 2 ? "@2x" : "");
            if (!image.save(path, "PNG")) {
                std::fprintf(stderr, "cannot write %s\n", path.toLocal8Bit().constData());
                return 1;
            }
        }
    return 0;
}
