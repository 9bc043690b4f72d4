// The calibration fit: per-cell equations, the end-of-pass solve, convergence, the merge into the
// sensor calibration and the quality figures.
//
// Twelve unknowns per pass: a matrix A (row by row) and an offset c; each stored cell gives two
// equations n.(A m - c) = Fn and u.(A m - c) = Fu, with m the corrected field of the cell and n, u
// its north and up directions. p0 = (I, 0) means no change.
#include "pages/toolkit/compass/calibration.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace velmora::compass {

namespace {

constexpr uint32_t kN = kCalUnknowns;
constexpr std::array<float, kN> kP0{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
constexpr float kDegrees = 57.29578f;
constexpr float kConvergence = 0.0001f;

Vec3 Scaled(const Vec3& v, float factor) { return {v[0] * factor, v[1] * factor, v[2] * factor}; }

// Unit vector of v, or the zero vector when v is zero.
Vec3 Unit(const Vec3& v) {
    const float length = std::sqrt(Dot3(v, v));
    return length == 0.0f ? Vec3{} : Scaled(v, 1.0f / length);
}

// U diag(values) V^T of two decomposition factors (n x n, row-major), in double precision.
void ComposeFromFactors(const std::vector<double>& u, const std::vector<double>& values,
                        const std::vector<double>& v, std::array<float, kN * kN>& out) {
    for (uint32_t r = 0; r < kN; ++r) {
        for (uint32_t c = 0; c < kN; ++c) {
            double sum = 0.0;
            for (uint32_t k = 0; k < kN; ++k) sum += u[r * kN + k] * values[k] * v[c * kN + k];
            out[r * kN + c] = float(sum);
        }
    }
}

}  // namespace

void CCompassCalibration::ProcessCell(uint32_t index) {
    S_CAL_FIT& fit = m_Fit;
    const Vec3& accel = m_Grid.m_afAccel[index];
    const auto& raw = m_Grid.m_alRaw[index];

    // Sensor field, corrected field and the cell's orientation.
    const Vec3 counts{float(raw[0]), float(raw[1]), float(raw[2])};
    const Vec3& bs = m_Sensor.m_afOffset;
    const Vec3 v = MatVec3(m_Sensor.m_afMatrix, {counts[0] - bs[0], counts[1] - bs[1], counts[2] - bs[2]});
    const Vec3 mv = MatVec3(fit.m_afM, v);
    const Vec3 m{mv[0] - fit.m_afB[0], mv[1] - fit.m_afB[1], mv[2] - fit.m_afB[2]};
    const Vec3 d = Unit(accel);
    const Vec3 e = Unit(Cross3(d, m));
    const Vec3 n = Cross3(e, d);
    const Vec3 u = Scaled(d, -1.0f);
    fit.m_afEast = e;
    fit.m_afNorth = n;
    fit.m_afUp = u;

    // The cell's two equation rows.
    std::array<float, kN> j0{};
    std::array<float, kN> j1{};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            j0[3 * i + j] = n[i] * m[j];
            j1[3 * i + j] = u[i] * m[j];
        }
        j0[9 + i] = -n[i];
        j1[9 + i] = -u[i];
    }
    for (uint32_t r = 0; r < kN; ++r) {
        for (uint32_t c = 0; c < kN; ++c) fit.m_afN[r * kN + c] += j0[r] * j0[c] + j1[r] * j1[c];
        fit.m_afS0[r] += j0[r];
        fit.m_afS1[r] += j1[r];
    }
    fit.m_afF[0] += Dot3(e, m);
    fit.m_afF[1] += Dot3(n, m);
    fit.m_afF[2] += Dot3(u, m);
    ++fit.m_ulCount;

    // The sample's scratch shows the cell just processed.
    m_Sample.m_afField = m;
    m_Sample.m_afAccel = {accel[0], accel[1], accel[2], m_Sample.m_afAccel[3]};
    m_Sample.m_afEast = e;
    m_Sample.m_afNorth = n;
    m_Sample.m_afGravity = d;
    m_Sample.m_alRaw = {raw[0], raw[1], raw[2], m_Sample.m_alRaw[3]};
}

