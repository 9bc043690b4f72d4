// Page metrics: the one place where the sizes the pages are described in become pixels here.
//
// Pages are described for the handheld: dialog templates in dialog units of the page font, fonts
// as a face ("Arial", "Tahoma") and a cell height in the handheld's pixels, a few distances in
// those pixels. Here a page may show on a 480 x 640 handheld, a tablet or a laptop, at any device
// pixel ratio. PageMetrics turns those sizes into device-independent pixels at a scale (1: the
// handheld's own size), keeps every text at a readable size and every control one taps at about
// 9 mm, whatever the screen. Pages use no pixel literals: geometry comes from here or from layouts.
//
// Dialog units are the handheld's: a horizontal unit is a quarter of the page font's average
// character width (of the 52 letters A-Z, a-z), a vertical unit an eighth of its height.
// Fonts are measured: make metrics on the GUI thread (a DialogLayout keeps them for its page).
#pragma once

#include <QFont>
#include <QRect>
#include <QSize>
#include <QSizeF>
#include <QStringList>

#include <string_view>

class QWidget;

namespace velmora::ui {

// The font families that stand for a face the pages name, best first: "Arial" is Liberation Sans
// (the same widths), "Tahoma" DejaVu Sans Condensed (narrow like it); other faces Liberation Sans.
// tools/install-deps.sh installs both families.
QStringList FontFamiliesFor(std::u16string_view face);

// A font of a face whose cell height (ascent plus descent, as font heights are given for the
// handheld) is cellHeight pixels at most; weight 400 normal, 700 bold. Not clamped.
QFont FaceFont(std::u16string_view face, double cellHeight, int weight = 400);

// What the metrics need to know of a screen.
struct ScreenFacts {
    double physicalDpi = 96.0;       // device-independent pixels per physical inch
    double devicePixelRatio = 1.0;   // device pixels per device-independent pixel
    // The facts of the screen a widget is on (the primary screen without a widget). GUI thread.
    static ScreenFacts Of(const QWidget* widget);
};

class PageMetrics {
public:
    // The handheld's page font.
    static constexpr std::u16string_view kPageFace = u"Tahoma";
    static constexpr int kPageFontHeight = 13;
    // No text is smaller than this (em height), nor than kMinimumTextPixels.
    static constexpr double kMinimumTextMm = 2.2;
    static constexpr int kMinimumTextPixels = 10;
    // No control one taps is smaller than this in either direction.
    static constexpr double kTouchTargetMm = 9.0;

    // scale: device-independent pixels per handheld pixel (1 shows a page at the handheld's size).
    explicit PageMetrics(double scale = 1.0, ScreenFacts screen = {});

    double Scale() const { return scale_; }
    const ScreenFacts& Screen() const { return screen_; }
    double DevicePixelRatio() const { return screen_.devicePixelRatio; }

    // The page font at this scale (never below the minimum text size) and its dialog base units:
    // average character width and height in pixels.
    const QFont& PageFont() const { return pageFont_; }
    QSizeF BaseUnits() const { return baseUnits_; }

    // Dialog units to pixels, rounded to the nearest pixel.
    int DluX(double x) const;
    int DluY(double y) const;
    QSize DluSize(int width, int height) const;
    // A template rectangle: x, y, width, height in dialog units.
    QRect Dlu(int x, int y, int width, int height) const;
    // A distance the pages give in the handheld's pixels (a margin, a column width).
    int Px(double handheldPixels) const;

    // A font as the pages name it (face, cell height in the handheld's pixels, weight) at this
    // scale, never smaller than the minimum text size.
    QFont Font(std::u16string_view face, int height, int weight = 400) const;

    // Pixels, at this screen, of the smallest text (em height) and of the smallest touch target.
    int MinimumTextPixels() const;
    int MinimumTouchTarget() const;

private:
    QFont Clamped(QFont font) const;
    double scale_;
    ScreenFacts screen_;
    QFont pageFont_;
    QSizeF baseUnits_;
};

}  // namespace velmora::ui
