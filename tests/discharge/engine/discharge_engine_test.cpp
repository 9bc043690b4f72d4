#include "discharge/engine/discharge_engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using namespace velmora::discharge;

namespace {

SYSTEMTIME at(int h, int m, int s, int ms = 0) {
    SYSTEMTIME t{};
    t.wYear = 24;
    t.wMonth = 7;
    t.wDay = 1;
    t.wHour = static_cast<uint16_t>(h);
    t.wMinute = static_cast<uint16_t>(m);
    t.wSecond = static_cast<uint16_t>(s);
    t.wMilliseconds = static_cast<uint16_t>(ms);
    return t;
}

DischargeProcessingParamsType defaults() {
    DischargeEngine engine;
    return engine.Params();
}

// A uniform channel of depth D with a power-law profile v(z) = v0 (z/D)^b flowing north, and a
// boat moving east at Vb. Each bin reports its bin-averaged velocity, so the measured part is the
// exact integral over the bins.
struct Channel {
    double depth = 5.0;
    double binLength = 0.25;
    double firstBinDepth = 0.5;
    double v0 = 1.2;
    double b = 1.0 / 6.0;
    double boat = 1.5;
    double boatNorth = 0.0;
    double sideLobe = 4.5;
    int bins = 20;
    std::vector<double> depths, east, north;

    Channel() { build(); }
    void build() {
        depths.assign(static_cast<size_t>(bins), 0.0);
        east.assign(static_cast<size_t>(bins), 0.0);
        north.assign(static_cast<size_t>(bins), 0.0);
        const double h = binLength / 2;
        for (int i = 0; i < bins; ++i) {
            const double d = firstBinDepth + i * binLength;
            depths[static_cast<size_t>(i)] = d;
            const double zt = depth - d + h, zb = depth - d - h;
            north[static_cast<size_t>(i)] = zb > 0 ? integral(zb, zt) / binLength : 0.0;
        }
    }
    // Integral of v over heights z1..z2 above the bottom.
    double integral(double z1, double z2) const {
        return v0 / std::pow(depth, b) * (std::pow(z2, b + 1) - std::pow(z1, b + 1)) / (b + 1);
    }
    DischargeEngine::Ensemble ensemble(uint32_t number, const SYSTEMTIME& t) const {
        DischargeEngine::Ensemble e;
        e.time = t;
        e.number = number;
        e.bins = static_cast<int16_t>(bins);
        e.riverDepth = depth;
        e.eastShip = boat;
        e.northShip = boatNorth;
        e.sideLobe = sideLobe;
        e.binLength = binLength;
        e.binDepths = depths.data();
        e.eastWater = east.data();
        e.northWater = north.data();
        return e;
    }
};

// Runs two ensembles one second apart: the first only starts the transect.
void runTwo(DischargeEngine& engine, const Channel& c, double seconds = 1.0) {
    engine.Reset();
    ASSERT_EQ(engine.Process(c.ensemble(1, at(10, 0, 0))), S_OK);
    ASSERT_EQ(engine.Process(c.ensemble(2, at(10, 0, static_cast<int>(seconds)))), S_OK);
}

}  // namespace

TEST(DischargeEngine, PowerLawProfileIntegratesExactlyForThePowerMethods) {
    Channel c;
    struct Case {
        int16_t top, bottom;
    };
    for (const Case m : {Case{0, 0}, Case{0, 2}}) {
        DischargeEngine engine;
        auto p = defaults();
        p.m_bBegLeft = 0;
        p.m_sTopQMethod = m.top;
        p.m_sBotQMethod = m.bottom;
        p.m_dPowerCurveCoeff = c.b;
        ASSERT_EQ(engine.SetParams(p), S_OK);
        runTwo(engine, c);
        // Cross product e*W - V*u = -Vb * u: the whole column's discharge per second of travel.
        const double exact = -c.boat * c.integral(0.0, c.depth);
        const double sum = engine.TotalTopQ() + engine.TotalMidQ() + engine.TotalBotQ();
        EXPECT_NEAR(sum, exact, 1e-9 * std::fabs(exact)) << m.top << "/" << m.bottom;

        const int f = engine.FirstValidBin(), g = engine.LastValidBin();
        const double h = c.binLength / 2;
        EXPECT_NEAR(engine.TotalTopQ(), -c.boat * c.integral(c.depth - c.depths[f] + h, c.depth), 1e-12);
        EXPECT_NEAR(engine.TotalBotQ(), -c.boat * c.integral(0.0, c.depth - c.depths[g] - h), 1e-12);
    }
}

