// The calibration engine: sample grid, pairing and scoring of readings, guidance and the state
// machine around the fit.
#include "pages/toolkit/compass/calibration.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace velmora::compass {

namespace {

// Pairs of readings become averaged, scored entries of a grid, and a state machine decides when
// that grid is fitted. Each call enters through ComputeCompassCalibration, which copies the
// arguments into one shared engine, runs CalibrationCore once and copies the records back. While
// collecting, Collect holds one reading, averages it with the next and lets ScoreSample decide
// whether the result replaces the cell's content. A full grid, or a calibrate command with every
// column covered, clears the accumulators and starts the fit, whose step codes FinishFitStep turns
// into the next state. The round runs twice: the first fit is merged into the sensor calibration,
// the second, on an emptied grid, yields the verification figures.
constexpr float kPi = 3.14159265358979f;
// Start value of the nearest-cell search. With heading in 0..360 and pitch in -90..90 no cell is
// farther than about 247, so the first empty cell found replaces it.
constexpr float kGuideSearchStart = 507.6f;

// Whole part of a non-negative value, as an integer no larger than `limit` (a value that is not a
// number counts as the limit).
uint32_t WholePart(float value, uint32_t limit) {
    // The comparison is negated so that a NaN, which fails every comparison, also takes the limit.
    // It must come before the cast, because converting a float outside the integer's range is
    // undefined.
    if (!(value < float(limit))) return limit;
    return value > 0.0f ? uint32_t(value) : 0u;
}

uint32_t CellIndex(uint32_t column, uint32_t row) { return column + kCalColumns * row; }

}  // namespace

// --- Grid geometry -----------------------------------------------------------------------------

float CalWrap180(float degrees) {
    // One turn is added or removed at most, so the result is in range only for inputs within
    // -540..540, which differences of two headings or two rolls satisfy. For example 350 - 10 =
    // 340 becomes -20; exactly 180 and -180 stay as they are.
    if (degrees > 180.0f) return degrees - 360.0f;
    if (degrees < -180.0f) return degrees + 360.0f;
    return degrees;
}

// Heading is truncated but pitch is rounded: column i starts at its nominal heading 30 i, while a
// row reaches 11.25 degrees to either side of its nominal pitch. Heading 95 and pitch 10 give 95 /
// 30 = 3.17, column 3, and 88.75 / 22.5 + 0.5 = 4.44, row 4. Heading 360 gives 12 and is limited
// to column 11.
void CalCellOf(float heading, float pitch, uint32_t& column, uint32_t& row) {
    column = WholePart(heading / kCalColumnWidth, kCalColumns - 1);
    // Rounded to nearest: the whole part of the row position plus one half.
    row = WholePart((pitch + 78.75f) / kCalRowHeight + 0.5f, kCalRows - 1);
}

float CalCellHeading(uint32_t column) { return kCalColumnWidth * float(column); }

float CalCellPitch(uint32_t row) { return kCalRowHeight * float(row) - 78.75f; }

// One sine cycle around the heading circle, shifted by 5.625 degrees of phase per row, so
// neighbouring cells ask for different rolls within -30..30. Column 3, row 0 gives 30 sin(90
// degrees) = 30.
float CalTargetRoll(uint32_t column, uint32_t row) {
    return 30.0f * std::sin(2.0f * kPi * float(column) / 12.0f + (kPi / 4.0f) * float(row) / 8.0f);
}

// --- Set-up and reset ---------------------------------------------------------------------------

bool CCompassCalibration::AllocateHeld() {
    // Running out of memory is turned into a false return, so that the state machine can go back
    // to idle instead of letting the exception leave the call.
    try {
        m_pHeld = std::make_unique<S_CAL_HELD>();
    } catch (const std::bad_alloc&) {
        m_pHeld.reset();
    }
    return m_pHeld != nullptr;
}

