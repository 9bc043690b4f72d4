/*
 * Drives the calibration engine one reading at a time and checks how it collects readings before a
 * fit. A call fills m_Sample and runs CalibrationCore, which moves the state in m_Fit, stores
 * averaged pairs in m_Grid and reports position and offsets in m_Guide. Two readings make one
 * stored entry, so the order and number of calls matter: the pair flag left by one call decides
 * what the next one does. Some tests write states or scores directly to reach a situation quickly,
 * and the last test goes through the page's call interface instead of the engine object.
 */
#include "pages/toolkit/compass/calibration.h"

#include "synthetic_compass.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace velmora::compass;
using namespace velmora::compass::test;

namespace {

struct Reading {
    float heading = 0, pitch = 0, roll = 0;
    Vec3 accel{0.0f, 0.0f, -1.0f};
    Vec3 flags{};
    std::array<int32_t, 3> raw{1000, 2000, 3000};
    // In milliseconds: a change of 0.0025 between two readings is a rate of 0.005 per second.
    float interval = 500.0f;
};

// An engine taken from idle to collecting with the page's settings (mode 3, no score limit).
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine.m_ucMode = 3;
        // The reading that leaves idle only initialises the engine and is not held, so the next
        // one in a test is the first of a pair.
        ASSERT_EQ(Call(CAL_CMD_READING), 0);
        ASSERT_EQ(engine.m_Fit.m_ulState, CAL_STATE_READY);
    }

    // Each command carries a reading, also calibrate and cancel. Without an argument the default
    // reading is sent, which can become half of a pair and shift the average of the next one.
    int32_t Call(int32_t command, const Reading& reading = {}) {
        S_CAL_SAMPLE& sample = engine.m_Sample;
        sample.m_fHeading = reading.heading;
        sample.m_fPitch = reading.pitch;
        sample.m_fRoll = reading.roll;
        sample.m_afAccel = {reading.accel[0], reading.accel[1], reading.accel[2], 0.0f};
        sample.m_afFlags = reading.flags;
        sample.m_alRaw = {reading.raw[0], reading.raw[1], reading.raw[2], 0};
        sample.m_fInterval = reading.interval;
        return engine.CalibrationCore(command);
    }
    // A pair of equal readings: stores one reading in its cell.
    int32_t Pair(const Reading& reading) {
        // Needs a clear pair flag. With a reading already held, the first call would complete that
        // older pair and the second would be left waiting. Equal readings give zero rates, so
        // motion adds nothing to the score.
        Call(CAL_CMD_READING, reading);
        return Call(CAL_CMD_READING, reading);
    }
    // A reading in the cell (column, row) that scores 1.
    static Reading InCell(uint32_t column, uint32_t row) {
        Reading reading;
        // CalCellHeading is the low edge of the column, 90 for column 3. The 5 degrees keep the
        // reading off that edge and inside the near half, which adds nothing to the score.
        reading.heading = CalCellHeading(column) + 5.0f;
        reading.pitch = CalCellPitch(row);
        reading.roll = CalTargetRoll(column, row);
        return reading;
    }
    uint8_t Score(uint32_t column, uint32_t row) const { return engine.m_Grid.m_aucScore[column + 12 * row]; }
    uint32_t Filled() const {
        // A score of 0 marks an empty cell; stored readings score at least 1.
        uint32_t filled = 0;
        for (uint8_t score : engine.m_Grid.m_aucScore) filled += score != 0 ? 1 : 0;
        return filled;
    }

    CCompassCalibration engine;
};

}  // namespace

