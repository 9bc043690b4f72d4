// The graph's arithmetic with fixed font metrics: tick label formats, the plot layout of every kind,
// value-to-pixel truncation and the colour table for the display depths.
#include "pages/toolkit/graph/graph_geometry.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>

using namespace velmora::pages;

namespace {

// Every character 6 pixels wide.
int FixedWidth(std::u16string_view text) { return static_cast<int>(text.size()) * 6; }

std::string Utf8(const std::u16string& text) { return std::string(text.begin(), text.end()); }

std::array<GraphAxis, kGraphAxisCount> DefaultAxes() {
    return {GraphAxis{0, 10, 5, 2}, GraphAxis{0, 10, 5, 2}, GraphAxis{0, 10, 5, 2}, GraphAxis{0, 4, 2, 3}};
}

}  // namespace

TEST(GraphTicks, LabelsFollowTheAxisDecimalsAndTimesShowTheSecondsOfTheDay) {
    struct Case {
        double value;
        int decimals;
        int mode;
        const char* shown;
    };
    for (const Case c : {Case{10.0, 2, kTickNumbers, "10.00"}, Case{10.0, 0, kTickNumbers, "10"},
                         Case{2.5, 0, kTickNumbers, "2"},  // printf rounds half to even
                         Case{3.14159, 3, kTickNumbers, "3.142"}, Case{-1.25, 1, kTickNumbers, "-1.2"},
                         Case{0.0, 12, kTickNumbers, "0.000000000000"}, Case{7.0, -1, kTickNumbers, "7"},
                         Case{3661.0, 2, kTickTimes, "01:01:01"}, Case{86400.0 + 59.9, 0, kTickTimes, "00:00:59"},
                         Case{-1.0, 0, kTickTimes, "23:59:59"}, Case{5.0, 2, 7, ""}}) {
        EXPECT_EQ(Utf8(TickLabel(c.value, c.decimals, c.mode)), c.shown) << c.value << " " << c.decimals;
    }
    EXPECT_EQ(Utf8(TickFormat(2)), "%.2f");
    EXPECT_EQ(Utf8(TickFormat(0)), "%.f");
}

TEST(GraphLayoutTest, EveryKindPlacesThePlotFromTheWindowAndTheLabelWidths) {
    // Window 240 x 160: the working rectangle is (1, 1, 239, 159). Labels "10.00" and "0.00" are
    // 30 and 24 pixels wide, "HH:MM:SS" 48. The last x label keeps 3 pixels off the frame.
    struct Case {
        uint8_t kind;
        bool band;
        GraphRect plot;
    };
    auto axes = DefaultAxes();
    axes[2] = GraphAxis{-5, 100, 4, 1};  // "100.0" and "-5.0": 30 pixels
    for (const Case c : {
             Case{kGraphDefault, false, {1 + 12 + 30 + 1, 1 + 12 + 12, 239 - 3 - 15 - 1, 159 - 25}},
             Case{kGraphTopMargin35, false, {44, 1 + 12 + 23, 220, 134}},
             Case{kGraphTwoAxes, false, {44, 25, 239 - 12 - 30 - 1, 134}},
             Case{kGraphTimeX, false, {44, 25, 239 - 3 - 24, 134}},
             Case{kGraphTimeLeft, false, {1 + 12 + 48 + 1, 36, 220, 134}},
             Case{kGraphDefault, true, {44, 25, 220, 159 - 25 - 10}},
         }) {
        const GraphLayout layout = ComputeGraphLayout(c.kind, c.band, axes, GraphRect{0, 0, 240, 160}, FixedWidth);
        EXPECT_EQ(layout.plot, c.plot) << "kind " << int(c.kind) << " band " << c.band;
        EXPECT_DOUBLE_EQ(layout.scaleX, (c.plot.right - c.plot.left) / 10.0) << int(c.kind);
        EXPECT_DOUBLE_EQ(layout.scaleLeft, (c.plot.bottom - c.plot.top) / -10.0) << int(c.kind);
        EXPECT_DOUBLE_EQ(layout.scaleRight, (c.plot.bottom - c.plot.top) / -105.0) << int(c.kind);
    }
}

