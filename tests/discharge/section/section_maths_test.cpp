// The section-by-section arithmetic a live measurement and its replay share: the coefficient of
// variation of a station's samples and of an edge's row, the edge strip by edge type, and the
// boundaries of a vertical's section, an estimated vertical's discharge and a station's discharge
// over a new width.
#include "discharge/section/section_maths.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace velmora::discharge;

namespace {

TEST(SectionStations, CoefficientOfVariation) {
    struct Case {
        std::vector<double> samples;
        double expected;
    };
    const Case cases[] = {
        {{}, 0.0},
        {{0.5}, 0.0},
        {{-32768.0, 0.7}, 0.0},       // one valid sample
        {{-32768.0, -32768.0}, 0.0},  // none
        {{-32768.4, 0.6, 0.6}, 0.0},  // the marker counts by its whole part
        {{1.0, 3.0}, 70.710678118654755},
        {{2.0, 4.0, 6.0, -32768.0}, 50.0},
        {{0.3, 0.3, 0.3}, 0.0},  // equal samples: no spread, not a rounding residue
    };
    for (const Case& c : cases) EXPECT_NEAR(SampleCoefficientOfVariation(c.samples).value_or(-1.0), c.expected, 1e-9);
    // Water that flows back and forth: no mean to divide by, so no value (as the live station says).
    EXPECT_FALSE(SampleCoefficientOfVariation(std::vector<double>{0.5, -0.5}));
    EXPECT_FALSE(SampleCoefficientOfVariation(std::vector<double>{0.25, -32768.0, -0.25}));
    // An edge carries its vertical's: none when the vertical has none, even where the edge's
    // velocity is 0; 0 for an edge without velocity.
    struct EdgeCase {
        double velocity, stationCV, expected;
    };
    const EdgeCase edges[] = {
        {0.45, 12.5, 12.5}, {0.0, 12.5, 0.0}, {0.0, -32768.0, -32768.0}, {0.3, -32768.0, -32768.0}};
    for (const EdgeCase& e : edges)
        EXPECT_EQ(EdgeCoefficientOfVariation(e.velocity, e.stationCV), e.expected) << e.velocity << " " << e.stationCV;
}

TEST(SectionEdges, EstimateByEdgeType) {
    EdgeInput in;
    in.edgeDistance = 0.0;
    in.stationDistance = 2.0;
    in.depth = 0.4;
    in.velocityCorrection = 0.8;
    in.stationVelocity = 0.5;
    struct Case {
        int type;
        double slope;
        double area;
    };
    // Half the way to the station whatever the shape (1 m); the shape decides the area.
    const Case cases[] = {
        {0, 0.0, 0.4},
        {1, 0.0, 0.2},
        {2, 0.0, 0.4},
        {3, 0.25, (0.25 + 0.5) * 0.4 * 0.5325},
    };
    for (const Case& c : cases) {
        in.type = c.type;
        in.slopeCoefficient = c.slope;
        const EdgeEstimate e = EstimateEdge(in);
        EXPECT_DOUBLE_EQ(e.width, 1.0) << c.type;
        EXPECT_DOUBLE_EQ(e.area, c.area) << c.type;
        EXPECT_DOUBLE_EQ(e.velocity, 0.4) << c.type;
        EXPECT_DOUBLE_EQ(e.discharge, c.area * 0.4) << c.type;
    }
    in.type = 0;
    in.flowAngleDegrees = 60.0;
    EXPECT_NEAR(EstimateEdge(in).discharge, 0.16 * 0.5, 1e-12);
    in.stationVelocity = -32768.0;
    const EdgeEstimate none = EstimateEdge(in);
    EXPECT_FALSE(none.hasVelocity);
    EXPECT_EQ(none.velocity, 0.0);
    EXPECT_EQ(none.discharge, 0.0);
    EXPECT_DOUBLE_EQ(none.area, 0.4);
}

TEST(SectionBounds, ChainToThePreviousVerticalAndEndAtTheEdgesOfWater) {
    struct Case {
        const char* what;
        bool beginLeft, increasing, lastSection;
        std::optional<SectionBounds> previous;
        double x, left, right;
    };
    const std::vector<Case> cases = {
        {"left-bank start: the starting edge", true, true, false, std::nullopt, 0.5, 0.5, 1.5},
        {"then the first station", true, true, false, SectionBounds{0.5, 1.5}, 1.0, 1.5, 2.0},
        {"left-bank start, distances decreasing", true, false, false, SectionBounds{0.5, 7.0}, 6.0, 7.0, 5.0},
        {"left-bank closing edge", true, true, true, SectionBounds{1.5, 9.0}, 9.5, 9.0, 12.0},
        {"right-bank start, distances decreasing", false, false, false, std::nullopt, 11.0, 10.0, 12.0},
        {"right-bank start, distances increasing", false, true, false, std::nullopt, 11.0, 12.0, 12.0},
        {"right-bank station", false, false, false, SectionBounds{10.0, 12.0}, 9.0, 8.0, 10.0},
        {"right-bank closing edge", false, false, true, SectionBounds{1.0, 4.0}, 0.7, 0.5, 1.0},
    };
    for (const auto& c : cases) {
        SectionLayout layout;
        layout.leftEdge = 0.5;
        layout.rightEdge = 12.0;
        layout.spacing = 2.0;
        layout.beginLeft = c.beginLeft;
        layout.distancesIncreasing = c.increasing;
        const SectionBounds b = VerticalSectionBounds(layout, c.previous, c.lastSection, c.x);
        EXPECT_DOUBLE_EQ(b.left, c.left) << c.what;
        EXPECT_DOUBLE_EQ(b.right, c.right) << c.what;
    }
}

TEST(SectionStations, EstimatedAndRescaledDischarge) {
    // 0.9 x 2 m x 0.4 m/s x 1.5 m; turned by 60 degrees, half of it.
    EXPECT_NEAR(EstimatedStationDischarge(0.9f, 2.0f, 0.4f, 1.5f, 0.0), 1.08f, 1e-6);
    EXPECT_NEAR(EstimatedStationDischarge(0.9f, 2.0f, 0.4f, 1.5f, 3.141592653589793 / 3.0), 0.54f, 1e-6);

    struct Case {
        const char* what;
        double q, width, newWidth, expected;
    };
    const Case cases[] = {
        {"wider", 0.6, 2.0, 3.0, 0.9},
        {"narrower", 0.6, 2.0, 1.0, 0.3},
        {"a station without width keeps its discharge", 0.6, 0.0, 3.0, 0.6},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(RescaledStationDischarge(c.q, c.width, c.newWidth), c.expected, 1e-12) << c.what;
}

}  // namespace