TEST(CalibrationGrid, CellOfAnAttitude) {
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float heading, pitch;
        uint32_t column, row;
    };
    // Columns are 30 degrees wide from 0 and rows 22.5 high from -90, with the lower edge
    // belonging to the cell. Pitch -67.5 is 22.5 above the bottom and opens row 1, while -67.51 is
    // still row 0. Heading 360 stays in column 11 and does not wrap to 0.
    const Case cases[] = {
        {0.0f, -78.75f, 0, 0},    {29.99f, 0.0f, 0, 4},   {30.0f, 0.0f, 1, 4},   {359.9f, 0.0f, 11, 4},
        {360.0f, 0.0f, 11, 4},    {0.0f, -90.0f, 0, 0},   {0.0f, 90.0f, 0, 7},   {0.0f, -67.5f, 0, 1},
        {0.0f, -67.51f, 0, 0},    {0.0f, 11.25f, 0, 4},   {0.0f, -11.25f, 0, 3},
        // values no sensor sends: the nearest edge, never outside the grid
        {-5.0f, -200.0f, 0, 0},   {1e30f, 1e30f, 11, 7},  {nan, nan, 11, 7},
    };
    for (const auto& c : cases) {
        // 99 lies outside the grid, so an output that is not written shows up as a mismatch.
        uint32_t column = 99, row = 99;
        CalCellOf(c.heading, c.pitch, column, row);
        EXPECT_EQ(column, c.column) << c.heading << " " << c.pitch;
        EXPECT_EQ(row, c.row) << c.heading << " " << c.pitch;
    }
    EXPECT_FLOAT_EQ(CalTargetRoll(3, 0), 30.0f);
    // The target roll depends on both column and row; for column 0 in row 4 it is 30 * sin(22.5
    // degrees), about 11.48.
    EXPECT_FLOAT_EQ(CalTargetRoll(0, 4), 30.0f * std::sin(3.14159265f / 8.0f));
}

TEST_F(EngineTest, PairsStoreTheirAverage) {
    Reading first = InCell(4, 2), second = first;
    second.raw = {1003, 2000, -2999};
    // The mean pitch moves by 1 degree and stays in row 2. Pitch changes within a pair are not
    // scored as motion, so the score remains 1.
    second.pitch += 2.0f;
    EXPECT_EQ(Call(CAL_CMD_READING, first), 0);
    EXPECT_EQ(engine.m_Fit.m_ulState, CAL_STATE_COLLECTING);
    EXPECT_EQ(engine.m_Fit.m_ulPairFlag, 1u);
    EXPECT_EQ(Filled(), 0u);  // the first reading of a pair stores nothing
    EXPECT_EQ(Call(CAL_CMD_READING, second), 0);
    EXPECT_EQ(engine.m_Fit.m_ulPairFlag, 0u);
    EXPECT_EQ(Filled(), 1u);
    EXPECT_EQ(Score(4, 2), 1);
    EXPECT_EQ(engine.m_Fit.m_ulCount, 1u);
    // Counts are averaged in integers, truncated toward zero.
    EXPECT_EQ(engine.m_Grid.m_alRaw[4 + 12 * 2], (std::array<int32_t, 3>{1001, 2000, 0}));
}

TEST_F(EngineTest, PairAcrossNorthAveragesToNorth) {
    Reading first = InCell(0, 4), second = first;
    // A plain mean of 359 and 1 would be 180. Taking the second heading as 361 gives 360, on the
    // right side of the circle.
    first.heading = 359.0f;
    second.heading = 1.0f;
    Call(CAL_CMD_READING, first);
    Call(CAL_CMD_READING, second);
    EXPECT_EQ(Filled(), 1u);
    EXPECT_NE(Score(11, 4), 0);  // 360 falls into the last column, not into 180
    EXPECT_EQ(engine.m_Guide.m_ulColumn, 11u);
}

TEST_F(EngineTest, ExtremeCountsAverageWithoutOverflow) {
    Reading first = InCell(2, 2), second = first;
    first.raw = {INT32_MAX, INT32_MIN, INT32_MAX};
    second.raw = {INT32_MAX, INT32_MIN, -1};
    Call(CAL_CMD_READING, first);
    Call(CAL_CMD_READING, second);
    // The sum of two INT32_MAX does not fit 32 bits, and halving each count first would give
    // 2147483646, one too low. The third axis is (2147483647 - 1) / 2 = 1073741823.
    EXPECT_EQ(engine.m_Grid.m_alRaw[2 + 12 * 2], (std::array<int32_t, 3>{INT32_MAX, INT32_MIN, 1073741823}));
}