TEST(DischargeEngine, ConstantAndThreePointEstimatesFollowTheirOwnFormulas) {
    Channel c;
    DischargeEngine engine;
    auto p = defaults();
    p.m_bBegLeft = 0;
    p.m_sTopQMethod = 1;
    p.m_sBotQMethod = 1;
    engine.SetParams(p);
    runTwo(engine, c);
    const int f = engine.FirstValidBin(), g = engine.LastValidBin();
    const double h = c.binLength / 2;
    const double qf = -c.boat * c.north[f] * c.binLength, qg = -c.boat * c.north[g] * c.binLength;
    EXPECT_NEAR(engine.TopQ(), (c.depths[f] - h) / c.binLength * qf, 1e-12);
    EXPECT_NEAR(engine.BotQ(), qg / c.binLength * std::fabs(c.depth - c.depths[g] - h), 1e-12);

    // Three-point slope: a least-squares line through the first three bins, read at mid-layer.
    p.m_sTopQMethod = 2;
    engine.SetParams(p);
    runTwo(engine, c);
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (int i = f; i < f + 3; ++i) {
        const double d = c.depths[i], q = -c.boat * c.north[i] * c.binLength;
        sx += d, sy += q, sxx += d * d, sxy += d * q;
    }
    const double slope = (3 * sxy - sx * sy) / (3 * sxx - sx * sx);
    const double intercept = (sy - slope * sx) / 3;
    const double layer = c.depths[f] - h;
    EXPECT_NEAR(engine.TopQ(), (slope * layer / 2 + intercept) * layer / c.binLength, 1e-12);
}

TEST(DischargeEngine, ThreePointNeedsSixGoodBins) {
    Channel c;
    c.bins = 10;
    c.sideLobe = c.firstBinDepth + 4 * c.binLength + 0.2;  // bins 0..4 lie above the side lobe
    c.build();
    DischargeEngine engine;
    auto p = defaults();
    p.m_sTopQMethod = 2;
    engine.SetParams(p);
    runTwo(engine, c);
    ASSERT_EQ(engine.GoodBins(), 5);
    const double qf = -c.boat * c.north[0] * c.binLength;
    EXPECT_NEAR(engine.TopQ(), -(c.depths[0] - c.binLength / 2) / c.binLength * qf, 1e-12);  // constant
}

TEST(DischargeEngine, EdgesUseTheShoreWindowsShapesAndSigns) {
    Channel c;
    struct Case {
        int16_t shape;
        double slope, coefficient, areaFactor;
    };
    const double k = 0.4;
    // A track due east has bearing 0 by the bearing rule (y == 0), so the boat also drifts north.
    c.boatNorth = 0.5;
    const double track = std::hypot(c.boat, c.boatNorth);
    for (const Case s : {Case{0, 0.0, 0.35, 0.5}, Case{1, 0.0, 0.91, 1.0}, Case{2, k, k, (std::sqrt(k) + k) * 0.5325}}) {
        DischargeEngine engine;
        auto p = defaults();
        p.m_bBegLeft = 0;
        p.m_sShorePingsAvg = 3;
        p.m_dBegDistance = 10.0;
        p.m_dEndDistance = 4.0;
        p.m_sBegShape = s.shape;
        p.m_dBegSlopeCoeff = s.slope;
        engine.SetParams(p);
        engine.Reset();
        engine.Process(c.ensemble(1, at(10, 0, 0)));
        engine.Process(c.ensemble(2, at(10, 0, 1)));
        EXPECT_EQ(engine.BegQ(), 0.0) << "the begin window is not full yet";
        EXPECT_EQ(engine.EndQ(), 0.0);
        engine.Process(c.ensemble(3, at(10, 0, 2)));
        // Boat east-north-east (bearing ~72), water north (360): sin(288 degrees) < 0, so the sign is -1.
        double meanNorth = 0;
        for (int i = engine.FirstValidBin(); i <= engine.LastValidBin(); ++i) meanNorth += c.north[i];
        meanNorth /= engine.GoodBins();
        const double r = c.depth * 10.0;
        EXPECT_NEAR(engine.BegQ(), r * -meanNorth * s.coefficient, 1e-12) << s.shape;
        EXPECT_NEAR(engine.EndQ(), c.depth * 4.0 * -meanNorth * 0.35, 1e-12);
        // Width along the track (type 2) is the made-good distance plus both distances.
        EXPECT_NEAR(engine.TotalWidth(), 2 * track + 14.0, 1e-12);
        EXPECT_NEAR(engine.TotalArea(), 2 * track * c.depth + r * s.areaFactor + c.depth * 4.0 * 0.5, 1e-9);
    }
}

