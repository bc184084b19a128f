#include "filters/ascii.hpp"

#include <gtest/gtest.h>

#include "filters/test_support.hpp"

namespace quillery::filters {
namespace {

using test::bytes;
using test::text;

struct DecodeCase {
    const char* input;
    std::string output; // the decoded bytes, or the error detail
    bool ok = true;
};

void check_decoder(std::expected<ByteVector, Failure> (*decoder)(ByteSpan, std::uint64_t),
                   std::initializer_list<DecodeCase> cases) {
    for (const DecodeCase& c : cases) {
        const auto got = decoder(bytes(c.input), 1000);
        ASSERT_EQ(got.has_value(), c.ok) << c.input;
        if (c.ok) {
            EXPECT_EQ(text(*got), c.output) << c.input;
        } else {
            EXPECT_EQ(got.error().error.detail(), c.output) << c.input;
        }
    }
}

TEST(AsciiHex, Decode) {
    check_decoder(ascii_hex::decode, {
                                         {"61 62 6", "\x61\x62\x60"},
                                         {"4G", "invalid character 0x47 at offset 1", false},
                                         {"6a6B>zz", "jk"},
                                         {"\t6\n1\r\f", "a"},
                                         {"", ""},
                                         {">", ""},
                                         {"A", "\xA0"},
                                     });
    const auto partial = ascii_hex::decode(bytes("6162 x"), 1000);
    EXPECT_EQ(text(partial.error().partial), "ab");
    EXPECT_EQ(partial.error().error.text(),
              "ASCIIHexDecode: corrupt data: invalid character 0x78 at offset 5");
}

TEST(AsciiHex, LimitCountsTheFinalHalfByte) {
    EXPECT_EQ(text(*ascii_hex::decode(bytes("616"), 2)), "a`");
    for (const char* input : {"616", "616263"}) {
        const auto over = ascii_hex::decode(bytes(input), 1);
        ASSERT_FALSE(over) << input;
        EXPECT_EQ(over.error().error, FilterError::limit_exceeded(1));
        EXPECT_TRUE(over.error().partial.empty());
    }
}

TEST(AsciiHex, Encode) {
    EXPECT_EQ(text(ascii_hex::encode({})), ">");
    EXPECT_EQ(text(ascii_hex::encode(bytes("\x01\xAB"))), "01AB>");
    std::string line;
    for (int i = 0; i < 32; ++i) line += "5C";
    EXPECT_EQ(text(ascii_hex::encode(ByteVector(33, 0x5C))), line + "\n5C>");
    EXPECT_EQ(text(ascii_hex::encode(ByteVector(32, 0x5C))), line + ">");
}

TEST(Ascii85, Decode) {
    check_decoder(ascii85::decode, {
                                       {"<~FCfN8~>", "test"},
                                       {" \n<~FCfN8~>", "test"},
                                       {"FCfN8", "test"},
                                       {"FCfN8~", "test"},
                                       {"FCfN8~garbage", "test"},
                                       {"F C\nf N 8", "test"},
                                       {"z", std::string(4, '\0')},
                                       {"<~!!~>", std::string(1, '\0')},
                                       {"FCfN", "tes"},
                                       {"s8W-!", "\xFF\xFF\xFF\xFF"},
                                       {"s8W-\"", "group ending at 4 exceeds 2^32", false},
                                       {"<~FCzfN8~>", "'z' inside a group at 2", false},
                                       {"FCfN8F~>", "final group has a single character", false},
                                       {"uuuu", "final group exceeds 2^32", false},
                                       {"<~FC{", "invalid character 0x7b at 2", false},
                                   });
    const auto partial = ascii85::decode(bytes("FCfN8F{"), 1000);
    EXPECT_EQ(text(partial.error().partial), "test");
}

TEST(Ascii85, LimitBoundary) {
    struct Case {
        const char* input;
        std::uint64_t fits; // the smallest limit that succeeds
    };
    for (const Case& c : {Case{"FCfN8", 4}, Case{"z", 4}, Case{"FCfN", 3}, Case{"FCfN8FC", 5}}) {
        EXPECT_TRUE(ascii85::decode(bytes(c.input), c.fits)) << c.input;
        const auto over = ascii85::decode(bytes(c.input), c.fits - 1);
        ASSERT_FALSE(over) << c.input;
        EXPECT_EQ(over.error().error, FilterError::limit_exceeded(c.fits - 1));
    }
}

TEST(Ascii85, Encode) {
    EXPECT_EQ(text(ascii85::encode({})), "~>");
    EXPECT_EQ(text(ascii85::encode(ByteVector(4, 0))), "z~>");
    EXPECT_EQ(text(ascii85::encode(ByteVector(3, 0))), "!!!!~>");
    EXPECT_EQ(text(ascii85::encode(bytes("test"))), "FCfN8~>");
    // Lines hold 75 characters; "z" counts like a digit.
    const std::string long_zero = text(ascii85::encode(ByteVector(4 * 76, 0)));
    EXPECT_EQ(long_zero, std::string(75, 'z') + "\nz~>");
    // 75 digits fill a line exactly: the closing marker needs no new line.
    EXPECT_EQ(text(ascii85::encode(ByteVector(60, 0xFF))).find('\n'), std::string::npos);
    const std::string wrapped = text(ascii85::encode(ByteVector(64, 0xFF)));
    EXPECT_EQ(wrapped.find('\n'), 75u);
    EXPECT_EQ(wrapped.size(), 80u + 1 + 2);
}

} // namespace
} // namespace quillery::filters