TEST_F(EngineTest, CellKeepsItsReadingUntilAStrictlyLowerScore) {
    Reading shaky = InCell(6, 5), shakyToo = shaky;
    shakyToo.accel[0] += 0.0025f;  // a rate of 0.005 per second: a motion penalty of 2
    Call(CAL_CMD_READING, shaky);
    Call(CAL_CMD_READING, shakyToo);
    EXPECT_EQ(Score(6, 5), 3);
    const Vec3 stored = engine.m_Grid.m_afAccel[6 + 12 * 5];

    // A different accelerometer vector makes a wrong replacement visible. The jump from the
    // previous pair costs nothing, because rates are taken only between the two readings of one
    // pair.
    Reading other = shaky;
    other.accel = {0.0f, 0.5f, -0.5f};
    Reading otherToo = other;
    otherToo.accel[0] += 0.0025f;
    Call(CAL_CMD_READING, other);
    Call(CAL_CMD_READING, otherToo);  // the same score: the cell keeps its reading
    EXPECT_EQ(Score(6, 5), 3);
    EXPECT_EQ(engine.m_Grid.m_afAccel[6 + 12 * 5], stored);
    EXPECT_EQ(engine.m_Fit.m_ulCount, 1u);

    Pair(other);  // a steady reading scores 1 and replaces it
    EXPECT_EQ(Score(6, 5), 1);
    EXPECT_EQ(engine.m_Grid.m_afAccel[6 + 12 * 5], other.accel);
    // The count is of filled cells, so replacing a reading leaves it at 1.
    EXPECT_EQ(engine.m_Fit.m_ulCount, 1u);
}

TEST_F(EngineTest, ScoreTerms) {
    struct Case {
        const char* name;
        uint8_t mode, limit;
        Vec3 flags, accelRates;
        float headingRate, headingOffset, pitchOffset, rollOffset;
        uint8_t score;
    };
    // The score starts at 1 and the terms add to it. With three flags and motion at its cap on all
    // axes it is 1 + 3 + 30 = 34. A limit of 0 means none; otherwise mode 3 compares 34 / 7, about
    // 4.86, which fails a limit of 4 and passes 5. A rejected reading scores 0, and a flag of -0.5
    // adds nothing.
    const Case cases[] = {
        {"steady at the centre", 3, 0, {}, {}, 0, 0, 0, 0, 1},
        {"heading in the far half of the column", 3, 0, {}, {}, 0, 16, 0, 0, 2},
        {"pitch a half row off", 3, 0, {}, {}, 0, 0, 11.3f, 0, 2},
        {"roll 30 degrees from the target", 3, 0, {}, {}, 0, 0, 0, 30.5f, 2},
        {"motion capped at 10 per axis", 3, 0, {}, {1.0f, -0.005f, 0}, 0, 0, 0, 0, 1 + 10 + 2},
        {"rate that is not a number", 3, 0, {}, {std::numeric_limits<float>::quiet_NaN(), 0, 0}, 0, 0, 0, 0, 11},
        {"mode 3 counts every flag", 3, 0, {0.5f, 0.5f, -0.5f}, {}, 0, 0, 0, 0, 3},
        {"mode 2 counts the third flag", 2, 0, {0.5f, 0.5f, 0.5f}, {}, 0, 0, 0, 0, 2},
        {"mode 0 counts no flag", 0, 0, {0.5f, 0.5f, 0.5f}, {}, 5, 0, 0, 0, 1},
        {"other modes count the heading rate", 1, 0, {0.5f, 0.5f, 0.5f}, {}, 0.5f, 0, 0, 0, 2},
        {"no limit: never rejected", 3, 0, {1, 1, 1}, {1, 1, 1}, 0, 0, 0, 0, 34},
        {"mode 3 limit on S / 7", 3, 4, {1, 1, 1}, {1, 1, 1}, 0, 0, 0, 0, 0},
        {"mode 3 limit kept", 3, 5, {1, 1, 1}, {1, 1, 1}, 0, 0, 0, 0, 34},
        {"other modes limit on S / 4", 1, 2, {}, {0.02f, 0, 0}, 0, 0, 0, 0, 0},
        {"mode 0 has no limit", 0, 1, {}, {1, 1, 1}, 0, 0, 0, 0, 31},
    };
    for (const auto& c : cases) {
        // A new engine for each case gives ScoreSample an empty cell, so no earlier score can keep
        // the reading out and the count is exactly 1 or 0.
        CCompassCalibration fresh;
        fresh.InitCalibration();
        fresh.m_ucMode = c.mode;
        fresh.m_ucScoreLimit = c.limit;
        S_CAL_HELD avg;
        avg.m_fHeading = CalCellHeading(3) + c.headingOffset;
        avg.m_fPitch = CalCellPitch(2) + c.pitchOffset;
        avg.m_fRoll = CalTargetRoll(3, 2) + c.rollOffset;
        avg.m_afFlags = c.flags;
        EXPECT_EQ(fresh.ScoreSample(avg, c.headingRate, c.accelRates, 3, 2), c.score) << c.name;
        EXPECT_EQ(fresh.m_Fit.m_ulCount, c.score != 0 ? 1u : 0u) << c.name;
    }
}