TEST(DischargeEngine, BeginningAtTheLeftBankNegatesEveryDischarge) {
    Channel c;
    DischargeEngine right, left;
    auto p = defaults();
    p.m_bBegLeft = 0;
    p.m_sShorePingsAvg = 1;
    p.m_dBegDistance = 3.0;
    right.SetParams(p);
    p.m_bBegLeft = 1;
    left.SetParams(p);
    runTwo(right, c);
    left.Reset();
    EXPECT_EQ(left.PresentSign(), -1.0);  // GetQ negates at once...
    EXPECT_EQ(left.TotalDischarge(), 0.0);
    runTwo(left, c);  // ...the other getters after a good ensemble
    EXPECT_LT(right.TotalDischarge(), 0.0);
    EXPECT_DOUBLE_EQ(left.TotalDischarge(), -right.TotalDischarge());
    EXPECT_DOUBLE_EQ(left.TotalTopQ(), -right.TotalTopQ());
    EXPECT_DOUBLE_EQ(left.BegQ(), -right.BegQ());
    EXPECT_DOUBLE_EQ(left.ValidRange()[0], -right.ValidRange()[0]);
}

TEST(DischargeEngine, AdmissionRulesCountBadEnsembles) {
    struct Case {
        const char* name;
        void (*change)(Channel&, DischargeEngine::Ensemble&);
    };
    static Channel base;
    const Case cases[] = {
        {"zero depth", [](Channel&, DischargeEngine::Ensemble& e) { e.riverDepth = 0.0; }},
        {"bad boat east", [](Channel&, DischargeEngine::Ensemble& e) { e.eastShip = -32768.0; }},
        {"bad boat north", [](Channel&, DischargeEngine::Ensemble& e) { e.northShip = -32768.0; }},
        {"no side lobe", [](Channel&, DischargeEngine::Ensemble& e) { e.sideLobe = 0.0; }},
        {"side lobe below the bottom", [](Channel&, DischargeEngine::Ensemble& e) { e.sideLobe = 6.0; }},
        {"first bin reaches the side lobe", [](Channel&, DischargeEngine::Ensemble& e) { e.sideLobe = 0.6; }},
        {"every bin bad",
         [](Channel& c, DischargeEngine::Ensemble& e) {
             c.north.assign(c.north.size(), -32768.0);
             e.northWater = c.north.data();
         }},
    };
    for (const auto& k : cases) {
        Channel c = base;
        DischargeEngine engine;
        engine.Process(c.ensemble(1, at(10, 0, 0)));
        engine.Process(c.ensemble(2, at(10, 0, 1)));
        const double total = engine.TotalDischarge();
        auto e = c.ensemble(3, at(10, 0, 2));
        k.change(c, e);
        EXPECT_EQ(engine.Process(e), S_OK) << k.name;
        EXPECT_EQ(engine.BadEnsembles(), 1u) << k.name;
        EXPECT_EQ(engine.TotalDischarge(), total) << k.name;
        EXPECT_EQ(engine.MeanWaterSpeed(), -32768.0) << k.name;
        EXPECT_EQ(engine.GoodBins(), 0) << k.name;
        EXPECT_TRUE(engine.ValidRange().empty()) << k.name;
    }
}

