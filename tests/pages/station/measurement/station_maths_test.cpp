// The maths of the verticals over the Measurement page's state: section boundaries, the edge strips
// by edge type, the coefficient of variation and the closing edge's proposed distance.
#include "pages/station/measurement/station_maths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace velmora::pages::station;
using velmora::pages::kNoValue;

namespace {

S_STATION Bounds(double left, double right) {
    S_STATION s;
    s.LeftBoundary = left;
    s.RightBoundary = right;
    return s;
}

// The rule itself is discharge/section's (its own table of cases); here, that the Measurement
// page's state reaches it: the site's edges and spacing, the bank, the way the distances run, the
// last section and the previous vertical's row.
TEST(SectionBounds, TheStateReachesTheRule) {
    struct Case {
        const char* what;
        bool beginLeft, increasing, lastSection;
        std::vector<S_STATION> table;
        double x, left, right;
    };
    const std::vector<Case> cases = {
        {"left-bank start: the starting edge", true, true, false, {}, 0.5, 0.5, 1.5},
        {"left-bank closing edge", true, true, true, {Bounds(0.5, 1.5), Bounds(1.5, 9.0)}, 9.5, 9.0, 12.0},
        {"right-bank start, distances decreasing", false, false, false, {}, 11.0, 10.0, 12.0},
        {"right-bank station", false, false, false, {Bounds(10.0, 12.0)}, 9.0, 8.0, 10.0},
        {"right-bank closing edge", false, false, true, {Bounds(1.0, 4.0)}, 0.7, 0.5, 1.0},
    };
    for (const auto& c : cases) {
        MeasurementState state;
        state.m_wizard.LeftEdgeDistance = 0.5f;
        state.m_wizard.RightEdgeDistance = c.beginLeft ? 12.0f : 12.0f;
        state.m_wizard.SpacingDistance = 2.0f;
        state.m_beginLeft = c.beginLeft;
        state.m_distancesIncreasing = c.increasing;
        state.m_lastSection = c.lastSection;
        state.m_stationTable = c.table;
        S_STATION station;
        station.StationQ = 3.0;
        GetSectionBounds(state, c.x, station);
        EXPECT_DOUBLE_EQ(station.LeftBoundary, c.left) << c.what;
        EXPECT_DOUBLE_EQ(station.RightBoundary, c.right) << c.what;
        EXPECT_EQ(station.StationQ, 3.0) << c.what << ": only the boundaries are written";
    }
}

// A state whose first station stands 4 m from the starting edge: the edge's strip is 2 m wide.
MeasurementState EdgeFixture(int32_t type, double coefficient) {
    MeasurementState state;
    state.m_firstEdge.distance = 0.0f;
    state.m_firstEdge.depth = 1.0;
    state.m_firstEdge.velCorFactor = 1.0;
    state.m_firstEdge.type = type;
    state.m_firstEdge.coefficient = coefficient;
    state.m_currentDistance = 4.0f;
    state.m_latestResult.m_dDistance = 4.0;
    state.m_latestResult.m_dMeanRiverVel = 0.5;
    return state;
}

TEST(EdgeDischarge, EveryAreaCodeOverTheSameStrip) {
    struct Case {
        int32_t type;
        double coefficient;
        double area;  // width 2, depth 1
    };
    const Case cases[] = {
        {0, 0.0, 2.0},                                 // USGS/ISO: width x depth
        {1, 0.0, 1.0},                                 // triangle: half of it
        {2, 0.0, 2.0},                                 // square
        {3, 0.35, (0.35 + std::sqrt(0.35)) * 2 * 0.5325},  // coefficient: factor about 0.501
        {3, 0.91, (0.91 + std::sqrt(0.91)) * 2 * 0.5325},  // about 0.993
        {7, 0.35, (0.35 + std::sqrt(0.35)) * 2 * 0.5325},  // any other code: the coefficient rule
    };
    for (const auto& c : cases) {
        const EdgeSection edge = FirstEdgeDischarge(EdgeFixture(c.type, c.coefficient));
        SCOPED_TRACE(c.type);
        // Half the way to the station, whatever the shape.
        EXPECT_DOUBLE_EQ(edge.width, 2.0);
        EXPECT_NEAR(edge.area, c.area, 1e-12);
        EXPECT_TRUE(edge.hasVelocity);
        EXPECT_DOUBLE_EQ(edge.velocity, 0.5);
        EXPECT_NEAR(edge.discharge, edge.area * 0.5, 1e-12);
    }
    EXPECT_NEAR(EdgeArea(3, 1.0, 1.0, 0.35), 0.501, 0.001);
    EXPECT_NEAR(EdgeArea(3, 1.0, 1.0, 0.91), 0.993, 0.001);
    // The Part's example: a triangle of width 2 and depth 1 at 0.5 m/s carries 0.5 m3/s.
    EXPECT_DOUBLE_EQ(FirstEdgeDischarge(EdgeFixture(1, 0.0)).discharge, 0.5);
}

TEST(EdgeDischarge, FlowAngleAndAMissingVelocity) {
    MeasurementState state = EdgeFixture(1, 0.0);
    state.m_firstEdge.flowAngle = 60.0;
    state.m_firstEdge.velCorFactor = 0.8;
    EdgeSection edge = FirstEdgeDischarge(state);
    EXPECT_DOUBLE_EQ(edge.velocity, 0.4);
    EXPECT_NEAR(edge.discharge, 1.0 * 0.4 * 0.5, 1e-12);

    state.m_latestResult.m_dMeanRiverVel = kNoValue;
    edge = FirstEdgeDischarge(state);
    EXPECT_DOUBLE_EQ(edge.width, 2.0);
    EXPECT_DOUBLE_EQ(edge.area, 1.0);
    EXPECT_FALSE(edge.hasVelocity);
    EXPECT_EQ(edge.velocity, 0.0);
    EXPECT_EQ(edge.discharge, 0.0);
}

TEST(VelocityCV, Samples) {
    struct Case {
        const char* what;
        std::vector<double> samples;
        std::optional<double> cv;
    };
    const std::vector<Case> cases = {
        {"no sample", {}, 0.0},
        {"one sample", {1.0}, 0.0},
        {"a bad sample is left out", {1.0, 1.2, -32768.0}, std::sqrt(0.02) / 1.1 * 100.0},
        {"whole part -32768 is bad", {1.0, 1.2, -32768.4}, std::sqrt(0.02) / 1.1 * 100.0},
        {"a single valid sample", {0.7, -32768.0}, 0.0},
        {"only bad samples", {-32768.0, -32768.0}, 0.0},
        // A steady velocity: the sums differ by rounding only, the spread is 0 (never NaN).
        {"equal samples", {0.3, 0.3, 0.3, 0.3, 0.3}, 0.0},
        {"equal samples", {2.7, 2.7, 2.7}, 0.0},
        // Water that flows back and forth at one station: no mean to divide by, so no value.
        {"a mean of 0", {0.5, -0.5}, std::nullopt},
        {"a mean of 0 among bad samples", {0.25, -32768.0, -0.25, 0.0}, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto cv = ComputeVelocityCV(c.samples);
        ASSERT_EQ(cv.has_value(), c.cv.has_value()) << c.what;
        if (cv) {
            EXPECT_TRUE(std::isfinite(*cv)) << c.what;
            EXPECT_NEAR(*cv, *c.cv, 1e-9) << c.what;
        }
    }
    EXPECT_NEAR(*ComputeVelocityCV(std::vector<double>{1.0, 1.2, -32768.0}), 12.86, 0.005);
}

TEST(ClosingEdge, AFixedMeasurementProposesTheFarEdgeOfWater) {
    MeasurementState state;
    state.m_wizard.LeftEdgeDistance = 1.0f;
    state.m_wizard.RightEdgeDistance = 11.0f;
    // Five planned stations: entries 0 to 4; the closing edge at station 5 would read entry 5.
    state.m_distanceTable = {2.0f, 4.0f, 6.0f, 8.0f, 10.0f};
    state.m_beginLeft = 1;
    EXPECT_EQ(ClosingEdgeProposal(state, 5), 11.0f);
    state.m_beginLeft = 0;
    EXPECT_EQ(ClosingEdgeProposal(state, 5), 1.0f);
    EXPECT_EQ(ClosingEdgeProposal(state, 99), 1.0f);
    // An open measurement holds the entry (its table grows one past the station).
    EXPECT_EQ(ClosingEdgeProposal(state, 4), 10.0f);
}

}  // namespace
