#include <cmath>

#include "discharge/common/discharge_common.h"

namespace velmora::discharge {

// The head: four beams tilted by the beam angle t from the instrument's axis, beams 1 and 2 in
// the x-z plane, beams 3 and 4 in the y-z plane. A beam's velocity is the water's velocity along
// the beam, positive towards the transducer. For a convex head, with (x, y, z) the velocity in
// instrument coordinates (z along the axis, towards the transducer of a down-looking head):
//   b1 = x sin t + z cos t      b3 = -y sin t + z cos t
//   b2 = -x sin t + z cos t     b4 = y sin t + z cos t
// A concave head has each beam crossing to the other side of the axis: x and y change sign.
// Solved:
//   x = (b1 - b2) / (2 sin t)   y = (b4 - b3) / (2 sin t)   z = (b1 + b2 + b3 + b4) / (4 cos t)
// Four beams measure three components once too often; what does not fit a uniform flow over the
// four beams is the error velocity (b1 + b2 - b3 - b4) / (2 sqrt(2) sin t), zero for uniform flow.
// With one beam bad, taking the error velocity as zero gives it back: b1 + b2 = b3 + b4.
InstrumentVelocity BeamToInstrument(const std::array<double, 4>& beams, const BeamGeometry& head, double bad) {
    InstrumentVelocity v{bad, bad, bad, bad};
    std::array<double, 4> b = beams;
    int missing = -1;
    for (int i = 0; i < 4; ++i) {
        if (b[static_cast<size_t>(i)] != bad) continue;
        if (missing >= 0) return v;  // two beams bad: no solution
        missing = i;
    }
    const double t = head.beamAngleDegrees * 3.14159265358979323846 / 180.0;
    const double sine = std::sin(t), cosine = std::cos(t);
    if (!(sine > 0.0) || !(cosine > 0.0)) return v;
    switch (missing) {
        case 0: b[0] = b[2] + b[3] - b[1]; break;
        case 1: b[1] = b[2] + b[3] - b[0]; break;
        case 2: b[2] = b[0] + b[1] - b[3]; break;
        case 3: b[3] = b[0] + b[1] - b[2]; break;
        default: break;
    }
    const double side = head.convex ? 1.0 : -1.0;
    v.x = side * (b[0] - b[1]) / (2.0 * sine);
    v.y = side * (b[3] - b[2]) / (2.0 * sine);
    v.z = (b[0] + b[1] + b[2] + b[3]) / (4.0 * cosine);
    // a three-beam solution has no error velocity left to tell
    if (missing < 0) v.error = (b[0] + b[1] - b[2] - b[3]) / (2.0 * std::sqrt(2.0) * sine);
    return v;
}

}  // namespace velmora::discharge
