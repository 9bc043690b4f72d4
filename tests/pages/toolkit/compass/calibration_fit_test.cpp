#include "pages/toolkit/compass/calibration.h"

#include "synthetic_compass.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>

using namespace velmora::compass;
using namespace velmora::compass::test;

namespace {

// A sensor behind a steel mount: soft iron of a few percent and a hard-iron offset of about a
// tenth of the earth field.
SyntheticCompass DistortedCompass() {
    SyntheticCompass compass;
    compass.softIron = {1.06, 0.03, -0.02, 0.03, 0.95, 0.04, -0.02, 0.04, 1.01};
    compass.hardIron = {3200.0, -1800.0, 2500.0};
    return compass;
}

// The sensor calibration that turns counts into field units, with a stale offset.
S_CAL_SENSOR StartingSensor() {
    S_CAL_SENSOR sensor;
    sensor.m_afMatrix = {0.001f, 0, 0, 0, 0.001f, 0, 0, 0, 0.001f};
    sensor.m_afOffset = {40.0f, -25.0f, 10.0f};
    return sensor;
}

// An engine whose grid holds one reading in every cell, ready to fit in `state`.
std::unique_ptr<CCompassCalibration> EngineWithGrid(const SyntheticCompass& compass, const S_CAL_SENSOR& sensor,
                                                    uint32_t state) {
    auto engine = std::make_unique<CCompassCalibration>();
    engine->InitCalibration();
    engine->m_Sensor = sensor;
    for (uint32_t row = 0; row < kCalRows; ++row)
        for (uint32_t column = 0; column < kCalColumns; ++column) {
            const SyntheticReading reading = compass.InCell(column, row);
            const uint32_t index = column + kCalColumns * row;
            engine->m_Grid.m_aucScore[index] = 1;
            engine->m_Grid.m_afAccel[index] = reading.accel;
            engine->m_Grid.m_alRaw[index] = reading.raw;
        }
    engine->m_Fit.m_ulState = state;
    return engine;
}

// Fit steps until the fit reports something other than "go on".
int32_t RunFit(CCompassCalibration& engine, int maxSteps = 100000) {
    for (int step = 0; step < maxSteps; ++step) {
        const int32_t result = engine.CalibrationFit();
        if (result != 0) return result;
    }
    return 0;
}

float Trace(const Mat3& m) { return m[0] + m[4] + m[8]; }

}  // namespace

TEST(CalibrationFit, ReadingsThatAlreadyFitConvergeInTheFirstPass) {
    SyntheticCompass clean;  // no distortion
    S_CAL_SENSOR sensor;
    sensor.m_afMatrix = {0.001f, 0, 0, 0, 0.001f, 0, 0, 0, 0.001f};
    auto engine = EngineWithGrid(clean, sensor, CAL_STATE_FITTING);
    EXPECT_EQ(RunFit(*engine), 1);
    EXPECT_EQ(engine->m_Fit.m_ulPass, 1u);
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(engine->m_Fit.m_afM[i], kIdentity3[i], 1e-4) << i;
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(engine->m_Fit.m_afB[i], 0.0f, 1e-3) << i;
    EXPECT_EQ(engine->m_Fit.m_ulCount, kCalCells);  // the accumulators of the converged pass stay
    EXPECT_NEAR(engine->m_Fit.m_afF[1], 20.0f, 1e-3);  // means of the pass
    EXPECT_NEAR(engine->m_Fit.m_afF[2], -45.0f, 1e-3);
    EXPECT_NEAR(engine->DipAngle(), std::atan(-45.0 / 20.0) * 180.0 / std::numbers::pi, 1e-3);
    EXPECT_EQ(engine->FirstCoverage(), 100);
    EXPECT_EQ(engine->VerifyCoverage(), 100u);
}

TEST(CalibrationFit, TraceIsThreeAfterEverySolve) {
    auto engine = EngineWithGrid(DistortedCompass(), StartingSensor(), CAL_STATE_FITTING);
    uint32_t passes = 0;
    int32_t result = 0;
    for (int step = 0; step < 100000 && result == 0; ++step) {
        result = engine->CalibrationFit();
        if (engine->m_Fit.m_ulPass != passes) {
            passes = engine->m_Fit.m_ulPass;
            EXPECT_NEAR(Trace(engine->m_Fit.m_afM), 3.0f, 1e-5) << "pass " << passes;
        }
    }
    EXPECT_EQ(result, 1);
    EXPECT_GT(passes, 1u);
    EXPECT_LT(engine->m_Fit.m_fChange, 0.0001f);
}

