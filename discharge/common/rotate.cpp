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

}  // namespace velmora::discharge
