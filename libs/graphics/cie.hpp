// CIE colorimetry of the calibrated spaces (CalGray, CalRGB, Lab) as display
// colours: tristimulus values relative to the space's white point, adapted to
// the D50 white of ICC colour management with the Bradford transform and
// shown in sRGB, relative colorimetric (the space's white becomes display
// white). The same pipeline lcms2 runs for equivalent profiles.
#pragma once

#include <array>

namespace quillery::graphics::cie {

struct Xyz {
    double x = 0;
    double y = 0;
    double z = 0;
};

// A 3×3 matrix, row by row; applied to column vectors.
using Matrix3 = std::array<double, 9>;

// The D50 white of the ICC connection space, as lcms2 defines it.
inline constexpr Xyz d50{0.9642, 1.0, 0.8249};

Matrix3 multiply(const Matrix3& a, const Matrix3& b);
Xyz apply(const Matrix3& m, Xyz v);

// Bradford chromatic adaptation from `white` to D50.
Matrix3 bradford_to_d50(Xyz white);
// D50-relative XYZ to linear sRGB (sRGB's primaries adapted to D50).
const Matrix3& d50_to_linear_srgb();
// The sRGB transfer curve of a linear value, clamped to 0..1 first.
double srgb_encode(double linear);

// L*a*b* relative to `white` into XYZ.
Xyz lab_to_xyz(double l, double a, double b, Xyz white);

} // namespace quillery::graphics::cie
