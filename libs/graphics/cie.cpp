#include "graphics/cie.hpp"

#include <algorithm>
#include <cmath>

namespace quillery::graphics::cie {

namespace {

// The Bradford cone response matrix and its inverse.
constexpr Matrix3 bradford{0.8951, 0.2664, -0.1614, -0.7502, 1.7135,
                           0.0367, 0.0389, -0.0685, 1.0296};

Matrix3 invert(const Matrix3& m) {
    const double a = m[0], b = m[1], c = m[2], d = m[3], e = m[4], f = m[5], g = m[6], h = m[7],
                 i = m[8];
    const double det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    return {(e * i - f * h) / det, (c * h - b * i) / det, (b * f - c * e) / det,
            (f * g - d * i) / det, (a * i - c * g) / det, (c * d - a * f) / det,
            (d * h - e * g) / det, (b * g - a * h) / det, (a * e - b * d) / det};
}

Xyz from_xy(double x, double y) {
    return {x / y, 1.0, (1 - x - y) / y};
}

// RGB to XYZ (relative to `white`) for primaries given by chromaticity.
Matrix3 primaries_matrix(Xyz r, Xyz g, Xyz b, Xyz white) {
    const Matrix3 p{r.x, g.x, b.x, r.y, g.y, b.y, r.z, g.z, b.z};
    const Xyz s = apply(invert(p), white);
    return {p[0] * s.x, p[1] * s.y, p[2] * s.z, p[3] * s.x, p[4] * s.y,
            p[5] * s.z, p[6] * s.x, p[7] * s.y, p[8] * s.z};
}

Matrix3 make_d50_to_linear_srgb() {
    const Xyz d65 = from_xy(0.3127, 0.3290);
    const Matrix3 to_xyz =
        primaries_matrix(from_xy(0.64, 0.33), from_xy(0.30, 0.60), from_xy(0.15, 0.06), d65);
    return invert(multiply(bradford_to_d50(d65), to_xyz));
}

} // namespace

Matrix3 multiply(const Matrix3& a, const Matrix3& b) {
    Matrix3 out{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out[r * 3 + c] = a[r * 3] * b[c] + a[r * 3 + 1] * b[3 + c] + a[r * 3 + 2] * b[6 + c];
    return out;
}

Xyz apply(const Matrix3& m, Xyz v) {
    return {m[0] * v.x + m[1] * v.y + m[2] * v.z, m[3] * v.x + m[4] * v.y + m[5] * v.z,
            m[6] * v.x + m[7] * v.y + m[8] * v.z};
}

Matrix3 bradford_to_d50(Xyz white) {
    const Xyz src = apply(bradford, white);
    const Xyz dst = apply(bradford, d50);
    const Matrix3 scale{dst.x / src.x, 0, 0, 0, dst.y / src.y, 0, 0, 0, dst.z / src.z};
    return multiply(invert(bradford), multiply(scale, bradford));
}

const Matrix3& d50_to_linear_srgb() {
    static const Matrix3 m = make_d50_to_linear_srgb();
    return m;
}

double srgb_encode(double linear) {
    if (!(linear > 0)) return 0;
    if (linear >= 1) return 1;
    if (linear <= 0.0031308) return linear * 12.92;
    return 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
}

Xyz lab_to_xyz(double l, double a, double b, Xyz white) {
    const double fy = (l + 16) / 116;
    const double fx = fy + a / 500;
    const double fz = fy - b / 200;
    constexpr double delta = 6.0 / 29.0;
    auto g = [](double t) { return t > delta ? t * t * t : 3 * delta * delta * (t - 4.0 / 29.0); };
    return {white.x * g(fx), white.y * g(fy), white.z * g(fz)};
}

} // namespace quillery::graphics::cie
