/*
 * Does linear algebra on small matrices held row by row in flat arrays: 3 x 3 and vector products,
 * an inverse, and a singular value decomposition. CalSvd checks its input and then runs the four
 * stages of SvdMatrices on the caller's arrays in place. The stages must keep their order:
 * Bidiagonalise leaves its reflection vectors in a, AccumulateRight reads those of the rows, and
 * AccumulateLeft then overwrites them while turning a into U. Diagonalise comes last and rotates U
 * and V along with the singular values.
 */
#include "pages/toolkit/compass/cal_numeric.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace velmora::compass {

// Element (r, c) sits at 3 * r + c. The product applied to a vector acts as b first and then a, so
// the argument order matters.
Mat3 MatMul3(const Mat3& a, const Mat3& b) {
    Mat3 out{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) out[3 * i + j] = a[3 * i] * b[j] + a[3 * i + 1] * b[3 + j] + a[3 * i + 2] * b[6 + j];
    return out;
}

Mat3 Transpose3(const Mat3& a) { return {a[0], a[3], a[6], a[1], a[4], a[7], a[2], a[5], a[8]}; }

Vec3 MatVec3(const Mat3& a, const Vec3& v) {
    return {a[0] * v[0] + a[1] * v[1] + a[2] * v[2], a[3] * v[0] + a[4] * v[1] + a[5] * v[2],
            a[6] * v[0] + a[7] * v[1] + a[8] * v[2]};
}

