// Small pieces both discharge computations share: the time step between two ensemble times, the
// boat track, the compass rotation of east/north velocity pairs, the levelling of velocities across
// a tilted head, and the turning of beam velocities into instrument coordinates.
#pragma once

#include <array>
#include <cstddef>

#include "platform/clock/clock.h"

namespace velmora::discharge {

// Bad-value markers: -32768.0 in results, -32.768 in the codec's velocities (m/s).
inline constexpr double kBadValue = -32768.0;
inline constexpr double kBadVelocity = -32.768;

// Seconds from a to b by time of day only (hour, minute, second, milliseconds); 86400 is added
// when the difference is negative, so a step over midnight counts as within one day.
double TimeOfDayDifference(const SYSTEMTIME& a, const SYSTEMTIME& b);

// The boat track from bottom-track velocities, step by step.
class CBoatTrack {
public:
    void Reset();
    // One step at time t with the boat's east and north velocity (m/s). The first update after
    // Reset only records the time; a bad velocity (-32768.0) makes no step.
    void Update(const SYSTEMTIME& t, double eastVelocity, double northVelocity);
    // A time step that cannot be taken (the clock went back or jumped): no step, the last step's
    // values stay, and the next step is taken from t.
    void Restart(const SYSTEMTIME& t);

    bool m_bValid = false;  // the last update produced a step
    SYSTEMTIME m_stFirst{};
    SYSTEMTIME m_stPrevious{};
    double m_dStepEast = 0.0;
    double m_dStepNorth = 0.0;
    double m_dEast = 0.0;
    double m_dNorth = 0.0;
    double m_dPath = 0.0;
    double m_dElapsed = 0.0;
};

// Rotates `count` east/north pairs in place by `angleDegrees` counter-clockwise in the east/north
// plane (every compass bearing drops by the angle). Bad pairs stay bad: -32768.0 in either value
// makes both -32768.0, else -32.768 in either makes both -32.768.
void RotateVelocities(size_t count, double angleDegrees, double* east, double* north);

// How the head lay when it measured, as its tilt sensors record it: pitch and roll in degrees, and
// whether it looked up.
struct HeadTilt {
    double pitchDegrees = 0.0;
    double rollDegrees = 0.0;
    bool upLooking = false;
};

// The two rows of the rotation that levels a tilted head: the velocity (x, y, z) across and along
// the head (z along its axis) as its horizontal part (x', y'), x' to starboard and y' forward as
// the head's own x and y would be had it lain level. The instrument's convention: its pitch sensor
// hangs in the roll, so the pitch is first corrected for the roll (atan(tan pitch x cos roll)),
// and an upward-looking head is turned over (its roll plus 180 degrees). A level head's rows
// take x and y as they are.
using LevellingRows = std::array<std::array<double, 3>, 2>;
LevellingRows Levelling(const HeadTilt& tilt);

// Whether the rows need the velocity along the head's axis: a level head's do not.
inline bool Tilted(const LevellingRows& rows) { return rows[0][2] != 0.0 || rows[1][2] != 0.0; }

// Levels one velocity in place: x and y become the horizontal part of (x, y, z). A velocity with a
// component `bad` that its horizontal part needs (z only when `tilted`, Tilted(rows)) has x and y
// `bad`.
inline void LevelVelocity(const LevellingRows& rows, bool tilted, double& x, double& y, double z, double bad) {
    if (x == bad || y == bad || (tilted && z == bad)) {
        x = y = bad;
        return;
    }
    const double across = x, forward = y;
    x = rows[0][0] * across + rows[0][1] * forward + rows[0][2] * z;
    y = rows[1][0] * across + rows[1][1] * forward + rows[1][2] * z;
}

// Levels `count` velocities in place, each as LevelVelocity does.
void LevelVelocities(size_t count, const LevellingRows& rows, double* x, double* y, const double* z, double bad);

// A four-beam head: the beams' angle from the instrument's axis and whether they lean outwards
// (convex) or cross in front of the head (concave).
struct BeamGeometry {
    double beamAngleDegrees = 20.0;
    bool convex = true;
};

// A velocity in instrument coordinates: x, y across the head, z along its axis, and the error
// velocity, the part of the four beam velocities that no uniform flow explains.
struct InstrumentVelocity {
    double x, y, z, error;
};

// A head's beam-to-instrument transformation: the rows give x, y, z and the error velocity, each
// weighing the four beam velocities in turn.
using BeamMatrix = std::array<std::array<double, 4>, 4>;

// The transformation of an ideal head: beams at exactly the beam angle from the axis. An
// instrument measures its own head's angles and records the transformation that follows from them,
// which differs from this one by a few tenths of a per cent.
BeamMatrix NominalBeamMatrix(const BeamGeometry& head);

// The velocities along the four beams (positive towards the transducer) as one velocity in
// instrument coordinates, through the transformation of the head. `bad` marks a bad beam in the
// input and every unknown in the output: with one beam bad the other three still give x, y and z,
// the missing beam taken as the one that makes the error velocity zero (which is then unknown);
// with two or more bad beams, or a transformation that cannot weigh the missing beam, nothing is
// known.
InstrumentVelocity BeamToInstrument(const std::array<double, 4>& beams, const BeamMatrix& matrix, double bad);
// The same through the transformation of an ideal head; nothing is known for an angle outside
// (0, 90) degrees.
InstrumentVelocity BeamToInstrument(const std::array<double, 4>& beams, const BeamGeometry& head, double bad);

}  // namespace velmora::discharge
