#include "tools/simulator/compass_model.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmora::simulator {

namespace {

constexpr double kRadians = std::numbers::pi / 180.0;

double Dot(const Vec3d& a, const Vec3d& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

Vec3d Cross(const Vec3d& a, const Vec3d& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

Vec3d Scaled(const Vec3d& v, double factor) { return {v[0] * factor, v[1] * factor, v[2] * factor}; }

// The unit vector along v; the zero vector for a zero v.
Vec3d Unit(const Vec3d& v) {
    const double length = std::sqrt(Dot(v, v));
    return length > 0.0 ? Scaled(v, 1.0 / length) : Vec3d{};
}

Vec3d Times(const Mat3d& m, const Vec3d& v) {
    return {m[0] * v[0] + m[1] * v[1] + m[2] * v[2], m[3] * v[0] + m[4] * v[1] + m[5] * v[2],
            m[6] * v[0] + m[7] * v[1] + m[8] * v[2]};
}

Mat3d Times(const Mat3d& a, const Mat3d& b) {
    Mat3d out{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) out[3 * i + j] += a[3 * i + k] * b[3 * k + j];
    return out;
}

// The inverse by cofactors; the matrices here are near a multiple of the identity.
Mat3d Inverse(const Mat3d& m) {
    const Mat3d cofactors{m[4] * m[8] - m[5] * m[7], m[2] * m[7] - m[1] * m[8], m[1] * m[5] - m[2] * m[4],
                          m[5] * m[6] - m[3] * m[8], m[0] * m[8] - m[2] * m[6], m[2] * m[3] - m[0] * m[5],
                          m[3] * m[7] - m[4] * m[6], m[1] * m[6] - m[0] * m[7], m[0] * m[4] - m[1] * m[3]};
    const double determinant = m[0] * cofactors[0] + m[1] * cofactors[3] + m[2] * cofactors[6];
    Mat3d out{};
    for (int i = 0; i < 9; ++i) out[i] = cofactors[i] / determinant;
    return out;
}

// The sensor's axes in the world (east, north, up) for an attitude of the instrument: the
// instrument's left, aft and up.
struct Axes {
    Vec3d x, y, z;
    Vec3d InSensor(const Vec3d& world) const { return {Dot(x, world), Dot(y, world), Dot(z, world)}; }
};

Axes SensorAxes(const Attitude& a) {
    const double h = a.heading * kRadians, p = a.pitch * kRadians, r = a.roll * kRadians;
    const Vec3d forward{std::sin(h) * std::cos(p), std::cos(h) * std::cos(p), std::sin(p)};
    const Vec3d levelRight{std::cos(h), -std::sin(h), 0.0};
    const Vec3d levelUp = Cross(levelRight, forward);
    Vec3d right{}, up{};
    for (int i = 0; i < 3; ++i) {
        right[i] = std::cos(r) * levelRight[i] - std::sin(r) * levelUp[i];
        up[i] = std::sin(r) * levelRight[i] + std::cos(r) * levelUp[i];
    }
    return {Scaled(right, -1.0), Scaled(forward, -1.0), up};
}

}  // namespace

double Heading360(double degrees) {
    double h = std::fmod(degrees, 360.0);
    if (h < 0.0) h += 360.0;
    return h >= 360.0 ? 0.0 : h;
}

double Wrap180(double degrees) {
    const double h = Heading360(degrees);
    return h > 180.0 ? h - 360.0 : h;
}

SensorReading CompassModel::Read(const Attitude& instrument) const {
    const Axes axes = SensorAxes(instrument);
    const Vec3d field = axes.InSensor(options_.earthField);
    Vec3d local = Times(options_.softIron, field);
    for (int i = 0; i < 3; ++i) local[i] += options_.hardIron[i];
    const Vec3d counts = Times(options_.gain, local);
    SensorReading reading;
    for (int i = 0; i < 3; ++i) reading.counts[i] = int32_t(std::lround(counts[i] + options_.zero[i]));
    reading.gravity = axes.InSensor({0.0, 0.0, -1.0});
    return reading;
}

SensorSolution CompassModel::Solve(const SensorReading& reading, const FieldCalibration& calibration) {
    SensorSolution s;
    Vec3d counts{};
    for (int i = 0; i < 3; ++i) counts[i] = double(reading.counts[i]) - calibration.offset[i];
    s.field = Times(calibration.matrix, counts);
    s.down = Unit(reading.gravity);
    s.east = Unit(Cross(s.down, s.field));
    s.north = Cross(s.east, s.down);
    // The sensor's forward axis is its y axis.
    s.heading = Heading360(std::atan2(s.east[1], s.north[1]) / kRadians);
    s.pitch = std::asin(std::clamp(-s.down[1], -1.0, 1.0)) / kRadians;
    s.roll = std::atan2(s.down[0], -s.down[2]) / kRadians;
    return s;
}

FieldCalibration CompassModel::Factory() const { return {Inverse(options_.gain), options_.zero}; }

FieldCalibration CompassModel::Ideal() const {
    FieldCalibration ideal{Inverse(Times(options_.gain, options_.softIron)), options_.zero};
    const Vec3d shift = Times(options_.gain, options_.hardIron);
    for (int i = 0; i < 3; ++i) ideal.offset[i] += shift[i];
    return ideal;
}

double CompassModel::HeadingError(const FieldCalibration& calibration, const Attitude& instrument) const {
    const SensorSolution s = Solve(Read(instrument), calibration);
    return Wrap180(s.heading - instrument.heading - 180.0);
}

double CompassModel::MaxHeadingError(const FieldCalibration& calibration, double pitch, double roll) const {
    double worst = 0.0;
    for (int heading = 0; heading < 360; heading += 5)
        worst = std::max(worst, std::fabs(HeadingError(calibration, {double(heading), pitch, roll})));
    return worst;
}

CompassRotation CompassRotation::Fixed(Attitude attitude) {
    CompassRotation rotation;
    rotation.start_ = attitude;
    return rotation;
}

CompassRotation CompassRotation::Scripted(std::vector<Attitude> steps, uint32_t readingsPerStep) {
    if (steps.empty()) return Fixed({});
    CompassRotation rotation;
    rotation.kind_ = Kind::kScripted;
    rotation.steps_ = std::move(steps);
    rotation.readingsPerStep_ = std::max<uint32_t>(readingsPerStep, 1);
    return rotation;
}

CompassRotation CompassRotation::Timed(double degreesPerSecond, Attitude start, double pitchSwing, double rollSwing,
                                       double swingSeconds) {
    CompassRotation rotation;
    rotation.kind_ = Kind::kTimed;
    rotation.start_ = start;
    rotation.degreesPerSecond_ = degreesPerSecond;
    rotation.pitchSwing_ = pitchSwing;
    rotation.rollSwing_ = rollSwing;
    rotation.swingSeconds_ = swingSeconds > 0.0 ? swingSeconds : 60.0;
    return rotation;
}

namespace {

std::vector<double> HeadingSteps(double step) {
    std::vector<double> headings;
    if (!(step > 0.0)) return headings;
    for (double heading = step / 2.0; heading < 360.0; heading += step) headings.push_back(heading);
    return headings;
}

// The attitude at a heading and the pitch of index `p` of a script.
Attitude ScriptStep(double heading, std::span<const double> pitches, size_t p, double rollSwing) {
    return {heading, pitches[p], rollSwing * std::sin((heading + 90.0 * double(p)) * kRadians)};
}

}  // namespace

std::vector<Attitude> CompassRotation::Turns(std::span<const double> pitches, double headingStep, double rollSwing) {
    std::vector<Attitude> steps;
    const auto headings = HeadingSteps(headingStep);
    for (size_t p = 0; p < pitches.size(); ++p)
        for (double heading : headings) steps.push_back(ScriptStep(heading, pitches, p, rollSwing));
    return steps;
}

std::vector<Attitude> CompassRotation::Nods(std::span<const double> pitches, double headingStep, double rollSwing) {
    std::vector<Attitude> steps;
    for (double heading : HeadingSteps(headingStep))
        for (size_t p = 0; p < pitches.size(); ++p) steps.push_back(ScriptStep(heading, pitches, p, rollSwing));
    return steps;
}

Attitude CompassRotation::Next(uint32_t elapsedMs) {
    switch (kind_) {
        case Kind::kFixed: return start_;
        case Kind::kScripted: {
            const Attitude& step = steps_[(readings_ / readingsPerStep_) % steps_.size()];
            ++readings_;
            return step;
        }
        case Kind::kTimed: {
            const double seconds = elapsedMs / 1000.0;
            const double phase = 2.0 * std::numbers::pi * seconds / swingSeconds_;
            return {Heading360(start_.heading + degreesPerSecond_ * seconds),
                    start_.pitch + pitchSwing_ * std::sin(phase), start_.roll + rollSwing_ * std::cos(phase)};
        }
    }
    return start_;
}

}  // namespace velmora::simulator
