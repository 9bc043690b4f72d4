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
BeamMatrix NominalBeamMatrix(const BeamGeometry& head) {
    const double t = head.beamAngleDegrees * 3.14159265358979323846 / 180.0;
    const double sine = std::sin(t), cosine = std::cos(t);
    const double a = (head.convex ? 1.0 : -1.0) / (2.0 * sine);
    const double b = 1.0 / (4.0 * cosine);
    const double d = 1.0 / (2.0 * std::sqrt(2.0) * sine);
    return {{{a, -a, 0.0, 0.0}, {0.0, 0.0, -a, a}, {b, b, b, b}, {d, d, -d, -d}}};
}

InstrumentVelocity BeamToInstrument(const std::array<double, 4>& beams, const BeamMatrix& matrix, double bad) {
    InstrumentVelocity v{bad, bad, bad, bad};
    std::array<double, 4> b = beams;
    int missing = -1;
    for (int i = 0; i < 4; ++i) {
        if (b[static_cast<size_t>(i)] != bad) continue;
        if (missing >= 0) return v;  // two beams bad: no solution
        missing = i;
    }
    const auto row = [&](size_t r) {
        double sum = 0.0;
        for (size_t k = 0; k < 4; ++k) sum += matrix[r][k] * b[k];
        return sum;
    };
    if (missing >= 0) {
        // The missing beam is the one that leaves no error velocity.
        const auto m = static_cast<size_t>(missing);
        const double weight = matrix[3][m];
        if (!std::isfinite(weight) || weight == 0.0) return v;
        b[m] = 0.0;
        b[m] = -row(3) / weight;
    }
    v.x = row(0);
    v.y = row(1);
    v.z = row(2);
    // a three-beam solution has no error velocity left to tell
    if (missing < 0) v.error = row(3);
    return v;
}

InstrumentVelocity BeamToInstrument(const std::array<double, 4>& beams, const BeamGeometry& head, double bad) {
    const double t = head.beamAngleDegrees * 3.14159265358979323846 / 180.0;
    if (!(std::sin(t) > 0.0) || !(std::cos(t) > 0.0)) return {bad, bad, bad, bad};
    return BeamToInstrument(beams, NominalBeamMatrix(head), bad);
}

}  // namespace velmora::discharge