TEST(DischargeEngine, SideLobeCutAndSkippedBins) {
    // Bins at 1.0, 1.5, 2.0, 2.5 m with L = 0.5, S = 2.3 and one bin dropped above the side lobe.
    const double depths[] = {1.0, 1.5, 2.0, 2.5}, east[] = {0.1, 0.1, 0.1, 0.1}, north[] = {0.5, 0.5, 0.5, 0.5};
    DischargeEngine engine;
    auto p = defaults();
    p.m_sSkipBinsAboveSidelobe = 1;
    engine.SetParams(p);
    DischargeEngine::Ensemble e;
    e.time = at(1, 0, 0);
    e.number = 1;
    e.bins = 4;
    e.riverDepth = 3.0;
    e.eastShip = 1.0;
    e.sideLobe = 2.3;
    e.binLength = 0.5;
    e.binDepths = depths;
    e.eastWater = east;
    e.northWater = north;
    engine.Process(e);
    EXPECT_EQ(engine.FirstValidBin(), 0);
    EXPECT_EQ(engine.LastValidBin(), 1);
    EXPECT_EQ(engine.TotalBins(), 2u);
}

TEST(DischargeEngine, CountsTimesAndLostEnsembles) {
    Channel c;
    DischargeEngine engine;
    for (uint32_t n : {1u, 2u, 3u, 10u, 14u}) engine.Process(c.ensemble(n, at(10, 0, static_cast<int>(n))));
    EXPECT_EQ(engine.LostEnsembles(), 9u);
    engine.Process(c.ensemble(5, at(10, 0, 20)));  // lower than expected: never negative
    EXPECT_EQ(engine.LostEnsembles(), 0u);

    engine.Reset();
    engine.Process(c.ensemble(1, at(23, 59, 59, 500)));
    engine.Process(c.ensemble(2, at(0, 0, 0, 500)));
    EXPECT_DOUBLE_EQ(engine.TotalTime(), 1.0);

    engine.Reset();
    engine.Process(c.ensemble(0, at(1, 0, 0)));  // an ensemble numbered 0 does not start the transect
    engine.Process(c.ensemble(7, at(1, 0, 1)));
    EXPECT_EQ(engine.BegEnsemble(), 7u);
    EXPECT_EQ(engine.TotalMidQ(), 0.0);  // the second call was taken as the first again
}

// A time that goes back or jumps far beyond the ping interval inside a transect: the ensemble at the
// break counts as bad and takes no time, distance or discharge from its step, so the transect's
// totals are those of the part before it and the part after it, each computed on its own (the part
// after starting with the ensemble at the break). Before the fix a step back counted as +24 h.
TEST(DischargeEngine, ATimeBreakSplitsTheTransectIntoTwoParts) {
    struct Case {
        const char* name;
        double restart;         // seconds of day of the part after the break
        uint32_t firstNumber;   // number of the part after's first ensemble (0: the numbers go on)
    };
    const Case cases[] = {
        {"the clock is reset a few seconds back", 36000.0 + 8.0, 0},
        {"the clock is reset to midnight", 0.0, 0},
        {"the recording plays again from its start", 36000.0, 1},
        {"the clock jumps five minutes on", 36000.0 + 320.0, 0},
        {"the clock jumps to the next afternoon", 36000.0 + 5.0 * 3600.0, 0},
    };
    // A boat whose speed and course change from ensemble to ensemble, so that no two steps are alike.
    auto ensembleOf = [](Channel& c, size_t k, uint32_t number, double seconds) {
        c.boat = 1.0 + 0.05 * static_cast<double>(k % 7);
        c.boatNorth = 0.2 - 0.03 * static_cast<double>(k % 5);
        const auto s = static_cast<int>(seconds);
        return c.ensemble(number, at(s / 3600 % 24, s / 60 % 60, s % 60, static_cast<int>((seconds - s) * 1000 + 0.5)));
    };
    constexpr size_t kBefore = 12, kAfter = 9;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto params = defaults();
        params.m_sShorePingsAvg = 3;
        params.m_dBegDistance = 5.0;
        params.m_dEndDistance = 3.0;
        DischargeEngine whole, before, after;
        for (DischargeEngine* e : {&whole, &before, &after}) ASSERT_EQ(e->SetParams(params), S_OK);
        Channel c;
        for (size_t i = 0; i < kBefore; ++i) {
            const uint32_t n = static_cast<uint32_t>(i + 1);
            ASSERT_EQ(whole.Process(ensembleOf(c, i, n, 36000.0 + 1.5 * static_cast<double>(i))), S_OK);
            ASSERT_EQ(before.Process(ensembleOf(c, i, n, 36000.0 + 1.5 * static_cast<double>(i))), S_OK);
        }
        for (size_t i = 0; i < kAfter; ++i) {
            const uint32_t n = k.firstNumber ? k.firstNumber + static_cast<uint32_t>(i)
                                             : static_cast<uint32_t>(kBefore + 1 + i);
            const double t = k.restart + 1.5 * static_cast<double>(i);
            ASSERT_EQ(whole.Process(ensembleOf(c, kBefore + i, n, t)), S_OK);
            ASSERT_EQ(after.Process(ensembleOf(c, kBefore + i, n, t)), S_OK);
        }
        EXPECT_EQ(whole.TimeBreaks(), 1u);
        EXPECT_EQ(whole.BadEnsembles(), 1u);
        EXPECT_EQ(before.TimeBreaks() + after.TimeBreaks(), 0u);
        EXPECT_DOUBLE_EQ(whole.TotalTime(), 1.5 * (kBefore - 1 + kAfter - 1));
        EXPECT_NEAR(whole.TotalTime(), before.TotalTime() + after.TotalTime(), 1e-9);
        EXPECT_NEAR(whole.DistanceTraveled(), before.DistanceTraveled() + after.DistanceTraveled(), 1e-9);
        EXPECT_NEAR(whole.TotalTopQ(), before.TotalTopQ() + after.TotalTopQ(), 1e-9);
        EXPECT_NEAR(whole.TotalMidQ(), before.TotalMidQ() + after.TotalMidQ(), 1e-9);
        EXPECT_NEAR(whole.TotalBotQ(), before.TotalBotQ() + after.TotalBotQ(), 1e-9);
        // The edges: the begin window from the first part, the end window from the last ensembles.
        EXPECT_DOUBLE_EQ(whole.BegQ(), before.BegQ());
        EXPECT_NEAR(whole.EndQ(), after.EndQ(), 1e-12);
        ASSERT_GT(std::fabs(after.TotalMidQ()), 0.0);
    }
}