TEST(GraphLayoutTest, DistancesScaleWithThePageAndAnAxisWithoutExtentHasNoScale) {
    auto axes = DefaultAxes();
    axes[0] = GraphAxis{3, 3, 5, 2};
    axes[1] = GraphAxis{0, 0, 5, 2};
    const GraphLayout layout = ComputeGraphLayout(kGraphDefault, false, axes, GraphRect{0, 0, 480, 320}, FixedWidth,
                                                  [](int n) { return n * 2; });
    // Margins and the label's gap doubled, label widths as measured ("0.00" and "3.00" are 24
    // pixels wide).
    EXPECT_EQ(layout.plot, (GraphRect{2 + 24 + 24 + 2, 2 + 24 + 24, 478 - 6 - 12 - 2, 318 - 50}));
    EXPECT_EQ(layout.scaleX, 0.0);
    EXPECT_EQ(layout.scaleLeft, 0.0);
    EXPECT_FALSE(AxisHasExtent(axes[0]));
    EXPECT_FALSE(AxisHasExtent(GraphAxis{0, std::numeric_limits<double>::quiet_NaN(), 1, 0}));
    EXPECT_FALSE(AxisHasExtent(GraphAxis{0, std::numeric_limits<double>::infinity(), 1, 0}));
    EXPECT_TRUE(AxisHasExtent(GraphAxis{10, 0, 1, 0}));  // a reversed axis is an axis
}

TEST(GraphPixels, ValuesTruncateTowardZeroAndNothingNotANumberReachesAPixel) {
    struct Case {
        int origin;
        double value, reference, scale;
        std::optional<int> pixel;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (const Case c : {Case{44, 0.1, 0.0, 17.9, 45}, Case{44, -0.1, 0.0, 17.9, 43},  // -1.79 -> -1, not -2
                         Case{25, 9.95, 10.0, -10.5, 25}, Case{25, 0.0, 10.0, -10.5, 130},
                         Case{25, 5.0, 10.0, 0.0, 25}, Case{0, nan, 0.0, 1.0, std::nullopt},
                         Case{0, inf, 0.0, 1.0, std::nullopt}, Case{0, 1.0, 0.0, nan, std::nullopt},
                         Case{10, 1e300, 0.0, 1.0, 10 + (1 << 24)}, Case{10, -1e300, 0.0, 1.0, 10 - (1 << 24)}}) {
        EXPECT_EQ(ValueToPixel(c.origin, c.value, c.reference, c.scale), c.pixel) << c.value << " x " << c.scale;
    }
}

TEST(GraphColors, TheTableSpreadsTheSixStopsOverWhatTheDisplayShows) {
    struct Case {
        DisplayDepth depth;
        int steps;
        size_t size;
    };
    for (const Case c : {Case{{false, 16}, 64, 61}, Case{{false, 32}, 64, 61}, Case{{true, 8}, 64, 6},
                         Case{{false, 4}, 64, 16}, Case{{false, 1}, 64, 1}, Case{{false, 0}, 64, 1},
                         Case{{false, 32}, 0, 1}, Case{{false, 32}, -20, 1}, Case{{false, 32}, 11, 11}}) {
        const auto colors = BuildColorScale(c.steps, kGraphColorStops, c.depth);
        ASSERT_EQ(colors.size(), c.size) << c.depth.bitsPerPixel << " bits, palette " << c.depth.palette;
        EXPECT_EQ(colors.back(), 0x0000FFu) << "the last entry is the last stop, red";
    }
    // 61 entries: 12 per segment, each stop at the start of its segment.
    const auto full = BuildColorScale(64, kGraphColorStops, DisplayDepth{false, 32});
    for (size_t k = 0; k < 5; ++k) EXPECT_EQ(full[k * 12], kGraphColorStops[k]) << k;
    // Halfway from magenta (255, 0, 255) to blue (0, 0, 255): red 255 x 6 / 12 = 127, and blue
    // 255 x 6 / 12 + 255 x 6 / 12 = 254, each quotient truncated on its own.
    EXPECT_EQ(full[6], 0xFE007Fu);
    // On a 16-bit display the nearest colour keeps 5 bits of each of red and blue: red 127 shows as
    // 123, blue 254 as 255; the stops stay as they are.
    const auto sixteen = BuildColorScale(64, kGraphColorStops, DisplayDepth{false, 16});
    EXPECT_EQ(sixteen[6], 0xFF007Bu);
    EXPECT_EQ(sixteen[0], 0xFF00FFu);
    // A palette display: the six stops themselves.
    const auto palette = BuildColorScale(64, kGraphColorStops, DisplayDepth{true, 8});
    EXPECT_TRUE(std::equal(palette.begin(), palette.end(), kGraphColorStops.begin()));
}
