// The simulated compass sensor's physics: a magnetometer and an accelerometer in the instrument,
// turned through headings and tilts by a rotation.
//
// Frames. The world is east, north, up. The instrument's axes are right, forward (the bow) and
// up; its attitude is a heading clockwise from north, a pitch of the bow up and a roll about the
// bow (positive rolls the right side down). The sensor sits turned half round in the instrument:
// its x, y and z axes are the instrument's left, aft and up, so that it reports a heading 180
// degrees on and pitch and roll with their signs turned, which the compass page corrects.
//
// Measurement. The earth's field, seen in the sensor's frame, is bent by the instrument's soft
// iron (a matrix) and shifted by its hard iron (an offset), both fixed to the sensor; the sensor
// turns that local field into counts through its own gain (a matrix) and zero (an offset):
//     counts = gain (softIron field + hardIron) + zero.
// The sensor's field calibration turns counts back into a field, matrix (counts - offset), and
// from that field and the accelerometer's gravity direction it computes its heading, pitch and
// roll. The calibration it leaves the factory with undoes gain and zero only, so the instrument's
// iron shows as a heading error of several degrees until the field calibration removes it.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace velmora::simulator {

using Vec3d = std::array<double, 3>;
using Mat3d = std::array<double, 9>;  // row-major

inline constexpr Mat3d kIdentity{1, 0, 0, 0, 1, 0, 0, 0, 1};

// An attitude of the instrument, degrees.
struct Attitude {
    double heading = 0;
    double pitch = 0;
    double roll = 0;
};

struct MagneticOptions {
    Vec3d earthField{0.0, 20.0, -45.0};  // east, north, up; microtesla
    // The instrument's iron, in the sensor's frame: the heading error before a field calibration.
    Mat3d softIron{1.03, 0.02, -0.01, 0.02, 0.98, 0.01, -0.01, 0.01, 1.0};
    Vec3d hardIron{1.2, -0.8, 0.6};  // microtesla
    // The sensor's own gain (counts per microtesla) and zero (counts), which its factory
    // calibration undoes.
    Mat3d gain{101.0, 0.4, -0.3, 0.2, 99.0, 0.5, -0.4, 0.3, 102.0};
    Vec3d zero{35.0, -22.0, 18.0};
};

// The field calibration the sensor applies: field = matrix (counts - offset).
struct FieldCalibration {
    Mat3d matrix = kIdentity;
    Vec3d offset{};
};

// What the sensor measures, in its own frame.
struct SensorReading {
    std::array<int32_t, 3> counts{};  // magnetometer
    Vec3d gravity{};                  // accelerometer: the direction of gravity, in g
};

// What the sensor computes from a reading with its calibration: its own attitude (degrees;
// heading 0..360, roll -180..180) and the vectors behind it, in its frame.
struct SensorSolution {
    double heading = 0;
    double pitch = 0;
    double roll = 0;
    Vec3d field{};  // microtesla
    Vec3d east{};
    Vec3d north{};
    Vec3d down{};
};

class CompassModel {
public:
    explicit CompassModel(const MagneticOptions& options = {}) : options_(options) {}

    const MagneticOptions& Options() const { return options_; }
    SensorReading Read(const Attitude& instrument) const;
    static SensorSolution Solve(const SensorReading& reading, const FieldCalibration& calibration);

    // The calibration the sensor leaves the factory with (gain and zero undone), and the one that
    // also undoes the instrument's iron (what a perfect field calibration finds).
    FieldCalibration Factory() const;
    FieldCalibration Ideal() const;

    // What the sensor with `calibration` reports as its heading less what it should report
    // (the instrument's heading and 180), wrapped into -180..180.
    double HeadingError(const FieldCalibration& calibration, const Attitude& instrument) const;
    // The largest magnitude of that error over a full turn, every 5 degrees, at a pitch and roll.
    double MaxHeadingError(const FieldCalibration& calibration, double pitch = 0, double roll = 0) const;

private:
    MagneticOptions options_;
};

// An angle brought into 0..360 (heading) or -180..180 (difference).
double Heading360(double degrees);
double Wrap180(double degrees);

// How the instrument turns: one attitude held, a script of attitudes taken one reading at a time,
// or a turn at a steady rate on a clock.
class CompassRotation {
public:
    CompassRotation() = default;
    static CompassRotation Fixed(Attitude attitude);
    // Each attitude for `readingsPerStep` readings, in order, then from the first again. The
    // calibration engine stores the average of a pair of readings, and its pairs need not begin
    // with a step: with three or more readings a step, every step yields a pair taken at rest.
    static CompassRotation Scripted(std::vector<Attitude> steps, uint32_t readingsPerStep = 3);
    // The heading turns at `degreesPerSecond` from `start`; pitch and roll swing around the
    // start's by up to `pitchSwing` and `rollSwing` degrees over `swingSeconds` (roll a quarter
    // swing ahead of pitch).
    static CompassRotation Timed(double degreesPerSecond, Attitude start = {}, double pitchSwing = 0,
                                 double rollSwing = 0, double swingSeconds = 60);
    // Scripts over the headings half a step, one and a half steps, ... round: a full turn at each
    // pitch in turn (Turns), or the instrument tilted through every pitch at each heading before
    // it turns on (Nods), which fills a heading column's pitch rows before the next column. The
    // roll swings with the heading by up to `rollSwing`, a quarter turn on from one pitch to the
    // next, so that the readings lean every way. The calibration engine fits well from readings
    // at four or more of its pitch rows (-33.75, -11.25, 11.25 and 33.75 degrees, say) that lean
    // every way; with a step of 30 degrees every heading stays inside its grid column.
    static std::vector<Attitude> Turns(std::span<const double> pitches, double headingStep, double rollSwing = 0);
    static std::vector<Attitude> Nods(std::span<const double> pitches, double headingStep, double rollSwing = 0);

    // The attitude of the next reading, `elapsedMs` after the rotation was set. A script moves on
    // by one reading.
    Attitude Next(uint32_t elapsedMs);

private:
    enum class Kind { kFixed, kScripted, kTimed };
    Kind kind_ = Kind::kFixed;
    Attitude start_;
    std::vector<Attitude> steps_;
    uint32_t readingsPerStep_ = 1;
    uint64_t readings_ = 0;
    double degreesPerSecond_ = 0;
    double pitchSwing_ = 0;
    double rollSwing_ = 0;
    double swingSeconds_ = 60;
};

}  // namespace velmora::simulator