// Steps that a pinging instrument makes are taken as they always were; only steps that go back or
// jump far beyond the ping interval are breaks.
TEST(DischargeEngine, TimeStepsTakenAndRefused) {
    struct Step {
        uint32_t number;
        double seconds;  // of day
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        uint32_t breaks;
        double time;  // total time taken
    };
    const Case cases[] = {
        {"over midnight", {{1, 86398.5}, {2, 86399.5}, {3, 0.5}, {4, 1.5}}, 0, 3.0},
        {"a link that lost a minute of ensembles", {{1, 100}, {2, 101}, {3, 102}, {63, 162}, {64, 163}}, 0, 63.0},
        {"lost ensembles before the first step", {{1, 100}, {91, 190}, {92, 191}}, 0, 91.0},
        {"slow pings", {{1, 100}, {2, 160}, {3, 220}, {4, 280}}, 0, 180.0},
        {"the same time twice", {{1, 100}, {2, 100}, {3, 101}}, 0, 1.0},
        {"a second back", {{1, 100}, {2, 101}, {3, 100}, {4, 101}}, 1, 2.0},
        {"half a minute on, one number on", {{1, 100}, {2, 101}, {3, 131.5}, {4, 132.5}}, 1, 2.0},
        {"eleven intervals of slow pings on", {{1, 100}, {2, 160}, {3, 820}, {4, 880}}, 1, 120.0},
        {"over an hour on at the first step", {{1, 100}, {2, 3701}, {3, 3702}}, 1, 1.0},
        {"back by a day less half an hour (half an hour on)", {{1, 7200}, {2, 7201}, {3, 7201 + 1800}, {4, 7201 + 1801}}, 1, 2.0},
        {"two breaks", {{1, 100}, {2, 101}, {3, 50}, {4, 51}, {5, 40000}, {6, 40001}}, 2, 3.0},
    };
    Channel c;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        DischargeEngine engine;
        for (const Step& s : k.steps) {
            const auto whole = static_cast<int>(s.seconds);
            engine.Process(c.ensemble(s.number, at(whole / 3600 % 24, whole / 60 % 60, whole % 60,
                                                   static_cast<int>((s.seconds - whole) * 1000 + 0.5))));
        }
        EXPECT_EQ(engine.TimeBreaks(), k.breaks);
        EXPECT_EQ(engine.BadEnsembles(), k.breaks);
        EXPECT_DOUBLE_EQ(engine.TotalTime(), k.time);
        // Every step taken moved the boat at c.boat: the distance is the time taken at that speed.
        EXPECT_NEAR(engine.DistanceTraveled(), c.boat * k.time, 1e-9);
    }
}

