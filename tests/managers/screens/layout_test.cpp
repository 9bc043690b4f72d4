#include "managers/screens/layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora::screens {
namespace {

S_UILAYOUT Layout(uint16_t top, uint16_t left, uint16_t width, uint16_t height, uint16_t absolute) {
    S_UILAYOUT layout{};
    layout.Top = top;
    layout.Left = left;
    layout.Width = width;
    layout.Height = height;
    layout.Absolute = absolute;
    return layout;
}

TEST(LayoutRecord, FiveValuesArePercentagesWithTheDefaultResources) {
    const std::vector<std::u16string> values = {u"10", u"20", u"30", u"40", u"268435456"};
    const S_UILAYOUT layout = LayoutFromFiveValues(values);
    EXPECT_EQ(layout.Top, 10);
    EXPECT_EQ(layout.Left, 20);
    EXPECT_EQ(layout.Width, 30);
    EXPECT_EQ(layout.Height, 40);
    EXPECT_EQ(layout.Absolute, 0);
    EXPECT_EQ(uint32_t{layout.Style}, WS_VISIBLE);
    EXPECT_EQ(layout.Menu, 202);
    EXPECT_EQ(layout.Toolbar, 205);
    // Missing values are zero rather than read past the step's values.
    const S_UILAYOUT shortStep = LayoutFromFiveValues(std::vector<std::u16string>{u"5"});
    EXPECT_EQ(shortStep.Top, 5);
    EXPECT_EQ(shortStep.Height, 0);
}

TEST(LayoutRecord, HostRectangles) {
    struct Case {
        S_UILAYOUT layout;
        int32_t w, h;
        SRect expected;
    };
    const Case cases[] = {
        {Layout(0, 0, 100, 50, 0), 240, 268, {0, 0, 240, 134}},
        {Layout(0, 0, 100, 50, 0), 248, 276, {0, 0, 248, 138}},
        {Layout(10, 20, 30, 40, 1), 240, 268, {20, 10, 50, 50}},
        // Truncated toward zero: 33% of 268 is 88.44, 50% of 268 is 134.
        {Layout(33, 33, 34, 50, 0), 240, 268, {79, 88, 79 + 81, 88 + 134}},
        {Layout(50, 0, 50, 50, 0), 240, 268, {0, 134, 120, 268}},
    };
    for (const Case& c : cases) EXPECT_EQ(HostRect(c.layout, c.w, c.h), c.expected);
}

TEST(LayoutRecord, EdgesOfAHostWindowBecomeLayoutValues) {
    // A control at (0, 0, 120, 134) of a 240 x 268 area at screen (5, 30).
    const SRect window{5, 30, 125, 164};
    EXPECT_EQ(LayoutEdges(window, 5, 30, 240, 268, WS_CHILD, false), (SRect{0, 0, 50, 50}));
    EXPECT_EQ(LayoutEdges(window, 5, 30, 240, 268, WS_CHILD, true), (SRect{0, 0, 120, 134}));
    // A dialog frame takes two pixels off each edge.
    EXPECT_EQ(LayoutEdges(window, 5, 30, 240, 268, WS_CHILD | WS_DLGFRAME, true), (SRect{-2, -2, 118, 132}));
    // Rounded to the nearest percent: 89 / 268 is 33.2%, 91 / 240 is 37.9%.
    EXPECT_EQ(LayoutEdges({91, 89, 240, 268}, 0, 0, 240, 268, 0, false), (SRect{38, 33, 100, 100}));
    // An empty area gives zeros, not a division by zero.
    EXPECT_EQ(LayoutEdges(window, 0, 0, 0, 0, 0, false), (SRect{0, 0, 0, 0}));

    S_UILAYOUT layout = Layout(1, 2, 3, 4, 0);
    StoreEdges(layout, {0, 50, 100, 100});
    EXPECT_EQ(layout.Top, 50);
    EXPECT_EQ(layout.Left, 0);
    EXPECT_EQ(layout.Width, 100);
    EXPECT_EQ(layout.Height, 50);
}

TEST(LayoutRecord, HeightChangeOfTheMainWindow) {
    struct Case {
        SRect before, after;
        int32_t change;
    };
    const Case cases[] = {
        {{0, 26, 240, 294}, {0, 26, 240, 294}, 0},
        {{0, 26, 240, 294}, {0, 26, 240, 214}, 80},    // input panel shown: the bottom comes up
        {{0, 26, 240, 214}, {0, 26, 240, 294}, -80},   // and hidden again
        {{0, 26, 240, 294}, {0, 36, 240, 294}, 10},    // the top moved down
    };
    for (const Case& c : cases) EXPECT_EQ(HeightChange(c.before, c.after), c.change);
}

}  // namespace
}  // namespace velmora::screens
