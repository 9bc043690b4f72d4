#include "discharge/common/discharge_common.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace velmora::discharge;

namespace {
SYSTEMTIME at(int h, int m, int s, int ms, int day = 1) {
    SYSTEMTIME t{};
    t.wYear = 24;
    t.wMonth = 7;
    t.wDay = static_cast<uint16_t>(day);
    t.wHour = static_cast<uint16_t>(h);
    t.wMinute = static_cast<uint16_t>(m);
    t.wSecond = static_cast<uint16_t>(s);
    t.wMilliseconds = static_cast<uint16_t>(ms);
    return t;
}
}  // namespace

TEST(TimeStep, TimeOfDayDifferenceWrapsAtMidnightAndIgnoresTheDate) {
    EXPECT_DOUBLE_EQ(TimeOfDayDifference(at(23, 59, 59, 500), at(0, 0, 0, 500, 2)), 1.0);
    EXPECT_DOUBLE_EQ(TimeOfDayDifference(at(10, 0, 0, 0), at(10, 0, 0, 0, 2)), 0.0);
    EXPECT_NEAR(TimeOfDayDifference(at(10, 0, 0, 0), at(10, 1, 2, 250)), 62.25, 1e-12);
}

TEST(BoatTrack, StepsFromValidVelocitiesOnly) {
    CBoatTrack track;
    track.Reset();
    track.Update(at(10, 0, 0, 0), 1.0, 0.5);
    EXPECT_FALSE(track.m_bValid);
    EXPECT_EQ(track.m_dEast, 0.0);
    track.Update(at(10, 0, 2, 0), 1.0, 0.5);
    EXPECT_TRUE(track.m_bValid);
    EXPECT_DOUBLE_EQ(track.m_dStepEast, 2.0);
    EXPECT_DOUBLE_EQ(track.m_dStepNorth, 1.0);
    EXPECT_DOUBLE_EQ(track.m_dPath, std::sqrt(5.0));
    track.Update(at(10, 0, 3, 0), -32768.0, 0.5);
    EXPECT_FALSE(track.m_bValid);
    EXPECT_DOUBLE_EQ(track.m_dStepEast, 2.0);  // keeps the last step
    track.Update(at(10, 0, 4, 0), 1.0, 0.0);   // the step spans from the last good time
    EXPECT_DOUBLE_EQ(track.m_dStepEast, 2.0);
    EXPECT_DOUBLE_EQ(track.m_dElapsed, 4.0);
}

TEST(Rotation, TurnsPairsAndKeepsBadValuesBad) {
    struct Case {
        double east, north, angle, wantEast, wantNorth;
    };
    const Case cases[] = {
        {1.0, 0.0, -90.0, 0.0, -1.0},
        {0.0, 1.0, 90.0, -1.0, 0.0},
        {-32768.0, 0.5, 30.0, -32768.0, -32768.0},
        {0.2, -32.768, 30.0, -32.768, -32.768},
        {-32.768, -32768.0, 30.0, -32768.0, -32768.0},
    };
    for (const auto& c : cases) {
        double e = c.east, n = c.north;
        RotateVelocities(1, c.angle, &e, &n);
        EXPECT_NEAR(e, c.wantEast, 1e-12);
        EXPECT_NEAR(n, c.wantNorth, 1e-12);
    }
    double e = 1.0, n = 2.0;
    RotateVelocities(0, 45.0, &e, &n);
    EXPECT_EQ(e, 1.0);
    EXPECT_EQ(n, 2.0);
}
