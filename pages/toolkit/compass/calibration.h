// Compass calibration engine and fit.
//
// The compass page hands every reading of the sensor to the engine while the operator turns the
// instrument. The engine sorts readings into a grid of 12 heading columns by 8 pitch rows, keeps
// the best reading per cell, guides the operator to the nearest empty cell and, once the grid is
// covered, fits a correction of the sensor's field calibration (3 x 3 matrix and offset) such that
// the corrected field has the same north and vertical components in every orientation. The fit is
// merged into a new sensor calibration, verified with a second set of readings and reported with
// quality figures (coverage, heading-error coefficients, dip angle).
//
// The engine is a state machine driven by one call per reading (ComputeCompassCalibration); while
// it fits, each call performs one fit step. Its arithmetic is single precision except the solve's
// decompositions. ComputeCompassCalibration works on one engine per module that links this
// library (one calibration at a time, calls serialised by the caller, no lock of its own);
// CCompassCalibration can also be used alone.
#pragma once

#include "pages/toolkit/compass/cal_numeric.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>

namespace velmora::compass {

inline constexpr uint32_t kCalColumns = 12;
inline constexpr uint32_t kCalRows = 8;
inline constexpr uint32_t kCalCells = kCalColumns * kCalRows;  // the count limit, 96
inline constexpr float kCalColumnWidth = 30.0f;
inline constexpr float kCalRowHeight = 22.5f;
inline constexpr uint32_t kCalMaxPasses = 250;
inline constexpr uint32_t kCalUnknowns = 12;

// Commands of a call.
enum : int32_t { CAL_CMD_READING = 0, CAL_CMD_CALIBRATE = 1, CAL_CMD_CANCEL = 2 };

// Engine states.
enum : uint32_t {
    CAL_STATE_IDLE = 0,
    CAL_STATE_INITIALISE = 1,
    CAL_STATE_READY = 2,
    CAL_STATE_COLLECTING = 3,
    CAL_STATE_FIRST_PASS = 4,
    CAL_STATE_FITTING = 5,
    CAL_STATE_COLLECTED = 6,
    CAL_STATE_VERIFY_COLLECTING = 7,
    CAL_STATE_VERIFY_FITTING = 8,
    CAL_STATE_COMPLETE = 9,
};

// Results of a call.
enum : int32_t {
    CAL_RESULT_COMPLETE = 1,
    CAL_RESULT_NORMAL = 0,
    CAL_RESULT_SOLVE_FAILED = -1,     // the fit could not solve or invert the updated correction
    CAL_RESULT_MERGE_SINGULAR = -2,   // the merged sensor matrix is singular
    CAL_RESULT_CANCELLED = -3,
    CAL_RESULT_NO_CONVERGENCE = -4,   // no convergence within 250 passes
};

// The current reading as the caller gives it. During fitting the field, accelerometer and
// direction vectors and the raw counts are the fit's scratch: they hold the cell processed last.
struct S_CAL_SAMPLE {
    float m_fHeading = 0;  // degrees, 0..360
    float m_fPitch = 0;
    float m_fRoll = 0;     // degrees, -180..180
    Vec3 m_afFlags{};
    Vec3 m_afField{};
    std::array<float, 4> m_afAccel{};  // three components and a spare word
    Vec3 m_afEast{};
    Vec3 m_afNorth{};
    Vec3 m_afGravity{};
    std::array<int32_t, 4> m_alRaw{};  // raw magnetometer counts and a spare word
    float m_fInterval = 0;
};

// The held first reading of a pair.
struct S_CAL_HELD {
    float m_fHeading = 0;
    float m_fPitch = 0;
    float m_fRoll = 0;
    Vec3 m_afFlags{};
    Vec3 m_afField{};
    Vec3 m_afAccel{};
    float m_fSpare = 0;
    std::array<int32_t, 4> m_alRaw{};
};
static_assert(sizeof(S_CAL_HELD) <= 80);

// The sample grid: per cell a score (0 empty, else 1..255, lower is better), the accelerometer
// vector and the raw counts of the stored reading. Cell (column i, row j) has index i + 12 j.
struct S_CAL_GRID {
    std::array<uint8_t, kCalCells> m_aucScore{};
    std::array<Vec3, kCalCells> m_afAccel{};
    std::array<std::array<int32_t, 3>, kCalCells> m_alRaw{};
};

// The fit's state and accumulators.
struct S_CAL_FIT {
    uint32_t m_ulCount = 0;     // filled cells while collecting; cells processed in the pass while fitting
    uint32_t m_ulPairFlag = 0;  // 1 while the first reading of a pair is held
    uint32_t m_ulState = CAL_STATE_IDLE;
    uint32_t m_ulColumn = 0;    // walk position of the fit
    uint32_t m_ulRow = 0;
    uint32_t m_ulPass = 0;      // pass counter
    Vec3 m_afEast{};            // orientation rows of the cell processed last
    Vec3 m_afNorth{};
    Vec3 m_afUp{};
    Mat3 m_afM = kIdentity3;    // correction matrix
    Vec3 m_afB{};               // correction offset
    Mat3 m_afPrevM = kIdentity3;
    Vec3 m_afPrevB{};
    Vec3 m_afF{};               // field sums (Fe, Fn, Fu); the pass's means after its solve
    std::array<float, kCalUnknowns> m_afS0{};
    std::array<float, kCalUnknowns> m_afS1{};
    std::array<float, kCalUnknowns * kCalUnknowns> m_afN{};  // normal matrix
    float m_fChange = 0;        // change measure of the last convergence test
};

// Guidance to the nearest empty cell and the cell last reported.
struct S_CAL_GUIDE {
    float m_fHeadingOffset = 0;
    float m_fPitchOffset = 0;
    float m_fRollOffset = 0;
    uint8_t m_ucColumns = kCalColumns;
    uint8_t m_ucRows = kCalRows;
    float m_fColumnWidth = kCalColumnWidth;
    float m_fRowHeight = kCalRowHeight;
    uint32_t m_ulColumn = 0;
    uint32_t m_ulRow = 0;
    uint8_t m_ucScore = 0;
    uint8_t m_ucState = 0;
    uint8_t m_ucResult = 0;
};

// Heading-error coefficients, in degrees.
struct S_CAL_COEFFS {
    float m_fOffset = 0;
    float m_fOneCycle = 0;
    float m_fTwoCycle = 0;
    float m_fOneCyclePhase = 0;
    float m_fTwoCyclePhase = 0;
};

struct S_CAL_SCORES {
    uint8_t m_ucFirstCoverage = 0;  // percent
    S_CAL_COEFFS m_FirstCoeffs;
    uint32_t m_ulVerifyCoverage = 0;  // percent
    float m_fDip = 0;                 // degrees
    S_CAL_COEFFS m_VerifyCoeffs;
};

// The sensor's field calibration: v = Ms (k - bs) for raw counts k.
struct S_CAL_SENSOR {
    Mat3 m_afMatrix = kIdentity3;
    Vec3 m_afOffset{};
};

// --- Pure parts of the engine, for the engine and its tests -----------------------------------

// Column and row of an attitude: column = whole part of heading / 30 (at most 11), row = pitch
// rounded into the 22.5-degree rows from -78.75 (at most 7). Values outside the sensor's range
// never leave the grid: negative ones fall into the first column or row, larger ones and values
// that are not a number into the last.
void CalCellOf(float heading, float pitch, uint32_t& column, uint32_t& row);
// Centre of a cell: heading 30 i, pitch 22.5 j - 78.75; the target roll 30 sin(2 pi i/12 + pi/4 j/8).
float CalCellHeading(uint32_t column);
float CalCellPitch(uint32_t row);
float CalTargetRoll(uint32_t column, uint32_t row);
// An angle difference wrapped once into -180..180.
float CalWrap180(float degrees);

// The five heading-error coefficients of a correction (M, b) and the means Fn, Fu.
S_CAL_COEFFS ErrorCoefficients(const Mat3& m, const Vec3& b, float fn, float fu);

class CCompassCalibration {
public:
    // One call: the command with the reading in m_Sample and the settings set before.
    // Returns the result; the state is in m_Fit.m_ulState and m_Guide.
    int32_t CalibrationCore(int32_t command);