TEST(CalibrationFit, ZeroAccelerometerCellAddsOnlyToTheCount) {
    auto engine = std::make_unique<CCompassCalibration>();
    engine->InitCalibration();
    engine->m_Grid.m_aucScore[5] = 3;
    engine->m_Grid.m_alRaw[5] = {100, 200, 300};  // accelerometer vector left at zero
    for (uint32_t step = 0; step < kCalCells; ++step) EXPECT_EQ(engine->CalibrationFit(), 0);
    EXPECT_EQ(engine->m_Fit.m_ulPass, 0u);
    EXPECT_EQ(engine->m_Fit.m_ulCount, 1u);
    for (float value : engine->m_Fit.m_afN) EXPECT_EQ(value, 0.0f);
    for (float value : engine->m_Fit.m_afS0) EXPECT_EQ(value, 0.0f);
    for (float value : engine->m_Fit.m_afS1) EXPECT_EQ(value, 0.0f);
    EXPECT_EQ(engine->m_Fit.m_afNorth, (Vec3{0, 0, 0}));
    EXPECT_EQ(engine->m_Sample.m_afField, (Vec3{100, 200, 300}));  // the scratch shows the cell
    // The walk reports every cell it passes.
    EXPECT_EQ(engine->m_Guide.m_ulColumn, 11u);
    EXPECT_EQ(engine->m_Guide.m_ulRow, 7u);
}

TEST(CalibrationFit, MergeKeepsTheCorrectedField) {
    CCompassCalibration engine;
    engine.m_Sensor.m_afMatrix = {0.9f, 0.05f, 0.01f, -0.02f, 1.1f, 0.03f, 0.0f, 0.04f, 0.97f};
    engine.m_Sensor.m_afOffset = {120.0f, -40.0f, 15.0f};
    engine.m_Fit.m_afM = {1.02f, -0.01f, 0.03f, 0.02f, 0.99f, -0.04f, 0.01f, 0.02f, 0.99f};
    engine.m_Fit.m_afB = {0.5f, -1.25f, 2.0f};
    const S_CAL_SENSOR before = engine.m_Sensor;
    ASSERT_EQ(engine.MergeCalibration(), 0);
    for (const std::array<int32_t, 3>& raw : {std::array<int32_t, 3>{0, 0, 0}, {5000, -3000, 12000}, {-700, 800, 90}}) {
        const Vec3d old = Calibrated(before, raw);
        const Vec3d merged = Calibrated(engine.m_Sensor, raw);
        for (int i = 0; i < 3; ++i) {
            double expected = -engine.m_Fit.m_afB[i];
            for (int j = 0; j < 3; ++j) expected += engine.m_Fit.m_afM[3 * i + j] * old[j];
            EXPECT_NEAR(merged[i], expected, 1e-5 * (1.0 + std::fabs(expected)));
        }
    }
}

TEST(CalibrationFit, SingularMergeKeepsTheOffset) {
    CCompassCalibration engine;
    engine.m_Sensor.m_afOffset = {1, 2, 3};
    engine.m_Fit.m_afM = {1, 0, 0, 0, 0, 0, 0, 0, 1};
    EXPECT_EQ(engine.MergeCalibration(), CAL_RESULT_MERGE_SINGULAR);
    EXPECT_EQ(engine.m_Sensor.m_afMatrix, engine.m_Fit.m_afM);
    EXPECT_EQ(engine.m_Sensor.m_afOffset, (Vec3{1, 2, 3}));
}

TEST(CalibrationFit, ErrorCoefficients) {
    // A pure two-cycle error: the symmetric part of M.
    const Mat3 m{0.99f, 0.01f, 0.0f, 0.01f, 1.01f, 0.0f, 0.0f, 0.0f, 1.0f};
    const S_CAL_COEFFS two = ErrorCoefficients(m, {0, 0, 0}, 20.0f, -45.0f);
    EXPECT_FLOAT_EQ(two.m_fOffset, 0.0f);
    EXPECT_NEAR(two.m_fTwoCycle, std::sqrt(2.0) * 0.01 * 57.29578, 1e-4);
    EXPECT_NEAR(two.m_fTwoCyclePhase, -45.0f, 1e-3);
    EXPECT_FLOAT_EQ(two.m_fOneCycle, 0.0f);
    // A one-cycle error from a horizontal offset: sqrt(b0^2 + b1^2) / Fn.
    const S_CAL_COEFFS one = ErrorCoefficients(kIdentity3, {0.2f, 0.0f, 0.0f}, 20.0f, -45.0f);
    EXPECT_NEAR(one.m_fOneCycle, 0.01f * 57.29578f, 1e-4);
    EXPECT_NEAR(one.m_fOneCyclePhase, 0.0f, 1e-4);
    // With Fn = 0 the one-cycle amplitude is 0 and the dip angle 90.
    EXPECT_EQ(ErrorCoefficients(kIdentity3, {0.2f, 0.0f, 0.0f}, 0.0f, -45.0f).m_fOneCycle, 0.0f);
    CCompassCalibration engine;
    engine.m_Fit.m_afF = {0.0f, 0.0f, -45.0f};
    EXPECT_EQ(engine.DipAngle(), 90.0f);
}

