// The calibration run: every sample through the calibration engine, the grid, the end of a
// cycle, the judgement and the store of a new calibration.
#include "pages/toolkit/compass_page/compass_run.h"

#include <cmath>
#include <cstring>
#include <numbers>

#include "pages/toolkit/compass/cal_numeric.h"
#include "pages/toolkit/compass_page/compass_page_ids.h"
#include "platform/text/text.h"
#include "platform/ui/message_box.h"

namespace velmora::pages {

namespace {

using namespace compass_ids;
using compass::S_CAL_COEFFS;

// Radians in one degree: multiply to enter the trigonometric functions, divide to come back.
constexpr double kDegree = std::numbers::pi / 180.0;

// States after which ComputeCalibration calls the engine again at once instead of waiting for
// another sample.
bool Fitting(uint32_t state) { return state == 4 || state == 5 || state == 8; }

S_CAL_COEFFS CoeffsOf(const std::array<float, 5>& c) { return {c[0], c[1], c[2], c[3], c[4]}; }

// "%d°" of a value truncated toward zero; empty for a value that is no angle.
std::u16string DegreesText(double value) {
    // The bound also keeps the cast below defined, since 1.0e9 fits an int. Truncation turns 359.9
    // into "359°" and -0.7 into "0°".
    if (!std::isfinite(value) || std::fabs(value) > 1.0e9) return {};
    return text::Format(u"%d°", static_cast<int>(value));
}

}  // namespace

// The engine's working state lives in the run: inputs come from m_Sample and m_Engine, and results
// such as state, column and cellScore land in m_Engine, where the next call finds them. Callers
// hold m_csSample around this.
int32_t CallCompassEngine(CCompassRun& run) {
    auto& s = run.m_Sample;
    auto& e = run.m_Engine;
    return compass::ComputeCompassCalibration(
        0, e.command, s.heading, s.pitch, s.roll, s.accel, s.flags, s.east, s.north, s.gravity, s.field, s.raw,
        std::span<const uint32_t, 4>(s.element30), s.interval, e.scoreLimit, 0, e.flags, e.mode,
        std::span<const float, 9>(e.oldMatrix), std::span<const float, 3>(e.oldOffset), e.orientation,
        e.correctionMatrix, e.correctionOffset, e.fieldSums, e.rowSums, e.normal, e.count, e.pairFlag, e.newMatrix,
        e.newOffset, e.state, e.headingOffset, e.pitchOffset, e.rollOffset, e.columns, e.rows, e.columnWidth,
        e.rowHeight, e.column, e.row, e.cellScore, e.result, e.firstCoverage, e.firstCoeffs, e.verifyCoverage, e.dip,
        e.verifyCoeffs);
}

CCompassRun::CCompassRun(ICompassView& view, Strings strings, clock::Clock& clock, std::filesystem::path folder)
    : m_view(view),
      m_strings(std::move(strings)),
      m_Session(clock,
                [this](std::u16string_view text) { SayText(text, IDS_ERROR, ui::MB_OK | ui::MB_ICONEXCLAMATION); }),
      m_Files(std::move(folder),
              [this](std::u16string_view text) { SayText(text, IDS_ERROR, ui::MB_OK | ui::MB_ICONEXCLAMATION); }),
      m_engineCall(CallCompassEngine) {
    // These angles give a matrix that is, up to rounding, diagonal with -1, -1, 1. Heading turns
    // by half a circle while pitch and roll change sign: 10, 5, 3 becomes 190, -5, -3.
    SetMountingAngles(180.0, 0.0, 0.0);
}

int CCompassRun::SayText(std::u16string_view text, uint32_t captionId, uint32_t type) {
    return m_view.Message(text, m_strings(captionId), type);
}

// Both doubles go to the formatter whether or not the text uses them, so a text with an integer
// placeholder must go through SayText instead.
int CCompassRun::Say(uint32_t textId, uint32_t captionId, uint32_t type, double a, double b) {
    return SayText(text::Format(m_strings(textId), a, b), captionId, type);
}

// --- Mounting correction ---------------------------------------------------------------------------

void CCompassRun::SetMountingAngles(double a, double b, double c) {
    // Heading is corrected by plain subtraction of this offset; the matrix below serves pitch and
    // roll only.
    m_dHeadingOffset = a;
    const double sa = std::sin(a * kDegree), ca = std::cos(a * kDegree);
    const double sb = std::sin(b * kDegree), cb = std::cos(b * kDegree);
    const double sc = std::sin(c * kDegree), cc = std::cos(c * kDegree);
    // A negative cb flips the sign of both atan2 arguments, which moves phi by half a turn
    // compared with using cb as it is.
    const double s = cb < 0.0 ? -1.0 : 1.0;
    const double phi = std::atan2(s * (sc * sb * ca - cc * sa), std::fabs(cb) * ca);
    const double sp = std::sin(phi), cp = std::cos(phi);
    m_adMount = {sp * sc * sb + cp * cb, cp * sc * sb - sp * cb, -cc * sb,
                 sp * cc,                cp * cc,                sc,
                 cp * sb - sp * sc * cb, -(cp * sc * cb + sp * sb), cc * cb};
}

// Turns the sensor's angles into those of the instrument, in degrees. One wrap is enough while the
// heading less the offset stays from -360 to below 720: 10 - 180 gives -170, which becomes 190.
void CCompassRun::CorrectAttitude(float h, float p, float q, double& heading, double& pitch, double& roll) const {
    const auto& R = m_adMount;
    heading = double(h) - m_dHeadingOffset;
    if (heading < 0.0) heading += 360.0;
    else if (heading >= 360.0) heading -= 360.0;
    // The vector (-sq, t, cq) has length sqrt(t * t + 1), so k scales it to unit length and keeps
    // the asin argument within -1 to 1, apart from rounding. Roll needs no such factor because
    // atan2 depends only on the ratio.
    const double t = std::tan(double(p) * kDegree);
    const double k = 1.0 / std::sqrt(t * t + 1.0);
    const double sq = std::sin(double(q) * kDegree), cq = std::cos(double(q) * kDegree);
    pitch = std::asin((R[5] * cq - R[3] * sq + R[4] * t) * k) / kDegree;
    roll = std::atan2(R[0] * sq - R[1] * t + R[2] * cq, R[8] * cq - R[6] * sq + R[7] * t) / kDegree;
}

// --- One sample ---------------------------------------------------------------------------------------

void CCompassRun::ShowBad() {
    const auto bad = m_strings(IDS_BAD);
    m_view.ShowAttitude(bad, bad, bad);
}

void CCompassRun::ProcessDataElements(const compass::S_KCM_DATA_ELEMENTS& packed) {
    alignas(8) const compass::S_KCM_DATA_ELEMENTS e = packed;
    // An invalid sample changes the display only; it never reaches the engine or the grid.
    if (!e.m_ucValid) {
        ShowBad();
        return;
    }
    double heading = 0, pitch = 0, roll = 0;
    CorrectAttitude(e.m_afElem1To15[0], e.m_afElem1To15[1], e.m_afElem1To15[2], heading, pitch, roll);
    const auto bad = m_strings(IDS_BAD);
    // Each angle is judged by itself, so one unusable value reads BAD while the others still show.
    auto shown = [&](double v) {
        auto s = DegreesText(v);
        return s.empty() ? bad : s;
    };
    m_view.ShowAttitude(shown(heading), shown(pitch), shown(roll));

    auto& s = m_Sample;
    // The engine works on the corrected angles, not on those the sensor sent.
    s.heading = float(heading);
    s.pitch = float(pitch);
    s.roll = float(roll);
    for (size_t i = 0; i < 3; ++i) {
        s.flags[i] = e.m_afElem1To15[3 + i];
        s.field[i] = e.m_afElem1To15[6 + i];
        s.accel[i] = e.m_afElem1To15[9 + i];
        s.raw[i] = static_cast<int32_t>(e.m_aulElem16To28[i]);
        s.east[i] = e.m_afElem51[i];
        s.north[i] = e.m_afElem54[i];
        s.gravity[i] = e.m_afElem57[i];
    }
    // The record supplies three values for each of these arrays; the fourth is set to zero so that
    // the engine never reads a stale one.
    s.accel[3] = 0;
    s.raw[3] = 0;
    for (size_t i = 0; i < 4; ++i) s.element30[i] = e.m_aulElem30[i];
    s.interval = e.m_fElem42;

    m_Engine.command = compass::CAL_CMD_READING;
    ComputeCalibration();
    // A full grid ends the cycle, unless the sample ended the run (a calibration completed by
    // the sample must not be fitted and stored again).
    if (m_bGridComplete && m_bRunning) EndCycle();
}

// Asks the engine to fit what has been collected. The request holds for the first engine call
// only, as ComputeCalibration then puts the command back to a reading.
int32_t CCompassRun::EndCycle() {
    m_Engine.command = compass::CAL_CMD_CALIBRATE;
    ComputeCalibration();
    return 0;
}

// Calls the engine once for a plain reading and repeatedly while it reports a fitting state,
// acting on each step's outcome before the next.
void CCompassRun::ComputeCalibration() {
    // The wait cursor covers the fit (a full grid's calibration and its steps), not each reading:
    // shown and taken away for every sample, it only flickers.
    bool waiting = m_Engine.command == compass::CAL_CMD_CALIBRATE;
    if (waiting) m_view.WaitCursor(true);
    for (;;) {
        int32_t r = 0;
        uint32_t s = 0;
        {
            // The lock covers the inputs, the engine call and the copy of the state. It is
            // released before any message, which may wait for the operator, and before
            // AbandonCalibration, which takes it again.
            std::lock_guard lock(m_csSample);
            m_Engine.mode = 3;
            m_Engine.scoreLimit = 0;
            m_Engine.flags = 0;
            // With no usable record this leaves the old matrix and offset as they were, and the
            // engine gets those values.
            LoadCalMatrices();
            for (size_t i = 0; i < 9; ++i) m_Engine.oldMatrix[i] = float(m_adOldMatrix[i]);
            for (size_t i = 0; i < 3; ++i) m_Engine.oldOffset[i] = float(m_adOldOffset[i]);
            r = m_engineCall(*this);
            s = m_Engine.state;
        }
        // The stop comes before CompleteCalibration, whose questions can wait on the operator for
        // any length of time.
        if (s == compass::CAL_STATE_COMPLETE) StopCalibration();
        // Only a requested fit can be reported as refused; a plain reading that ends in state 3 or
        // 7 says nothing.
        if (m_Engine.command == compass::CAL_CMD_CALIBRATE) {
            m_Engine.command = compass::CAL_CMD_READING;
            if (s == 3 || s == 7) Say(IDS_CYCLE_REFUSED, IDS_ERROR, ui::MB_OK | ui::MB_ICONEXCLAMATION);
        }
        if (s == compass::CAL_STATE_COMPLETE) CompleteCalibration();

        m_Grid.SetCounts(m_Engine.columns, m_Engine.rows);
        // The repaint also refreshes m_bGridComplete, which ProcessDataElements reads once this
        // method returns.
        if (m_Grid.UpdateSampleCell(m_Engine.column, m_Engine.row, m_Engine.cellScore, s)) RepaintGrid();

        if (s == compass::CAL_STATE_COLLECTED || r < 0) {
            constexpr uint32_t kWarn = ui::MB_OK | ui::MB_ICONEXCLAMATION;
            if (!IsCalDataLoaded()) Say(IDS_NOT_LOADED, IDS_CALIBRATION_CAPTION, kWarn);
            switch (r) {
                case compass::CAL_RESULT_SOLVE_FAILED: Say(IDS_RESULT_SOLVE, IDS_CALIBRATION_CAPTION, kWarn); break;
                case compass::CAL_RESULT_MERGE_SINGULAR: Say(IDS_RESULT_MERGE, IDS_CALIBRATION_CAPTION, kWarn); break;
                case compass::CAL_RESULT_NO_CONVERGENCE: Say(IDS_RESULT_CONVERGE, IDS_CALIBRATION_CAPTION, kWarn); break;
                case compass::CAL_RESULT_CANCELLED: break;
                // A result that is not negative gets here only in the collected state, so it means
                // success and announces the verification samples.
                default:
                    if (r < 0) {
                        SayText(text::Format(m_strings(IDS_RESULT_UNKNOWN), r), IDS_CALIBRATION_CAPTION, kWarn);
                    } else {
                        Say(IDS_COLLECTED, IDS_CALIBRATION_CAPTION, ui::MB_OK);
                    }
                    break;
            }
            // Clearing and repainting together recompute m_bGridComplete from the emptied grid, so
            // the old full grid does not end the next cycle at once.
            m_Grid.Clear();
            RepaintGrid();
            // The messages say the calibration stops: so it does, and a singular merge is never
            // verified and stored.
            if (r < 0) AbandonCalibration(r);
        }
        if (!Fitting(s) || r < 0) break;
        // The cursor is switched on at most once per call, so the single switch-off after the loop
        // matches it.
        if (!waiting) m_view.WaitCursor(true);
        waiting = true;
    }
    if (waiting) m_view.WaitCursor(false);
}

void CCompassRun::AbandonCalibration(int32_t result) {
    StopCalibration();
    if (result == compass::CAL_RESULT_MERGE_SINGULAR) {
        // The engine keeps the singular merge and would verify it with the next sample.
        std::lock_guard lock(m_csSample);
        m_Engine.command = compass::CAL_CMD_CANCEL;
        m_engineCall(*this);
        m_Engine.command = compass::CAL_CMD_READING;
    }
    // Closes the session for every failure, whether or not the engine had to be cancelled.
    m_Session.Close(m_SavedSelection);
}

// --- The end of a calibration --------------------------------------------------------------------------

bool CCompassRun::IsCalDataLoaded() const {
    // Loaded means more than received: the record must hold a field calibration, all twelve
    // numbers must be finite and the matrix must be invertible. The inverse itself is thrown away.
    alignas(8) const compass::S_KCM_CAL_DATA cal = m_CalData;
    if (!link::HoldsFieldCalibration(cal)) return false;
    std::array<float, 9> matrix{};
    std::array<float, 3> offset{};
    std::memcpy(matrix.data(), cal.m_afFieldMagMatrix, sizeof matrix);
    std::memcpy(offset.data(), cal.m_afFieldMagOffset, sizeof offset);
    for (float v : matrix)
        if (!std::isfinite(v)) return false;
    for (float v : offset)
        if (!std::isfinite(v)) return false;
    std::array<float, 9> inverse{};
    return compass::CalInvert(matrix, inverse, 3) == compass::CAL_INVERT_OK;
}

// Returns 1 after copying the record's matrix and offset, or 0 with the previous values untouched.
int CCompassRun::LoadCalMatrices() {
    if (!IsCalDataLoaded()) return 0;
    alignas(8) const compass::S_KCM_CAL_DATA cal = m_CalData;
    for (size_t i = 0; i < 9; ++i) m_adOldMatrix[i] = cal.m_afFieldMagMatrix[i];
    for (size_t i = 0; i < 3; ++i) m_adOldOffset[i] = cal.m_afFieldMagOffset[i];
    return 1;
}

bool CCompassRun::CompareHeadingErrors(double& previous, double& current) const {
    const auto& first = m_Engine.firstCoeffs;
    const auto& verify = m_Engine.verifyCoeffs;
    previous = std::sqrt(double(first[1]) * first[1] + double(first[2]) * first[2]);
    current = std::sqrt(double(verify[1]) * verify[1] + double(verify[2]) * verify[2]);
    return previous >= current;
}

// Scans the fitted error curve, one wave per turn plus one of two per turn, at every second
// degree. Amplitudes 1 and 0.5 with zero phases peak at heading 0 with 1.5. A peak between two
// steps is slightly underestimated.
double CCompassRun::GetMaxHeadingError() const {
    const double a1 = m_Engine.verifyCoeffs[1], a2 = m_Engine.verifyCoeffs[2];
    const double p1 = m_Engine.verifyCoeffs[3], p2 = m_Engine.verifyCoeffs[4];
    double largest = 0.0;
    for (int h = 0; h < 360; h += 2) {
        const double e = std::fabs(a1 * std::cos((h + p1) * kDegree) + a2 * std::cos((2 * h + p2) * kDegree));
        if (e > largest) largest = e;
    }
    return largest;
}

bool CCompassRun::StoreCalibration() {
    // The record holds the new calibration once the sensor does; a refused store leaves both with
    // the calibration they had.
    const bool stored = m_Session.Store(m_CalData, m_Engine.newMatrix, m_Engine.newOffset);
    // The state moves to stored only on success; a failure is reported here, so the caller needs
    // no message of its own.
    if (stored) {
        m_ulCalState = COMPASS_STORED;
    } else {
        Say(IDS_STORE_FAILED, IDS_ERROR, ui::MB_OK | ui::MB_ICONEXCLAMATION);
    }
    return stored;
}

void CCompassRun::CompleteCalibration() {
    double previous = 0, current = 0;
    // The operator is asked only if the new error is the larger one. A refusal here also skips the
    // limit question below.
    bool proceed = CompareHeadingErrors(previous, current) ||
                   Say(IDS_WORSE, IDS_CALIBRATION_CAPTION, ui::MB_YESNO | ui::MB_ICONEXCLAMATION) == ui::IDYES;
    const double largest = GetMaxHeadingError();
    if (proceed && largest > kMaxRecommendedError)
        proceed = Say(IDS_ERROR_LIMIT, IDS_CALIBRATION_CAPTION, ui::MB_YESNO | ui::MB_ICONEXCLAMATION, largest,
                      kMaxRecommendedError) == ui::IDYES;
    bool saved = false;
    if (proceed) {
        saved = StoreCalibration();
        if (saved) Say(IDS_COMPLETE, IDS_CALIBRATION_CAPTION, ui::MB_OK, largest);
    }
    // The session is closed whether the calibration was stored, refused or failed to store, but
    // only after the store has used it.
    m_Session.Close(m_SavedSelection);

    CompassCalResults results;
    results.firstCoverage = m_Engine.firstCoverage;
    results.firstCoeffs = CoeffsOf(m_Engine.firstCoeffs);
    results.verifyCoverage = m_Engine.verifyCoverage;
    results.dip = m_Engine.dip;
    results.verifyCoeffs = CoeffsOf(m_Engine.verifyCoeffs);
    results.previousError = previous;
    results.thisError = current;
    results.maxError = largest;
    results.saved = saved;
    alignas(8) const compass::S_KCM_CAL_DATA record = m_CalData;
    // Files are written for a rejected calibration too. The record is then still the earlier one,
    // and results.saved tells the two cases apart.
    m_Files.SaveToCALResultFiles(record, results);
}

// --- The grid ---------------------------------------------------------------------------------------------

SampleGridPicture CCompassRun::DrawSampleGrid() {
    // Completeness comes from the picture for the current display mode, so drawing also updates
    // the flag that ends a cycle.
    auto picture = m_Grid.Picture(m_ulDisplayMode);
    m_bGridComplete = picture.complete;
    return picture;
}

void CCompassRun::RepaintGrid() {
    // Drawn here for its effect on m_bGridComplete, which must be current before the next check;
    // the picture is dropped and the view is told to repaint.
    DrawSampleGrid();
    m_view.RepaintGrid();
}

}  // namespace velmora::pages
