#include <array>
#include <cmath>

#include "discharge/common/discharge_common.h"

namespace velmora::discharge {

void RotateVelocities(size_t count, double angleDegrees, double* east, double* north) {
    if (!count || !east || !north) return;
    constexpr double kPi = 3.141592653589793;
    const double c = std::cos(angleDegrees * kPi / 180.0);
    const double s = std::sin(angleDegrees * kPi / 180.0);
    for (size_t i = 0; i < count; ++i) {
        if (east[i] == kBadValue || north[i] == kBadValue) {
            east[i] = north[i] = kBadValue;
        } else if (east[i] == kBadVelocity || north[i] == kBadVelocity) {
            east[i] = north[i] = kBadVelocity;
        } else {
            const double e = east[i];
            const double n = north[i];
            east[i] = c * e - s * n;
            north[i] = s * e + c * n;
        }
    }
}

// With pitch P and roll R, heading aside, the instrument's frame turns to the level one by
//   x' = cos R x                     + sin R z
//   y' = sin P sin R x + cos P y - sin P cos R z
//   z' = -cos P sin R x + sin P y + cos P cos R z
// (z' is not needed: the discharge takes the horizontal velocities).
LevellingRows Levelling(const HeadTilt& tilt) {
    constexpr double kPi = 3.141592653589793;
    const double roll = tilt.rollDegrees * kPi / 180.0;
    double cp = 1.0, sp = 0.0, cr = 1.0, sr = 0.0;
    if (tilt.pitchDegrees == 0.0 && tilt.rollDegrees == 0.0) {
        // A level head takes no trigonometry: its angles are zeros (each with its sign, which its
        // sine keeps) and their cosines 1. An upward-looking one is turned over by half a turn,
        // whose cosine and sine are taken from the library once, as a tilted head's would be.
        sp = tilt.pitchDegrees * kPi / 180.0;
        sr = roll;
        if (tilt.upLooking) {
            static const std::array<double, 2> halfTurn = [] {
                volatile double angle = kPi;  // as the library computes it for a tilted head
                return std::array<double, 2>{std::cos(angle), std::sin(angle)};
            }();
            cr = halfTurn[0];
            sr = halfTurn[1];
        }
    } else {
        const double cosRoll = std::cos(roll);
        const double pitch = std::atan(std::tan(tilt.pitchDegrees * kPi / 180.0) * cosRoll);
        cp = std::cos(pitch);
        sp = std::sin(pitch);
        if (tilt.upLooking) {
            cr = std::cos(roll + kPi);
            sr = std::sin(roll + kPi);
        } else {
            cr = cosRoll;
            sr = std::sin(roll);
        }
    }
    return {{{cr, 0.0, sr}, {sp * sr, cp, -sp * cr}}};
}

void LevelVelocities(size_t count, const LevellingRows& rows, double* x, double* y, const double* z, double bad) {
    if (!count || !x || !y || !z) return;
    const bool tilted = Tilted(rows);
    for (size_t i = 0; i < count; ++i) LevelVelocity(rows, tilted, x[i], y[i], z[i], bad);
}

}  // namespace velmora::discharge
