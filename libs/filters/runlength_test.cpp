#include "filters/runlength.hpp"

#include <gtest/gtest.h>

#include "filters/test_support.hpp"

namespace quillery::filters {
namespace {

using test::bytes;
using test::text;
using K = Filter::Kind;
using namespace std::literals;

TEST(RunLength, Decode) {
    EXPECT_EQ(text(*run_length::decode(bytes("\x02"
                                             "abc\xFFx\x80"),
                                       100)),
              "abcxx");
    EXPECT_EQ(text(*run_length::decode(bytes("\x00"
                                             "a\x80"
                                             "junk"sv),
                                       100)),
              "a");
    EXPECT_EQ(text(*run_length::decode(bytes("\x00"
                                             "a"sv),
                                       100)),
              "a"); // no end byte
    EXPECT_EQ(run_length::decode(bytes("\x81z"), 200)->size(), 128u);

    const auto literal = run_length::decode(bytes("\x05"
                                                  "a"),
                                            100);
    ASSERT_FALSE(literal);
    EXPECT_EQ(literal.error().error.text(), "RunLengthDecode: corrupt data: truncated literal run");
    EXPECT_EQ(text(literal.error().partial), "a");
    const DecodeOutcome tolerant = run({{Filter(K::RunLengthDecode), {}}},
                                       bytes("\x05"
                                             "a"),
                                       100, false, false);
    EXPECT_EQ(text(tolerant.outcome->bytes), "a");
    EXPECT_TRUE(tolerant.outcome->salvaged);

    const auto repeat = run_length::decode(bytes("\xC8"), 100);
    ASSERT_FALSE(repeat);
    EXPECT_EQ(repeat.error().error.detail(), "truncated repeat run");
}

TEST(RunLength, LimitBoundary) {
    // Literal runs are tested with the bytes actually there.
    const struct {
        std::string_view input;
        std::uint64_t fits;
    } cases[] = {{"\x02"
                  "abc"sv,
                  3},
                 {"\x05"
                  "ab"sv,
                  2},
                 {"\xFEq"sv, 3},
                 {"\x00"
                  "a\xFFq"sv,
                  3}};
    for (const auto& c : cases) {
        const ByteVector in = bytes(c.input);
        const auto fits = run_length::decode(in, c.fits);
        EXPECT_TRUE(fits || fits.error().error.kind() == FilterError::Kind::Corrupt) << c.input;
        const auto over = run_length::decode(in, c.fits - 1);
        ASSERT_FALSE(over) << c.input;
        EXPECT_EQ(over.error().error, FilterError::limit_exceeded(c.fits - 1)) << c.input;
        EXPECT_TRUE(over.error().partial.empty());
    }
}

TEST(RunLength, Encode) {
    const struct {
        std::string input;
        std::string output;
    } cases[] = {
        {"", "\x80"},
        {"a", "\x00"
              "a\x80"s},
        {std::string(130, 'x'), "\x81x\xFFx\x80"},
        {"abcc", "\x01"
                 "ab\xFF"
                 "c\x80"},
        {"abcdd", "\x02"
                  "abc\xFF"
                  "d\x80"},
        {"aab", "\xFF"
                "a\x00"
                "b\x80"s},
    };
    for (const auto& c : cases) EXPECT_EQ(text(run_length::encode(bytes(c.input))), c.output);

    // A literal stops at 128 bytes.
    ByteVector distinct;
    for (int i = 0; i < 300; ++i) distinct.push_back(static_cast<std::uint8_t>(i));
    const ByteVector out = run_length::encode(distinct);
    EXPECT_EQ(out[0], 127);
    EXPECT_EQ(out[129], 127);
    EXPECT_EQ(out[258], 43);
    EXPECT_EQ(*run_length::decode(out, 300), distinct);
}

} // namespace
} // namespace quillery::filters
