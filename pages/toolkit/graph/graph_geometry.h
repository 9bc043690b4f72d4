// The graph control's arithmetic, apart from any painting: tick label formats, the plot layout
// from the window size and the label widths, value-to-pixel conversion and the colour table.
// Everything here is plain data in and out, so that it can be checked with fixed font metrics.
//
// Rectangles keep the system's convention: right and bottom lie one past the last pixel.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <QRect>

namespace velmora::pages {

struct GraphRect {
    int left = 0, top = 0, right = 0, bottom = 0;

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    // The same pixels as a QRect (empty when right <= left or bottom <= top).
    QRect ToQRect() const { return QRect(left, top, right - left, bottom - top); }
    friend bool operator==(const GraphRect&, const GraphRect&) = default;
};

// One axis: its ends, how many intervals the ticks divide it into, and the decimals of its labels.
struct GraphAxis {
    double min = 0.0;
    double max = 10.0;
    int intervals = 5;
    int decimals = 2;
    friend bool operator==(const GraphAxis&, const GraphAxis&) = default;
};

inline constexpr int kGraphAxisCount = 4;  // 0 x (bottom), 1 left y, 2 right y, 3 kept but not drawn
inline constexpr double kGraphGap = -32768.0;  // a value that breaks a series

// The graph kinds.
inline constexpr uint8_t kGraphTopMargin35 = 0;  // numeric axes, top margin 35
inline constexpr uint8_t kGraphDefault = 1;      // numeric axes, top margin 24
inline constexpr uint8_t kGraphTwoAxes = 2;      // as 1 plus the right y axis and its labels
inline constexpr uint8_t kGraphTimeX = 3;        // as 1 with times "HH:MM:SS" on the x axis
inline constexpr uint8_t kGraphTimeLeft = 4;     // times on the left axis, top margin 35

// Tick label modes.
inline constexpr int kTickNumbers = 0;
inline constexpr int kTickTimes = 1;

// The printf format of a tick label with d decimals: "%." then d (nothing for 0) then "f".
std::u16string TickFormat(int decimals);
// A tick label: a number with the axis' decimals (mode 0), the value as seconds of the day shown
// "HH:MM:SS" (mode 1), empty for any other mode.
std::u16string TickLabel(double value, int decimals, int mode);

// Whether an axis can be scaled: finite ends that differ. An axis of zero extent has scale 0 and
// nothing of it is drawn (neither ticks nor grid lines nor the points of its series).
bool AxisHasExtent(const GraphAxis& axis);

// What the layout measures: the width of a text in the label font.
using TextWidth = std::function<int(std::u16string_view)>;

struct GraphLayout {
    GraphRect client;
    GraphRect plot;
    double scaleX = 0.0;      // pixels per unit of axis 0
    double scaleLeft = 0.0;   // of axis 1 (negative: y grows downward)
    double scaleRight = 0.0;  // of axis 2
};

// The plot rectangle and the scales for a window of the given client rectangle. `pixel` turns the
// handheld's pixel distances (margins, the band) into the window's pixels.
GraphLayout ComputeGraphLayout(uint8_t kind, bool colorBand, std::span<const GraphAxis, kGraphAxisCount> axes,
                               const GraphRect& client, const TextWidth& width,
                               const std::function<int(int)>& pixel = [](int n) { return n; });

// origin + (int)((value - reference) x scale), truncated toward zero; nothing for a value that is
// not a number or infinite. A pixel beyond any screen is held at a large finite distance, so that
// no conversion overflows.
std::optional<int> ValueToPixel(int origin, double value, double reference, double scale);

// What the colour table depends on of the display.
struct DisplayDepth {
    bool palette = false;   // a palette display (8 bits per pixel or fewer)
    int bitsPerPixel = 32;
    // The primary screen's depth. GUI thread.
    static DisplayDepth OfScreen();
};

// The six stops of the colour table, as colour values (0x00BBGGRR): magenta, blue, cyan, green,
// yellow, red.
inline constexpr std::array<uint32_t, 6> kGraphColorStops = {0xFF00FF, 0xFF0000, 0xFFFF00, 0x00FF00, 0x00FFFF, 0x0000FF};

// The colour table: requested steps, limited by what the display shows (8 on a palette display,
// 2 to the bits per pixel otherwise), spread over the five segments between the stops (64 requested
// colours give 61 entries, a palette display the six stops), each entry the display's nearest
// colour. With fewer than six colours available it holds the last stop alone.
std::vector<uint32_t> BuildColorScale(int steps, std::span<const uint32_t, 6> stops, const DisplayDepth& depth);

// The colour a display of that depth shows for a colour value (16 bits: 5-6-5 with the high bits
// repeated into the low ones, so that full and empty components stay as they are).
uint32_t NearestColor(uint32_t colorRef, const DisplayDepth& depth);

}  // namespace velmora::pages
