#include "content/matrix.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quillery::content {
namespace {

using cos::Object;

TEST(Matrix, FromOperands) {
    const std::vector<Object> six{Object(1), Object(0.5), Object(0),
                                  Object(2), Object(-3),  Object(4.25)};
    EXPECT_EQ(Matrix::from_operands(six), (Matrix{1, 0.5, 0, 2, -3, 4.25}));
    EXPECT_EQ(Matrix::from_operands(std::span(six).first(5)), std::nullopt);
    std::vector<Object> seven = six;
    seven.push_back(Object(1));
    EXPECT_EQ(Matrix::from_operands(seven), std::nullopt);
    std::vector<Object> named = six;
    named[2] = Object::name("x");
    EXPECT_EQ(Matrix::from_operands(named), std::nullopt);
}

TEST(Matrix, ThenAppliesTheFirstMatrixFirst) {
    const Matrix translate{1, 0, 0, 1, 10, 20};
    const Matrix scale{2, 0, 0, 3, 0, 0};
    // Translate, then scale: the translation is scaled too.
    EXPECT_EQ(translate.then(scale), (Matrix{2, 0, 0, 3, 20, 60}));
    EXPECT_EQ(scale.then(translate), (Matrix{2, 0, 0, 3, 10, 20}));
    const Matrix rotate{0, 1, -1, 0, 0, 0};
    const Matrix m = rotate.then(translate);
    EXPECT_EQ(m, (Matrix{0, 1, -1, 0, 10, 20}));
    EXPECT_EQ(Matrix{}.then(m), m);
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_TRUE(std::isnan(Matrix{inf, 0, 0, 1, 0, 0}.then(Matrix{0, 0, 0, 1, 0, 0}).a));
}

TEST(Matrix, Invert) {
    EXPECT_EQ((Matrix{2, 0, 0, 2, 10, 10}.invert()), (Matrix{0.5, 0, 0, 0.5, -5, -5}));
    // Determinant 1e-13: below the singular limit.
    EXPECT_EQ((Matrix{1e-7, 0, 0, 1e-6, 0, 0}.invert()), std::nullopt);
    // Determinant just at the limit is accepted.
    EXPECT_TRUE((Matrix{1e-6, 0, 0, 1e-6, 0, 0}.invert()).has_value());
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ((Matrix{inf, 0, 0, 1, 0, 0}.invert()), std::nullopt);
    EXPECT_EQ((Matrix{std::nan(""), 0, 0, 1, 0, 0}.invert()), std::nullopt);
    const Matrix m{0, 2, -4, 0, 7, 9};
    const auto inv = m.invert();
    ASSERT_TRUE(inv.has_value());
    EXPECT_EQ(m.then(*inv), Matrix{});
}

TEST(Matrix, Bbox) {
    EXPECT_EQ(Matrix{}.bbox({10, 20, 0, 0}), (Rect{0, 0, 10, 20}));
    EXPECT_EQ((Matrix{0, 1, -1, 0, 5, 0}.bbox({0, 0, 2, 3})), (Rect{2, 0, 5, 2}));
    constexpr double big = std::numeric_limits<double>::max();
    const double nan = std::nan("");
    EXPECT_EQ(Matrix{}.bbox({nan, nan, nan, nan}), (Rect{big, big, -big, -big}));
    // Corners whose mapped x is not a number (0 times infinity) still give their y.
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ((Matrix{inf, 0, 0, 1, 0, 0}.bbox({0, 1, 0, 4})), (Rect{big, 1, -big, 4}));
}

} // namespace
} // namespace quillery::content
