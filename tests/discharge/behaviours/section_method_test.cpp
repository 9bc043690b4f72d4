#include "discharge/behaviours/section_method.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "discharge/behaviours/station_info.h"

using namespace velmora::discharge;

namespace {

// A vertical of depth H with a bed-referenced power law u(z) = a z^b flowing in `direction`
// (degrees from north); each cell reports its cell-averaged velocity.
struct Vertical {
    double depth = 4.0, cell = 0.5, firstDepth = 0.75, a = 1.3, b = 1.0 / 6.0, direction = 30.0;
    int cells = 7;

    std::vector<S_BIN_SAMPLE> samples() const {
        std::vector<S_BIN_SAMPLE> out;
        const double p = b + 1, rad = direction * 3.141592653589793 / 180.0;
        for (int i = 0; i < cells; ++i) {
            const double d = firstDepth + i * cell;
            const double zu = depth - d + cell / 2, zl = std::max(0.0, depth - d - cell / 2);
            const double speed = a / (p * cell) * (std::pow(zu, p) - std::pow(zl, p));
            out.push_back({speed * std::sin(rad), speed * std::cos(rad), d, 1, 0});
        }
        return out;
    }
    double integral(double z1, double z2) const { return a / (b + 1) * (std::pow(z2, b + 1) - std::pow(z1, b + 1)); }
};

}  // namespace

TEST(SectionMethodPower, PowerLawStationGivesTheAnalyticDischargeAndMeanVelocity) {
    Vertical v;
    CSectionMethodPower method;
    ASSERT_TRUE(method.Initialize(2.0, v.b, 0, 0));
    const auto samples = v.samples();
    for (int e = 0; e < 3; ++e) {
        method.ResetEnsembleRange();
        ASSERT_TRUE(method.AddEnsemble(v.cell, v.depth, v.depth, samples));
    }
    EXPECT_NEAR(method.PowerCoefficient(), v.a, 1e-12);
    EXPECT_EQ(method.FirstFit(), 0);
    EXPECT_EQ(method.LastFit(), 5);  // the seventh cell reaches the bed
    EXPECT_NEAR(method.StationDischarge(), 2.0 * v.integral(0.0, v.depth), 1e-9);
    EXPECT_NEAR(method.MeanVelocity(), v.integral(0.0, v.depth) / v.depth, 1e-12);
    EXPECT_NEAR(method.MeanFlowDirection(), 30.0, 1e-9);
    EXPECT_NEAR(method.FlowDirectionSpread(), 0.0, 1e-12);
}

TEST(SectionMethodPower, LayersFollowTheFittedLaw) {
    // H = 4, zT = 3.5, zB = 0.5, a = 1, W = 1, b = 1/6: one fitted bin centred at 0.75 m with
    // cell 0.5 gives dT = 0.5 (zT 3.5); its bottom at 1.0 m... use a cell reaching to 3.5 m.
    CSectionMethodPower method;
    method.Initialize(1.0, 1.0 / 6.0, 0, 0);
    const double p = 7.0 / 6.0;
    // A single cell from 0.5 m to 3.5 m below the surface (cell size 3.0, centre 2.0) with the
    // law's mean over it: a = 1 exactly.
    const double mean = (std::pow(3.5, p) - std::pow(0.5, p)) / (p * 3.0);
    const std::vector<S_BIN_SAMPLE> s = {{0.0, mean, 2.0, 1, 0}};
    ASSERT_TRUE(method.AddEnsemble(3.0, 4.0, 4.0, s));
    EXPECT_NEAR(method.PowerCoefficient(), 1.0, 1e-12);
    EXPECT_NEAR(method.TopDischarge(), (std::pow(4.0, p) - std::pow(3.5, p)) / p, 1e-12);
    EXPECT_NEAR(method.BottomDischarge(), std::pow(0.5, p) / p, 1e-12);
}