TEST_F(EngineTest, GuidanceToTheNearestEmptyCell) {
    Reading reading = InCell(3, 3);
    // Heading 100 and pitch 0 move the reading from cell (3, 3) to column 3, row 4, the cell the
    // guide reports below.
    reading.heading = 100.0f;
    reading.pitch = 0.0f;
    reading.roll = 10.0f;
    Call(CAL_CMD_READING, reading);  // the first of a pair
    // Centres at heading 90 and pitch -11.25 or 11.25: the first one found wins the tie.
    EXPECT_FLOAT_EQ(engine.m_Guide.m_fHeadingOffset, -10.0f);
    EXPECT_FLOAT_EQ(engine.m_Guide.m_fPitchOffset, -11.25f);
    // The roll offset uses the target of the reading's own cell in row 4, although the pitch
    // offset points to row 3.
    EXPECT_FLOAT_EQ(engine.m_Guide.m_fRollOffset, CalTargetRoll(3, 4) - 10.0f);
    EXPECT_EQ(engine.m_Guide.m_ulColumn, 3u);
    EXPECT_EQ(engine.m_Guide.m_ulRow, 4u);

    Call(CAL_CMD_READING, reading);  // the pair is stored

    // Headings wrap: from 350 the nearest empty centre is north.
    reading.heading = 350.0f;
    // Heading 350 lies in column 11, whose reference heading 330 is 20 away, while north is only
    // 10 away across the wrap. The pitch is already at the centre of row 0, so its offset is 0.
    reading.pitch = CalCellPitch(0);
    Pair(reading);
    EXPECT_FLOAT_EQ(engine.m_Guide.m_fHeadingOffset, 10.0f);
    EXPECT_FLOAT_EQ(engine.m_Guide.m_fPitchOffset, 0.0f);

    // With no empty cell left the offsets are zero.
    engine.m_Grid.m_aucScore.fill(5);
    Call(CAL_CMD_READING, reading);
    EXPECT_EQ(engine.m_Guide.m_fHeadingOffset, 0.0f);
    EXPECT_EQ(engine.m_Guide.m_fPitchOffset, 0.0f);
    // The guide shows the score stored in the reading's cell, here the 5 written above, and not a
    // score for the single new reading.
    EXPECT_EQ(engine.m_Guide.m_ucScore, 5);
}

TEST_F(EngineTest, CalibrateNeedsEveryHeadingColumn) {
    // Eleven columns in scattered rows: coverage is judged by column, so column 11 alone holds the
    // calibration back.
    for (uint32_t column = 0; column < 11; ++column) Pair(InCell(column, column % 8));
    EXPECT_EQ(Call(CAL_CMD_CALIBRATE), 0);
    EXPECT_EQ(engine.m_Fit.m_ulState, CAL_STATE_COLLECTING);
    EXPECT_EQ(engine.m_Fit.m_ulCount, 11u);  // the call still collected its reading (first of a pair)
    EXPECT_EQ(engine.m_Fit.m_ulPairFlag, 1u);

    // The held half is the default reading sent with the calibrate command. Its average with
    // InCell(0, 0) is heading 2.5 and pitch -39.375, which is stored in column 0, row 2. Without
    // this call the next Pair would mix two cells.
    Call(CAL_CMD_READING, InCell(0, 0));  // completes the pair
    Pair(InCell(11, 7));
    EXPECT_EQ(Call(CAL_CMD_CALIBRATE), 0);
    EXPECT_EQ(engine.m_Fit.m_ulState, CAL_STATE_FIRST_PASS);
    // The count changes meaning here: filled cells while collecting, cells taken into the current
    // pass while fitting.
    EXPECT_EQ(engine.m_Fit.m_ulCount, 1u);  // the first fit step processed cell (0, 0)
    EXPECT_EQ(engine.m_Guide.m_ulColumn, 0u);
    EXPECT_EQ(engine.m_Guide.m_ulRow, 0u);
}

