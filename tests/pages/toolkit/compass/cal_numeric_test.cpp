/*
 * Checks the matrix inverse, the singular value decomposition, the hypotenuse and the 3 x 3
 * helpers through properties that need no stored reference results. Random matrices from fixed
 * seeds are inverted or decomposed and multiplied back, and the largest deviation is held against
 * a tolerance. Small hand-made inputs cover pivoting, singular matrices, refused sizes and entries
 * that are not finite. Matrices are row-major, so entry (r, c) of an n-column matrix sits at r * n
 * + c.
 */
#include "pages/toolkit/compass/cal_numeric.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

using namespace velmora::compass;

namespace {

// Adding n puts the diagonal entries between n - 1 and n + 1, while the other n - 1 entries of a
// row stay within 1 in magnitude. The diagonal therefore dominates and the inverse exists for any
// seed.
std::vector<float> RandomMatrix(int n, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    std::vector<float> a(size_t(n) * n);
    for (float& x : a) x = value(random);
    for (int i = 0; i < n; ++i) a[size_t(i) * n + i] += float(n);  // well conditioned
    return a;
}

// Multiplies a by its inverse in double, so the result shows the error of the float inverse and
// not the rounding of this check.
double MaxDeviationFromIdentity(const std::vector<float>& a, const std::vector<float>& inverse, int n) {
    double worst = 0.0;
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) {
            double sum = 0.0;
            for (int k = 0; k < n; ++k) sum += double(a[size_t(r) * n + k]) * inverse[size_t(k) * n + c];
            worst = std::max(worst, std::fabs(sum - (r == c ? 1.0 : 0.0)));
        }
    return worst;
}

}  // namespace

TEST(CalInvert, InvertsUpToSixteen) {
    for (int n : {2, 3, 12, 16}) {
        const auto a = RandomMatrix(n, unsigned(n));
        std::vector<float> inverse(size_t(n) * n);
        ASSERT_EQ(CalInvert(a, inverse, n), CAL_INVERT_OK) << n;
        EXPECT_LT(MaxDeviationFromIdentity(a, inverse, n), 1e-5) << n;
    }
    float one[1] = {4.0f};
    EXPECT_EQ(CalInvert(one, one, 1), CAL_INVERT_OK);  // in place
    EXPECT_FLOAT_EQ(one[0], 0.25f);
}

TEST(CalInvert, ZeroPivotIsSwappedWithARowBelow) {
    // The first pivot is 0, so elimination can start only after row 0 is swapped with row 1. The
    // values are 0 and powers of two, which makes the exact comparison below valid.
    const std::vector<float> a{0, 2, 0, 1, 0, 0, 0, 0, 4};
    std::vector<float> inverse(9);
    ASSERT_EQ(CalInvert(a, inverse, 3), CAL_INVERT_OK);
    EXPECT_EQ(inverse, (std::vector<float>{0, 1, 0, 0.5f, 0, 0, 0, 0, 0.25f}));
}

TEST(CalInvert, ErrorsLeaveTheOutputUntouched) {
    // The sevens are a marker: one comparison at the end covers all the failing calls, so a
    // partial write by an earlier one would still show.
    std::vector<float> inverse(9, 7.0f);
    // Row 1 is twice row 0, so a pivot vanishes during elimination and not at its start.
    const std::vector<float> singular{1, 2, 3, 2, 4, 6, 0, 1, 1};
    EXPECT_EQ(CalInvert(singular, inverse, 3), CAL_INVERT_SINGULAR);
    const std::vector<float> zeroColumn{0, 1, 1, 0, 2, 3, 0, 1, 5};
    EXPECT_EQ(CalInvert(zeroColumn, inverse, 3), CAL_INVERT_SINGULAR);
    EXPECT_EQ(CalInvert(singular, inverse, 0), CAL_INVERT_BAD_SIZE);
    EXPECT_EQ(CalInvert(singular, inverse, 17), CAL_INVERT_BAD_SIZE);
    EXPECT_EQ(CalInvert(singular, inverse, 4), CAL_INVERT_BAD_SIZE);  // storage for 3 x 3 only
    // The value is a nonzero float whose reciprocal is representable, yet it must count as
    // singular: the pivot test has a threshold above exact zero.
    const std::vector<float> tiny{1e-36f};
    EXPECT_EQ(CalInvert(tiny, inverse, 1), CAL_INVERT_SINGULAR);
    EXPECT_EQ(inverse, std::vector<float>(9, 7.0f));
}

