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
    const double pitch = std::atan(std::tan(tilt.pitchDegrees * kPi / 180.0) * std::cos(roll));
    const double turned = tilt.upLooking ? roll + kPi : roll;
    const double cp = std::cos(pitch), sp = std::sin(pitch);
    const double cr = std::cos(turned), sr = std::sin(turned);
    return {{{cr, 0.0, sr}, {sp * sr, cp, -sp * cr}}};
}

void LevelVelocities(size_t count, const LevellingRows& rows, double* x, double* y, const double* z, double bad) {
    if (!count || !x || !y || !z) return;
    // A level head's horizontal velocities need nothing along its axis.
    const bool tilted = rows[0][2] != 0.0 || rows[1][2] != 0.0;
    for (size_t i = 0; i < count; ++i) {
        if (x[i] == bad || y[i] == bad || (tilted && z[i] == bad)) {
            x[i] = y[i] = bad;
            continue;
        }
        const std::array<double, 3> v{x[i], y[i], z[i]};
        const auto row = [&v](const std::array<double, 3>& r) { return r[0] * v[0] + r[1] * v[1] + r[2] * v[2]; };
        x[i] = row(rows[0]);
        y[i] = row(rows[1]);
    }
}

}  // namespace velmora::discharge