TEST_F(EngineTest, FullGridStartsFittingUnlessHeldBack) {
    for (uint8_t flags : {uint8_t(0), uint8_t(1)}) {
        engine.m_ucFlags = flags;
        // The second round starts from an engine that is already fitting. Cancel brings it to idle
        // and the reading after it initialises it again; m_ucFlags is set before both and must
        // survive them.
        Call(CAL_CMD_CANCEL);
        Call(CAL_CMD_READING);
        ASSERT_EQ(engine.m_Fit.m_ulState, CAL_STATE_READY);
        for (uint32_t row = 0; row < kCalRows; ++row)
            for (uint32_t column = 0; column < kCalColumns; ++column) Pair(InCell(column, row));
        if (flags == 0) {
            EXPECT_EQ(engine.m_Fit.m_ulState, CAL_STATE_FIRST_PASS) << "fitting starts in the same call";
            EXPECT_EQ(engine.m_Fit.m_ulCount, 1u);  // the first fit step processed cell (0, 0)
        } else {
            EXPECT_EQ(engine.m_Fit.m_ulState, CAL_STATE_COLLECTING);
            EXPECT_EQ(engine.m_Fit.m_ulCount, kCalCells);
            // With flag 1 a full grid waits for this command, which starts the fit at once.
            Call(CAL_CMD_CALIBRATE);
            EXPECT_EQ(engine.m_Fit.m_ulState, CAL_STATE_FIRST_PASS);
        }
    }
}

TEST_F(EngineTest, StateTable) {
    // Cancel from every state: result -3, idle, the held buffer freed.
    for (uint32_t state = 0; state <= 10; ++state) {
        // The state is forced, so values past the last named state are covered too.
        engine.m_Fit.m_ulState = state;
        EXPECT_EQ(Call(CAL_CMD_CANCEL), CAL_RESULT_CANCELLED) << state;
        EXPECT_EQ(engine.m_Fit.m_ulState, CAL_STATE_IDLE) << state;
        EXPECT_EQ(engine.m_Guide.m_ucState, CAL_STATE_IDLE) << state;
        // The guide holds the result as an unsigned byte, so -3 reads back as 253.
        EXPECT_EQ(engine.m_Guide.m_ucResult, uint8_t(-3)) << state;
        // SetUp has left a buffer allocated, so the first round shows that it is freed; later
        // rounds cancel with none held.
        EXPECT_EQ(engine.m_pHeld, nullptr) << state;
    }
    // Idle: a command other than a reading stays idle; a reading initialises to ready.
    EXPECT_EQ(Call(CAL_CMD_CALIBRATE), 0);
    EXPECT_EQ(engine.m_Fit.m_ulState, CAL_STATE_IDLE);
    EXPECT_EQ(Call(CAL_CMD_READING), 0);
    EXPECT_EQ(engine.m_Fit.m_ulState, CAL_STATE_READY);
    EXPECT_NE(engine.m_pHeld, nullptr);
    // Ready: the next reading starts collecting and is held as the first of a pair.
    EXPECT_EQ(Call(CAL_CMD_READING, InCell(1, 1)), 0);
    EXPECT_EQ(engine.m_Fit.m_ulState, CAL_STATE_COLLECTING);
    EXPECT_EQ(engine.m_Fit.m_ulPairFlag, 1u);
    // Collected: the next reading empties the grid (keeping the merged sensor calibration) and
    // collects verification readings.
    engine.m_Fit.m_ulState = CAL_STATE_COLLECTED;
    // The offset and the filled scores are markers that tell what the restart keeps from what it
    // clears.
    engine.m_Sensor.m_afOffset = {1, 2, 3};
    engine.m_Grid.m_aucScore.fill(4);
    EXPECT_EQ(Call(CAL_CMD_READING, InCell(2, 2)), 0);
    EXPECT_EQ(engine.m_Fit.m_ulState, CAL_STATE_VERIFY_COLLECTING);
    // A reading for cell (1, 1) was still held from the ready step. The restart drops it: the call
    // stores nothing, and the next one completes a new pair in cell (2, 2).
    EXPECT_EQ(Filled(), 0u);
    Call(CAL_CMD_READING, InCell(2, 2));
    EXPECT_EQ(Filled(), 1u);
    EXPECT_EQ(engine.m_Sensor.m_afOffset, (Vec3{1, 2, 3}));
    // Verification collecting: calibrate with every column covered goes to the verification fit.
    for (uint32_t column = 0; column < kCalColumns; ++column) Pair(InCell(column, 3));
    // One full row covers all the columns, but the grid is not full, so the engine keeps
    // collecting until the command arrives.
    EXPECT_EQ(engine.m_Fit.m_ulState, CAL_STATE_VERIFY_COLLECTING);
    Call(CAL_CMD_CALIBRATE);
    EXPECT_EQ(engine.m_Fit.m_ulState, CAL_STATE_VERIFY_FITTING);
    // Complete, and any larger value: the next call goes idle.
    for (uint32_t state : {uint32_t{CAL_STATE_COMPLETE}, 10u, 200u}) {
        engine.m_Fit.m_ulState = state;
        // The reading is used up by the step to idle; another one is needed to initialise the
        // engine again.
        EXPECT_EQ(Call(CAL_CMD_READING), 0);
        EXPECT_EQ(engine.m_Fit.m_ulState, CAL_STATE_IDLE);
    }
}

