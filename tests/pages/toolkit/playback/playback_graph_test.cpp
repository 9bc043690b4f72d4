// The playback page's graphs as a model: the station axis scaling in metric and English units, what
// each graph plots (thinning, discharge per distance, bands, gaps), the ship track's widening, the
// station profile's points and the graph settings dialog.
#include <gtest/gtest.h>

#include "tests/pages/toolkit/playback/playback_fixture.h"

using namespace velmora;
using namespace velmora::pages;
using namespace velmora::pages::test;

namespace {

// The one value goes into both the discharge and the velocity, so the same table can drive either
// value axis. The distance is the middle of the two boundaries, which may be given in falling
// order for a section that runs the other way; tests that need another distance overwrite it
// afterwards.
S_STATION Station(double left, double right, double value, double depth = 1.0) {
    S_STATION s;
    s.LeftBoundary = left;
    s.RightBoundary = right;
    s.StationQ = value;
    s.StationVelocity = value;
    s.StationDistance = (left + right) / 2;
    s.StationDepth = depth;
    return s;
}

TEST(PlaybackStationAxes, DistanceAndValueAxes) {
    struct Case {
        const char* what;
        bool english;
        bool velocity;
        std::vector<S_STATION> stations;
        // The expected limits are in metres and cubic metres per second even in the English case:
        // the axes keep metric numbers, and only the choice of a round limit is made in display
        // units.
        double xLow, xHigh;
        int ticks, decimals;
        double rightLow, rightHigh;
    };
    // In the English case 10.2 m is 33.5 ft and the axis ends at 42 ft, 7 ft for each of its 6
    // ticks; the 0.3 m³/s is 10.6 ft³/s and its axis ends at 12. Both limits are divided back to
    // metric before the comparison. A velocity of -32768 marks a missing value and must not
    // stretch the axis, so a table of nothing else gives 0 to 0.
    const Case cases[] = {
        {"metric, 0 to 37.3 m, discharges to 0.42", false, false,
         {Station(0, 10, 0.0), Station(10, 20, 0.42), Station(20, 37.3, 0.2)}, 0, 38, 9, 0, 0, 0.45},
        {"metric, 1.2 to 8.6 m", false, false, {Station(1.2, 5, 0.05), Station(5, 8.6, 0.08)}, 0, 9, 9, 0, 0, 0.08},
        {"a negative discharge", false, false, {Station(0, 5, -0.3), Station(5, 10, 0.8)}, 0, 10, 5, 0, -0.4, 0},
        {"no valid velocity", false, true, {Station(0, 5, -32768.0), Station(5, 12, -32768.0)}, 0, 12, 6, 0, 0, 0},
        {"no extent: 5 ticks", false, false, {Station(0, 0, 0.3)}, 0, 0, 5, 1, 0, 0.3},
        {"English, 0 to 10.2 m", true, false, {Station(0, 10.2, 0.3)}, 0, 42 / 3.280839895013123, 6, 0, 0,
         12.0 / 35.31466672148858},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlaybackRig rig(true);
        // The units have to be in place before the scaling call, because the round limits depend
        // on them: the same 10.2 m would not end at 42 ft on a metric axis.
        if (c.english) rig.Units(EnglishUnits());
        rig.page.m_pStationRecs = c.stations;
        if (c.velocity) rig.page.ScaleVelocityAxis();
        else rig.page.ScaleDischargeAxis();
        // Index 0 of each axis array is the distance, 1 the left axis (depth) and 2 the right axis
        // (velocity or discharge).
        const S_GRAPH_AXES& a = c.velocity ? *rig.page.m_pVelocityAxes : *rig.page.m_pDischargeAxes;
        EXPECT_NEAR(a.m_dMin[0], c.xLow, 1e-9);
        EXPECT_NEAR(a.m_dMax[0], c.xHigh, 1e-9);
        EXPECT_EQ(a.m_lTicks[0], c.ticks);
        EXPECT_EQ(a.m_lDecimals[0], c.decimals);
        EXPECT_NEAR(a.m_dMin[2], c.rightLow, 1e-9);
        EXPECT_NEAR(a.m_dMax[2], c.rightHigh, 1e-9);
        // The right axis takes the left axis's ticks and decimals (metric), one decimal (English).
        EXPECT_EQ(a.m_lTicks[2], a.m_lTicks[1]);
        EXPECT_EQ(a.m_lDecimals[2], c.english ? 1 : a.m_lDecimals[1]);
    }
    // Checks the expected figure itself, not the page: 42 ft written out in metres is 12.8016.
    EXPECT_NEAR(42 / 3.280839895013123, 12.8016, 1e-4);
}

// The flag picks the axes that are scaled, true for those of the velocity graph and false for
// those of the discharge graph. A deepest station of 3.1 m gives 3.2 m in 4 ticks of 0.8 m; depths
// that are all zero give a limit of 0 with 6 ticks and one decimal.
TEST(PlaybackStationAxes, DepthAxis) {
    PlaybackRig rig(true);
    rig.page.m_pStationRecs = {Station(0, 5, 0, 1.0), Station(5, 10, 0, 3.1)};
    rig.page.ScaleDepthAxis(true);
    EXPECT_EQ(rig.page.m_pVelocityAxes->m_dMin[1], 0.0);
    EXPECT_NEAR(rig.page.m_pVelocityAxes->m_dMax[1], 3.2, 1e-9);
    EXPECT_EQ(rig.page.m_pVelocityAxes->m_lTicks[1], 4);
    EXPECT_EQ(rig.page.m_pVelocityAxes->m_lDecimals[1], 2);

    rig.page.m_pStationRecs = {Station(0, 5, 0, 0.0)};
    rig.page.ScaleDepthAxis(false);
    EXPECT_EQ(rig.page.m_pDischargeAxes->m_dMax[1], 0.0);
    EXPECT_EQ(rig.page.m_pDischargeAxes->m_lTicks[1], 6);
    EXPECT_EQ(rig.page.m_pDischargeAxes->m_lDecimals[1], 1);

    // An empty table leaves the axes as they were.
    rig.page.m_pStationRecs.clear();
    // 7.0 is a limit that the scaling did not produce above, so finding it again shows that
    // neither call wrote to the axes. The distance limit is still at its starting 15 m, which the
    // depth scaling before did not touch either.
    rig.page.m_pDischargeAxes->m_dMax[1] = 7.0;
    rig.page.ScaleDepthAxis(false);
    rig.page.ScaleDischargeAxis();
    EXPECT_EQ(rig.page.m_pDischargeAxes->m_dMax[1], 7.0);
    EXPECT_EQ(rig.page.m_pDischargeAxes->m_dMax[0], 15.0);
}

// Ensemble i lies at i metres, so the x of a plotted point tells directly which ensemble it came
// from.
std::vector<ResultSpec> Line(uint32_t n) {
    std::vector<ResultSpec> specs;
    for (uint32_t i = 0; i < n; ++i) {
        ResultSpec s;
        s.ensemble = i;
        s.distance = i;
        s.depth = 2.0;
        specs.push_back(s);
    }
    return specs;
}

TEST(PlaybackTransectGraphs, LongSeriesAreThinnedToTheWidth) {
    PlaybackRig rig(false);
    rig.Results(Line(1000));
    rig.page.OnVelMagnitude();
    const GraphPicture picture = rig.page.DrawGraph(200);
    // Of 1000 ensembles every eleventh is kept: 0, 11, 22 and so on to 990, which is 90 steps and
    // 91 points. The last ensembles, 991 to 999, are left out, so the line ends at 990 and not at
    // the end of the track.
    ASSERT_EQ(picture.points.size(), 91u);
    for (size_t k = 0; k < picture.points.size(); ++k) ASSERT_EQ(picture.points[k].x, 11.0 * k);
    EXPECT_EQ(picture.points.back().x, 990.0);
    EXPECT_EQ(picture.kind, 2);
    EXPECT_TRUE(picture.colorBand);
    EXPECT_EQ(picture.labels, (std::vector<std::u16string>{u"Mean Velocity over Distance", u"Distance Traveled [m]",
                                                           u"Depth [m]", u"Velocity [m/s]"}));
    EXPECT_EQ(picture.legend, (std::vector<std::u16string>{u"Bottom Depth", u"Velocity"}));
    // Depth grows downward: the left axis runs from its high end at the bottom to its low end at the top.
    ASSERT_EQ(picture.axes.size(), 3u);
    EXPECT_EQ(picture.axes[1].min, 2.5);
    EXPECT_EQ(picture.axes[1].max, 0.0);

    // 100 ensembles fit into a width of 200, so none is dropped.
    rig.Results(Line(100));
    EXPECT_EQ(rig.page.DrawGraph(200).points.size(), 100u);
}

TEST(PlaybackTransectGraphs, DischargePerDistanceBandsAndGaps) {
    PlaybackRig rig(false);
    rig.Units(EnglishUnits());
    std::vector<ResultSpec> specs(4);
    // The values stand in the order ensemble, depth, total discharge, distance, velocity. The
    // graph plots the growth of the total over the growth of the distance: from the first to the
    // second ensemble (12 - 10) / (4 - 0) = 0.5, from the third to the fourth (16 - 13) / (6 - 4)
    // = 1.5. The first has no predecessor and plots 0.
    specs[0] = {1, 2.0, 10.0, 0.0, 0.5};
    specs[1] = {2, 2.0, 12.0, 4.0, -32768.0};
    specs[2] = {3, -32768.0, 13.0, 4.0, 0.6};
    specs[3] = {4, 2.0, 16.0, 6.0, 0.7};
    // The good bins run 2, 3, 4, 5 so that the velocity graph's bands change along the track: 2
    // gives the first band value, 3 and 4 share the second, 5 gives the third.
    for (int i = 0; i < 4; ++i) specs[i].goodBins = static_cast<int16_t>(2 + i);
    rig.Results(specs);

    rig.page.OnDischarge();
    const auto discharge = rig.page.DrawGraph(200).points;
    ASSERT_EQ(discharge.size(), 4u);
    const double qf = 35.31466672148858, lf = 3.280839895013123;
    EXPECT_EQ(discharge[0].right, 0.0);
    EXPECT_DOUBLE_EQ(discharge[1].right, 0.5 * qf);
    EXPECT_EQ(discharge[2].right, 0.0);  // the same distance: 0, not a gap
    EXPECT_DOUBLE_EQ(discharge[3].right, 1.5 * qf);
    EXPECT_EQ(discharge[2].left, -32768.0);  // a gap in any units
    // The discharge graph has no colour band, and its points carry this value in place of one.
    EXPECT_EQ(discharge[0].band, 0xFFFFFFFFu);

    rig.page.OnVelMagnitude();
    const auto velocity = rig.page.DrawGraph(200).points;
    // The missing velocity stays exactly -32768 while its neighbours are multiplied into feet; a
    // converted marker would no longer be recognised as a gap.
    EXPECT_EQ(velocity[1].right, -32768.0);
    EXPECT_DOUBLE_EQ(velocity[0].right, 0.5 * lf);
    EXPECT_DOUBLE_EQ(velocity[1].left, 2.0 * lf);
    EXPECT_EQ(velocity[0].band, 0x0000FFu);
    EXPECT_EQ(velocity[1].band, 0x00FFFFu);
    EXPECT_EQ(velocity[2].band, 0x00FFFFu);
    EXPECT_EQ(velocity[3].band, 0x00FF00u);
}

TEST(PlaybackTransectGraphs, XLabelsGetADecimalWhenTheTicksOutnumberTheMetres) {
    PlaybackRig rig(false);
    rig.page.OnVelMagnitude();
    // The limit is written straight into the axes, so drawing alone has to notice that 5 m is too
    // short for whole-metre labels at the axis's tick count.
    rig.page.m_pVelocityAxes->m_dMax[0] = 5.0;
    rig.page.DrawGraph(200);
    EXPECT_EQ(rig.page.m_pVelocityAxes->m_lDecimals[0], 1);
    rig.page.m_pVelocityAxes->m_dMax[0] = 15.0;
    rig.page.DrawGraph(200);
    EXPECT_EQ(rig.page.m_pVelocityAxes->m_lDecimals[0], 1);  // never set back
    // A second page is needed, since the first keeps its decimal once it has been set. At the
    // starting 15 m the labels stay whole.
    PlaybackRig wide(false);
    wide.page.OnDischarge();
    wide.page.DrawGraph(200);
    EXPECT_EQ(wide.page.m_pDischargeAxes->m_lDecimals[0], 0);
}

// By the time the page has painted, each limit lies 0.25 m beyond the outermost point: east 3
// gives 3.25, east -1 gives -1.25 and north 0.05 gives 0.3. Once limits are accepted in the
// dialog, the track no longer moves them.
TEST(PlaybackTransectGraphs, TheShipTrackWidensToTheTrackUntilItsLimitsAreFixed) {
    PlaybackRig rig(false);
    std::vector<ResultSpec> specs(3);
    specs[0].east = 3.0;
    specs[1].east = -1.0;
    specs[2].east = 1.0;
    specs[0].north = 0.05;
    specs[1].north = 0.05;
    specs[2].north = 0.05;
    rig.Results(specs);
    rig.page.OnShipTrack();
    rig.page.OnPaint();
    EXPECT_DOUBLE_EQ(rig.page.m_pShipTrackAxes->m_dMax[0], 3.25);
    EXPECT_DOUBLE_EQ(rig.page.m_pShipTrackAxes->m_dMin[0], -1.25);
    EXPECT_DOUBLE_EQ(rig.page.m_pShipTrackAxes->m_dMax[1], 0.3);
    const GraphPicture track = rig.page.DrawGraph(200);
    EXPECT_EQ(track.kind, 1);
    EXPECT_EQ(track.labels.size(), 3u);
    EXPECT_EQ(track.axes.size(), 2u);
    EXPECT_EQ(track.points.size(), 3u);
    // The track is a plain east and north line with two axes, so the right value of a point is a
    // gap.
    EXPECT_EQ(track.points[1].right, -32768.0);

    // Returning true accepts the dialog. North grows upward here, so the top field becomes the
    // maximum and the bottom field the minimum, the other way round from a depth axis.
    rig.view.axisDialog = [](AxisDialogFields& f) {
        EXPECT_FALSE(f.m_bShowAutoScale);
        f.m_dXMin = 0;
        f.m_dXMax = 100;
        f.m_dYTop = 80;
        f.m_dYBottom = -20;
        return true;
    };
    rig.page.OnChangeSettings();
    EXPECT_FALSE(rig.page.m_bShipTrackAutoScale);
    // An east of 500 m lies far outside the fixed 0 to 100 m; with automatic widening still on,
    // the maximum would follow it.
    specs[0].east = 500.0;
    rig.Results(specs);
    rig.page.OnPaint();
    EXPECT_EQ(rig.page.m_pShipTrackAxes->m_dMax[0], 100.0);
    EXPECT_EQ(rig.page.m_pShipTrackAxes->m_dMin[1], -20.0);
    EXPECT_EQ(rig.page.m_pShipTrackAxes->m_dMax[1], 80.0);
}

TEST(PlaybackStationGraphs, TheSectionIsDrawnAsAClosedProfile) {
    struct Case {
        const char* what;
        // True leaves out the closing point at the far edge: the second case ends at 8, the last
        // station, though its axis still runs to 10.
        bool endEdge;
        float left, right;  // the edge distances; began at the left bank
        std::vector<double> xs;
        double axisMin, axisMax;
    };
    const Case cases[] = {
        {"both edges at the surface", false, 0, 10, {0, 2, 5, 8, 10}, 0, 10},
        {"no end edge: the line ends at the last station", true, 0, 10, {0, 2, 5, 8}, 0, 10},
        {"left edge farther: the axis is reversed", false, 10, 0, {10, 8, 5, 2, 0}, 10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlaybackRig rig(true);
        rig.page.m_bBeginLeftBank = true;
        rig.page.m_fLeftEdgeDistance = c.left;
        rig.page.m_fRightEdgeDistance = c.right;
        rig.page.m_bEndEdgeFlag = c.endEdge;
        rig.page.m_bLeftEdgeFarther = c.left > c.right;
        // Sections from the left bank: their left-bank side first.
        const bool forward = c.left < c.right;
        rig.page.m_pStationRecs = forward ? std::vector<S_STATION>{Station(0, 3.5, 0.4, 1.5), Station(3.5, 6.5, 0.6, 2.0),
                                                                   Station(6.5, 10, 0.5, 1.0)}
                                          : std::vector<S_STATION>{Station(10, 6.5, 0.4, 1.5), Station(6.5, 3.5, 0.6, 2.0),
                                                                   Station(3.5, 0, 0.5, 1.0)};
        // Station() put the middle of the boundaries here, 1.75 for 0 to 3.5. Using 2 and 8
        // instead shows that the profile takes its x from the station's own distance and not from
        // its boundaries.
        rig.page.m_pStationRecs[0].StationDistance = forward ? 2 : 8;
        rig.page.m_pStationRecs[1].StationDistance = 5;
        rig.page.m_pStationRecs[2].StationDistance = forward ? 8 : 2;
        rig.page.OnVelMagnitude();
        const GraphPicture picture = rig.page.DrawGraph(200);
        std::vector<double> xs;
        for (const GraphPoint& p : picture.points) xs.push_back(p.x);
        EXPECT_EQ(xs, c.xs);
        // The profile starts at the edge with depth 0. The first station follows with its depth on
        // the left axis and its velocity on the right.
        EXPECT_EQ(picture.points.front().left, 0.0);
        EXPECT_EQ(picture.points[1].left, 1.5);
        EXPECT_EQ(picture.points[1].right, 0.4);
        EXPECT_NEAR(picture.axes[0].min, c.axisMin, 1e-9);
        EXPECT_NEAR(picture.axes[0].max, c.axisMax, 1e-9);
    }
    // Without stations no edge points are drawn either; the profile is empty, not a flat line.
    PlaybackRig empty(true);
    empty.page.OnDischarge();
    EXPECT_TRUE(empty.page.DrawGraph(200).points.empty());
}

// The dialog shows the limits as they are read on screen, with depth 0 at the top. In English
// units 15 m appears as 49.21 ft, and accepting that text stores 49.21 / 3.2808 = 14.999208 m: the
// rounding of the display reaches the axis and is not snapped back to 15.
TEST(PlaybackGraphSettings, TheDialogShowsAndTakesBackDisplayUnits) {
    PlaybackRig metric(false);
    metric.page.OnVelMagnitude();
    metric.page.OnChangeSettings();
    ASSERT_TRUE(metric.view.axesShown);
    const AxisDialogFields& shown = *metric.view.axesShown;
    EXPECT_EQ(shown.m_dXMin, 0.0);
    EXPECT_EQ(shown.m_dXMax, 15.0);
    EXPECT_EQ(shown.m_dYTop, 0.0);
    EXPECT_EQ(shown.m_dYBottom, 2.5);
    EXPECT_EQ(shown.m_dZTop, 0.5);
    EXPECT_EQ(shown.m_dZBottom, 0.0);
    EXPECT_EQ(shown.m_strZUnits, u"m/s");
    EXPECT_FALSE(shown.m_bShowAutoScale);

    PlaybackRig english(false);
    english.Units(EnglishUnits());
    english.page.OnDischarge();
    english.view.axisDialog = [](AxisDialogFields& f) {
        EXPECT_NEAR(f.m_dXMax, 49.21, 0.005);
        f.m_dXMax = 49.21;
        return true;
    };
    english.page.OnChangeSettings();
    EXPECT_NEAR(english.page.m_pDischargeAxes->m_dMax[0], 14.999208, 1e-6);

    // With no graph chosen there are no axes to set, so the dialog is not opened.
    PlaybackRig digits(false);
    digits.page.OnChangeSettings();
    EXPECT_FALSE(digits.view.axesShown);
}

TEST(PlaybackGraphSettings, FixedLimitsInTheSectionBuildChooseTheDistanceTicks) {
    struct Case {
        const char* what;
        int mode;
        double xMax;
        int ticksBefore, ticksAfter;
    };
    // Over 30 m the discharge graph takes 6 ticks of 5 m and the velocity graph keeps its 5 ticks
    // of 6 m. 13 m divides into whole metres by none of the counts from 5 down to 2, so the
    // velocity graph ends at 1, while the discharge graph does not go below 3. 0.8 m gets 8 ticks
    // of 0.1 m.
    const Case cases[] = {
        {"discharge over 30 m", eModeDischarge, 30, 5, 6},
        {"discharge over 13 m stops at 3", eModeDischarge, 13, 5, 3},
        {"discharge under a metre", eModeDischarge, 0.8, 5, 8},
        {"velocity over 13 m from 5", eModeVelocity, 13, 5, 1},
        {"velocity over 30 m from 5", eModeVelocity, 30, 5, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlaybackRig rig(true);
        c.mode == eModeVelocity ? rig.page.OnVelMagnitude() : rig.page.OnDischarge();
        S_GRAPH_AXES& axes = c.mode == eModeVelocity ? *rig.page.m_pVelocityAxes : *rig.page.m_pDischargeAxes;
        // The velocity cases depend on the count the axis already has, so it is set before the
        // dialog runs.
        axes.m_lTicks[0] = c.ticksBefore;
        rig.view.axisDialog = [&](AxisDialogFields& f) {
            // In this mode the dialog offers AutoScale, and it starts ticked; only after it is
            // unticked do the typed limits count.
            EXPECT_TRUE(f.m_bShowAutoScale);
            EXPECT_TRUE(f.m_bAutoScale);
            f.m_bAutoScale = false;
            f.m_dXMin = 0;
            f.m_dXMax = c.xMax;
            return true;
        };
        rig.page.OnChangeSettings();
        EXPECT_EQ(axes.m_lTicks[0], c.ticksAfter);
        EXPECT_EQ(axes.m_dMax[0], c.xMax);
        EXPECT_FALSE(c.mode == eModeVelocity ? rig.page.m_bVelocityAutoScale : rig.page.m_bDischargeAutoScale);
    }
    // AutoScale left ticked: only the flag is stored.
    PlaybackRig rig(true);
    rig.page.OnDischarge();
    rig.view.axisDialog = [](AxisDialogFields& f) {
        // A limit typed while AutoScale stays ticked must be ignored: the axis keeps its 15 m and
        // does not take 99.
        f.m_dXMax = 99;
        return true;
    };
    rig.page.OnChangeSettings();
    EXPECT_TRUE(rig.page.m_bDischargeAutoScale);
    EXPECT_EQ(rig.page.m_pDischargeAxes->m_dMax[0], 15.0);
}

}  // namespace