TEST(SectionMethodTopBottom, FitRangesFollowTheFittedBinCount) {
    struct Case {
        int cells;           // cells of the ensemble, all good, all above the bed
        int goodUpTo;        // last good position
        int topEnd, bottomStart;
        double bottomFits;   // positions in the bottom fit
    };
    const Case cases[] = {
        {10, 9, 3, 8, 2.0},  // k = 2: bottom fit over 8 and 9
        {10, 7, 3, 8, 1.0},  // last good 7: bottom from 7, end 8
        {4, 3, 1, 4, 1.0},   // k = 0: top end 1, bottom from 3
    };
    for (const auto& c : cases) {
        // A deep vertical so that every good cell is a fit bin in the first ensemble.
        Vertical deep;
        deep.depth = 20.0;
        deep.cells = 10;
        auto first = deep.samples();
        first.resize(static_cast<size_t>(c.cells));
        CSectionMethodTopBottomPower method;
        method.Initialize(1.0, 1.0 / 6.0, 0, 0);
        for (int i = c.goodUpTo + 1; i < c.cells; ++i) first[static_cast<size_t>(i)].m_bGood = 0;
        // The profile already holds c.cells fitted bins from an earlier ensemble.
        auto all = first;
        for (auto& s : all) s.m_bGood = 1;
        method.AddEnsemble(deep.cell, deep.depth, deep.depth, all);
        CSectionMethodTopBottomPower probe;
        probe.Initialize(1.0, 1.0 / 6.0, 0, 0);
        probe.AddEnsemble(deep.cell, deep.depth, deep.depth, all);
        const double before = probe.BottomFitCount();
        probe.ResetEnsembleRange();
        probe.AddEnsemble(deep.cell, deep.depth, deep.depth, first);
        EXPECT_EQ(probe.TopEnd(), c.topEnd) << c.cells;
        EXPECT_EQ(probe.BottomStart(), c.bottomStart) << c.cells;
        EXPECT_EQ(probe.BottomFitCount() - before, c.bottomFits) << c.cells << "/" << c.goodUpTo;
    }
}

TEST(SectionMethodThreePoint, UsesTheLineFromSixFittedBinsOn) {
    for (int cells : {6, 7}) {  // 5 or 6 fitted bins (the last cell reaches the bed)
        Vertical v;
        v.cells = cells;
        v.depth = v.firstDepth + (cells - 1) * v.cell + v.cell / 2;
        CSectionMethodThreePoint method;
        method.Initialize(1.0, v.b, 0, 0);
        const auto s = v.samples();
        method.AddEnsemble(v.cell, v.depth, v.depth, s);
        const double dT = v.firstDepth - v.cell / 2;
        const double firstSpeed = std::hypot(s[0].m_dEast, s[0].m_dNorth);
        if (method.FitBinCount() < 6) {
            EXPECT_NEAR(method.TopDischarge(), dT * firstSpeed, 1e-12);
        } else {
            // A straight line through the top three bins by height, read at mid top layer.
            double z[3], u[3];
            for (int i = 0; i < 3; ++i) {
                z[i] = (v.depth - v.firstDepth) - i * v.cell;
                u[i] = std::hypot(s[static_cast<size_t>(i)].m_dEast, s[static_cast<size_t>(i)].m_dNorth);
            }
            const double zm = (z[0] + z[1] + z[2]) / 3, um = (u[0] + u[1] + u[2]) / 3;
            double num = 0, den = 0;
            for (int i = 0; i < 3; ++i) num += (z[i] - zm) * (u[i] - um), den += (z[i] - zm) * (z[i] - zm);
            const double slope = num / den, at = (v.depth + (v.depth - dT)) / 2;
            EXPECT_NEAR(method.TopDischarge(), dT * (um + slope * (at - zm)), 1e-9);
        }
    }
}