    // --- Engine records (plain data, read and written by ComputeCompassCalibration) ---
    S_CAL_SAMPLE m_Sample;
    S_CAL_FIT m_Fit;
    S_CAL_GUIDE m_Guide;
    S_CAL_SCORES m_Scores;
    S_CAL_GRID m_Grid;
    S_CAL_SENSOR m_Sensor;  // working copy Ms, bs
    uint8_t m_ucScoreLimit = 0;  // L, 0 = off
    uint8_t m_ucFlags = 0;       // bit 0: no automatic start of fitting
    uint8_t m_ucMode = 0;
    std::unique_ptr<S_CAL_HELD> m_pHeld;  // the held-sample buffer while a calibration runs

    // --- Steps (public for the tests) ---
    void InitCalibration();
    void ResetCalibration();
    // Clears N, s0, s1, F and the count.
    void ClearFitAccumulators();
    // Every heading column holds at least one filled cell.
    bool AllColumnsCovered() const;
    // Scores the average `avg` in its cell with the four rates; stores nothing (see Collect).
    // Returns 0 when the reading is rejected or does not improve on the cell, else its score.
    uint8_t ScoreSample(const S_CAL_HELD& avg, float headingRate, const Vec3& accelRates, uint32_t column,
                        uint32_t row);
    void GuideToEmptyCell(float heading, float pitch, float roll, uint32_t column, uint32_t row);