int32_t CCompassCalibration::CalibrationFit() {
    S_CAL_FIT& fit = m_Fit;
    if (fit.m_ulPass >= kCalMaxPasses) return 0;
    int32_t solved = 0;
    for (;;) {
        if (fit.m_ulRow < kCalRows && fit.m_ulColumn < kCalColumns) {
            const uint32_t index = fit.m_ulColumn + kCalColumns * fit.m_ulRow;
            if (m_Grid.m_aucScore[index] != 0) ProcessCell(index);
            m_Guide.m_ulColumn = fit.m_ulColumn;
            m_Guide.m_ulRow = fit.m_ulRow;
            m_Guide.m_ucScore = m_Grid.m_aucScore[index];
            ++fit.m_ulColumn;
            return solved;
        }
        if (fit.m_ulRow < kCalRows) {  // end of a row
            fit.m_ulColumn = 0;
            ++fit.m_ulRow;
            continue;
        }
        // End of the grid: the pass is complete.
        fit.m_ulColumn = 0;
        fit.m_ulRow = 0;
        ++fit.m_ulPass;
        solved = CalibrationSolve();
        // A failed solve ends the fit; it must never pass for convergence.
        if (solved < 0) return solved;
        const bool converged = CalibrationConverged();
        fit.m_afPrevM = fit.m_afM;
        fit.m_afPrevB = fit.m_afB;
        if (converged) return 1;
        if (fit.m_ulPass >= kCalMaxPasses) return solved;
        ClearFitAccumulators();
    }
}

int32_t CCompassCalibration::CalibrationSolve() {
    S_CAL_FIT& fit = m_Fit;

    // P: the pseudo-inverse of N with its inverse singular values capped at 1000.
    std::vector<double> u(fit.m_afN.begin(), fit.m_afN.end());
    std::vector<double> w(kN);
    std::vector<double> v(kN * kN);
    if (CalSvd(u, kN, kN, w, v) == 0) return CAL_RESULT_SOLVE_FAILED;
    for (double& value : w) value = std::fabs(value) > 0.001 ? 1.0 / value : 1000.0;
    std::array<float, kN * kN> p{};
    ComposeFromFactors(u, w, v, p);

    // K = N + P and its inverse U2 diag(1 / w2) V2^T.
    std::vector<double> u2(kN * kN);
    for (uint32_t i = 0; i < kN * kN; ++i) u2[i] = double(fit.m_afN[i] + p[i]);
    std::vector<double> w2(kN);
    std::vector<double> v2(kN * kN);
    if (CalSvd(u2, kN, kN, w2, v2) == 0) return CAL_RESULT_SOLVE_FAILED;
    for (double& value : w2) {
        if (value == 0.0) return CAL_RESULT_SOLVE_FAILED;
        value = 1.0 / value;
    }
    std::array<float, kN * kN> kInverse{};
    ComposeFromFactors(u2, w2, v2, kInverse);

    // The pass's means.
    if (fit.m_ulCount != 0) fit.m_afF = Scaled(fit.m_afF, 1.0f / float(fit.m_ulCount));
    const float fn = fit.m_afF[1];
    const float fu = fit.m_afF[2];

    // r = P p0 + Fn s0 + Fu s1; step = K^-1 r.
    std::array<float, kN> r{};
    for (uint32_t i = 0; i < kN; ++i) {
        float sum = 0.0f;
        for (uint32_t j = 0; j < kN; ++j) sum += p[i * kN + j] * kP0[j];
        r[i] = sum + fn * fit.m_afS0[i] + fu * fit.m_afS1[i];
    }
    std::array<float, kN> step{};
    for (uint32_t i = 0; i < kN; ++i) {
        float sum = 0.0f;
        for (uint32_t j = 0; j < kN; ++j) sum += kInverse[i * kN + j] * r[j];
        step[i] = sum;
    }

    // M += A - I, scaled to trace 3.
    Mat3& m = fit.m_afM;
    for (int i = 0; i < 9; ++i) m[i] += step[i];
    m[0] -= 1.0f;
    m[4] -= 1.0f;
    m[8] -= 1.0f;
    const float scale = 3.0f / (m[0] + m[4] + m[8]);
    for (float& value : m) value *= scale;

    // b += M^-1 c.
    Mat3 inverse{};
    if (CalInvert(m, inverse, 3) != CAL_INVERT_OK) return CAL_RESULT_SOLVE_FAILED;
    const Vec3 db = MatVec3(inverse, {step[9], step[10], step[11]});
    for (int i = 0; i < 3; ++i) fit.m_afB[i] += db[i];
    return 0;
}