TEST(CalSvd, DecomposesAndReconstructs) {
    constexpr int n = 12;
    struct Case {
        const char* name;
        int rank;
    };
    for (const Case& c : {Case{"full rank", n}, Case{"rank 9", 9}}) {
        // Seeded again in each pass, so a case does not depend on the one before it.
        std::mt19937 random(42);
        std::uniform_real_distribution<double> value(-1.0, 1.0);
        // a = B C with B n x rank and C rank x n.
        std::vector<double> b(size_t(n) * c.rank), cm(size_t(c.rank) * n), a(size_t(n) * n, 0.0);
        for (double& x : b) x = value(random);
        for (double& x : cm) x = value(random);
        for (int r = 0; r < n; ++r)
            for (int k = 0; k < c.rank; ++k)
                for (int col = 0; col < n; ++col) a[size_t(r) * n + col] += b[size_t(r) * c.rank + k] * cm[size_t(k) * n + col];
        // CalSvd replaces its input with U, so it gets a copy and a stays available for the
        // reconstruction.
        std::vector<double> u = a, w(n), v(size_t(n) * n);
        ASSERT_EQ(CalSvd(u, n, n, w, v), 1) << c.name;
        int zeros = 0;
        for (double s : w) {
            EXPECT_GE(s, 0.0);
            // Rounding leaves the vanished singular values near zero instead of at zero; rank 9 of
            // 12 must give three of them.
            if (s < 1e-10) ++zeros;
        }
        EXPECT_EQ(zeros, n - c.rank) << c.name;
        double worst = 0.0, worstOrthogonal = 0.0;
        for (int r = 0; r < n; ++r)
            for (int col = 0; col < n; ++col) {
                double sum = 0.0, vtv = 0.0;
                for (int k = 0; k < n; ++k) {
                    // V is not stored transposed: its columns are the singular vectors, hence
                    // v(col, k) here and the column products in vtv.
                    sum += u[size_t(r) * n + k] * w[k] * v[size_t(col) * n + k];
                    vtv += v[size_t(k) * n + r] * v[size_t(k) * n + col];
                }
                worst = std::max(worst, std::fabs(sum - a[size_t(r) * n + col]));
                worstOrthogonal = std::max(worstOrthogonal, std::fabs(vtv - (r == col ? 1.0 : 0.0)));
            }
        EXPECT_LT(worst, 1e-12) << c.name;
        EXPECT_LT(worstOrthogonal, 1e-12) << c.name;
    }
}

TEST(CalSvd, RefusesWhatItCannotDecompose) {
    std::vector<double> a(9, 1.0), w(3), v(9);
    a[4] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(CalSvd(a, 3, 3, w, v), 0);
    a[4] = std::numeric_limits<double>::infinity();
    EXPECT_EQ(CalSvd(a, 3, 3, w, v), 0);
    a[4] = 1.0;
    EXPECT_EQ(CalSvd(a, 2, 3, w, v), 0);  // fewer rows than columns
    EXPECT_EQ(CalSvd(a, 3, 4, w, v), 0);  // storage too small
    // The matrix of ones has rank 1, so a singular matrix is decomposed, not refused.
    EXPECT_EQ(CalSvd(a, 3, 3, w, v), 1);
}

TEST(CalHypot, LargerMagnitudeFirst) {
    EXPECT_DOUBLE_EQ(CalHypot(3.0, 4.0), 5.0);
    EXPECT_DOUBLE_EQ(CalHypot(-4.0, 3.0), 5.0);
    EXPECT_DOUBLE_EQ(CalHypot(0.0, 0.0), 0.0);
    EXPECT_DOUBLE_EQ(CalHypot(0.0, -2.0), 2.0);
    // Squaring 1e200 would overflow a double, so the result has to come from a ratio of the two
    // magnitudes.
    EXPECT_NEAR(CalHypot(1e200, 1e200), std::sqrt(2.0) * 1e200, 1e186);
}

TEST(CalVectors, ProductsAndCross) {
    const Mat3 a{1, 2, 3, 4, 5, 6, 7, 8, 10};
    EXPECT_EQ(MatMul3(a, kIdentity3), a);
    EXPECT_EQ(Transpose3(a), (Mat3{1, 4, 7, 2, 5, 8, 3, 6, 10}));
    EXPECT_EQ(MatVec3(a, {1, 0, -1}), (Vec3{-2, -2, -3}));
    EXPECT_EQ(Cross3({1, 0, 0}, {0, 1, 0}), (Vec3{0, 0, 1}));
    // The permutation on the left swaps rows 0 and 1; with the operands exchanged it would swap
    // columns instead.
    EXPECT_EQ(MatMul3(Mat3{0, 1, 0, 1, 0, 0, 0, 0, 1}, a), (Mat3{4, 5, 6, 1, 2, 3, 7, 8, 10}));
}