TEST(DischargeEngine, LinearGapFillWithTheNearBedMethod) {
    // Valid bins at 1.0 and 2.0 m around a bad bin at 1.5 m: q = 0.4, 0.2 gives 0.3 in the gap.
    const double depths[] = {1.0, 1.5, 2.0};
    const double east[] = {0.0, 0.0, 0.0};
    double north1[] = {-0.8, -32768.0, -0.4};  // x = -V*u with V = 1, T = 1, L = 0.5 gives 0.4, 0.2
    DischargeEngine engine;
    auto p = defaults();
    p.m_sBotQMethod = 2;
    p.m_bBegLeft = 0;
    engine.SetParams(p);
    DischargeEngine::Ensemble e;
    e.number = 1;
    e.time = at(1, 0, 0);
    e.bins = 3;
    e.riverDepth = 4.0;
    e.eastShip = 1.0;
    e.sideLobe = 3.0;
    e.binLength = 0.5;
    e.binDepths = depths;
    e.eastWater = east;
    e.northWater = north1;
    engine.Process(e);
    e.number = 2;
    e.time = at(1, 0, 1);
    engine.Process(e);
    auto range = engine.ValidRange();
    ASSERT_EQ(range.size(), 3u);
    EXPECT_NEAR(range[0], 0.4, 1e-12);
    EXPECT_NEAR(range[1], 0.3, 1e-12);
    EXPECT_NEAR(range[2], 0.2, 1e-12);
    EXPECT_NEAR(engine.TotalMidQ(), 0.9, 1e-12);
    EXPECT_EQ(engine.GoodBins(), 2);
}

