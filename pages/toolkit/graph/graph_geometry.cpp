/*
 * Works out the numbers a graph is painted from: label texts, the plot rectangle with its scales,
 * pixel positions and a colour table. ComputeGraphLayout measures labels through the caller's
 * width function, sets the plot's edges from them and only then derives the scales, which
 * ValueToPixel takes together with an origin and a reference value. AxisHasExtent stands ahead of
 * the division by an extent, so a degenerate axis gets scale 0 instead of an infinite one.
 * BuildColorScale interpolates between six stops and passes the entries through NearestColor. No
 * state is kept between calls.
 */
#include "pages/toolkit/graph/graph_geometry.h"

#include "platform/text/text.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <climits>
#include <cmath>

namespace velmora::pages {

std::u16string TickFormat(int decimals) {
    // A negative count of decimals prints as none.
    return decimals > 0 ? u"%." + text::Format(u"%0d", decimals) + u"f" : std::u16string(u"%.f");
}

std::u16string TickLabel(double value, int decimals, int mode) {
    if (mode == kTickNumbers) return text::Format(TickFormat(decimals), value);
    if (mode != kTickTimes || !std::isfinite(value)) return {};
    // Whole seconds of the day.
    const auto seconds = static_cast<int64_t>(std::trunc(std::fmod(value, 86400.0)));
    // fmod keeps the sign of its argument, so a negative time is wrapped into the day: -1 gives
    // (-1 + 86400) % 86400 = 86399, shown as 23:59:59.
    const int64_t day = (seconds % 86400 + 86400) % 86400;
    return text::Format(u"%02d:%02d:%02d", static_cast<int>(day / 3600), static_cast<int>(day / 60 % 60),
                        static_cast<int>(day % 60));
}

bool AxisHasExtent(const GraphAxis& axis) {
    // The difference is tested as well, because two finite ends can lie so far apart that
    // subtracting them overflows to infinity.
    return std::isfinite(axis.min) && std::isfinite(axis.max) && std::isfinite(axis.max - axis.min) &&
           axis.max != axis.min;
}

namespace {

constexpr std::u16string_view kTimeSample = u"HH:MM:SS";
// Handheld pixels between the last x label and the window's frame.
constexpr int kLabelGap = 3;

int WiderLabel(const GraphAxis& axis, const TextWidth& width) {
    // Either end can be the wider text: with ends -10 and 5 and two decimals, "-10.00" outgrows
    // "5.00".
    return std::max(width(TickLabel(axis.max, axis.decimals, kTickNumbers)),
                    width(TickLabel(axis.min, axis.decimals, kTickNumbers)));
}

// Pixels per unit over `pixels` for an axis; 0 for an axis of zero extent.
double AxisScale(int pixels, const GraphAxis& axis, bool upward) {
    if (!AxisHasExtent(axis)) return 0.0;
    const double extent = axis.max - axis.min;
    // The upward case is negative so that larger values land on smaller y: 200 pixels over 0 to 10
    // give -20 pixels per unit.
    return upward ? pixels / -extent : pixels / extent;
}

}  // namespace

GraphLayout ComputeGraphLayout(uint8_t kind, bool colorBand, std::span<const GraphAxis, kGraphAxisCount> axes,
                               const GraphRect& client, const TextWidth& width, const std::function<int(int)>& pixel) {
    GraphLayout layout;
    layout.client = client;
    const int one = pixel(1);
    const GraphRect work{client.left + one, client.top + one, client.right - one, client.bottom - one};

    GraphRect& plot = layout.plot;
    // With an unscaled pixel function the margin is 12 + 23 = 35 for the two kinds named and 12 +
    // 12 = 24 for the rest, counted from inside the one-pixel border.
    plot.top = work.top + pixel(12) + ((kind == kGraphTopMargin35 || kind == kGraphTimeLeft) ? pixel(23) : pixel(12));
    plot.bottom = work.bottom - pixel(25) - (colorBand ? pixel(10) : 0);

    const int leftLabels = kind == kGraphTimeLeft ? width(kTimeSample) : WiderLabel(axes[1], width);
    plot.left = work.left + pixel(12) + leftLabels + one;

    // The last x label is centred on the plot's right edge: half of it, and a gap that keeps it
    // off the frame, stand right of the plot.
    if (kind == kGraphTwoAxes) {
        plot.right = work.right - pixel(12) - WiderLabel(axes[2], width) - one;
    } else if (kind == kGraphTimeX) {
        // Adding 1 before halving rounds an odd width up: a label of 41 pixels reserves 21.
        plot.right = work.right - pixel(kLabelGap) - (width(kTimeSample) + 1) / 2;
    } else {
        plot.right = work.right - pixel(kLabelGap) -
                     (width(TickLabel(axes[0].max, axes[0].decimals, kTickNumbers)) + 1) / 2 - one;
    }

    layout.scaleX = AxisScale(plot.right - plot.left, axes[0], false);
    layout.scaleLeft = AxisScale(plot.bottom - plot.top, axes[1], true);
    layout.scaleRight = AxisScale(plot.bottom - plot.top, axes[2], true);
    return layout;
}

std::optional<int> ValueToPixel(int origin, double value, double reference, double scale) {
    const double offset = (value - reference) * scale;
    // Tested after the multiplication, so that an overflowing product is caught along with a bad
    // value; converting such a double to int would be undefined.
    if (!std::isfinite(offset)) return std::nullopt;
    // Far beyond any screen, but well inside an int: lines toward it still leave in its direction.
    constexpr double kFar = 1 << 24;
    return origin + static_cast<int>(std::trunc(std::clamp(offset, -kFar, kFar)));
}

DisplayDepth DisplayDepth::OfScreen() {
    DisplayDepth depth;
    // Without a primary screen the default of 32 bits stays, which leads to full colour.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) depth.bitsPerPixel = screen->depth();
    depth.palette = depth.bitsPerPixel > 0 && depth.bitsPerPixel <= 8;
    return depth;
}

uint32_t NearestColor(uint32_t colorRef, const DisplayDepth& depth) {
    if (depth.palette || depth.bitsPerPixel >= 24 || depth.bitsPerPixel <= 0) return colorRef & 0xFFFFFF;
    int bits[3];  // red, green, blue
    if (depth.bitsPerPixel == 16) {
        bits[0] = 5, bits[1] = 6, bits[2] = 5;
    } else {
        // An even split with at least one bit each: a depth of 15 gives 5-5-5.
        const int each = std::max(1, depth.bitsPerPixel / 3);
        bits[0] = bits[1] = bits[2] = each;
    }
    uint32_t result = 0;
    for (int c = 0; c < 3; ++c) {
        const uint32_t value = (colorRef >> (8 * c)) & 0xFF;
        const uint32_t kept = value >> (8 - bits[c]);
        // The kept high bits repeated downward: 0 stays 0 and 255 stays 255.
        uint32_t expanded = 0;
        // With 5 bits and a value of 200, kept is 25 and the shifts are 3 and -2: 25 << 3 = 200,
        // 25 >> 2 = 6, together 206.
        for (int shift = 8 - bits[c]; shift > -bits[c]; shift -= bits[c])
            expanded |= shift >= 0 ? kept << shift : kept >> -shift;
        result |= (expanded & 0xFF) << (8 * c);
    }
    return result;
}

std::vector<uint32_t> BuildColorScale(int steps, std::span<const uint32_t, 6> stops, const DisplayDepth& depth) {
    int available;
    if (depth.palette) {
        available = 8;
    } else if (depth.bitsPerPixel >= 31) {
        // From 31 bits on, 1 << bits no longer fits a positive int.
        available = INT_MAX;
    } else if (depth.bitsPerPixel <= 0) {
        available = 1;
    } else {
        available = 1 << depth.bitsPerPixel;
    }
    const int size = std::min(steps, available);
    // The division drops the remainder: 64 steps give 63 / 5 = 12 entries per segment, 60 in all
    // and the final stop. The lower bound keeps a negative step count away from reserve.
    const int perSegment = std::max(0, (size - 1) / 5);

    std::vector<uint32_t> colors;
    colors.reserve(static_cast<size_t>(perSegment) * 5 + 1);
    for (int k = 0; k < 5 && perSegment > 0; ++k) {
        const uint32_t a = stops[static_cast<size_t>(k)], b = stops[static_cast<size_t>(k) + 1];
        for (int j = 0; j < perSegment; ++j) {
            uint32_t entry = 0;
            for (int c = 0; c < 3; ++c) {
                const int from = static_cast<int>((a >> (8 * c)) & 0xFF), to = static_cast<int>((b >> (8 * c)) & 0xFF);
                // At j = 0 this is the segment's first stop exactly. Its end is not reached, since
                // the next segment starts with it. From 255 to 0 in 12 steps, j = 1 gives 255 * 11
                // / 12 = 233.
                const int value = from * (perSegment - j) / perSegment + to * j / perSegment;
                entry |= static_cast<uint32_t>(value) << (8 * c);
            }
            colors.push_back(NearestColor(entry, depth));
        }
    }
    // No segment starts at the last stop, so it is added here; the table therefore has at least
    // one entry.
    colors.push_back(NearestColor(stops[5], depth));
    return colors;
}

}  // namespace velmora::pages
