// The Measurement page's display without a widget: the axes fitted to the station table, the
// points of the graphs with their zero points at the edges of water, the reversed distance axis
// with the initial point on the right bank, the guard against an axis of no extent, the discharge
// graph's widening, the axis settings and the value boxes.
#include "pages/station/measurement_page/station_display.h"

#include <gtest/gtest.h>

#include <cmath>

#include <cstring>
#include "tests/pages/toolkit/history/history_fixtures.h"

namespace velmora::pages::station {
namespace {

using pages::fixture::EnglishUnits;
using pages::fixture::MetricUnits;

// The distance is the middle of the two boundaries, so 0.5 and 4 give 2.25. Either boundary may be
// the larger one, which the tests with the initial point on the right bank use.
S_STATION Vertical(double left, double right, double depth, double velocity, double q = 0.1, uint16_t bins = 6) {
    S_STATION s;
    s.LeftBoundary = left;
    s.RightBoundary = right;
    s.StationDistance = (left + right) / 2;
    s.StationDepth = depth;
    s.StationVelocity = velocity;
    s.StationQ = q;
    s.GoodBins = bins;
    return s;
}

TEST(StationAxesFitting, FitsTheTable) {
    struct Case {
        const char* what;
        std::vector<S_STATION> table;
        double xMin, xMax;
        uint32_t xTicks, xDecimals;
        double vMin, vMax;
    };
    // The distance axis is widened outwards to whole ticks: 13.3 goes up to 14 with 7 ticks of 2
    // m, 3.4 to 12.0 becomes 2 to 12 with 5 ticks of 2 m, and 7.2 goes up to 8 with ticks of 1 m.
    // A vertical without a velocity does not count for the velocity range: 0.37 alone gives 0 to
    // 0.4.
    const Case cases[] = {
        {"0.5 to 13.3 m", {Vertical(0.5, 4, 1, 0.3), Vertical(4, 13.3, 1.2, 0.37)}, 0, 14, 7, 0, 0, 0.4},
        {"largest boundary 7.2 m", {Vertical(0.5, 7.2, 1, 1.3)}, 0, 8, 8, 0, 0, 1.4},
        {"largest boundary 2.0 m: the tick search stops at 9", {Vertical(0.5, 2.0, 1, 0.05)}, 0, 2, 9, 1, 0, 0.05},
        {"smallest boundary 3.4 m", {Vertical(3.4, 12.0, 1, 0.3)}, 2, 12, 5, 0, 0, 0.3},
        {"a negative velocity", {Vertical(0.5, 3, 1, -0.12), Vertical(3, 6, 1, 0.3)}, 0, 6, 6, 0, -0.15, 0},
        {"a vertical without velocity", {Vertical(0.5, 3, 1, kNoValue), Vertical(3, 6, 1, 0.37)}, 0, 6, 6, 0, 0, 0.4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from fresh axes, so that no limit or tick count is carried over from
        // the case before.
        S_GRAPH_AXES axes = InitialVelocityAxes();
        FitStationAxes(c.table, true, {}, MetricUnits(), axes);
        EXPECT_DOUBLE_EQ(axes.m_dMin[eAXIS_X], c.xMin);
        EXPECT_DOUBLE_EQ(axes.m_dMax[eAXIS_X], c.xMax);
        EXPECT_EQ(axes.m_lTicks[eAXIS_X], c.xTicks);
        EXPECT_EQ(axes.m_lDecimals[eAXIS_X], c.xDecimals);
        // Compared with a tolerance, because limits such as 0.4 and -0.15 have no exact double and
        // may differ in the last digits by the way they are computed.
        EXPECT_NEAR(axes.m_dMin[eAXIS_RIGHT_Y], c.vMin, 1e-9);
        EXPECT_NEAR(axes.m_dMax[eAXIS_RIGHT_Y], c.vMax, 1e-9);
        // A depth range above 0: four ticks with two decimals.
        EXPECT_EQ(axes.m_lTicks[eAXIS_LEFT_Y], 4u);
        EXPECT_EQ(axes.m_lDecimals[eAXIS_LEFT_Y], 2u);
    }
    // An empty table has nothing to fit, so the axes must stay as they were. Comparing the bytes
    // covers all fields at once, also those the cases above do not look at.
    S_GRAPH_AXES untouched = InitialDischargeAxes();
    FitStationAxes({}, false, {}, MetricUnits(), untouched);
    const S_GRAPH_AXES initial = InitialDischargeAxes();
    EXPECT_EQ(std::memcmp(&untouched, &initial, sizeof untouched), 0);
}

// In feet a negative velocity range rounds to whole display units of 0 to 0; every fitted axis
// keeps an extent, so that nothing divides by a range of 0.
TEST(StationAxesFitting, NeverLeavesAnAxisWithoutExtent) {
    // The first table is about -0.39 and -0.16 ft/s. In the second the boundaries, depth, velocity
    // and discharge are all 0, so each of the three axes would collapse without the guard.
    const std::vector<S_STATION> cases[] = {
        {Vertical(0.5, 3, 1, -0.12), Vertical(3, 6, 1, -0.05)},  // negative velocities in feet
        {Vertical(0, 0, 0, 0, 0)},                               // a table of nothing but zeros
    };
    for (const auto& table : cases) {
        for (bool velocity : {true, false}) {
            S_GRAPH_AXES axes = velocity ? InitialVelocityAxes() : InitialDischargeAxes();
            FitStationAxes(table, velocity, {}, EnglishUnits(), axes);
            for (uint32_t a : {eAXIS_X, eAXIS_LEFT_Y, eAXIS_RIGHT_Y}) {
                SCOPED_TRACE(a);
                // The comparison is strict and has a direction: fitted axes run from the smaller
                // to the larger end, and only DrawingAxes turns them round.
                EXPECT_GT(axes.m_dMax[a], axes.m_dMin[a]);
            }
        }
    }
}

TEST(StationSeries, ZeroPointsAtTheEdgesOfWater) {
    std::vector<S_STATION> table;
    // Five verticals with boundaries from 1.0 to 6.0, middles from 1.5 to 5.5 and depths from 0.5
    // to 0.9.
    for (int i = 0; i < 5; ++i) table.push_back(Vertical(1.0 + i, 2.0 + i, 0.5 + 0.1 * i, 0.3, 0.2, 4));
    // This vertical is at index 3 of the series, because the zero point at the edge of water comes
    // first; its depth is 0.5 + 0.1 * 2 = 0.7.
    table[2].StationVelocity = kNoValue;
    struct Case {
        const char* what;
        bool finished;
        SectionSides sides;
        size_t points;
        double firstX, lastX;
    };
    // The flags in the braces are distances increasing and initial point on the right. When they
    // differ, the series opens at the first vertical's left boundary, 1.0, and closes at the last
    // one's right boundary, 6.0. When they are equal, the boundaries change roles: 2.0 and 5.0.
    // During the measurement there is no closing point, so the last x is the last vertical's
    // middle, 5.5, and the count is 6 instead of 7.
    const Case cases[] = {
        {"during the measurement", false, {true, false}, 6, 1.0, 5.5},
        {"finished: closed at both edges", true, {true, false}, 7, 1.0, 6.0},
        {"initial point on the right", true, {true, true}, 7, 2.0, 5.0},
        {"distances decreasing", true, {false, false}, 7, 2.0, 5.0},
        {"decreasing, initial point on the right", false, {false, true}, 6, 1.0, 5.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto velocity = StationSeries(table, true, c.finished, c.sides, MetricUnits());
        ASSERT_EQ(velocity.size(), c.points);
        EXPECT_DOUBLE_EQ(velocity.front().x, c.firstX);
        EXPECT_DOUBLE_EQ(velocity.back().x, c.lastX);
        EXPECT_EQ(velocity.front().left, 0.0);
        EXPECT_EQ(velocity.front().right, 0.0);
        // The value is yellow with red in the lowest byte, the reverse of qRgb's order. The zero
        // point takes the colour of the vertical beside it.
        EXPECT_EQ(velocity.front().colour, 0x00FFFFu);  // the first vertical's yellow (4 good bins)
        EXPECT_EQ(velocity[3].right, kNoValue);        // a gap, its depth drawn
        EXPECT_DOUBLE_EQ(velocity[3].left, 0.7);
        if (c.finished) {
            EXPECT_EQ(velocity.back().left, 0.0);
        }
        const auto discharge = StationSeries(table, false, c.finished, c.sides, MetricUnits());
        ASSERT_EQ(discharge.size(), c.points);
        EXPECT_DOUBLE_EQ(discharge[1].right, 0.2);
        // Good bins do not colour the discharge graph: the vertical with 4 bins is not yellow
        // here.
        EXPECT_EQ(discharge[1].colour, 0xFFFFFFFFu);
    }
    // Without verticals there are no edges either, so even a finished measurement gets no zero
    // points.
    EXPECT_TRUE(StationSeries({}, true, true, {}, MetricUnits()).empty());
    const auto feet = StationSeries(table, true, false, {}, EnglishUnits());
    // The first vertical's 1.5 m become about 4.92 ft. The check after it makes sure that kNoValue
    // is passed on unconverted; scaled to feet it would no longer be recognised as a gap.
    EXPECT_NEAR(feet[1].x, 1.5 * 3.280839895013123, 1e-9);
    EXPECT_EQ(feet[3].right, kNoValue);
}

TEST(StationSeries, DistanceAxisRunsFromTheLargerEndWithTheInitialPointOnTheRight) {
    S_GRAPH_AXES axes = InitialVelocityAxes();
    axes.m_dMin[eAXIS_X] = 2;
    axes.m_dMax[eAXIS_X] = 14;
    // DrawingAxes returns a copy and leaves the stored axes alone, which is why the same axes can
    // be used for both directions.
    const S_GRAPH_AXES left = DrawingAxes(axes, {true, false});
    EXPECT_EQ(left.m_dMin[eAXIS_X], 2);
    EXPECT_EQ(left.m_dMax[eAXIS_X], 14);
    const S_GRAPH_AXES right = DrawingAxes(axes, {true, true});
    EXPECT_EQ(right.m_dMin[eAXIS_X], 14);
    EXPECT_EQ(right.m_dMax[eAXIS_X], 2);
    // Fitting with the initial point on the right reads each vertical's boundaries the other way.
    S_GRAPH_AXES fitted = InitialVelocityAxes();
    FitStationAxes(std::vector{Vertical(13.3, 4, 1, 0.3), Vertical(4, 0.5, 1, 0.3)}, true, {true, true}, MetricUnits(),
                   fitted);
    // The boundaries 13.3 and 0.5 give 0 to 14, the same as with the initial point on the left,
    // and still in ascending order.
    EXPECT_DOUBLE_EQ(fitted.m_dMin[eAXIS_X], 0);
    EXPECT_DOUBLE_EQ(fitted.m_dMax[eAXIS_X], 14);
}

TEST(StationAxisSettings, TakesFixedAxesAndWidensTheDischargeGraph) {
    S_GRAPH_AXES axes = InitialVelocityAxes();
    bool autoScale = true;
    StationAxisFields fields = AxisFieldsOf(axes, true, autoScale, MetricUnits());
    EXPECT_EQ(fields.fields.xMax, 15);
    EXPECT_EQ(fields.fields.yBottom, 2.5);
    EXPECT_EQ(fields.fields.zUnit, u"m/s");
    // "AutoScale" ticked: the values entered are not taken.
    fields.fields.xMax = 7;
    ApplyAxisFields(fields, true, MetricUnits(), axes, autoScale);
    EXPECT_EQ(axes.m_dMax[eAXIS_X], 15);
    // Cleared: 0 to 7 with 5 ticks keeps its ends and gets 1 tick.
    fields.autoScale = false;
    ApplyAxisFields(fields, true, MetricUnits(), axes, autoScale);
    EXPECT_FALSE(autoScale);
    EXPECT_EQ(axes.m_dMax[eAXIS_X], 7);
    // 7 cannot be divided evenly by 5, 4, 3 or 2, so a single tick is what leaves whole steps.
    EXPECT_EQ(axes.m_lTicks[eAXIS_X], 1u);
    // In feet the fields are display values.
    S_GRAPH_AXES feet = InitialDischargeAxes();
    StationAxisFields english = AxisFieldsOf(feet, false, false, EnglishUnits());
    // The axes stay in metres whatever the units: 15 m are shown as about 49.2 ft, and the 60 ft
    // entered below are stored as about 18.29 m.
    EXPECT_NEAR(english.fields.xMax, 15 * 3.280839895013123, 1e-9);
    EXPECT_EQ(english.fields.zUnit, u"ft\u00B3/s");
    english.fields.xMax = 60;
    english.fields.xMin = 0;
    ApplyAxisFields(english, false, EnglishUnits(), feet, autoScale);
    EXPECT_NEAR(feet.m_dMax[eAXIS_X], 60 / 3.280839895013123, 1e-9);

    S_GRAPH_AXES discharge = InitialDischargeAxes();
    // The axis only grows: 12 lies within the initial 15 and changes nothing, while 18 moves the
    // end. The ticks then have to divide 18, which 5 and 4 do not and 3 does.
    WidenDischargeAxis(discharge, 12);
    EXPECT_EQ(discharge.m_dMax[eAXIS_X], 15);
    WidenDischargeAxis(discharge, 18);
    EXPECT_EQ(discharge.m_dMax[eAXIS_X], 18);
    EXPECT_EQ(discharge.m_lTicks[eAXIS_X], 3u);
}

TEST(StationValueBoxes, AfterAResultAndAfterARepaint) {
    struct Case {
        const char* what;
        double velocity;
        S_UNITS units;
        bool fromResult;
        ValueBoxTexts texts;
        // Last and with a default, so that a case gives it only when it needs another value than
        // 12.34, shown as 12.3.
        double cv = 12.34;
    };
    // The depth of 1.25 m and the 17 seconds are the same for all cases. In feet 0.4567 m/s is
    // about 1.4984, written 1.498 after a result and 1.50 after a repaint. A missing value turns
    // only its own box to BAD; the others keep their numbers.
    const Case cases[] = {
        {"result, metric", 0.4567, MetricUnits(), true, {u"0.457", u"12.3", u"1.250", u"17 "}},
        {"repaint, metric", 0.4567, MetricUnits(), false, {u"0.457", u"12.3", u"1.250", u"17"}},
        {"repaint, feet: two decimals", 0.4567, EnglishUnits(), false, {u"1.50", u"12.3", u"4.10", u"17"}},
        {"result, feet: three again", 0.4567, EnglishUnits(), true, {u"1.498", u"12.3", u"4.101", u"17 "}},
        {"no mean velocity", kNoValue, MetricUnits(), true, {u"BAD", u"12.3", u"1.250", u"17 "}},
        // Water flowing back and forth: no coefficient of variation, not 0.0.
        {"no coefficient of variation", 0.0, MetricUnits(), true, {u"0.000", u"BAD", u"1.250", u"17 "}, kNoValue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ValueBoxTexts t = ValueBoxes(c.velocity, c.cv, 1.25, 17, c.units, c.fromResult);
        EXPECT_EQ(t.velocity, c.texts.velocity);
        EXPECT_EQ(t.cv, c.texts.cv);
        EXPECT_EQ(t.depth, c.texts.depth);
        EXPECT_EQ(t.period, c.texts.period);
    }
    // The captions come in the order of the boxes, the velocity at 0 and the period at 3.
    EXPECT_EQ(ValueFrameCaptions(EnglishUnits())[0], u"Avg Vel [ft/s]");
    EXPECT_EQ(ValueFrameCaptions(MetricUnits())[3], u"Acq Period [sec]");
}

TEST(StationMenus, DisplayStationAndGraphMenus) {
    // The entries sit one level down, inside the first item of the menu. The size is asserted
    // before the entries are indexed.
    const auto display = DisplayMenu().items.front().items;
    ASSERT_EQ(display.size(), 2u);
    EXPECT_EQ(display[0].id, static_cast<uint32_t>(kCmdDigits));
    EXPECT_EQ(display[1].items[0].text, u"Vel. Magnitude");
    EXPECT_EQ(display[1].items[1].id, static_cast<uint32_t>(kCmdDischargeGraph));
    const auto station = StationMenu().items.front().items;
    ASSERT_EQ(station.size(), 1u);
    EXPECT_EQ(station[0].state, ui::MFS_GRAYED);
    // The entry keeps its place and changes only its text, since the same command switches full
    // screen on and off.
    EXPECT_EQ(GraphMenu(false).items.front().items[1].text, u"Full Screen");
    EXPECT_EQ(GraphMenu(true).items.front().items[1].text, u"Small Screen");
    EXPECT_EQ(StationCaptions(false, MetricUnits()).right, u"Discharge [m\u00B3/s]");
}

}  // namespace
}  // namespace velmora::pages::station
