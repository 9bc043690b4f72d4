#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tools/simulator/compass_model.h"

namespace velmora::simulator {
namespace {

TEST(CompassModel, ExactCalibrationReportsTheAttitudeTurnedHalfRound) {
    // The sensor sits half round in the instrument: it reports 180 degrees on, pitch and roll
    // with their signs turned, which the compass page takes back.
    const CompassModel model;
    const Attitude cases[] = {{0, 0, 0},     {90, 0, 0},     {200, 0, 0},   {359, 0, 0},
                              {45, 20, 0},   {135, -30, 10}, {300, 5, -25}, {10, 60, 40}};
    for (const Attitude& a : cases) {
        const SensorSolution s = CompassModel::Solve(model.Read(a), model.Ideal());
        EXPECT_NEAR(Wrap180(s.heading - a.heading - 180.0), 0.0, 0.02) << a.heading << " " << a.pitch << " " << a.roll;
        EXPECT_NEAR(s.pitch, -a.pitch, 1e-9) << a.heading << " " << a.pitch << " " << a.roll;
        EXPECT_NEAR(s.roll, -a.roll, 1e-9) << a.heading << " " << a.pitch << " " << a.roll;
        EXPECT_NEAR(std::hypot(s.field[0], s.field[1], s.field[2]), std::hypot(20.0, 45.0), 0.01);
    }
    // Gravity along the sensor's axes: level, it points down its z axis.
    const SensorReading level = model.Read({123, 0, 0});
    EXPECT_NEAR(level.gravity[2], -1.0, 1e-12);
}

TEST(CompassModel, InstrumentIronShowsAsSeveralDegreesOfHeadingError) {
    const CompassModel model;
    const double raw = model.MaxHeadingError(model.Factory());
    EXPECT_GT(raw, 4.0);
    EXPECT_LT(raw, 15.0);
    EXPECT_LT(model.MaxHeadingError(model.Ideal()), 0.02);
    EXPECT_LT(model.MaxHeadingError(model.Ideal(), 30.0, -20.0), 0.02);

    // Hard iron alone gives a one-cycle error: opposite headings err the opposite way.
    MagneticOptions hard;
    hard.softIron = kIdentity;
    hard.hardIron = {0.0, 2.0, 0.0};
    const CompassModel hardOnly(hard);
    const double at0 = hardOnly.HeadingError(hardOnly.Factory(), {90, 0, 0});
    EXPECT_NEAR(hardOnly.HeadingError(hardOnly.Factory(), {270, 0, 0}), -at0, 0.05);  // counts are whole
    EXPECT_NEAR(std::fabs(at0), std::atan(2.0 / 20.0) * 180.0 / 3.141592653589793, 0.05);

    MagneticOptions clean = hard;
    clean.hardIron = {};
    const CompassModel none(clean);
    EXPECT_LT(none.MaxHeadingError(none.Factory()), 0.02);
}

TEST(CompassRotation, ScriptedStepsTakeReadingsInTurnAndStartOver) {
    auto rotation = CompassRotation::Scripted({{10, 1, 2}, {20, 3, 4}, {30, 5, 6}}, 2);
    const double expected[] = {10, 10, 20, 20, 30, 30, 10, 10};
    for (double heading : expected) EXPECT_EQ(rotation.Next(999999).heading, heading);  // time plays no part
    EXPECT_EQ(CompassRotation::Scripted({}).Next(0).heading, 0.0);

    // Headings at the middle of each step; a turn at each pitch, or every pitch at each heading.
    const double pitches[] = {-10.0, 15.0};
    auto headingsAndPitches = [](const std::vector<Attitude>& steps) {
        std::vector<std::pair<double, double>> out;
        for (const auto& a : steps) out.emplace_back(a.heading, a.pitch);
        return out;
    };
    const auto turns = CompassRotation::Turns(pitches, 90.0, 5.0);
    EXPECT_EQ(headingsAndPitches(turns), (std::vector<std::pair<double, double>>{
                                             {45, -10}, {135, -10}, {225, -10}, {315, -10},
                                             {45, 15}, {135, 15}, {225, 15}, {315, 15}}));
    // The roll swings with the heading, a quarter turn on at the next pitch.
    EXPECT_NEAR(turns[0].roll, 5.0 * std::sin(45.0 * 3.141592653589793 / 180.0), 1e-12);
    EXPECT_NEAR(turns[5].roll, 5.0 * std::sin(225.0 * 3.141592653589793 / 180.0), 1e-12);
    EXPECT_EQ(headingsAndPitches(CompassRotation::Nods(pitches, 120.0)),
              (std::vector<std::pair<double, double>>{{60, -10}, {60, 15}, {180, -10}, {180, 15}, {300, -10}, {300, 15}}));
    EXPECT_TRUE(CompassRotation::Turns(pitches, 0.0).empty());
}

TEST(CompassRotation, TimedTurnsAtItsRateOnTheClock) {
    auto turn = CompassRotation::Timed(30.0, {350.0, 2.0, -1.0}, 20.0, 10.0, 8.0);
    struct Case {
        uint32_t elapsedMs;
        double heading, pitch, roll;
    };
    const Case cases[] = {
        {0, 350.0, 2.0, 9.0},    // roll a quarter swing ahead of pitch
        {1000, 20.0, 2.0 + 20.0 * std::sin(3.141592653589793 / 4), -1.0 + 10.0 * std::cos(3.141592653589793 / 4)},
        {2000, 50.0, 22.0, -1.0},
        {6000, 170.0, -18.0, -1.0},
        {12000, 350.0, 2.0, -11.0},
    };
    for (const Case& c : cases) {
        const Attitude a = turn.Next(c.elapsedMs);
        EXPECT_NEAR(a.heading, c.heading, 1e-9) << c.elapsedMs;
        EXPECT_NEAR(a.pitch, c.pitch, 1e-9) << c.elapsedMs;
        EXPECT_NEAR(a.roll, c.roll, 1e-9) << c.elapsedMs;
    }
    // Turning the other way.
    EXPECT_NEAR(CompassRotation::Timed(-45.0).Next(3000).heading, 225.0, 1e-9);
}

}  // namespace
}  // namespace velmora::simulator
