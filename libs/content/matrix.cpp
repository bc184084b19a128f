#include "content/matrix.hpp"

#include <cmath>
#include <limits>

namespace quillery::content {

std::optional<Matrix> Matrix::from_operands(std::span<const cos::Object> operands) {
    if (operands.size() != 6) return std::nullopt;
    double v[6];
    for (std::size_t i = 0; i < 6; ++i) {
        const auto n = operands[i].as_f64();
        if (!n) return std::nullopt;
        v[i] = *n;
    }
    return Matrix{v[0], v[1], v[2], v[3], v[4], v[5]};
}

Matrix Matrix::then(const Matrix& n) const {
    // Written out term by term, in this order, so results are reproducible
    // bit for bit across compilers (no fused multiply-add: see CMakeLists).
    Matrix r;
    r.a = b * n.c + a * n.a;
    r.b = b * n.d + a * n.b;
    r.c = d * n.c + c * n.a;
    r.d = d * n.d + c * n.b;
    r.e = (f * n.c + e * n.a) + n.e;
    r.f = (f * n.d + e * n.b) + n.f;
    return r;
}

std::optional<Matrix> Matrix::invert() const {
    const double det = a * d - c * b;
    if (!std::isfinite(det) || std::fabs(det) < singular_determinant) return std::nullopt;
    Matrix r;
    r.a = d / det;
    r.b = -b / det;
    r.c = -c / det;
    r.d = a / det;
    r.e = -(e * r.a + f * r.c);
    r.f = -(f * r.d + e * r.b);
    return r;
}

Rect Matrix::bbox(const Rect& rect) const {
    constexpr double big = std::numeric_limits<double>::max();
    Rect out{big, big, -big, -big};
    const double xs[4] = {rect.x0, rect.x1, rect.x0, rect.x1};
    const double ys[4] = {rect.y0, rect.y0, rect.y1, rect.y1};
    for (int i = 0; i < 4; ++i) {
        const double x = (xs[i] * a + ys[i] * c) + e;
        const double y = (xs[i] * b + ys[i] * d) + f;
        if (!std::isnan(x)) {
            out.x0 = std::fmin(out.x0, x);
            out.x1 = std::fmax(out.x1, x);
        }
        if (!std::isnan(y)) {
            out.y0 = std::fmin(out.y0, y);
            out.y1 = std::fmax(out.y1, y);
        }
    }
    return out;
}

} // namespace quillery::content