Vec3 Cross3(const Vec3& a, const Vec3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

float Dot3(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Gauss-Jordan elimination: the row operations that turn a copy of a into the identity turn the
// identity into the inverse. The output is written after the last failure test, so on an error
// code inverse keeps its old contents.
int32_t CalInvert(std::span<const float> a, std::span<float> inverse, int32_t n) {
    constexpr float kTiny = 1.0e-35f;
    if (n < 1 || n > 16) return CAL_INVERT_BAD_SIZE;
    const size_t size = size_t(n) * size_t(n);
    if (a.size() < size || inverse.size() < size) return CAL_INVERT_BAD_SIZE;
    if (n == 1) {
        if (std::fabs(a[0]) < kTiny) return CAL_INVERT_SINGULAR;
        inverse[0] = 1.0f / a[0];
        return CAL_INVERT_OK;
    }
    std::vector<float> work(a.begin(), a.begin() + ptrdiff_t(size));
    std::vector<float> inv(size, 0.0f);
    for (int32_t i = 0; i < n; ++i) inv[size_t(i) * n + i] = 1.0f;
    auto at = [n](std::vector<float>& m, int32_t r, int32_t c) -> float& { return m[size_t(r) * n + c]; };

    for (int32_t k = 0; k < n; ++k) {
        // Rows are swapped when the diagonal element is close to zero, as in {0, 1, 1, 0}; the
        // first usable row below is taken, not the largest. Both matrices swap alike to stay in
        // step.
        if (std::fabs(at(work, k, k)) < kTiny) {
            int32_t swap = k + 1;
            while (swap < n && !(std::fabs(at(work, swap, k)) > kTiny)) ++swap;
            if (swap == n) return CAL_INVERT_SINGULAR;
            for (int32_t c = 0; c < n; ++c) {
                std::swap(at(work, k, c), at(work, swap, c));
                std::swap(at(inv, k, c), at(inv, swap, c));
            }
        }
        // Copied, because the loop overwrites the diagonal element with 1 while later columns
        // still need the old value. The factor below is copied for the same reason.
        const float pivot = at(work, k, k);
        for (int32_t c = 0; c < n; ++c) {
            at(work, k, c) /= pivot;
            at(inv, k, c) /= pivot;
        }
        for (int32_t r = 0; r < n; ++r) {
            if (r == k) continue;
            const float factor = at(work, r, k);
            if (!(std::fabs(factor) > kTiny)) continue;
            for (int32_t c = 0; c < n; ++c) {
                at(work, r, c) -= factor * at(work, k, c);
                at(inv, r, c) -= factor * at(inv, k, c);
            }
        }
    }
    std::copy(inv.begin(), inv.end(), inverse.begin());
    return CAL_INVERT_OK;
}

// Takes the larger side out of the root, so the squared ratio is at most 1 and cannot overflow: 3
// and 4 give 4 * sqrt(1 + 0.5625) = 5.
double CalHypot(double a, double b) {
    const double absA = std::fabs(a);
    const double absB = std::fabs(b);
    if (absA > absB) return absA * std::sqrt(1.0 + (absB / absA) * (absB / absA));
    if (absB == 0.0) return 0.0;
    return absB * std::sqrt(1.0 + (absA / absB) * (absA / absB));
}

namespace {
double WithSignOf(double magnitude, double sign) { return sign >= 0.0 ? std::fabs(magnitude) : -std::fabs(magnitude); }

// One decomposition's matrices, worked on in place: a (m x n, left holding U), v (n x n), the
// singular values w and the superdiagonal of the bidiagonal form (rv1); and its stages.
struct SvdMatrices {
    std::span<double> a, w, v;
    int m, n;
    std::vector<double> rv1;

    double& A(int r, int c) { return a[size_t(r) * n + c]; }
    double& V(int r, int c) { return v[size_t(r) * n + c]; }

    // Householder reduction to bidiagonal form; the norm that decides when a value counts as zero.
    double Bidiagonalise() {
        double g = 0.0, scale = 0.0, anorm = 0.0;
        int l = 0;
        for (int i = 0; i < n; ++i) {
            l = i + 1;
            // Stores the superdiagonal value that the previous row's step left in scale and g; on
            // the first pass both are 0, so rv1[0] is 0.
            rv1[i] = scale * g;
            g = 0.0;
            double s = 0.0;
            scale = 0.0;
            // Dividing by the column's absolute sum keeps the squares in range; a zero column
            // needs no reflection and gives w[i] = 0.
            for (int k = i; k < m; ++k) scale += std::fabs(A(k, i));
            if (scale != 0.0) {
                for (int k = i; k < m; ++k) {
                    A(k, i) /= scale;
                    s += A(k, i) * A(k, i);
                }
                double f = A(i, i);
                // g takes the sign opposite to f, so f - g cannot cancel and h is not zero. For a
                // column (3, 4) the scale is 7, g is -5/7 and w[i] becomes -5; Diagonalise removes
                // the sign later.
                g = -WithSignOf(std::sqrt(s), f);
                const double h = f * g - s;
                A(i, i) = f - g;
                for (int j = l; j < n; ++j) {
                    s = 0.0;
                    for (int k = i; k < m; ++k) s += A(k, i) * A(k, j);
                    f = s / h;
                    for (int k = i; k < m; ++k) A(k, j) += f * A(k, i);
                }
                for (int k = i; k < m; ++k) A(k, i) *= scale;
            }
            w[i] = scale * g;
            g = 0.0;
            s = 0.0;
            scale = 0.0;
            if (i != n - 1) {
                for (int k = l; k < n; ++k) scale += std::fabs(A(i, k));
                if (scale != 0.0) {
                    for (int k = l; k < n; ++k) {
                        A(i, k) /= scale;
                        s += A(i, k) * A(i, k);
                    }
                    const double f = A(i, l);
                    g = -WithSignOf(std::sqrt(s), f);
                    const double h = f * g - s;
                    A(i, l) = f - g;
                    // From l on, rv1 serves as scratch space here; the following passes overwrite
                    // those entries with the real superdiagonal.
                    for (int k = l; k < n; ++k) rv1[k] = A(i, k) / h;
                    for (int j = l; j < m; ++j) {
                        s = 0.0;
                        for (int k = l; k < n; ++k) s += A(j, k) * A(i, k);
                        for (int k = l; k < n; ++k) A(j, k) += s * rv1[k];
                    }
                    for (int k = l; k < n; ++k) A(i, k) *= scale;
                }
            }
            anorm = std::max(anorm, std::fabs(w[i]) + std::fabs(rv1[i]));
        }
        return anorm;
    }

    // Accumulation of the right-hand transformations.
    void AccumulateRight() {
        double g = 0.0;
        int l = 0;
        for (int i = n - 1; i >= 0; --i) {
            if (i < n - 1) {
                if (g != 0.0) {
                    for (int j = l; j < n; ++j) V(j, i) = (A(i, j) / A(i, l)) / g;
                    for (int j = l; j < n; ++j) {
                        double s = 0.0;
                        for (int k = l; k < n; ++k) s += A(i, k) * V(k, j);
                        for (int k = l; k < n; ++k) V(k, j) += s * V(k, i);
                    }
                }
                for (int j = l; j < n; ++j) V(i, j) = V(j, i) = 0.0;
            }
            V(i, i) = 1.0;
            // Kept for the next pass, which handles row i - 1: rv1[i] is the superdiagonal value
            // beside that row's diagonal.
            g = rv1[i];
            l = i;
        }
    }

    // Accumulation of the left-hand transformations.
    void AccumulateLeft() {
        int l = 0;
        double g = 0.0;
        for (int i = n - 1; i >= 0; --i) {
            l = i + 1;
            g = w[i];
            for (int j = l; j < n; ++j) A(i, j) = 0.0;
            if (g != 0.0) {
                g = 1.0 / g;
                for (int j = l; j < n; ++j) {
                    double s = 0.0;
                    for (int k = l; k < m; ++k) s += A(k, i) * A(k, j);
                    const double f = (s / A(i, i)) * g;
                    for (int k = i; k < m; ++k) A(k, j) += f * A(k, i);
                }
                for (int j = i; j < m; ++j) A(j, i) *= g;
            } else {
                // No reflection was made for this column, so it becomes a unit vector once 1 is
                // added to the diagonal.
                for (int j = i; j < m; ++j) A(j, i) = 0.0;
            }
            A(i, i) += 1.0;
        }
    }

    // Diagonalisation of the bidiagonal form: implicit-shift QR per singular value; false when one
    // does not converge.
    bool Diagonalise(double anorm) {
        constexpr int kMaxIterations = 30;
        for (int k = n - 1; k >= 0; --k) {
            for (int iteration = 1;; ++iteration) {
                int l = 0;
                bool cancel = true;
                int nm = 0;
                // Looks upward for the start l of the block that ends at k. A negligible rv1[l]
                // splits the matrix there; a negligible w[l - 1] needs rv1[l] rotated away first.
                // Negligible means that adding it to anorm changes nothing: with anorm 1, 1e-17
                // counts as zero.
                for (l = k; l >= 0; --l) {
                    nm = l - 1;
                    // rv1[0] is always zero, so the search ends at l = 0 at the latest.
                    if (l == 0 || std::fabs(rv1[l]) + anorm == anorm) {
                        cancel = false;
                        break;
                    }
                    if (std::fabs(w[nm]) + anorm == anorm) break;
                }
                if (cancel) CancelSuperdiagonal(l, k, nm, anorm);
                double z = w[k];
                if (l == k) {  // converged: make the singular value non-negative
                    if (z < 0.0) {
                        // Flipping the matching column of V as well keeps the product of U, the
                        // singular values and the transposed V the same.
                        w[k] = -z;
                        for (int j = 0; j < n; ++j) V(j, k) = -V(j, k);
                    }
                    break;
                }
                // Convergence is tested first, so a value gets at most 29 QR steps before the
                // failure is reported.
                if (iteration >= kMaxIterations) return false;
                QrStep(l, k);
            }
        }
        return true;
    }

    // Cancellation of rv1[l] where w[l - 1] is negligible.
    void CancelSuperdiagonal(int l, int k, int nm, double anorm) {
        double g = 0.0;
        // These start values make the first pass take the whole of rv1[l] into f and leave 0 in
        // its place; the rotations then push f along until it is negligible. They act from the
        // left, so columns of a change and V does not.
        double c = 0.0, s = 1.0;
        for (int i = l; i <= k; ++i) {
            const double f = s * rv1[i];
            rv1[i] = c * rv1[i];
            if (std::fabs(f) + anorm == anorm) break;
            g = w[i];
            double h = CalHypot(f, g);
            w[i] = h;
            h = 1.0 / h;
            c = g * h;
            s = -f * h;
            for (int j = 0; j < m; ++j) {
                const double y = A(j, nm);
                const double z = A(j, i);
                A(j, nm) = y * c + z * s;
                A(j, i) = z * c - y * s;
            }
        }
    }

    // One QR transformation with a shift from the bottom 2 x 2 minor.
    void QrStep(int l, int k) {
        double z = w[k], g = 0.0;
        int nm = 0;
        double x = w[l];
        nm = k - 1;
        double y = w[nm];
        g = rv1[nm];
        double h = rv1[k];
        double f = ((y - z) * (y + z) + (g - h) * (g + h)) / (2.0 * h * y);
        g = CalHypot(f, 1.0);
        f = ((x - z) * (x + z) + h * ((y / (f + WithSignOf(g, f))) - h)) / x;

        // Next QR transformation.
        double c = 1.0, s = 1.0;
        // Chases the unwanted element down the block: one rotation from the right, recorded in V,
        // then one from the left, recorded in a.
        for (int j = l; j <= nm; ++j) {
            const int i = j + 1;
            g = rv1[i];
            y = w[i];
            h = s * g;
            g = c * g;
            z = CalHypot(f, h);
            rv1[j] = z;
            c = f / z;
            s = h / z;
            f = x * c + g * s;
            g = g * c - x * s;
            h = y * s;
            y *= c;
            for (int jj = 0; jj < n; ++jj) {
                x = V(jj, j);
                z = V(jj, i);
                V(jj, j) = x * c + z * s;
                V(jj, i) = z * c - x * s;
            }
            z = CalHypot(f, h);
            w[j] = z;
            // With z = 0 the c and s of the first rotation stay in use, which avoids dividing by
            // zero.
            if (z != 0.0) {
                z = 1.0 / z;
                c = f * z;
                s = h * z;
            }
            f = c * g + s * y;
            x = c * y - s * g;
            for (int jj = 0; jj < m; ++jj) {
                y = A(jj, j);
                z = A(jj, i);
                A(jj, j) = y * c + z * s;
                A(jj, i) = z * c - y * s;
            }
        }
        // The link above the block is now exactly 0; what is left beside w[k] goes into rv1[k] for
        // the next convergence test.
        rv1[l] = 0.0;
        rv1[k] = f;
        w[k] = x;
    }
};

}  // namespace

// Returns 1 on success and 0 otherwise. On success a holds U, v holds V itself and not its
// transpose, and the singular values stand in w unsorted. A failure after the input checks can
// leave the three arrays partly changed.
int32_t CalSvd(std::span<double> aData, int32_t m, int32_t n, std::span<double> w, std::span<double> vData) {
    if (m < 1 || n < 1 || m < n) return 0;
    if (aData.size() < size_t(m) * n || w.size() < size_t(n) || vData.size() < size_t(n) * n) return 0;
    // NaN or infinity would spoil the comparisons that steer the iteration, so it is refused
    // before anything is written.
    for (size_t i = 0; i < size_t(m) * n; ++i)
        if (!std::isfinite(aData[i])) return 0;

    SvdMatrices svd{aData, w, vData, m, n, std::vector<double>(size_t(n) + 1, 0.0)};
    const double anorm = svd.Bidiagonalise();
    svd.AccumulateRight();
    svd.AccumulateLeft();
    if (!svd.Diagonalise(anorm)) return 0;
    // Finite input can still overflow on the way, so the results are tested too.
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(w[i])) return 0;
    return 1;
}

}  // namespace velmora::compass
