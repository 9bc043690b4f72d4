/*
 * Builds compass readings from a chosen attitude and measures fields back into headings, so
 * calibration results can be checked against known inputs. At turns gravity and the earth field
 * into the sensor frame and distorts the field into counts; SetReading copies these into a
 * PageCaller, whose Call hands its fields to ComputeCompassCalibration. In the other direction
 * Calibrated turns counts into a field, which HeadingOf and HorizontalAndVertical measure against
 * gravity.
 */
#include "synthetic_compass.h"

#include <cmath>
#include <numbers>

namespace velmora::compass::test {

namespace {
constexpr double kRad = std::numbers::pi / 180.0;

Vec3d Cross(const Vec3d& a, const Vec3d& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double Dot(const Vec3d& a, const Vec3d& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
// The vector must not be zero, since the length is a divisor and is not checked.
Vec3d Unit(const Vec3d& v) {
    const double length = std::sqrt(Dot(v, v));
    return {v[0] / length, v[1] / length, v[2] / length};
}
Vec3d ToDouble(const Vec3& v) { return {v[0], v[1], v[2]}; }
}  // namespace

SyntheticReading SyntheticCompass::At(double heading, double pitch, double roll) const {
    const double h = heading * kRad, p = pitch * kRad, r = roll * kRad;
    // Sensor axes in east-north-up: x to the right, y forward, z up; roll turns x and z about y.
    const Vec3d forward{std::sin(h) * std::cos(p), std::cos(h) * std::cos(p), std::sin(p)};
    const Vec3d right0{std::cos(h), -std::sin(h), 0.0};
    // Both inputs are perpendicular unit vectors, so the product needs no normalising.
    const Vec3d up0 = Cross(right0, forward);
    Vec3d right{}, up{};
    for (int i = 0; i < 3; ++i) {
        // Positive roll lowers the right side: at pitch 0 and roll 90, right points straight down
        // and accel reads 1 on x.
        right[i] = std::cos(r) * right0[i] - std::sin(r) * up0[i];
        up[i] = std::sin(r) * right0[i] + std::cos(r) * up0[i];
    }
    // The axes are orthonormal, so three dot products are the whole change of frame. Level at
    // heading 90, the default earth field becomes (-20, 0, -45).
    auto toSensor = [&](const Vec3d& v) { return Vec3d{Dot(right, v), Dot(forward, v), Dot(up, v)}; };

    SyntheticReading reading;
    reading.heading = float(heading);
    reading.pitch = float(pitch);
    reading.roll = float(roll);
    const Vec3d down = toSensor({0.0, 0.0, -1.0});
    reading.accel = {float(down[0]), float(down[1]), float(down[2])};
    reading.trueField = toSensor(earth);
    for (int i = 0; i < 3; ++i) {
        // The offset is already in counts; only the field term is scaled. Level at heading 0, the
        // defaults give raw (0, 20000, -45000).
        double distorted = hardIron[i];
        for (int j = 0; j < 3; ++j) distorted += countsPerUnit * softIron[3 * i + j] * reading.trueField[j];
        reading.raw[i] = int32_t(std::lround(distorted));
    }
    return reading;
}

SyntheticReading SyntheticCompass::InCell(uint32_t column, uint32_t row) const {
    return At(CalCellHeading(column) + 5.0, CalCellPitch(row), CalTargetRoll(column, row));
}

void PageCaller::SetReading(const SyntheticReading& reading) {
    heading = reading.heading;
    pitch = reading.pitch;
    roll = reading.roll;
    accel = {reading.accel[0], reading.accel[1], reading.accel[2], 0.0f};
    raw = {reading.raw[0], reading.raw[1], reading.raw[2], 0};
}

int32_t PageCaller::Call(int32_t command) {
    // Arguments go by position and many neighbours share a type, such as columns and rows, so a
    // swapped pair would still compile.
    return ComputeCompassCalibration(0, command, heading, pitch, roll, accel, flags, east, north, gravity, field, raw,
                                     element30, interval, scoreLimit, 0, flagBits, mode, sensorMatrix, sensorOffset,
                                     orientation, correctionMatrix, correctionOffset, fieldSums, rowSums, normal,
                                     count, pairFlag, newMatrix, newOffset, state, headingOffset, pitchOffset,
                                     rollOffset, columns, rows, columnWidth, rowHeight, column, row, cellScore,
                                     result, firstCoverage, firstCoeffs, verifyCoverage, dip, verifyCoeffs);
}

double HeadingOf(const Vec3d& field, const Vec3& accel) {
    const Vec3d down = Unit(ToDouble(accel));
    // The cross product drops the field's vertical part and leaves magnetic east. A field parallel
    // to gravity has none, and Unit would then divide by zero.
    const Vec3d east = Unit(Cross(down, field));
    const Vec3d north = Cross(east, down);
    // The forward axis is y: its east and north components give the heading.
    double heading = std::atan2(east[1], north[1]) / kRad;
    // atan2 gives -180 to 180, so -90 becomes 270.
    if (heading < 0.0) heading += 360.0;
    return heading;
}

void HorizontalAndVertical(const Vec3d& field, const Vec3& accel, double& north, double& up) {
    const Vec3d down = Unit(ToDouble(accel));
    const Vec3d east = Unit(Cross(down, field));
    north = Dot(Cross(east, down), field);
    up = -Dot(down, field);
}

// Undoes At when the matrix is the inverse of countsPerUnit times softIron and the offset is
// hardIron, up to the rounding of the counts.
Vec3d Calibrated(const S_CAL_SENSOR& sensor, const std::array<int32_t, 3>& raw) {
    Vec3d out{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            out[i] += double(sensor.m_afMatrix[3 * i + j]) * (double(raw[j]) - double(sensor.m_afOffset[j]));
    return out;
}

}  // namespace velmora::compass::test
