// The six-number transformation matrix of content geometry, [a b c d e f],
// mapping a point (x, y) to (a·x + c·y + e, b·x + d·y + f).
#pragma once

#include <optional>
#include <span>

#include "cos/object.hpp"

namespace quillery::content {

// A rectangle given by two corners; the corners need not be ordered.
struct Rect {
    double x0 = 0;
    double y0 = 0;
    double x1 = 0;
    double y1 = 0;

    bool operator==(const Rect&) const = default;
};

struct Matrix {
    double a = 1;
    double b = 0;
    double c = 0;
    double d = 1;
    double e = 0;
    double f = 0;

    bool operator==(const Matrix&) const = default;

    // Exactly six operands, each an Integer or a Real, in the order a..f.
    static std::optional<Matrix> from_operands(std::span<const cos::Object> operands);

    // This transformation followed by `next` (the product this × next in
    // PDF's row-vector convention). For "cm" the new current matrix is the
    // operand matrix `then` the old one.
    Matrix then(const Matrix& next) const;

    // None when the determinant is not finite or its magnitude is below 1e-12.
    std::optional<Matrix> invert() const;

    // The smallest and largest x and y of the four mapped corners, as
    // (min x, min y, max x, max y). Corners that map to not-a-number are left
    // out, so a rectangle with no usable corner gives the empty extremes.
    Rect bbox(const Rect& rect) const;
};

// Below this determinant magnitude a matrix counts as singular: its inverse
// would turn rounding noise into huge coordinates.
inline constexpr double singular_determinant = 1e-12;

} // namespace quillery::content