void CCompassCalibration::InitCalibration() {
    // The whole fit record is replaced below, so the state is carried across; the caller sets the
    // next one. The scores and the sensor calibration are not touched here, which lets them
    // survive the change to the verification round.
    const uint32_t state = m_Fit.m_ulState;
    m_Fit = S_CAL_FIT{};  // identity correction, zero offset, accumulators, walk and pass counter 0
    m_Fit.m_ulState = state;
    m_Grid = S_CAL_GRID{};
    m_Guide.m_ucColumns = kCalColumns;
    m_Guide.m_ucRows = kCalRows;
    m_Guide.m_fColumnWidth = kCalColumnWidth;
    m_Guide.m_fRowHeight = kCalRowHeight;
    if (m_pHeld) *m_pHeld = S_CAL_HELD{};
}

// Only the buffer and the state are reset. Grid, fit and scores keep their last values until the
// next start passes through CAL_STATE_INITIALISE, which clears them.
void CCompassCalibration::ResetCalibration() {
    m_pHeld.reset();
    m_Fit.m_ulState = CAL_STATE_IDLE;
}

void CCompassCalibration::ClearFitAccumulators() {
    m_Fit.m_afN.fill(0.0f);
    m_Fit.m_afS0.fill(0.0f);
    m_Fit.m_afS1.fill(0.0f);
    m_Fit.m_afF.fill(0.0f);
    // The count changes meaning between collecting and fitting, so a fit has to begin from 0 and
    // not from the number of filled cells.
    m_Fit.m_ulCount = 0;
}

// This is the weaker condition for a start by command: 12 filled cells can be enough, one per
// column, whereas the automatic start waits for all 96.
bool CCompassCalibration::AllColumnsCovered() const {
    for (uint32_t column = 0; column < kCalColumns; ++column) {
        bool filled = false;
        for (uint32_t row = 0; row < kCalRows && !filled; ++row)
            filled = m_Grid.m_aucScore[CellIndex(column, row)] != 0;
        if (!filled) return false;
    }
    return true;
}

// --- Readings -----------------------------------------------------------------------------------

uint8_t CCompassCalibration::ScoreSample(const S_CAL_HELD& avg, float headingRate, const Vec3& accelRates,
                                         uint32_t column, uint32_t row) {
    // Motion: each accelerometer rate costs up to 10.
    uint32_t penalties = 0;
    // A rate of 0.011 gives 5.5 and costs 5. An infinite or NaN rate, as an interval of 0
    // produces, costs the full 10, so the three axes together add at most 30.
    for (float rate : accelRates) penalties += WholePart(std::fabs(rate * 499.99997f), 10);
    // Mode penalties on the signed values.
    switch (m_ucMode) {
        case 0: break;
        case 2: penalties += avg.m_afFlags[2] > 0.4f ? 1 : 0; break;
        case 3:
            for (float flag : avg.m_afFlags) penalties += flag > 0.4f ? 1 : 0;
            break;
        default: penalties += headingRate > 0.4f ? 1 : 0; break;
    }
    bool rejected = false;
    // Only the motion and mode penalties are held against the limit, not the distance from the
    // cell centre or the roll. In mode 2, 9 penalties weigh 2.25 and are rejected at a limit of 2
    // but pass at 3. Mode 0 rejects nothing.
    if (m_ucScoreLimit != 0 && m_ucMode != 0) {
        const float weighted = m_ucMode == 3 ? float(penalties) * 0.14285715f : float(penalties) * 0.25f;
        rejected = weighted > float(m_ucScoreLimit);
    }
    // Distance is counted in whole half-cells per axis. In column 3, heading 95 is 5 degrees off
    // and adds 0, while heading 112 is 22 degrees off, 1.47 half-cells, and adds 1.
    const uint32_t distance =
        WholePart(std::fabs((avg.m_fHeading - CalCellHeading(column)) / kCalColumnWidth * 2.0f), 255) +
        WholePart(std::fabs((avg.m_fPitch - CalCellPitch(row)) / kCalRowHeight * 2.0f), 255);
    const uint32_t rollTerm =
        WholePart(float(std::fabs(double(avg.m_fRoll - CalTargetRoll(column, row)) * 0.03333333333333333)), 255);
    // The added 1 keeps a perfect reading from scoring 0, which marks an empty cell, and the cap
    // makes the value fit its byte. With 4 penalties, roll term 1 and distance 1 the score is 7.
    const auto score = uint8_t(std::min<uint32_t>(penalties + rollTerm + distance + 1, 255));

    const uint8_t held = m_Grid.m_aucScore[CellIndex(column, row)];
    // A tie keeps the reading already stored. A rejected reading must leave here before the count
    // is raised, since its cell stays empty.
    if ((held != 0 && score >= held) || rejected) return 0;
    // The cell is counted here but filled by the caller. A caller that gets a non-zero score has
    // to store it, or the same cell would be counted again next time.
    if (held == 0 && m_Fit.m_ulCount < kCalCells) ++m_Fit.m_ulCount;
    return score;
}