TEST(CompassCalibrationCall, SensorCalibrationIsTakenOnlyWhileIdle) {
    PageCaller page;
    // Brings the engine behind the page interface to idle, whatever state an earlier test left it
    // in; otherwise the matrix and offset set next would not be taken.
    page.Call(CAL_CMD_CANCEL);
    page.sensorMatrix = {2, 0, 0, 0, 2, 0, 0, 0, 2};
    page.sensorOffset = {7, 8, 9};
    EXPECT_EQ(page.Call(CAL_CMD_READING), 0);
    EXPECT_EQ(page.state, CAL_STATE_READY);
    EXPECT_EQ(page.newMatrix, page.sensorMatrix);
    EXPECT_EQ(page.newOffset, page.sensorOffset);
    EXPECT_EQ(page.columns, 12);
    EXPECT_EQ(page.rows, 8);
    EXPECT_EQ(page.columnWidth, 30.0f);
    EXPECT_EQ(page.rowHeight, 22.5f);

    // A changed offset after the start must be ignored: the page still gets back 7, 8, 9.
    page.sensorOffset = {0, 0, 0};
    page.heading = 45.0f;
    page.pitch = 0.0f;
    page.Call(CAL_CMD_READING);
    EXPECT_EQ(page.state, CAL_STATE_COLLECTING);
    EXPECT_EQ(page.newOffset, (std::array<float, 3>{7, 8, 9}));
    EXPECT_EQ(page.pairFlag, 1u);
    EXPECT_EQ(page.column, 1);
    EXPECT_EQ(page.row, 4);
    // The caller keeps the pair flag and the count between calls.
    page.pairFlag = 0;
    page.Call(CAL_CMD_READING);
    // Had the engine kept its own flag, this reading would have completed the pair and the count
    // would be 1. With the flag cleared by the caller it is a first reading again.
    EXPECT_EQ(page.pairFlag, 1u);
    EXPECT_EQ(page.count, 0u);
    EXPECT_EQ(page.Call(CAL_CMD_CANCEL), CAL_RESULT_CANCELLED);
    EXPECT_EQ(page.result, uint8_t(-3));
    EXPECT_EQ(page.state, CAL_STATE_IDLE);
}
