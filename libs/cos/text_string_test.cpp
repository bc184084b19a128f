#include "cos/object.hpp"
#include "cos/parser.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace quillery::cos {
namespace {

std::string bytes(std::initializer_list<int> list) {
    std::string out;
    for (int b : list) out.push_back(static_cast<char>(b));
    return out;
}

std::string to_text(std::string content) {
    return PdfString{std::move(content), false}.to_text();
}

TEST(TextString, PlainTextIsStoredAsItsBytes) {
    const PdfString title = PdfString::text("Title");
    EXPECT_EQ(title.content, bytes({0x54, 0x69, 0x74, 0x6C, 0x65}));
    EXPECT_FALSE(title.hex);
    EXPECT_EQ(PdfString::text("").content, "");
    EXPECT_EQ(PdfString::text("a\tb\nc\rd ~").content, "a\tb\nc\rd ~");
}

TEST(TextString, OtherTextIsStoredAsUtf16WithAMark) {
    struct Case {
        std::string_view text;
        std::string stored;
    };
    const Case cases[] = {
        {"caf\xc3\xa9", bytes({0xFE, 0xFF, 0, 'c', 0, 'a', 0, 'f', 0, 0xE9})},
        {"\f", bytes({0xFE, 0xFF, 0, 0x0C})},
        {"\v", bytes({0xFE, 0xFF, 0, 0x0B})},
        {"\x7f", bytes({0xFE, 0xFF, 0, 0x7F})},
        {"\xd8\xb3", bytes({0xFE, 0xFF, 0x06, 0x33})},                     // Arabic seen
        {"\xf0\x9f\x98\x80", bytes({0xFE, 0xFF, 0xD8, 0x3D, 0xDE, 0x00})}, // U+1F600
        {"\xff", bytes({0xFE, 0xFF, 0xFF, 0xFD})},                         // ill-formed input
    };
    for (const Case& c : cases) {
        const PdfString s = PdfString::text(c.text);
        EXPECT_EQ(s.content, c.stored) << c.text;
        EXPECT_FALSE(s.hex);
    }
}

TEST(TextString, Utf16Decoding) {
    struct Case {
        std::string name;
        std::string content;
        std::string text;
    };
    const Case cases[] = {
        {"mark alone", bytes({0xFE, 0xFF}), ""},
        {"odd last byte ignored", bytes({0xFE, 0xFF, 0x00, 0x41, 0x00}), "A"},
        {"high surrogate then other", bytes({0xFE, 0xFF, 0xD8, 0x00, 0x00, 0x41}),
         "\xef\xbf\xbd"
         "A"},
        {"lone low surrogate", bytes({0xFE, 0xFF, 0xDC, 0x00}), "\xef\xbf\xbd"},
        {"high surrogate at end", bytes({0xFE, 0xFF, 0x00, 0x42, 0xD8, 0x3D}), "B\xef\xbf\xbd"},
        {"two highs then low", bytes({0xFE, 0xFF, 0xD8, 0x3D, 0xD8, 0x3D, 0xDE, 0x00}),
         "\xef\xbf\xbd\xf0\x9f\x98\x80"},
        {"surrogate pair", bytes({0xFE, 0xFF, 0xD8, 0x3D, 0xDE, 0x00}), "\xf0\x9f\x98\x80"},
        {"repeated mark", bytes({0xFE, 0xFF, 0xFE, 0xFF, 0x00, 0x41}), "A"},
        {"marks after text stay", bytes({0xFE, 0xFF, 0x00, 0x41, 0xFE, 0xFF}), "A\xef\xbb\xbf"},
        {"Arabic", bytes({0xFE, 0xFF, 0x06, 0x33, 0x06, 0x44}), "\xd8\xb3\xd9\x84"},
    };
    for (const Case& c : cases) EXPECT_EQ(to_text(c.content), c.text) << c.name;
}

TEST(TextString, Utf8WithAndWithoutMark) {
    struct Case {
        std::string name;
        std::string content;
        std::string text;
    };
    const Case cases[] = {
        {"mark then e acute", bytes({0xEF, 0xBB, 0xBF, 0xC3, 0xA9}), "\xc3\xa9"},
        {"mark then FF", bytes({0xEF, 0xBB, 0xBF, 0xFF}), "\xef\xbf\xbd"},
        {"mark then ASCII", bytes({0xEF, 0xBB, 0xBF, 'a'}), "a"},
        {"mark then truncated", bytes({0xEF, 0xBB, 0xBF, 0xE2, 0x82, 'x'}), "\xef\xbf\xbdx"},
        {"mark then surrogate", bytes({0xEF, 0xBB, 0xBF, 0xED, 0xA0, 0x80}),
         "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
        {"mark twice", bytes({0xEF, 0xBB, 0xBF, 0xEF, 0xBB, 0xBF, 'a'}), "a"},
        {"bare e acute", bytes({0xC3, 0xA9}), "\xc3\xa9"},
        {"bare ill-formed goes to PDFDoc", bytes({0xC3, 0x28}), "\xc3\x83("},
        {"bare mark-less FE", bytes({0xFE}), "\xc3\xbe"},
        {"FE without FF", bytes({0xFE, 0x41}),
         "\xc3\xbe"
         "A"},
    };
    for (const Case& c : cases) EXPECT_EQ(to_text(c.content), c.text) << c.name;
}

TEST(TextString, PdfDocEncoding) {
    struct Case {
        int byte;
        char32_t cp;
    };
    const Case cases[] = {
        {0x80, 0x2022}, {0x8A, 0x2212}, {0x93, 0xFB01}, {0x9E, 0x017E}, {0x9F, 0xFFFD},
        {0xA0, 0x20AC}, {0x18, 0x02D8}, {0x1F, 0x02DC}, {0x7F, 0x007F}, {0xAD, 0x00AD},
        {0x17, 0x0017}, {0xA1, 0x00A1}, {0xFF, 0x00FF}, {0x00, 0x0000},
    };
    for (const Case& c : cases) {
        std::string want;
        utf8::append(want, c.cp);
        EXPECT_EQ(to_text(bytes({c.byte})), want) << std::hex << c.byte;
    }
    EXPECT_EQ(to_text(""), "");
    EXPECT_EQ(to_text("Hello, world!"), "Hello, world!");
    EXPECT_EQ(to_text(bytes({'a', 0x18, 'b'})), "a\xcb\x98"
                                                "b");
}

TEST(TextString, RoundTripKeepsTextExceptLeadingMarks) {
    const std::string_view texts[] = {
        "",
        "Plain title",
        "tab\tand\nlines\r",
        "caf\xc3\xa9 \xd8\xb3\xd9\x84\xd8\xa7\xd9\x85",
        "\xf0\x9f\x98\x80 emoji",
        "form\ffeed",
        "\xef\xbb\xbf"
        "\xef\xbb\xbf"
        "x\xef\xbb\xbf",
    };
    for (std::string_view t : texts) {
        std::string want(t);
        while (want.starts_with("\xef\xbb\xbf")) want.erase(0, 3);
        EXPECT_EQ(PdfString::text(t).to_text(), want) << t;
    }
    // The hex flag plays no part in decoding.
    EXPECT_EQ((PdfString{bytes({0xFE, 0xFF, 0, 'A'}), true}).to_text(), "A");
}

} // namespace
} // namespace quillery::cos