void CCompassCalibration::GuideToEmptyCell(float heading, float pitch, float roll, uint32_t column,
                                           uint32_t row) {
    // Exhaustive search over the empty cells by plane distance in degrees. The heading difference
    // is wrapped, so from heading 350 column 0 is 10 degrees away. On equal distances the first
    // cell found wins, and with no empty cell left both offsets are 0.
    float best = kGuideSearchStart;
    float bestHeading = 0.0f;
    float bestPitch = 0.0f;
    for (uint32_t i = 0; i < kCalColumns; ++i) {
        for (uint32_t j = 0; j < kCalRows; ++j) {
            if (m_Grid.m_aucScore[CellIndex(i, j)] != 0) continue;
            const float dh = CalWrap180(CalCellHeading(i) - heading);
            const float dp = CalCellPitch(j) - pitch;
            const float distance = std::sqrt(dh * dh + dp * dp);
            if (distance < best) {
                best = distance;
                bestHeading = dh;
                bestPitch = dp;
            }
        }
    }
    m_Guide.m_fHeadingOffset = bestHeading;
    m_Guide.m_fPitchOffset = bestPitch;
    // Roll offset and score belong to the cell the instrument is in now, not to the empty cell
    // that the heading and pitch offsets point to.
    m_Guide.m_fRollOffset = CalTargetRoll(column, row) - roll;
    m_Guide.m_ulColumn = column;
    m_Guide.m_ulRow = row;
    m_Guide.m_ucScore = m_Grid.m_aucScore[CellIndex(column, row)];
}

