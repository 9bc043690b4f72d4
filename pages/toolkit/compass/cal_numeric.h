// Numeric routines of the compass calibration: small single-precision vector and matrix helpers,
// a Gauss-Jordan inverse, a singular value decomposition and a hypotenuse without overflow.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace velmora::compass {

using Vec3 = std::array<float, 3>;
using Mat3 = std::array<float, 9>;  // row-major

inline constexpr Mat3 kIdentity3{1, 0, 0, 0, 1, 0, 0, 0, 1};

Mat3 MatMul3(const Mat3& a, const Mat3& b);         // a b
Mat3 Transpose3(const Mat3& a);
Vec3 MatVec3(const Mat3& a, const Vec3& v);         // a v
Vec3 Cross3(const Vec3& a, const Vec3& b);          // a x b
float Dot3(const Vec3& a, const Vec3& b);

// Results of CalInvert.
enum : int32_t { CAL_INVERT_OK = 0, CAL_INVERT_BAD_SIZE = 1, CAL_INVERT_SINGULAR = 2 };

// Inverse of the n x n row-major matrix `a` (n from 1 to 16) into `inverse`, by Gauss-Jordan
// elimination; a pivot below 1.0e-35 in magnitude counts as zero. On an error `inverse` is left
// untouched. `a` and `inverse` may be the same storage.
int32_t CalInvert(std::span<const float> a, std::span<float> inverse, int32_t n);

// Singular value decomposition a = U diag(w) V^T of the m x n row-major matrix `a` (m >= n) by
// Householder bidiagonalisation and implicit-shift QR (Golub-Reinsch), in double precision. `a`
// is overwritten by U (m x n), `w` receives the n singular values (unsorted, non-negative), `v`
// the n x n matrix V. Returns 1 on success; 0 when the sizes do not fit, the input is not finite,
// or a singular value has not converged after 30 QR iterations.
int32_t CalSvd(std::span<double> a, int32_t m, int32_t n, std::span<double> w, std::span<double> v);

// sqrt(a^2 + b^2) without destructive overflow or underflow; 0 when both are 0.
double CalHypot(double a, double b);

}  // namespace velmora::compass
