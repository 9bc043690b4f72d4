// A simulated compass sensor for the calibration tests: an earth field seen through a known
// soft-iron matrix and hard-iron offset, sampled at the attitudes of the calibration grid.
#pragma once

#include "pages/toolkit/compass/calibration.h"

#include <array>
#include <cstdint>

namespace velmora::compass::test {

using Vec3d = std::array<double, 3>;
using Mat3d = std::array<double, 9>;

struct SyntheticReading {
    float heading = 0, pitch = 0, roll = 0;  // degrees
    Vec3 accel{};                            // gravity (down) in the sensor frame
    std::array<int32_t, 3> raw{};            // raw magnetometer counts
    Vec3d trueField{};                       // earth field in the sensor frame
};

struct SyntheticCompass {
    Vec3d earth{0.0, 20.0, -45.0};  // east, north, up components of the earth field
    Mat3d softIron{1, 0, 0, 0, 1, 0, 0, 0, 1};
    Vec3d hardIron{0, 0, 0};        // counts
    double countsPerUnit = 1000.0;

    // The reading at an attitude (heading clockwise from north, pitch of the forward axis, roll).
    SyntheticReading At(double heading, double pitch, double roll) const;
    // A reading inside grid cell (column, row): heading 5 degrees into the column, the row's pitch
    // and the cell's target roll, so that it scores 1.
    SyntheticReading InCell(uint32_t column, uint32_t row) const;
};

// The compass page's side of ComputeCompassCalibration: every argument as a field.
struct PageCaller {
    float heading = 0, pitch = 0, roll = 0;
    std::array<float, 4> accel{};
    std::array<float, 3> flags{}, east{}, north{}, gravity{}, field{};
    std::array<int32_t, 4> raw{};
    std::array<uint32_t, 4> element30{};
    float interval = 0.5f;
    uint8_t scoreLimit = 0, flagBits = 0, mode = 3;
    std::array<float, 9> sensorMatrix{1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::array<float, 3> sensorOffset{};
    std::array<float, 9> orientation{}, correctionMatrix{};
    std::array<float, 3> correctionOffset{}, fieldSums{};
    std::array<float, 24> rowSums{};
    std::array<float, 144> normal{};
    uint32_t count = 0, pairFlag = 0;
    std::array<float, 9> newMatrix{};
    std::array<float, 3> newOffset{};
    uint8_t state = 0;
    float headingOffset = 0, pitchOffset = 0, rollOffset = 0;
    uint8_t columns = 0, rows = 0;
    float columnWidth = 0, rowHeight = 0;
    uint16_t column = 0, row = 0;
    uint8_t cellScore = 0, result = 0, firstCoverage = 0;
    std::array<float, 5> firstCoeffs{};
    uint8_t verifyCoverage = 0;
    float dip = 0;
    std::array<float, 5> verifyCoeffs{};

    void SetReading(const SyntheticReading& reading);
    int32_t Call(int32_t command);
};

// Heading of the sensor's forward axis from a field and a gravity vector in the sensor frame.
double HeadingOf(const Vec3d& field, const Vec3& accel);
// North and up components of a field in the frame that a gravity vector gives.
void HorizontalAndVertical(const Vec3d& field, const Vec3& accel, double& north, double& up);
// The field the sensor calibration gives for raw counts: Ms (k - bs), in double precision.
Vec3d Calibrated(const S_CAL_SENSOR& sensor, const std::array<int32_t, 3>& raw);

}  // namespace velmora::compass::test