TEST(CalibrationFit, FailedDecompositionEndsWithAnError) {
    // A reading whose accelerometer vector is not a number (a damaged reply) poisons the normal
    // matrix: the decomposition fails and the fit stops with an error instead of converging.
    auto engine = EngineWithGrid(DistortedCompass(), StartingSensor(), CAL_STATE_FITTING);
    engine->m_Grid.m_afAccel[17] = {std::numeric_limits<float>::quiet_NaN(), 0.0f, 1.0f};
    ASSERT_TRUE(engine->m_pHeld == nullptr);
    int32_t result = 0;
    int calls = 0;
    for (; calls < 1000 && result == 0; ++calls) result = engine->CalibrationCore(CAL_CMD_READING);
    EXPECT_EQ(result, CAL_RESULT_SOLVE_FAILED);
    EXPECT_EQ(engine->m_Fit.m_ulState, CAL_STATE_IDLE);
    EXPECT_EQ(engine->m_Fit.m_ulPass, 1u);
    EXPECT_EQ(engine->m_Guide.m_ucResult, uint8_t(CAL_RESULT_SOLVE_FAILED));
}

TEST(CalibrationFit, NoConvergenceWithin250Passes) {
    auto engine = EngineWithGrid(DistortedCompass(), StartingSensor(), CAL_STATE_FITTING);
    engine->m_Fit.m_ulPass = kCalMaxPasses - 1;
    int32_t result = 0;
    for (int calls = 0; calls < 1000 && result == 0; ++calls) result = engine->CalibrationCore(CAL_CMD_READING);
    EXPECT_EQ(result, CAL_RESULT_NO_CONVERGENCE);
    EXPECT_EQ(engine->m_Fit.m_ulState, CAL_STATE_IDLE);
    EXPECT_EQ(engine->m_Fit.m_ulPass, kCalMaxPasses);
    // Stepping again does nothing.
    EXPECT_EQ(engine->CalibrationFit(), 0);
}

TEST(CalibrationFit, ConvergenceOnTheLastPassCountsAsConvergence) {
    S_CAL_SENSOR sensor;
    sensor.m_afMatrix = {0.001f, 0, 0, 0, 0.001f, 0, 0, 0, 0.001f};
    auto engine = EngineWithGrid(SyntheticCompass{}, sensor, CAL_STATE_FITTING);
    engine->m_Fit.m_ulPass = kCalMaxPasses - 1;
    int32_t result = 0;
    for (int calls = 0; calls < 1000 && engine->m_Fit.m_ulState == CAL_STATE_FITTING; ++calls)
        result = engine->CalibrationCore(CAL_CMD_READING);
    EXPECT_EQ(result, CAL_RESULT_NORMAL);
    EXPECT_EQ(engine->m_Fit.m_ulState, CAL_STATE_COLLECTED);
    EXPECT_EQ(engine->m_Fit.m_ulPass, kCalMaxPasses);
}

TEST(CalibrationFit, SingularMergeStillGoesOnToVerification) {
    // A sensor matrix of zeros: every cell gives a zero field, the fit changes nothing and the
    // merged matrix is singular.
    S_CAL_SENSOR sensor;
    sensor.m_afMatrix = {};
    auto engine = EngineWithGrid(SyntheticCompass{}, sensor, CAL_STATE_FITTING);
    int32_t result = 0;
    for (int calls = 0; calls < 1000 && engine->m_Fit.m_ulState == CAL_STATE_FITTING; ++calls)
        result = engine->CalibrationCore(CAL_CMD_READING);
    EXPECT_EQ(result, CAL_RESULT_MERGE_SINGULAR);
    EXPECT_EQ(engine->m_Fit.m_ulState, CAL_STATE_COLLECTED);
    EXPECT_EQ(engine->m_Scores.m_ucFirstCoverage, 100);
    EXPECT_EQ(engine->CalibrationCore(CAL_CMD_READING), CAL_RESULT_NORMAL);
    EXPECT_EQ(engine->m_Fit.m_ulState, CAL_STATE_VERIFY_COLLECTING);
}

