#include "base/guard.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace quillery::base {
namespace {

TEST(Guard, PassesTheResultThrough) {
    auto r = guard([] { return 42; });
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(*r, 42);

    int calls = 0;
    auto v = guard([&] { ++calls; });
    EXPECT_TRUE(v.has_value());
    EXPECT_EQ(calls, 1);
}

TEST(Guard, TurnsAnEscapedExceptionIntoAnErrorWithItsMessage) {
    auto r = guard([]() -> int { throw std::runtime_error("page tree is broken"); });
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().text(), "page tree is broken");

    auto out_of_range = guard([] { return std::vector<int>{}.at(3); });
    ASSERT_FALSE(out_of_range.has_value());
    EXPECT_NE(out_of_range.error().text().find("3"), std::string::npos);

    auto odd = guard([]() -> int { throw 7; });
    ASSERT_FALSE(odd.has_value());
    EXPECT_EQ(odd.error().text(), "unknown failure");
}

TEST(Guard, KeepsAnExpectedResultAsTheValue) {
    auto r = guard([]() -> std::expected<int, std::string> { return std::unexpected("no"); });
    ASSERT_TRUE(r.has_value());
    ASSERT_FALSE(r->has_value());
    EXPECT_EQ(r->error(), "no");
}

} // namespace
} // namespace quillery::base