void CCompassCalibration::Collect() {
    // If no buffer can be had the reading is dropped, and a later call in a collecting state tries
    // again.
    if (!m_pHeld && !AllocateHeld()) return;
    S_CAL_HELD& held = *m_pHeld;
    const S_CAL_SAMPLE& reading = m_Sample;
    uint32_t column = 0;
    uint32_t row = 0;

    if (m_Fit.m_ulPairFlag == 0) {
        // First reading of a pair: hold it.
        CalCellOf(reading.m_fHeading, reading.m_fPitch, column, row);
        GuideToEmptyCell(reading.m_fHeading, reading.m_fPitch, reading.m_fRoll, column, row);
        held.m_fHeading = reading.m_fHeading;
        held.m_fPitch = reading.m_fPitch;
        held.m_fRoll = reading.m_fRoll;
        held.m_afFlags = reading.m_afFlags;
        held.m_afField = reading.m_afField;
        held.m_afAccel = {reading.m_afAccel[0], reading.m_afAccel[1], reading.m_afAccel[2]};
        held.m_alRaw = {reading.m_alRaw[0], reading.m_alRaw[1], reading.m_alRaw[2], 0};
        m_Fit.m_ulPairFlag = 1;
        return;
    }

    // Second reading: rates between the two, then their average in place of the held one.
    const float interval = reading.m_fInterval;
    // The wrapped step makes a pair across north average correctly: 350 followed by 14 gives a
    // step of 24, a middle of 362 and so a heading of 2. Averaging the plain numbers would give
    // 182.
    const float headingStep = CalWrap180(reading.m_fHeading - held.m_fHeading);
    const float headingRate = headingStep * 1000.0f / interval;
    Vec3 accelRates{};
    for (int c = 0; c < 3; ++c) accelRates[c] = (reading.m_afAccel[c] - held.m_afAccel[c]) * 1000.0f / interval;

    // The average is written over the held reading, so the rates have to be computed before this
    // point, and each field below reads its held value before replacing it.
    S_CAL_HELD& avg = held;
    avg.m_fHeading = held.m_fHeading + headingStep / 2.0f;
    if (avg.m_fHeading > 360.0f) avg.m_fHeading -= 360.0f;
    if (avg.m_fHeading < 0.0f) avg.m_fHeading += 360.0f;
    avg.m_fPitch = (held.m_fPitch + reading.m_fPitch) / 2.0f;
    avg.m_fRoll = held.m_fRoll + CalWrap180(reading.m_fRoll - held.m_fRoll) / 2.0f;
    if (avg.m_fRoll > 180.0f) avg.m_fRoll -= 360.0f;
    if (avg.m_fRoll < -180.0f) avg.m_fRoll += 360.0f;
    for (int c = 0; c < 3; ++c) {
        avg.m_afFlags[c] = (held.m_afFlags[c] + reading.m_afFlags[c]) / 2.0f;
        avg.m_afAccel[c] = (held.m_afAccel[c] + reading.m_afAccel[c]) / 2.0f;
        // Counts from the line may be any 32-bit value: the sum is taken wide, truncated toward zero.
        avg.m_alRaw[c] = int32_t((int64_t(held.m_alRaw[c]) + int64_t(reading.m_alRaw[c])) / 2);
    }
    // The field vector keeps the first reading's.

    CalCellOf(avg.m_fHeading, avg.m_fPitch, column, row);
    const uint8_t score = ScoreSample(avg, headingRate, accelRates, column, row);
    // Score, accelerometer vector and counts are replaced together, so that a cell describes a
    // single pair of readings.
    if (score != 0) {
        const uint32_t index = CellIndex(column, row);
        m_Grid.m_aucScore[index] = score;
        m_Grid.m_afAccel[index] = avg.m_afAccel;
        m_Grid.m_alRaw[index] = {avg.m_alRaw[0], avg.m_alRaw[1], avg.m_alRaw[2]};
    }
    // Guidance runs after the store, so that a cell just filled is no longer offered as the
    // target.
    GuideToEmptyCell(avg.m_fHeading, avg.m_fPitch, avg.m_fRoll, column, row);
    // The pair ends whether or not it was kept. Pairs do not overlap: the next reading is held as
    // the first of a new one.
    m_Fit.m_ulPairFlag = 0;
    held = S_CAL_HELD{};
}

// --- State machine ------------------------------------------------------------------------------

int32_t CCompassCalibration::FinishFitStep(int32_t step) {
    uint32_t& state = m_Fit.m_ulState;
    // Step codes from the fit: 1 means converged, a negative value is the error to report, and 0
    // means that more steps are needed.
    if (step == 1) {
        if (state == CAL_STATE_VERIFY_FITTING) {
            m_Scores.m_ulVerifyCoverage = VerifyCoverage();
            m_Scores.m_fDip = DipAngle();
            m_Scores.m_VerifyCoeffs = ErrorCoefficients(m_Fit.m_afM, m_Fit.m_afB, m_Fit.m_afF[1], m_Fit.m_afF[2]);
            m_pHeld.reset();
            state = CAL_STATE_COMPLETE;
            return CAL_RESULT_COMPLETE;
        }
        // The first fit has converged: merge it into the sensor calibration.
        const int32_t merged = MergeCalibration();
        m_Scores.m_ucFirstCoverage = FirstCoverage();
        m_Scores.m_FirstCoeffs = ErrorCoefficients(m_Fit.m_afM, m_Fit.m_afB, m_Fit.m_afF[1], m_Fit.m_afF[2]);
        state = CAL_STATE_COLLECTED;
        return merged;
    }
    if (step < 0) {
        ResetCalibration();
        return step;
    }
    // A fit that has used up its passes without converging ends here (a converged or failed
    // step is reported as such, also on the last pass).
    if (m_Fit.m_ulPass >= kCalMaxPasses) {
        ResetCalibration();
        return CAL_RESULT_NO_CONVERGENCE;
    }
    return CAL_RESULT_NORMAL;
}