// The whole calibration through the page's interface: synthetic readings over the whole grid,
// the first fit, the merge, the verification readings and the verification fit.
TEST(CompassCalibrationRun, RecoversSoftAndHardIron) {
    const SyntheticCompass compass = DistortedCompass();
    const S_CAL_SENSOR start = StartingSensor();
    PageCaller page;
    page.sensorMatrix = start.m_afMatrix;
    page.sensorOffset = start.m_afOffset;
    ASSERT_EQ(page.Call(CAL_CMD_CANCEL), CAL_RESULT_CANCELLED);  // the program's engine from idle

    uint32_t seen = 0;  // the states the page saw, one bit each
    int fitCalls = 0;
    auto feed = [&](const SyntheticReading& reading) {
        page.SetReading(reading);
        int32_t result = page.Call(CAL_CMD_READING);
        seen |= 1u << page.state;
        while (page.state == CAL_STATE_FIRST_PASS || page.state == CAL_STATE_FITTING ||
               page.state == CAL_STATE_VERIFY_FITTING) {
            result = page.Call(CAL_CMD_READING);
            seen |= 1u << page.state;
            if (++fitCalls > 250 * 110) return result;
        }
        return result;
    };

    EXPECT_EQ(feed(compass.InCell(0, 0)), 0);
    EXPECT_EQ(page.state, CAL_STATE_READY);
    int32_t result = 0;
    for (int cycle = 0; cycle < 2; ++cycle) {
        for (uint32_t row = 0; row < kCalRows; ++row)
            for (uint32_t column = 0; column < kCalColumns; ++column) {
                const SyntheticReading reading = compass.InCell(column, row);
                feed(reading);
                result = feed(reading);
            }
        if (cycle == 0) {
            ASSERT_EQ(result, 0);
            ASSERT_EQ(page.state, CAL_STATE_COLLECTED);
            EXPECT_EQ(page.firstCoverage, 100);
        }
    }
    ASSERT_EQ(result, CAL_RESULT_COMPLETE);
    ASSERT_EQ(page.state, CAL_STATE_COMPLETE);
    EXPECT_EQ(seen, 0b1111111100u);  // states 2 to 9
    EXPECT_EQ(page.verifyCoverage, 100);

    // The new sensor calibration: constant north and vertical fields and true headings everywhere.
    S_CAL_SENSOR fitted;
    fitted.m_afMatrix = page.newMatrix;
    fitted.m_afOffset = page.newOffset;
    double minNorth = 1e9, maxNorth = -1e9, minUp = 1e9, maxUp = -1e9, worstHeading = 0.0, size = 0.0;
    for (uint32_t row = 0; row < kCalRows; ++row)
        for (uint32_t column = 0; column < kCalColumns; ++column) {
            const SyntheticReading reading = compass.InCell(column, row);
            const Vec3d field = Calibrated(fitted, reading.raw);
            double north = 0, up = 0;
            HorizontalAndVertical(field, reading.accel, north, up);
            minNorth = std::min(minNorth, north), maxNorth = std::max(maxNorth, north);
            minUp = std::min(minUp, up), maxUp = std::max(maxUp, up);
            size = std::hypot(north, up);
            double error = std::fabs(HeadingOf(field, reading.accel) - reading.heading);
            worstHeading = std::max(worstHeading, std::min(error, 360.0 - error));
        }
    EXPECT_LT((maxNorth - minNorth) / size, 1e-3);
    EXPECT_LT((maxUp - minUp) / size, 1e-3);
    EXPECT_LT(worstHeading, 0.1);
    // The hard iron is found in counts, the soft iron up to the field's scale.
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(page.newOffset[i], compass.hardIron[i], 2.0) << i;
    EXPECT_NEAR(page.dip, std::atan(-45.0 / 20.0) * 180.0 / std::numbers::pi, 0.05);
    EXPECT_LT(std::fabs(page.verifyCoeffs[1]), 0.1f);
    EXPECT_LT(std::fabs(page.verifyCoeffs[2]), 0.1f);
    EXPECT_GT(std::fabs(page.firstCoeffs[2]), 1.0f);  // the soft iron showed before the calibration

    // The next reading takes the engine back to idle.
    feed(compass.InCell(0, 0));
    EXPECT_EQ(page.state, CAL_STATE_IDLE);
    EXPECT_EQ(page.result, 0);
}