// Neighbouring bins share a bound, and the engine raises a bound to the power once where the two
// heights agree to the last bit. Every figure stays what raising each bound of each bin gave, to
// the last bit: the figures below were made that way. Bins of 25 cm from 50 cm meet almost always
// to the bit, bins of 16 cm from 37 cm and of 20 cm from 44 cm about half the time; each transect
// has bad bins inside its valid range (the gaps are filled by the power law or by the line).
TEST(DischargeEngine, SharedBinBoundsLeaveEveryFigureAsItWasToTheLastBit) {
    struct Geometry {
        double binLength, firstBin;
    };
    struct Methods {
        int16_t top, bottom;
    };
    const Geometry geometries[] = {{0.25, 0.5}, {0.16, 0.37}, {0.20, 0.44}};
    const Methods methods[] = {{0, 0}, {1, 1}, {2, 2}, {0, 2}};
    std::string figures;
    for (const Geometry& g : geometries) {
        for (const Methods& m : methods) {
            DischargeEngine engine;
            auto p = defaults();
            p.m_bBegLeft = 0;
            p.m_sTopQMethod = m.top;
            p.m_sBotQMethod = m.bottom;
            p.m_dPowerCurveCoeff = 1.0 / 6.0;
            ASSERT_EQ(engine.SetParams(p), S_OK);
            for (uint32_t k = 0; k < 12; ++k) {
                Channel c;
                c.binLength = g.binLength;
                c.firstBinDepth = g.firstBin;
                c.depth = 3.0 + 0.37 * k;
                c.sideLobe = 0.94 * c.depth;
                c.bins = 30;
                c.boatNorth = 0.1 * std::sin(k);
                c.build();
                for (size_t i = 0; i < c.east.size(); ++i)
                    c.east[i] = 0.05 * std::cos(0.3 * static_cast<double>(i + k));
                c.north[3 + k % 4] = -32768.0;  // a bad bin inside the valid range
                c.east[9] = -32768.0;
                c.north[10] = -32768.0;  // and two in a row
                ASSERT_EQ(engine.Process(c.ensemble(k + 1, at(10, 0, static_cast<int>(k)))), S_OK);
            }
            char line[200];
            std::snprintf(line, sizeof line, "%a %a %a %a\n", engine.TotalDischarge(), engine.TotalTopQ(),
                          engine.TotalMidQ(), engine.TotalBotQ());
            figures += line;
        }
    }
    // Total, top, measured and bottom discharge, one line per geometry and methods, in the order above.
    const std::string expected =
        "-0x1.624b774204951p+6 -0x1.d80d73870abdep+2 -0x1.2e915513cdeadp+6 -0x1.6394af5c5fe61p+2\n"
        "-0x1.66aa19ab40c57p+6 -0x1.d2a09aa759506p+2 -0x1.2e915513cdeadp+6 -0x1.aeebaecfd45a1p+2\n"
        "-0x1.62419a4b6ecc5p+6 -0x1.d86f44e76facbp+2 -0x1.2e7ce1f437f67p+6 -0x1.63dc408bfdb13p+2\n"
        "-0x1.623b7d35687d6p+6 -0x1.d80d73870abdep+2 -0x1.2e7ce1f437f67p+6 -0x1.63dc408bfdb13p+2\n"
        "-0x1.6261895ba2176p+6 -0x1.6dae79a7476dcp+2 -0x1.256bb09654b3ep+6 -0x1.30d78956c7651p+3\n"
        "-0x1.693f825cc3304p+6 -0x1.6a9c187f10a44p+2 -0x1.256bb09654b3ep+6 -0x1.695081f3eb914p+3\n"
        "-0x1.6267fbed6a244p+6 -0x1.6dabab6f919f4p+2 -0x1.256aca1d61895p+6 -0x1.3113b8c87c07dp+3\n"
        "-0x1.626828d0e5813p+6 -0x1.6dae79a7476dcp+2 -0x1.256aca1d61895p+6 -0x1.3113b8c87c07dp+3\n"
        "-0x1.6267d58a256abp+6 -0x1.ac655e767b7b4p+2 -0x1.348d8e577a98dp+6 -0x1.313f14b431a28p+2\n"
        "-0x1.661d0e71226fcp+6 -0x1.a807ccdc551e4p+2 -0x1.348d8e577a98dp+6 -0x1.70f034be28518p+2\n"
        "-0x1.6266cd147f4c3p+6 -0x1.ac743947a4195p+2 -0x1.34854307c2658p+6 -0x1.31a467842a527p+2\n"
        "-0x1.6265df676cc25p+6 -0x1.ac655e767b7b4p+2 -0x1.34854307c2658p+6 -0x1.31a467842a527p+2\n";
    EXPECT_EQ(figures, expected);
}

TEST(DischargeEngine, PerBinValuesCoverTheValidRangeNotBinZero) {
    Channel c;
    DischargeEngine engine;
    auto p = defaults();
    p.m_sSkipTopBins = 3;
    engine.SetParams(p);
    runTwo(engine, c);
    const auto range = engine.ValidRange();
    ASSERT_EQ(range.size(), static_cast<size_t>(engine.LastValidBin() - engine.FirstValidBin() + 1));
    EXPECT_EQ(engine.FirstValidBin(), 3);
    for (double q : range) EXPECT_NE(std::fabs(q), DischargeEngine::kNoDischarge);
    // The deepest valid bin is the last value.
    EXPECT_DOUBLE_EQ(range.back(), engine.BinDischarge(engine.LastValidBin()) * engine.PresentSign());
}