int32_t CCompassCalibration::FitStep() { return FinishFitStep(CalibrationFit()); }

int32_t CCompassCalibration::FirstFitPass() {
    const int32_t step = CalibrationFit();
    // A pass counter of 1 means the walk over the grid has completed its first pass. The state is
    // advanced before FinishFitStep runs, because that may set collected or idle, which a later
    // assignment would overwrite.
    const bool firstPassEnded = m_Fit.m_ulPass == 1;
    if (firstPassEnded) m_Fit.m_ulState = CAL_STATE_FITTING;
    if (step != 0) return FinishFitStep(step);
    // The first pass has just ended: one more fit step in the same call.
    return firstPassEnded ? FitStep() : CAL_RESULT_NORMAL;
}

int32_t CCompassCalibration::CalibrationCore(int32_t command) {
    // A reference, so that state changes made inside the helpers and in InitCalibration are seen
    // by the switch and by the report at the end.
    uint32_t& state = m_Fit.m_ulState;
    int32_t result = CAL_RESULT_NORMAL;

    auto startFitting = [&] {
        ClearFitAccumulators();
        state = state == CAL_STATE_COLLECTING ? CAL_STATE_FIRST_PASS : CAL_STATE_VERIFY_FITTING;
    };
    auto collect = [&]() -> int32_t {
        Collect();
        // With bit 0 of the flags clear, the reading that fills the last cell also triggers the
        // first fit step within the same call. With it set, collecting goes on until a calibrate
        // command arrives.
        if ((m_ucFlags & 1) == 0 && m_Fit.m_ulCount >= kCalCells) {
            startFitting();
            return state == CAL_STATE_FIRST_PASS ? FirstFitPass() : FitStep();
        }
        return CAL_RESULT_NORMAL;
    };

    // Cancel is handled ahead of the switch and therefore works in every state.
    if (command == CAL_CMD_CANCEL) {
        ResetCalibration();
        result = CAL_RESULT_CANCELLED;
    } else {
        // The switch below acts on the state set here, so the first fit step follows at once. If a
        // column is still empty while collecting, the command has no effect and the call's reading
        // is collected as usual.
        if (command == CAL_CMD_CALIBRATE && AllColumnsCovered()) startFitting();
        switch (state) {
            case CAL_STATE_IDLE:
                m_pHeld.reset();
                if (command != CAL_CMD_READING) break;
                state = CAL_STATE_INITIALISE;
                [[fallthrough]];
            case CAL_STATE_INITIALISE:
                // The starting call only prepares the records; its reading is not collected. The
                // first one to enter a pair comes with the next call, in the ready state. A failed
                // allocation returns to idle with a normal result, so a later reading can start
                // again.
                if (AllocateHeld()) {
                    InitCalibration();
                    m_Scores = S_CAL_SCORES{};
                    state = CAL_STATE_READY;
                } else {
                    m_pHeld.reset();
                    state = CAL_STATE_IDLE;
                }
                break;
            case CAL_STATE_READY:
                state = CAL_STATE_COLLECTING;
                result = collect();
                break;
            case CAL_STATE_COLLECTING:
            case CAL_STATE_VERIFY_COLLECTING: result = collect(); break;
            case CAL_STATE_FIRST_PASS: result = FirstFitPass(); break;
            case CAL_STATE_FITTING:
            case CAL_STATE_VERIFY_FITTING: result = FitStep(); break;
            case CAL_STATE_COLLECTED:
                InitCalibration();  // the grid is emptied; Ms and bs keep the merged calibration
                state = CAL_STATE_VERIFY_COLLECTING;
                result = collect();
                break;
            // A completed calibration ends up here on the following call, which only returns to
            // idle; the reading after that can start a new one.
            default: state = CAL_STATE_IDLE; break;
        }
    }
    m_Guide.m_ucState = uint8_t(state);
    // Negative results wrap in the byte: -1 is reported as 255 and -4 as 252. The signed value is
    // the return value.
    m_Guide.m_ucResult = uint8_t(result);
    return result;
}