TEST(SectionMethod, FlowDirectionsUseAtan2Throughout) {
    struct Case {
        double east, north, direction;
    };
    const Case cases[] = {{1, 0, 90}, {0, -1, 180}, {-1, 0, 270}, {0, 1, 0}, {1, 1, 45}, {-1, -1, 225}};
    for (const auto& c : cases) {
        CSectionMethodPower method;
        method.Initialize(1.0, 1.0 / 6.0, 0, 0);
        const std::vector<S_BIN_SAMPLE> s = {{c.east, c.north, 0.5, 1, 0}};
        method.AddEnsemble(0.5, 3.0, 3.0, s);
        EXPECT_NEAR(method.MeanFlowDirection(), c.direction, 1e-9) << c.east << "," << c.north;
    }
}

TEST(SectionMethod, DirectionSpreadAndEmptyProfiles) {
    CSectionMethodPower method;
    method.Initialize(1.0, 1.0 / 6.0, 0, 0);
    const double r = 3.141592653589793 / 180.0;
    // Ensembles flowing at 350 and 10 degrees: the mean is 0 and the spread 10.
    for (double deg : {350.0, 10.0}) {
        const std::vector<S_BIN_SAMPLE> s = {{std::sin(deg * r), std::cos(deg * r), 0.5, 1, 0}};
        method.AddEnsemble(0.5, 3.0, 3.0, s);
    }
    EXPECT_NEAR(std::remainder(method.MeanFlowDirection(), 360.0), 0.0, 1e-9);  // north: 0 or 360
    EXPECT_NEAR(method.FlowDirectionSpread(), 10.0, 1e-9);

    // No good sample: the profile grows, nothing is fitted, and nothing is read out of range.
    CSectionMethodTopBottomPower empty;
    empty.Initialize(1.0, 1.0 / 6.0, 0, 0);
    const std::vector<S_BIN_SAMPLE> bad(5, S_BIN_SAMPLE{0.3, 0.3, 1.0, 0, 0});
    EXPECT_TRUE(empty.AddEnsemble(0.5, 3.0, 3.0, bad));
    EXPECT_EQ(empty.FirstFit(), -1);
    EXPECT_EQ(empty.MeanFlowDirection(), 0.0);
    EXPECT_EQ(empty.StationDischarge(), 0.0);
    EXPECT_EQ(empty.MeanVelocity(), 0.0);

    CSectionMethodPower notInitialized;
    EXPECT_FALSE(notInitialized.AddEnsemble(0.5, 3.0, 3.0, bad));
    EXPECT_EQ(CreateSectionMethod(1), nullptr);
    EXPECT_NE(CreateSectionMethod(3), nullptr);
}

TEST(SectionMethod, MissingExponentMakesLayersLinear) {
    // Exponent 0: the power-law layers become coefficient times thickness.
    CSectionMethodPower method;
    method.Initialize(1.0, 0.0, 0, 0);
    const std::vector<S_BIN_SAMPLE> s = {{0.0, 0.8, 1.0, 1, 0}};
    method.AddEnsemble(1.0, 3.0, 3.0, s);
    EXPECT_NEAR(method.PowerCoefficient(), 0.8, 1e-12);
    EXPECT_NEAR(method.TopDischarge(), 0.8 * 0.5, 1e-12);
    EXPECT_NEAR(method.BottomDischarge(), 0.8 * 1.5, 1e-12);
}

TEST(StationInfo, LayoutOfTheBlocks) {
    sSTATIONINFO full{};
    full.m_dSectionFlowAngle = 1.25;
    sSTATIONINFOSHORT shortBlock{};
    static_assert(sizeof full == 74 && sizeof shortBlock == 34);
    // The short block is the first 34 bytes of the full one.
    full.m_dEdgeCoefficient = 0.35;
    std::memcpy(&shortBlock, &full, sizeof shortBlock);
    EXPECT_EQ(double(shortBlock.m_dEdgeCoefficient), 0.35);
}
