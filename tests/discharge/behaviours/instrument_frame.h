// Recordings in instrument coordinates made from recordings in ship or earth coordinates, as an
// instrument set to instrument coordinates would have recorded the same water: each ensemble's
// water and bottom-track velocities turned back across the head with the ensemble's own heading
// (earth ones only), pitch and roll, by the instrument's convention (the pitch corrected for the
// roll, an upward-looking head turned over), the coordinate-transform byte saying instrument, the
// checksum made again. The velocities are rounded to the recording's millimetres per second, as the
// instrument rounds them; a velocity with a bad component is bad in all three.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include "earth_frame.h"

namespace velmora::test {

namespace instrument_frame {

using Rows = std::array<std::array<double, 3>, 3>;

// The rotation that levels a head of this tilt (rows: starboard, forward, up), heading aside.
inline Rows Levelling(double pitchDegrees, double rollDegrees, bool upLooking) {
    constexpr double kPi = 3.141592653589793;
    const double r = rollDegrees * kPi / 180.0;
    const double p = std::atan(std::tan(pitchDegrees * kPi / 180.0) * std::cos(r));
    const double turned = upLooking ? r + kPi : r;
    const double cp = std::cos(p), sp = std::sin(p), cr = std::cos(turned), sr = std::sin(turned);
    return {{{cr, 0.0, sr}, {sp * sr, cp, -sp * cr}, {-cp * sr, sp, cp * cr}}};
}

// The (x, y, z) triple at `at` (signed millimetres per second), recorded in the earth's or the
// ship's frame, turned back across the head: by the heading first when it is the earth's.
inline void TurnBack(std::span<uint8_t> b, size_t at, const Rows& level, bool earth, double headingDegrees) {
    using earth_frame::Put16;
    using earth_frame::U16;
    constexpr int16_t kBad = -32768;
    std::array<double, 3> v{};
    bool bad = false;
    for (size_t k = 0; k < 3; ++k) {
        const auto value = static_cast<int16_t>(U16(b, at + 2 * k));
        bad = bad || value == kBad;
        v[k] = value;
    }
    if (bad) {
        for (size_t k = 0; k < 3; ++k) Put16(b, at + 2 * k, static_cast<uint16_t>(kBad));
        return;
    }
    if (earth) {
        const double h = headingDegrees * 3.141592653589793 / 180.0;
        const double east = v[0], north = v[1];
        v[0] = std::cos(h) * east - std::sin(h) * north;
        v[1] = std::sin(h) * east + std::cos(h) * north;
    }
    for (size_t k = 0; k < 3; ++k) {
        // the levelling's inverse is its transpose
        const double across = level[0][k] * v[0] + level[1][k] * v[1] + level[2][k] * v[2];
        Put16(b, at + 2 * k,
              static_cast<uint16_t>(static_cast<int16_t>(std::lround(std::clamp(across, -32767.0, 32767.0)))));
    }
}

}  // namespace instrument_frame

// The frame (checksum included) as the instrument would have recorded it in instrument
// coordinates; a frame in beam or instrument coordinates, or without its leaders, comes back as it
// is.
inline std::vector<uint8_t> TurnedToInstrument(std::vector<uint8_t> frame) {
    using namespace earth_frame;
    using namespace instrument_frame;
    const auto at = PlacesOf(frame, 24);
    if (!at || (at->frameBits != 2 && at->frameBits != 3)) return frame;
    const bool earth = at->frameBits == 3;
    const double heading = U16(frame, at->variable + 18) * 0.01;
    const double pitch = static_cast<int16_t>(U16(frame, at->variable + 20)) * 0.01;
    const double roll = static_cast<int16_t>(U16(frame, at->variable + 22)) * 0.01;
    const Rows level = Levelling(pitch, roll, (frame[at->fixed + 4] & 0x80) != 0);
    TurnEachVelocity(frame, *at, 1, [&](size_t velocity) { TurnBack(frame, velocity, level, earth, heading); });
    return frame;
}

}  // namespace velmora::test
