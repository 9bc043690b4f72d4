#include "discharge/common/discharge_common.h"

#include <gtest/gtest.h>

#include <array>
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

// A time step that cannot be taken: no step, the position stays, the next step starts from it.
TEST(BoatTrack, ARestartTakesNoStep) {
    CBoatTrack track;
    track.Update(at(10, 0, 0, 0), 1.0, 0.5);
    track.Update(at(10, 0, 2, 0), 1.0, 0.5);
    track.Restart(at(9, 0, 0, 0));
    EXPECT_FALSE(track.m_bValid);
    EXPECT_DOUBLE_EQ(track.m_dEast, 2.0);
    EXPECT_DOUBLE_EQ(track.m_dStepEast, 2.0);  // keeps the last step, as a bad velocity does
    EXPECT_DOUBLE_EQ(track.m_dElapsed, 2.0);
    track.Update(at(9, 0, 1, 0), 1.0, 0.5);
    EXPECT_DOUBLE_EQ(track.m_dStepEast, 1.0);
    EXPECT_DOUBLE_EQ(track.m_dEast, 3.0);
    EXPECT_DOUBLE_EQ(track.m_dElapsed, 3.0);

    CBoatTrack fresh;  // a restart before any update starts the track
    fresh.Restart(at(9, 0, 0, 0));
    fresh.Update(at(9, 0, 4, 0), 0.5, 0.0);
    EXPECT_DOUBLE_EQ(fresh.m_dEast, 2.0);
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

// Velocities across a tilted head levelled by its own pitch and roll. The instrument's convention:
// a positive pitch raises the head's forward (y) axis, a positive roll lowers its starboard (x)
// axis, the pitch sensor hangs in the roll (its reading is corrected by atan(tan pitch x cos roll)),
// and an upward-looking head is turned over about its forward axis. Water flowing level, seen across
// the tilted head, comes out level again; a velocity with a bad component is bad.
TEST(Levelling, VelocitiesAcrossATiltedHeadComeOutLevel) {
    constexpr double kBad = -32.768, kPi = 3.14159265358979323846;
    const double c30 = std::cos(kPi / 6.0), c20 = std::cos(kPi / 9.0), s20 = std::sin(kPi / 9.0);
    struct Case {
        const char* what;
        HeadTilt tilt;
        std::array<double, 3> across;  // x, y, z across the head
        double x, y;                   // level: starboard and forward
    };
    const Case cases[] = {
        {"level", {0.0, 0.0, false}, {0.3, -0.2, 0.1}, 0.3, -0.2},
        {"pitched 30 degrees, water flowing forward", {30.0, 0.0, false}, {0.0, c30, -0.5}, 0.0, 1.0},
        {"rolled 20 degrees, water flowing to starboard", {0.0, 20.0, false}, {c20, 0.0, s20}, 1.0, 0.0},
        // pitch 45 read in a roll of 60 is a pitch of atan(1/2): the forward axis 2/sqrt(5) level
        {"pitch read in the roll", {45.0, 60.0, false}, {0.0, 1.0, 0.0}, 0.0, 2.0 / std::sqrt(5.0)},
        {"looking up, level", {0.0, 0.0, true}, {0.3, -0.2, 0.1}, -0.3, -0.2},
        {"looking up, pitched", {10.0, 0.0, true}, {0.0, 0.0, 1.0}, 0.0, std::sin(kPi / 18.0)},
        {"bad along the axis of a tilted head", {5.0, 5.0, false}, {0.3, -0.2, kBad}, kBad, kBad},
        {"bad along the axis of a level head, which needs none of it", {0.0, 0.0, false}, {0.3, -0.2, kBad}, 0.3, -0.2},
        {"bad across", {0.0, 0.0, false}, {kBad, -0.2, 0.1}, kBad, kBad},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        double x = c.across[0], y = c.across[1];
        LevelVelocities(1, Levelling(c.tilt), &x, &y, &c.across[2], kBad);
        EXPECT_NEAR(x, c.x, 1e-12);
        EXPECT_NEAR(y, c.y, 1e-12);
    }
    // A level head's velocities are taken exactly as they are.
    double x = 0.123, y = -0.456;
    const double z = 0.789;
    LevelVelocities(1, Levelling({}), &x, &y, &z, kBad);
    EXPECT_EQ(x, 0.123);
    EXPECT_EQ(y, -0.456);
}

// A head at no tilt is levelled without trigonometry; its rows are still, to the bit, what the
// trigonometry gives (the signs of the zeros included, which a direction of a zero velocity
// shows), looking down or up, and so are those of a head tilted a hundredth of a degree.
TEST(Levelling, ALevelHeadsRowsAreTheTrigonometrysToTheBit) {
    const auto trigonometry = [](HeadTilt tilt) {
        constexpr double kPi = 3.141592653589793;
        volatile double pitchDegrees = tilt.pitchDegrees, rollDegrees = tilt.rollDegrees;  // computed as it runs
        const double roll = rollDegrees * kPi / 180.0;
        const double pitch = std::atan(std::tan(pitchDegrees * kPi / 180.0) * std::cos(roll));
        const double turned = tilt.upLooking ? roll + kPi : roll;
        const double cp = std::cos(pitch), sp = std::sin(pitch), cr = std::cos(turned), sr = std::sin(turned);
        return LevellingRows{{{cr, 0.0, sr}, {sp * sr, cp, -sp * cr}}};
    };
    for (const bool up : {false, true}) {
        for (const double pitch : {0.0, -0.0, 0.01}) {
            for (const double roll : {0.0, -0.0, -0.01}) {
                const HeadTilt tilt{pitch, roll, up};
                SCOPED_TRACE(testing::Message() << "pitch " << std::signbit(pitch) << pitch << ", roll "
                                                << std::signbit(roll) << roll << (up ? ", looking up" : ""));
                const LevellingRows got = Levelling(tilt), want = trigonometry(tilt);
                for (size_t r = 0; r < 2; ++r) {
                    for (size_t k = 0; k < 3; ++k) {
                        EXPECT_EQ(got[r][k], want[r][k]) << r << "," << k;
                        EXPECT_EQ(std::signbit(got[r][k]), std::signbit(want[r][k])) << r << "," << k;
                    }
                }
            }
        }
    }
}

// What a head measures along its beams for a uniform flow (x, y, z) in instrument coordinates:
// beams 1 and 2 lean along x, 3 and 4 along y; a concave head's beams cross to the other side.
std::array<double, 4> Beams(double x, double y, double z, double angle, bool convex) {
    const double t = angle * 3.14159265358979323846 / 180.0, s = std::sin(t), c = std::cos(t);
    const double side = convex ? 1.0 : -1.0;
    return {side * x * s + z * c, -side * x * s + z * c, -side * y * s + z * c, side * y * s + z * c};
}

TEST(BeamTransform, FourBeamsThreeBeamsAndTooFew) {
    constexpr double kBad = -32.768;
    const double root2 = std::sqrt(2.0);
    struct Case {
        const char* name;
        std::array<double, 4> beams;
        BeamGeometry head;
        double bad;
        InstrumentVelocity want;  // kBad where nothing is known
    };
    const auto flow = Beams(0.8, -0.3, 0.05, 20.0, true);
    const auto without = [&](size_t beam, double bad) {
        auto b = flow;
        b[beam] = bad;
        return b;
    };
    const Case cases[] = {
        // at 30 degrees sin = 1/2: beam 1 alone moving 0.1 towards the head
        {"four beams, one moving", {0.1, 0.0, 0.0, 0.0}, {30.0, true}, kBad,
         {0.1, 0.0, 0.1 / (4.0 * std::cos(3.14159265358979323846 / 6.0)), 0.1 / root2}},
        {"four beams, across y", {0.0, 0.0, -0.25, 0.25}, {30.0, true}, kBad, {0.0, 0.5, 0.0, 0.0}},
        {"four beams, uniform flow", flow, {20.0, true}, kBad, {0.8, -0.3, 0.05, 0.0}},
        {"concave head turns x and y over", flow, {20.0, false}, kBad, {-0.8, 0.3, 0.05, 0.0}},
        {"beam 1 bad", without(0, kBad), {20.0, true}, kBad, {0.8, -0.3, 0.05, kBad}},
        {"beam 2 bad", without(1, kBad), {20.0, true}, kBad, {0.8, -0.3, 0.05, kBad}},
        {"beam 3 bad", without(2, kBad), {20.0, true}, kBad, {0.8, -0.3, 0.05, kBad}},
        {"beam 4 bad", without(3, kBad), {20.0, true}, kBad, {0.8, -0.3, 0.05, kBad}},
        {"bottom-track marker, beam 3 bad", without(2, -32768.0), {20.0, true}, -32768.0,
         {0.8, -0.3, 0.05, -32768.0}},
        {"beams 1 and 3 bad", {kBad, flow[1], kBad, flow[3]}, {20.0, true}, kBad, {kBad, kBad, kBad, kBad}},
        {"beams 3 and 4 bad", {flow[0], flow[1], kBad, kBad}, {20.0, true}, kBad, {kBad, kBad, kBad, kBad}},
        {"all bad", {kBad, kBad, kBad, kBad}, {20.0, true}, kBad, {kBad, kBad, kBad, kBad}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const InstrumentVelocity v = BeamToInstrument(c.beams, c.head, c.bad);
        const double got[] = {v.x, v.y, v.z, v.error};
        const double want[] = {c.want.x, c.want.y, c.want.z, c.want.error};
        for (int k = 0; k < 4; ++k) {
            if (want[k] == c.bad) EXPECT_EQ(got[k], c.bad) << k;
            else EXPECT_NEAR(got[k], want[k], 1e-12) << k;
        }
    }
}

// A real head's beams lean by angles of their own, which the instrument measures and records as its
// transformation. Through that transformation a uniform flow comes back as it was, from four beams
// or from any three; through the ideal transformation of the nominal beam angle it comes back as
// many per cent too fast as the beams lean further out. A transformation that gives a missing beam
// no weight in the error velocity cannot stand in for that beam.
TEST(BeamTransform, AHeadsOwnTransformationGivesTheFlowBack) {
    constexpr double kBad = -32.768;
    constexpr double kPi = 3.14159265358979323846;
    const double t12 = 20.6 * kPi / 180.0, t34 = 19.7 * kPi / 180.0;  // beams 1-2 and beams 3-4
    const double s12 = std::sin(t12), c12 = std::cos(t12), s34 = std::sin(t34), c34 = std::cos(t34);
    const double x = 0.8, y = -0.3, z = 0.05;
    const std::array<double, 4> beams = {x * s12 + z * c12, -x * s12 + z * c12, -y * s34 + z * c34, y * s34 + z * c34};
    // x and y from each pair, z from all four, the error as the difference of the two pairs' z
    const BeamMatrix own = {{{1 / (2 * s12), -1 / (2 * s12), 0, 0},
                             {0, 0, -1 / (2 * s34), 1 / (2 * s34)},
                             {1 / (4 * c12), 1 / (4 * c12), 1 / (4 * c34), 1 / (4 * c34)},
                             {1 / (2 * c12), 1 / (2 * c12), -1 / (2 * c34), -1 / (2 * c34)}}};
    for (int missing = -1; missing < 4; ++missing) {
        SCOPED_TRACE(missing);
        std::array<double, 4> b = beams;
        if (missing >= 0) b[static_cast<size_t>(missing)] = kBad;
        const InstrumentVelocity v = BeamToInstrument(b, own, kBad);
        EXPECT_NEAR(v.x, x, 1e-12);
        EXPECT_NEAR(v.y, y, 1e-12);
        EXPECT_NEAR(v.z, z, 1e-12);
        if (missing < 0) {
            EXPECT_NEAR(v.error, 0.0, 1e-12);
        } else {
            EXPECT_EQ(v.error, kBad);
        }
    }
    const InstrumentVelocity ideal = BeamToInstrument(beams, BeamGeometry{20.0, true}, kBad);
    EXPECT_NEAR(ideal.x / x, s12 / std::sin(20.0 * kPi / 180.0), 1e-12);  // about 2.9 % too fast
    EXPECT_NEAR(ideal.y / y, s34 / std::sin(20.0 * kPi / 180.0), 1e-12);  // about 1.4 % too slow

    BeamMatrix blind = own;
    blind[3][2] = 0.0;
    const InstrumentVelocity without = BeamToInstrument({beams[0], beams[1], kBad, beams[3]}, blind, kBad);
    EXPECT_EQ(without.x, kBad);
    EXPECT_EQ(without.y, kBad);
}
