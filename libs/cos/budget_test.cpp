#include "cos/budget.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quillery::cos {
namespace {

Stream hex_stream(std::size_t decoded_size) {
    std::string hex;
    for (std::size_t i = 0; i < decoded_size; ++i) hex += "41";
    return Stream::from_raw(Dict{{"Filter", Object::name("ASCIIHexDecode")}}, base::to_vector(hex));
}

// Two ASCIIHex layers: 60 bytes of work for a 30-byte result.
Stream two_layers() {
    std::string hex;
    for (int i = 0; i < 30; ++i) hex += "3431";
    return Stream::from_raw(
        Dict{{"Filter", Object(Array{Object::name("AHx"), Object::name("AHx")})}},
        base::to_vector(hex));
}

std::string limit_text(std::uint64_t limit) {
    return "stream data could not be decoded: decoded output exceeds the limit of " +
           std::to_string(limit) + " bytes";
}

TEST(DecodeBudget, StartsFullAndChargesTheWorkDone) {
    DecodeBudget budget(1000, 50000);
    EXPECT_EQ(budget.limit, 1000u);
    EXPECT_EQ(budget.remaining, 1000u);
    EXPECT_EQ(budget.count_limit, 50000u);

    const auto r = budget.charge(hex_stream(10), no_caller_limit, &Stream::decoded_within_counted);
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(r->size(), 10u);
    EXPECT_EQ(budget.remaining, 990u);

    // Every filter's output counts, not only the result.
    const auto layered =
        budget.charge(two_layers(), no_caller_limit, &Stream::decoded_strict_within_counted);
    ASSERT_TRUE(layered);
    EXPECT_EQ(layered->size(), 30u);
    EXPECT_EQ(budget.remaining, 900u);
    EXPECT_TRUE(budget.seen.empty());
    EXPECT_EQ(budget.count_limit, 50000u);
}

TEST(DecodeBudget, AStreamPastWhatRemainsSpendsTheBudget) {
    DecodeBudget budget(100);
    const auto r = budget.charge(hex_stream(200), no_caller_limit, &Stream::decoded_within_counted);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), limit_text(100));
    EXPECT_EQ(budget.remaining, 0u);

    // Spent: a stream with data is refused before decoding (an unsupported
    // filter would otherwise give its own error).
    const Stream image =
        Stream::from_raw(Dict{{"Filter", Object::name("DCTDecode")}}, base::to_vector("x"));
    const auto refused = budget.charge(image, no_caller_limit, &Stream::decoded_within_counted);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text(), limit_text(100));

    // A stream without data still goes through, with limit 0.
    const auto empty =
        budget.charge(hex_stream(0), no_caller_limit, &Stream::decoded_within_counted);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
}

TEST(DecodeBudget, TheErrorNamesTheBudgetsLimitNotWhatWasLeft) {
    DecodeBudget budget(300);
    ASSERT_TRUE(budget.charge(hex_stream(200), no_caller_limit, &Stream::decoded_within_counted));
    ASSERT_EQ(budget.remaining, 100u);
    // A caller limit equal to what remains decodes under the remainder.
    const auto r = budget.charge(hex_stream(150), 100, &Stream::decoded_within_counted);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), limit_text(300));
    EXPECT_EQ(budget.remaining, 0u);
}

TEST(DecodeBudget, ExactFitLeavesNothing) {
    DecodeBudget budget(10);
    ASSERT_TRUE(budget.charge(hex_stream(10), no_caller_limit, &Stream::decoded_within_counted));
    EXPECT_EQ(budget.remaining, 0u);
    EXPECT_FALSE(budget.charge(hex_stream(1), no_caller_limit, &Stream::decoded_within_counted));
}

TEST(DecodeBudget, ACallerLimitBelowTheRemainderIsTheCallersOwn) {
    DecodeBudget budget(1000);
    // Past the caller's limit: the budget pays that limit, the error names it.
    const auto over = budget.charge(hex_stream(200), 50, &Stream::decoded_within_counted);
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().text(), limit_text(50));
    EXPECT_EQ(budget.remaining, 950u);

    const auto ok = budget.charge(hex_stream(40), 50, &Stream::decoded_within_counted);
    ASSERT_TRUE(ok);
    EXPECT_EQ(budget.remaining, 910u);
}

TEST(DecodeBudget, OtherFailuresChargeWhatWasProduced) {
    DecodeBudget budget(1000);
    const Stream corrupt =
        Stream::from_raw(Dict{{"Filter", Object::name("AHx")}}, base::to_vector("414243zz"));
    const auto strict =
        budget.charge(corrupt, no_caller_limit, &Stream::decoded_strict_within_counted);
    ASSERT_FALSE(strict);
    EXPECT_EQ(strict.error().text(), "stream data could not be decoded: ASCIIHexDecode: corrupt "
                                     "data: invalid character 0x7a at offset 6");
    EXPECT_EQ(budget.remaining, 997u);

    // Tolerant decoding keeps the partial output and charges it.
    const auto tolerant = budget.charge(corrupt, 500, &Stream::decoded_within_counted);
    ASSERT_TRUE(tolerant);
    EXPECT_EQ(std::string(tolerant->begin(), tolerant->end()), "ABC");
    EXPECT_EQ(budget.remaining, 994u);

    const Stream unsupported =
        Stream::from_raw(Dict{{"Filter", Object(5)}}, base::to_vector("abc"));
    const auto u = budget.charge(unsupported, no_caller_limit, &Stream::decoded_within_counted);
    ASSERT_FALSE(u);
    EXPECT_EQ(u.error().kind(), CosError::Kind::Decode);
    EXPECT_EQ(budget.remaining, 994u);
}

} // namespace
} // namespace quillery::cos