TEST(DischargeEngine, ParametersAreStoredCheckedAndClamped) {
    DischargeEngine engine;
    auto p = defaults();
    EXPECT_EQ(p.m_sShorePingsAvg, 10);
    EXPECT_EQ(p.m_sCrossAreaType, 2);
    EXPECT_EQ(p.m_sTopQMethod, 1);
    EXPECT_DOUBLE_EQ(double(p.m_dPowerCurveCoeff), 1.0 / 6.0);

    auto q = p;
    q.m_sTopQMethod = 3;
    q.m_dBegDistance = 7.5;
    q.m_bBegLeft = 5;
    EXPECT_EQ(engine.SetParams(q), E_INVALIDARG);
    auto back = engine.Params();
    EXPECT_EQ(back.m_sTopQMethod, 1);  // the bad selector keeps its value
    EXPECT_EQ(double(back.m_dBegDistance), 7.5);
    EXPECT_EQ(back.m_bBegLeft, 1);

    struct Count {
        int16_t skipTop, skipAbove, shore;
        int16_t wantTop, wantAbove, wantShore;
    };
    for (const Count k : {Count{-1, 0, 10, 0, 0, 10}, Count{0, -4, 10, 0, 0, 10}, Count{0, 0, 0, 0, 0, 1},
                          Count{0, 0, -3, 0, 0, 1}}) {
        auto r = p;
        r.m_sSkipTopBins = k.skipTop;
        r.m_sSkipBinsAboveSidelobe = k.skipAbove;
        r.m_sShorePingsAvg = k.shore;
        EXPECT_EQ(engine.SetParams(r), E_INVALIDARG);
        EXPECT_EQ(engine.Params().m_sSkipTopBins, k.wantTop);
        EXPECT_EQ(engine.Params().m_sSkipBinsAboveSidelobe, k.wantAbove);
        EXPECT_EQ(engine.Params().m_sShorePingsAvg, k.wantShore);
    }
    engine.SetEndDistance(12.5);
    EXPECT_EQ(double(engine.Params().m_dEndDistance), 12.5);
}

TEST(DischargeEngine, MoreBinsThanItHoldsAreRefused) {
    Channel c;
    c.bins = 300;
    c.sideLobe = 200.0;
    c.depth = 300.0;
    c.build();
    DischargeEngine engine;
    EXPECT_EQ(engine.Process(c.ensemble(1, at(1, 0, 0))), E_INVALIDARG);
    EXPECT_EQ(engine.BadEnsembles(), 1u);
    auto e = c.ensemble(2, at(1, 0, 1));
    e.bins = -4;
    EXPECT_EQ(engine.Process(e), E_INVALIDARG);
    e.eastWater = nullptr;
    EXPECT_EQ(engine.Process(e), E_POINTER);
    EXPECT_EQ(engine.BadEnsembles(), 2u);
}

TEST(DischargeEngine, ResetKeepsOnlyTheWidth) {
    Channel c;
    c.boatNorth = 0.3;
    DischargeEngine engine;
    runTwo(engine, c);
    const double width = engine.TotalWidth();
    ASSERT_GT(width, 0.0);
    engine.Reset();
    EXPECT_EQ(engine.TotalWidth(), width);
    EXPECT_EQ(engine.TotalDischarge(), 0.0);
    EXPECT_EQ(engine.DistanceTraveled(), 0.0);
    EXPECT_EQ(engine.FirstValidBin(), -1);
    EXPECT_EQ(engine.MeanWaterSpeed(), -32768.0);
}

TEST(DischargeEngine, BinCountersKeepTheirFullRange) {
    // One usable bin per ensemble: the 16-bit view wraps, the full counter does not.
    const double depth[] = {0.5}, east[] = {0.1}, north[] = {0.2};
    DischargeEngine engine;
    DischargeEngine::Ensemble e;
    e.bins = 1;
    e.riverDepth = 3.0;
    e.eastShip = 0.5;
    e.sideLobe = 2.0;
    e.binLength = 0.25;
    e.binDepths = depth;
    e.eastWater = east;
    e.northWater = north;
    for (uint32_t n = 1; n <= 40000; ++n) {
        e.number = n;
        e.time = at(static_cast<int>(n / 3600 % 24), static_cast<int>(n / 60 % 60), static_cast<int>(n % 60));
        engine.Process(e);
    }
    EXPECT_EQ(engine.TotalBins(), 40000u);
    EXPECT_EQ(static_cast<int16_t>(engine.TotalBins() & 0xFFFF), -25536);
}

TEST(Bearing, CompassBearingOfVectors) {
    struct Case {
        double x, y, bearing;
    };
    const Case cases[] = {{5, 0, 0}, {1, 0.000001, 90}, {0, 1, 360}, {0, -1, 180}, {-1, -1, 225}, {1, 1, 45}, {-1, 1, 315}};
    for (const auto& c : cases) EXPECT_NEAR(ComputeBearing(c.x, c.y), c.bearing, 1e-4) << c.x << "," << c.y;
}