// --- The program's engine and its call ----------------------------------------------------------

CCompassCalibration& CompassCalibrationEngine() {
    // Created on first use and kept until the program ends, so the grid and the fit persist from
    // call to call.
    static CCompassCalibration engine;
    return engine;
}

namespace {
template <class T, size_t N, class U>
void CopyInto(std::span<T, N> to, const U& from) {
    std::copy_n(from.begin(), N, to.begin());
}
template <class T, size_t N, class U>
void CopyFrom(U& to, std::span<T, N> from) {
    std::copy_n(from.begin(), N, to.begin());
}
// The order of the five values is part of the call's interface: offset, one-cycle, two-cycle, then
// the two phases.
void CopyCoeffs(std::span<float, 5> to, const S_CAL_COEFFS& coeffs) {
    to[0] = coeffs.m_fOffset;
    to[1] = coeffs.m_fOneCycle;
    to[2] = coeffs.m_fTwoCycle;
    to[3] = coeffs.m_fOneCyclePhase;
    to[4] = coeffs.m_fTwoCyclePhase;
}
}  // namespace

int32_t ComputeCompassCalibration(
    int32_t, int32_t lCommand, float& fHeading, float& fPitch, float& fRoll, std::span<float, 4> afAccel,
    std::span<float, 3> afFlags, std::span<float, 3> afEast, std::span<float, 3> afNorth,
    std::span<float, 3> afGravity, std::span<float, 3> afField, std::span<int32_t, 4> alRaw,
    std::span<const uint32_t, 4>, float fInterval, uint8_t ucScoreLimit, uint16_t, uint8_t ucFlags,
    uint8_t ucMode, std::span<const float, 9> afSensorMatrix, std::span<const float, 3> afSensorOffset,
    std::span<float, 9> afOrientation, std::span<float, 9> afCorrectionMatrix,
    std::span<float, 3> afCorrectionOffset, std::span<float, 3> afFieldSums, std::span<float, 24> afRowSums,
    std::span<float, 144> afNormal, uint32_t& ulCount, uint32_t& ulPairFlag, std::span<float, 9> afNewMatrix,
    std::span<float, 3> afNewOffset, uint8_t& ucState, float& fHeadingOffset, float& fPitchOffset,
    float& fRollOffset, uint8_t& ucColumns, uint8_t& ucRows, float& fColumnWidth, float& fRowHeight,
    uint16_t& usColumn, uint16_t& usRow, uint8_t& ucCellScore, uint8_t& ucResult, uint8_t& ucFirstCoverage,
    std::span<float, 5> afFirstCoeffs, uint8_t& ucVerifyCoverage, float& fDip, std::span<float, 5> afVerifyCoeffs) {
    CCompassCalibration& engine = CompassCalibrationEngine();
    S_CAL_SAMPLE& sample = engine.m_Sample;

    // 1. The reading, the settings, the count and the pair flag.
    sample.m_fHeading = fHeading;
    sample.m_fPitch = fPitch;
    sample.m_fRoll = fRoll;
    CopyFrom(sample.m_afAccel, afAccel);
    CopyFrom(sample.m_afFlags, afFlags);
    CopyFrom(sample.m_afEast, afEast);
    CopyFrom(sample.m_afNorth, afNorth);
    CopyFrom(sample.m_afGravity, afGravity);
    CopyFrom(sample.m_afField, afField);
    CopyFrom(sample.m_alRaw, alRaw);
    sample.m_fInterval = fInterval;
    engine.m_ucScoreLimit = ucScoreLimit;
    engine.m_ucFlags = ucFlags;
    engine.m_ucMode = ucMode;
    // Count and pair flag make a round trip through the caller, who has to pass back the values of
    // the previous call unchanged. A wrong pair flag would make Collect average with an empty held
    // reading or discard a held one.
    engine.m_Fit.m_ulCount = ulCount;
    engine.m_Fit.m_ulPairFlag = ulPairFlag;
    // 2. The sensor calibration is taken only while idle.
    if (engine.m_Fit.m_ulState == CAL_STATE_IDLE) {
        // After the start the engine works on its own copy, into which the first fit is merged.
        // Copying the caller's values on each call would undo that merge.
        CopyFrom(engine.m_Sensor.m_afMatrix, afSensorMatrix);
        CopyFrom(engine.m_Sensor.m_afOffset, afSensorOffset);
    }

    // 3. One call of the engine.
    const int32_t result = engine.CalibrationCore(lCommand);

    // 4. Everything back to the caller.
    fHeading = sample.m_fHeading;
    fPitch = sample.m_fPitch;
    fRoll = sample.m_fRoll;
    CopyInto(afAccel, sample.m_afAccel);
    CopyInto(afFlags, sample.m_afFlags);
    CopyInto(afEast, sample.m_afEast);
    CopyInto(afNorth, sample.m_afNorth);
    CopyInto(afGravity, sample.m_afGravity);
    CopyInto(afField, sample.m_afField);
    CopyInto(alRaw, sample.m_alRaw);

    const S_CAL_FIT& fit = engine.m_Fit;
    // The three vectors form the rows of a row-major 3 x 3 matrix: east at 0, north at 3, up at 6.
    std::copy(fit.m_afEast.begin(), fit.m_afEast.end(), afOrientation.begin());
    std::copy(fit.m_afNorth.begin(), fit.m_afNorth.end(), afOrientation.begin() + 3);
    std::copy(fit.m_afUp.begin(), fit.m_afUp.end(), afOrientation.begin() + 6);
    CopyInto(afCorrectionMatrix, fit.m_afM);
    CopyInto(afCorrectionOffset, fit.m_afB);
    CopyInto(afFieldSums, fit.m_afF);
    // The 24 row sums are the two 12-element vectors one after the other, the first in 0..11 and
    // the second in 12..23.
    std::copy(fit.m_afS0.begin(), fit.m_afS0.end(), afRowSums.begin());
    std::copy(fit.m_afS1.begin(), fit.m_afS1.end(), afRowSums.begin() + kCalUnknowns);
    CopyInto(afNormal, fit.m_afN);
    ulCount = fit.m_ulCount;
    ulPairFlag = fit.m_ulPairFlag;
    CopyInto(afNewMatrix, engine.m_Sensor.m_afMatrix);
    CopyInto(afNewOffset, engine.m_Sensor.m_afOffset);
    ucState = uint8_t(fit.m_ulState);

    const S_CAL_GUIDE& guide = engine.m_Guide;
    fHeadingOffset = guide.m_fHeadingOffset;
    fPitchOffset = guide.m_fPitchOffset;
    fRollOffset = guide.m_fRollOffset;
    ucColumns = guide.m_ucColumns;
    ucRows = guide.m_ucRows;
    fColumnWidth = guide.m_fColumnWidth;
    fRowHeight = guide.m_fRowHeight;
    // Narrowing loses nothing here, as the column is at most 11 and the row at most 7.
    usColumn = uint16_t(guide.m_ulColumn);
    usRow = uint16_t(guide.m_ulRow);
    ucCellScore = guide.m_ucScore;
    ucResult = guide.m_ucResult;

    const S_CAL_SCORES& scores = engine.m_Scores;
    ucFirstCoverage = scores.m_ucFirstCoverage;
    CopyCoeffs(afFirstCoeffs, scores.m_FirstCoeffs);
    ucVerifyCoverage = uint8_t(scores.m_ulVerifyCoverage);
    fDip = scores.m_fDip;
    CopyCoeffs(afVerifyCoeffs, scores.m_VerifyCoeffs);
    return result;
}

}  // namespace velmora::compass