bool CCompassCalibration::CalibrationConverged() {
    S_CAL_FIT& fit = m_Fit;
    float squares = 0.0f;
    for (float value : fit.m_afPrevM) squares += value * value;
    const float s = std::sqrt(squares / 3.0f);
    if (s == 0.0f) return false;
    float dm = 0.0f;
    for (int i = 0; i < 9; ++i) {
        const float change = (fit.m_afM[i] - fit.m_afPrevM[i]) / s;
        dm += change * change;
    }
    dm = std::sqrt(dm / 9.0f);
    float db = 0.0f;
    for (int i = 0; i < 3; ++i) db += (fit.m_afB[i] - fit.m_afPrevB[i]) * (fit.m_afB[i] - fit.m_afPrevB[i]);
    db = std::sqrt(db / 3.0f);
    fit.m_fChange = std::sqrt(dm * dm + db * db);
    return fit.m_fChange < kConvergence;
}

int32_t CCompassCalibration::MergeCalibration() {
    // So that Ms (k - bs) equals M (old Ms (k - old bs)) - b.
    m_Sensor.m_afMatrix = MatMul3(m_Fit.m_afM, m_Sensor.m_afMatrix);
    Mat3 inverse{};
    if (CalInvert(m_Sensor.m_afMatrix, inverse, 3) != CAL_INVERT_OK) return CAL_RESULT_MERGE_SINGULAR;
    const Vec3 shift = MatVec3(inverse, m_Fit.m_afB);
    for (int i = 0; i < 3; ++i) m_Sensor.m_afOffset[i] += shift[i];
    return 0;
}

uint8_t CCompassCalibration::FirstCoverage() const {
    const float percent = float(m_Fit.m_ulCount) * 100.0f / float(kCalCells) + 0.5f;
    return uint8_t(std::min(percent, 255.0f));
}

uint32_t CCompassCalibration::VerifyCoverage() const {
    const double percent = double(m_Fit.m_ulCount) * 100.0 / double(kCalCells) + 0.5;
    return uint32_t(std::min(percent, 4294967295.0));
}

float CCompassCalibration::DipAngle() const {
    const float fn = m_Fit.m_afF[1];
    const float fu = m_Fit.m_afF[2];
    if (fn == 0.0f) return 90.0f;
    return float(double(std::atan(fu / fn)) * 57.29577951308232);
}

S_CAL_COEFFS ErrorCoefficients(const Mat3& m, const Vec3& b, float fn, float fu) {
    const Vec3 t = MatVec3(m, b);
    const float x1 = fu * m[2] - t[0];  // Fu M02 - t0
    const float y1 = fu * m[5] - t[1];  // Fu M12 - t1
    const float x2 = (m[1] + m[3]) / 2.0f;
    const float y2 = (m[4] - m[0]) / 2.0f;
    S_CAL_COEFFS coeffs;
    coeffs.m_fOffset = (m[1] - m[3]) / 2.0f * kDegrees;
    coeffs.m_fOneCycle = fn == 0.0f ? 0.0f : std::sqrt(x1 * x1 + y1 * y1) / fn * kDegrees;
    coeffs.m_fTwoCycle = std::sqrt(y2 * y2 + x2 * x2) * kDegrees;
    coeffs.m_fOneCyclePhase = -std::atan(y1 / x1) * kDegrees;
    coeffs.m_fTwoCyclePhase = -std::atan(y2 / x2) * kDegrees;
    return coeffs;
}

}  // namespace velmora::compass
