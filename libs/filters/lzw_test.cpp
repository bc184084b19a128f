#include "filters/lzw.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "filters/test_support.hpp"

namespace quillery::filters {
namespace {

using test::bytes;
using test::text;

// Codes with explicit widths, packed most significant bit first.
ByteVector pack(const std::vector<std::pair<unsigned, int>>& codes) {
    ByteVector out;
    std::uint64_t buffer = 0;
    int bits = 0;
    for (const auto& [code, width] : codes) {
        buffer = buffer << width | code;
        bits += width;
        while (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<std::uint8_t>(buffer >> bits));
        }
    }
    if (bits > 0) out.push_back(static_cast<std::uint8_t>(buffer << (8 - bits)));
    return out;
}

ByteVector cut(ByteVector v) {
    v.pop_back();
    return v;
}

// A clear code and `count` literal codes of byte 'x', each at the width a
// decoder following `early_change` expects.
std::vector<std::pair<unsigned, int>> literals(int count, bool early_change) {
    std::vector<std::pair<unsigned, int>> codes{{256, 9}};
    unsigned next = 258;
    for (int k = 0; k < count; ++k) {
        codes.emplace_back('x', lzw::code_width(next, early_change));
        if (k > 0 && next < 4096) ++next;
    }
    return codes;
}

TEST(Lzw, Fixtures) {
    struct Case {
        const char* label;
        ByteVector input;
        std::string output; // or the error detail
        bool ok;
    };
    const Case cases[] = {
        // "-----A---B" from the PDF reference's example, with EarlyChange 1.
        {"reference example",
         {0x80, 0x0B, 0x60, 0x50, 0x22, 0x0C, 0x0C, 0x85, 0x01},
         "-----A---B",
         true},
        {"no end code", pack({{256, 9}, {'a', 9}, {'b', 9}, {258, 9}}), "abab", true},
        {"input ends inside a code", cut(pack({{256, 9}, {'a', 9}, {'b', 9}})), "a", true},
        {"clear then new start", pack({{'a', 9}, {256, 9}, {'b', 9}, {257, 9}}), "ab", true},
        {"first code 300", pack({{256, 9}, {300, 9}}), "code 300 before any table entry", false},
        {"code past the table", pack({{'a', 9}, {'b', 9}, {300, 9}}),
         "code 300 not in table (next 259)", false},
        {"code equal to next", pack({{'a', 9}, {258, 9}, {257, 9}}), "aaa", true},
    };
    for (const Case& c : cases) {
        const auto got = lzw::decode(c.input, 1000, true);
        ASSERT_EQ(got.has_value(), c.ok) << c.label;
        if (c.ok) {
            EXPECT_EQ(text(*got), c.output) << c.label;
        } else {
            EXPECT_EQ(got.error().error.detail(), c.output) << c.label;
            EXPECT_EQ(got.error().error.filter_name(), "LZWDecode");
        }
    }
}

TEST(Lzw, EarlyChangeSwitchesOneCodeEarlier) {
    // With EarlyChange 1 the 255th code after a clear is 10 bits wide; with
    // EarlyChange 0 it is the 256th.
    EXPECT_EQ(lzw::code_width(510, true), 9);
    EXPECT_EQ(lzw::code_width(511, true), 10);
    EXPECT_EQ(lzw::code_width(511, false), 9);
    EXPECT_EQ(lzw::code_width(512, false), 10);
    for (bool early : {true, false}) {
        const ByteVector input = pack(literals(300, early));
        const auto same = lzw::decode(input, 1000, early);
        ASSERT_TRUE(same);
        EXPECT_EQ(same->size(), 300u);
        const auto other = lzw::decode(input, 1000, !early);
        EXPECT_TRUE(!other || other->size() != 300u || *other != *same);
    }
}

TEST(Lzw, FullTableKeepsDecodingAtTwelveBits) {
    // 4,000 literal codes fill the table (3,838 entries after the first code);
    // then code 4095 still means its entry "xx" and code 'y' adds nothing.
    auto codes = literals(4000, true);
    codes.emplace_back(4095, 12);
    codes.emplace_back('y', 12);
    codes.emplace_back(257, 12);
    const auto got = lzw::decode(pack(codes), 10000, true);
    ASSERT_TRUE(got) << got.error().error.text();
    EXPECT_EQ(text(*got), std::string(4002, 'x') + "y");
}

TEST(Lzw, LimitBoundary) {
    const ByteVector input = pack({{256, 9}, {'a', 9}, {258, 9}, {257, 9}}); // "aaa"
    EXPECT_EQ(text(*lzw::decode(input, 3, true)), "aaa");
    const auto over = lzw::decode(input, 2, true);
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().error, FilterError::limit_exceeded(2));
    EXPECT_TRUE(over.error().partial.empty());
}

TEST(Lzw, EncoderOutput) {
    EXPECT_EQ(lzw::encode({}, true), (ByteVector{0x80, 0x40, 0x40}));
    EXPECT_EQ(lzw::encode(bytes("-----A---B"), true),
              (ByteVector{0x80, 0x0B, 0x60, 0x50, 0x22, 0x0C, 0x0C, 0x85, 0x01}));
    // Long inputs pass width changes and table resets in both modes.
    ByteVector data;
    for (int i = 0; i < 200000; ++i)
        data.push_back(static_cast<std::uint8_t>((i * 7 + i / 13) % 97));
    ByteVector noise;
    std::uint32_t s = 1;
    for (int i = 0; i < 50000; ++i)
        noise.push_back(static_cast<std::uint8_t>((s = s * 1103515245 + 12345) >> 24));
    for (const ByteVector* d : {&data, &noise}) {
        for (bool early : {true, false}) {
            const auto got = lzw::decode(lzw::encode(*d, early), d->size(), early);
            ASSERT_TRUE(got) << got.error().error.text();
            EXPECT_EQ(*got, *d);
        }
    }
}

} // namespace
} // namespace quillery::filters
