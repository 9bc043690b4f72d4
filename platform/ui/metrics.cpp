/*
 * Turns sizes given in dialog units, handheld pixels or millimetres into screen pixels, and picks
 * fonts to match. ScreenFacts::Of reads the density, and PageMetrics combines it with a scale: its
 * constructor builds the page font, then measures that font to get the base units behind the Dlu
 * conversions. Text has a minimum size derived from the physical density, so on a dense screen the
 * font, and the dialog units with it, can grow beyond what the scale alone gives.
 */
#include "platform/ui/metrics.h"

#include "platform/ui/application.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

namespace velmora::ui {
namespace {

constexpr double kMmPerInch = 25.4;
constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// Cell height per pixel of em size, per family list (measured once at a large size).
double CellRatio(const QFont& font) {
    static std::mutex mutex;
    static std::map<QString, double> ratios;
    // The size is not part of the key because the ratio is taken as the same at each size; weight
    // is, since it can change the metrics.
    const QString key = font.families().join(u',') + QString::number(font.weight());
    std::lock_guard lock(mutex);
    if (auto it = ratios.find(key); it != ratios.end()) return it->second;
    QFont probe = font;
    probe.setPixelSize(100);
    // The floor of 0.5 keeps the division in FaceFont from giving a font of more than twice the
    // cell height.
    const double ratio = std::max(0.5, QFontMetricsF(probe).height() / 100.0);
    ratios.emplace(key, ratio);
    return ratio;
}

// Whole pixels covering a length (a length that is a whole number of pixels takes just those).
int PixelsOfMm(double mm, double dpi) { return static_cast<int>(std::ceil(mm * dpi / kMmPerInch - 1e-9)); }

}  // namespace

QStringList FontFamiliesFor(std::u16string_view face) {
    const QString name = QString::fromUtf16(face.data(), static_cast<qsizetype>(face.size()));
    if (name.compare(u"Tahoma", Qt::CaseInsensitive) == 0)
        return {QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")};
    return {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")};
}

QFont FaceFont(std::u16string_view face, double cellHeight, int weight) {
    QFont font;
    font.setFamilies(FontFamiliesFor(face));
    font.setWeight(static_cast<QFont::Weight>(std::clamp(weight, 100, 900)));
    font.setStyleHint(QFont::SansSerif);
    // Rounds down so that the cell stays within the requested height: 20 at a ratio of 1.17 gives
    // 17. At least 1, as Qt rejects a pixel size of zero.
    font.setPixelSize(std::max(1, static_cast<int>(std::floor(cellHeight / CellRatio(font)))));
    return font;
}

ScreenFacts ScreenFacts::Of(const QWidget* widget) {
    RequireGuiThread("ScreenFacts::Of");
    ScreenFacts facts;
    const QScreen* screen = widget ? widget->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        facts.physicalDpi = screen->physicalDotsPerInch();
        // A screen that tells no believable size: its logical density is the best there is.
        if (!(facts.physicalDpi > 20.0 && facts.physicalDpi < 2000.0)) facts.physicalDpi = screen->logicalDotsPerInch();
    }
    facts.devicePixelRatio = widget ? widget->devicePixelRatioF() : (screen ? screen->devicePixelRatio() : 1.0);
    return facts;
}

PageMetrics::PageMetrics(double scale, ScreenFacts screen) : scale_(scale > 0 ? scale : 1.0), screen_(screen) {
    // Clamped reads screen_, so that must be set before this runs. The base units below come from
    // the clamped font.
    pageFont_ = Clamped(FaceFont(kPageFace, kPageFontHeight * scale_));
    const QFontMetricsF metrics(pageFont_);
    baseUnits_ = QSizeF(metrics.horizontalAdvance(QString::fromLatin1(kLetters)) / 52.0, metrics.height());
}

int PageMetrics::DluX(double x) const { return static_cast<int>(std::lround(x * baseUnits_.width() / 4.0)); }

int PageMetrics::DluY(double y) const { return static_cast<int>(std::lround(y * baseUnits_.height() / 8.0)); }

QSize PageMetrics::DluSize(int width, int height) const { return {DluX(width), DluY(height)}; }

QRect PageMetrics::Dlu(int x, int y, int width, int height) const {
    // Both edges are converted, so that neighbouring controls meet where their units meet.
    const int left = DluX(x), top = DluY(y);
    // QRect's corner points are inclusive, hence the -1. With a base width of 7, x 0 and width 5
    // end at pixel 8, and a neighbour at x 5 starts at 9.
    return QRect(QPoint(left, top), QPoint(DluX(x + width) - 1, DluY(y + height) - 1));
}

int PageMetrics::Px(double handheldPixels) const { return static_cast<int>(std::lround(handheldPixels * scale_)); }

QFont PageMetrics::Font(std::u16string_view face, int height, int weight) const {
    return Clamped(FaceFont(face, height * scale_, weight));
}

int PageMetrics::MinimumTextPixels() const {
    return std::max(kMinimumTextPixels, PixelsOfMm(kMinimumTextMm, screen_.physicalDpi));
}

int PageMetrics::MinimumTouchTarget() const { return PixelsOfMm(kTouchTargetMm, screen_.physicalDpi); }

QFont PageMetrics::Clamped(QFont font) const {
    if (font.pixelSize() < MinimumTextPixels()) font.setPixelSize(MinimumTextPixels());
    return font;
}

}  // namespace velmora::ui