    // The fit (one cell per call).
    int32_t CalibrationFit();
    int32_t CalibrationSolve();
    bool CalibrationConverged();
    int32_t MergeCalibration();
    // Coverage of the converged pass, percent.
    uint8_t FirstCoverage() const;
    uint32_t VerifyCoverage() const;
    // Dip angle from the pass's means, degrees; 90 when Fn is 0.
    float DipAngle() const;

private:
    void ProcessCell(uint32_t index);
    void Collect();
    int32_t FirstFitPass();
    int32_t FitStep();
    int32_t FinishFitStep(int32_t step);
    bool AllocateHeld();
};

// The engine that ComputeCompassCalibration drives (one calibration at a time).
CCompassCalibration& CompassCalibrationEngine();

// One call of the engine for one reading. In/out values are read before the engine runs and
// written after it; out values are only written. See CCompassCalibration for the meanings.
int32_t ComputeCompassCalibration(
    int32_t lUnused, int32_t lCommand,
    float& fHeading, float& fPitch, float& fRoll,
    std::span<float, 4> afAccel, std::span<float, 3> afFlags,
    std::span<float, 3> afEast, std::span<float, 3> afNorth, std::span<float, 3> afGravity,
    std::span<float, 3> afField, std::span<int32_t, 4> alRaw,
    std::span<const uint32_t, 4> aulUnused,
    float fInterval, uint8_t ucScoreLimit, uint16_t usUnused, uint8_t ucFlags, uint8_t ucMode,
    std::span<const float, 9> afSensorMatrix, std::span<const float, 3> afSensorOffset,
    std::span<float, 9> afOrientation, std::span<float, 9> afCorrectionMatrix,
    std::span<float, 3> afCorrectionOffset, std::span<float, 3> afFieldSums,
    std::span<float, 24> afRowSums, std::span<float, 144> afNormal,
    uint32_t& ulCount, uint32_t& ulPairFlag,
    std::span<float, 9> afNewMatrix, std::span<float, 3> afNewOffset,
    uint8_t& ucState,
    float& fHeadingOffset, float& fPitchOffset, float& fRollOffset,
    uint8_t& ucColumns, uint8_t& ucRows, float& fColumnWidth, float& fRowHeight,
    uint16_t& usColumn, uint16_t& usRow, uint8_t& ucCellScore, uint8_t& ucResult,
    uint8_t& ucFirstCoverage, std::span<float, 5> afFirstCoeffs,
    uint8_t& ucVerifyCoverage, float& fDip, std::span<float, 5> afVerifyCoeffs);

}  // namespace velmora::compass
