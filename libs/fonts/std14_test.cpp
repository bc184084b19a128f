#include "fonts/std14.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "fonts/std14_metrics.hpp"
#include "fonts/utf.hpp"

namespace quillery::fonts {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

std::string utf8(char32_t c) {
    std::string s;
    utf::append(s, c);
    return s;
}

base::ByteVector bytes(std::string_view s) {
    return base::to_vector(s);
}

TEST(WinAnsi, EncodesTextOneBytePerCharacter) {
    struct Case {
        std::string text;
        base::ByteVector want;
    };
    const std::vector<Case> cases{
        {"a\tb", {0x61, 0x20, 0x62}},
        {"\xC3\xA9\xE2\x82\xAC", {0xE9, 0x80}}, // e acute, Euro
        {"a\nb", {0x61, 0x3F, 0x62}},
        {"a\rb", {0x61, 0x3F, 0x62}},
        {"\xCE\xB1", {0x3F}},                   // Greek alpha
        {"\xF0\x9F\x98\x80", {0x3F}},           // one character above U+FFFF
        {"\xFF", {0x3F}},                       // an invalid byte is one character
        {"\xC5\xB8\xE2\x80\xA2", {0x9F, 0x95}}, // Y dieresis, bullet
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(win_ansi(c.text), c.want) << c.text;
}

TEST(WinAnsi, ByteOfSingleCharacters) {
    const std::vector<std::pair<char32_t, std::optional<std::uint8_t>>> cases{
        {0x0009, std::nullopt}, {0x000A, std::nullopt}, {0x007F, std::nullopt},
        {0x0080, std::nullopt}, {0x0081, std::nullopt}, {0x009F, std::nullopt},
        {0x0020, 0x20},         {0x007E, 0x7E},         {0x00A0, 0xA0},
        {0x00FF, 0xFF},         {0x2022, 0x95},         {0x20AC, 0x80},
        {0x0192, 0x83},         {0x02DC, 0x98},         {0x203A, 0x9B},
        {0x0100, std::nullopt}, {0xFFFD, std::nullopt},
    };
    for (const auto& [c, want] : cases)
        EXPECT_EQ(win_ansi_byte(c), want) << std::hex << std::uint32_t(c);
}

TEST(WinAnsi, ProducesExactlyTheAssignedCodes) {
    std::set<int> produced;
    int in_high_block = 0;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if (const auto b = win_ansi_byte(c)) {
            EXPECT_TRUE(produced.insert(*b).second) << "code produced twice: " << int(*b);
            if (*b >= 0x80 && *b <= 0x9F) ++in_high_block;
        }
    }
    EXPECT_EQ(in_high_block, 27);
    EXPECT_EQ(produced.size(), 95u + 27u + 96u);
    for (const int never : {0x7F, 0x81, 0x8D, 0x8F, 0x90, 0x9D})
        EXPECT_FALSE(produced.count(never));
}

TEST(WinAnsi, FirstCharacterThatCannotBeEncoded) {
    EXPECT_EQ(first_non_win_ansi("a\tb \xE2\x82\xAC"), std::nullopt);
    EXPECT_EQ(first_non_win_ansi(""), std::nullopt);
    EXPECT_EQ(first_non_win_ansi("ab\ncd"), U'\n');
    EXPECT_EQ(first_non_win_ansi("ok \xCE\xB1\xCE\xB2"), U'\u03B1');
}

TEST(Literal, EscapesExactlyFiveBytes) {
    struct Case {
        std::string in, want;
    };
    const std::vector<Case> cases{
        {"a(b)\\", "(a\\(b\\)\\\\)"},
        {"\t", "(\t)"},
        {"", "()"},
        {"x\ny\rz", "(x\\ny\\rz)"},
        {"()", "(\\(\\))"},
        {std::string("\0\x01\xFF", 3), std::string("(\0\x01\xFF)", 5)},
    };
    for (const Case& c : cases) EXPECT_EQ(literal(base::as_span(c.in)), bytes(c.want));
}

TEST(Std14, OrderAndBaseFontNames) {
    EXPECT_EQ(Std14(Std14::Helvetica).base_font(), "Helvetica");
    EXPECT_EQ(Std14(Std14::HelveticaBoldOblique).index(), 3u);
    EXPECT_EQ(Std14(Std14::TimesRoman).base_font(), "Times-Roman");
    EXPECT_EQ(Std14(Std14::CourierBoldOblique).base_font(), "Courier-BoldOblique");
    EXPECT_EQ(Std14(Std14::ZapfDingbats).index(), 13u);
    EXPECT_EQ(std14_metrics::BASE_FONTS.size(), Std14::COUNT);
}

TEST(Std14, TextWidths) {
    EXPECT_DOUBLE_EQ(helvetica_width("Hello", 12), (722 + 556 + 222 + 222 + 556) * 12 / 1000.0);
    EXPECT_DOUBLE_EQ(Std14(Std14::Symbol).text_width("a", 1000), 631);
    EXPECT_DOUBLE_EQ(Std14(Std14::TimesRoman).text_width(" ", 1000), 250);
    EXPECT_DOUBLE_EQ(Std14(Std14::Courier).text_width("\xE2\x82\xAC", 1000), 600);
    // A character outside WinAnsi measures as "?"; a tab as a space.
    EXPECT_DOUBLE_EQ(helvetica_width("\xCE\xB1\t", 1000), 556 + 278);
    EXPECT_DOUBLE_EQ(helvetica_width("", 12), 0);
}

TEST(Std14, WidthTableRows) {
    const auto& w = std14_metrics::WIDTHS;
    for (int f = 0; f < 12; ++f) {
        for (const int unassigned : {0x00, 0x1F, 0x7F, 0x81, 0x8D, 0x8F, 0x90, 0x9D})
            EXPECT_EQ(w[f][unassigned], 0) << f << " " << unassigned;
    }
    for (int f = 0; f < 4; ++f) EXPECT_EQ(w[f][0x80], 556);
    for (int f = 4; f < 8; ++f) EXPECT_EQ(w[f][0x80], 500);
    for (int f = 8; f < 12; ++f) {
        for (int code = 0x20; code <= 0xFF; ++code) {
            const bool unassigned = code == 0x7F || code == 0x81 || code == 0x8D || code == 0x8F ||
                                    code == 0x90 || code == 0x9D;
            EXPECT_EQ(w[f][code], unassigned ? 0 : 600) << f << " " << code;
        }
    }
    EXPECT_EQ(w[Std14::Symbol][0xA0], 750);
    EXPECT_THAT(std::vector<int>(w[Std14::ZapfDingbats].begin() + 0x80,
                                 w[Std14::ZapfDingbats].begin() + 0x8E),
                ElementsAre(390, 390, 317, 317, 276, 276, 509, 509, 410, 410, 234, 234, 334, 334));
}

TEST(Std14, RecognisesFontNames) {
    struct Case {
        std::string name;
        std::optional<Std14Match> want;
    };
    const auto m = [](Std14::Value v, bool approximate) {
        return Std14Match{Std14(v), approximate};
    };
    const std::vector<Case> cases{
        {"ABCDEF+Arial,BoldItalic", m(Std14::HelveticaBoldOblique, false)},
        {"TimesNewRomanPS-ItalicMT", m(Std14::TimesItalic, false)},
        {"DejaVuSansMono-Bold", m(Std14::CourierBold, true)},
        {"NotoSerif", m(Std14::TimesRoman, true)},
        {"OpenSans", std::nullopt},
        {"DejaVuSans-Bold", std::nullopt},
        {"SymbolMT-Bold", m(Std14::Symbol, false)},
        {"ZapfChancery", m(Std14::ZapfDingbats, false)},
        {"Dingbats", m(Std14::ZapfDingbats, false)},
        {"Helvetica", m(Std14::Helvetica, false)},
        {"Helvetica-Oblique", m(Std14::HelveticaOblique, false)},
        {"Courier-BoldOblique", m(Std14::CourierBoldOblique, false)},
        {"Times-BoldItalic", m(Std14::TimesBoldItalic, false)},
        {"BookAntiqua-Roman", m(Std14::TimesRoman, true)},
        {"PTSerif+Sans", std::nullopt}, // only the part after the last "+" counts
        {"A+B+Courier", m(Std14::Courier, false)},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(Std14::recognise(c.name), c.want) << c.name;
}

TEST(CjkWidth, CellRule) {
    struct Case {
        char32_t c;
        double want; // at size 10
    };
    const std::vector<Case> cases{
        {0x4E2D, 10},   {0x3042, 10},    {0xAC00, 10}, {0x20000, 10}, {0x3FFFD, 10},
        {0x3000, 10},   {0xFF71, 5},     {0xFFE8, 5},  {'A', 6.67},   {0x303F, 5.56},
        {0x3040, 5.56}, {0x3FFFE, 5.56}, {'\t', 2.78},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(cjk_width(utf8(c.c), 10), c.want, 1e-9) << std::hex << std::uint32_t(c.c);
    EXPECT_EQ(cjk_width("", 10), 0);
    EXPECT_NEAR(cjk_width("\xE4\xB8\xAD"
                          "A",
                          10),
                16.67, 1e-9);
}

// Every character one unit wide, so widths read as character counts.
double count_width(std::string_view text, double) {
    double n = 0;
    utf::for_each(text, [&](char32_t) { n += 1; });
    return n;
}

TEST(Wrap, BreaksLinesAtTheWidth) {
    struct Case {
        std::string text;
        double max;
        std::vector<std::string> want;
    };
    const std::vector<Case> cases{
        {"", 10, {""}},
        {"a\n\nb", 10, {"a", "", "b"}},
        {"a\r\nb\rc", 10, {"a", "b", "c"}},
        {"a\n", 10, {"a", ""}},
        {"abc ", 3, {"abc", ""}}, // the trailing space opens an empty line
        {"ab cd", 5, {"ab cd"}},  // equality fits
        {"ab cd", 4, {"ab", "cd"}},
        {"abcdefgh", 3, {"abc", "def", "gh"}},
        {"ab abcdefgh", 4, {"ab", "abcd", "efgh"}},
        {"ab cd", 0, {"a", "b", "c", "d"}},
        {"a  b", 10, {"a  b"}},       // runs of spaces stay when they fit
        {"  a", 10, {"  a"}},         // and leading spaces too
        {"a  b", -1, {"a", "b"}},     // with a negative width empty words vanish
        {"a\tb c", 3, {"a\tb", "c"}}, // a tab is an ordinary character
        {"\xCE\xB1\xCE\xB2\xCE\xB3",
         2,
         {"\xCE\xB1\xCE\xB2", "\xCE\xB3"}}, // never inside a character
    };
    for (const Case& c : cases)
        EXPECT_EQ(wrap_with(c.text, 1, c.max, count_width), c.want) << c.text << " / " << c.max;
}

TEST(Wrap, MeasuresWithHelvetica) {
    // "Hello" at 10 is 22.78 wide; a space 2.78.
    EXPECT_THAT(wrap("Hello Hello", 10, 49), ElementsAre("Hello Hello"));
    EXPECT_THAT(wrap("Hello Hello", 10, 48), ElementsAre("Hello", "Hello"));
    // A line of white space only is dropped, not pushed, when a word does not fit.
    EXPECT_THAT(wrap(" Hello", 10, 23), ElementsAre("Hello"));
}

TEST(UnicodeCMapTest, FromName) {
    const std::vector<std::pair<std::string, std::optional<UnicodeCMap>>> cases{
        {"UniJIS-UCS2-H", UnicodeCMap::Ucs2},
        {"UniGB-UTF16-H", UnicodeCMap::Utf16},
        {"UniKS-UTF8-H", UnicodeCMap::Utf8},
        {"UniCNS-UTF32-H", UnicodeCMap::Utf32},
        {"UniJIS-UCS2-HW-H", UnicodeCMap::Ucs2},
        {"UniJIS-UCS2-V", std::nullopt},
        {"UniJIS-X-H", std::nullopt},
        {"Identity-H", std::nullopt},
        {"UniJIS-ucs2-H", std::nullopt},
        {"Uni-H", std::nullopt},
        {"UniUTF8-\xFF-H", std::nullopt}, // not valid UTF-8
        {"Un", std::nullopt},
    };
    for (const auto& [name, want] : cases) EXPECT_EQ(UnicodeCMap::from_name(name), want) << name;
}

TEST(UnicodeCMapTest, Encode) {
    const std::string smile = "\xF0\x9F\x98\x80"; // U+1F600
    EXPECT_THAT(UnicodeCMap(UnicodeCMap::Utf16).encode(smile), ElementsAre(0xD8, 0x3D, 0xDE, 0x00));
    EXPECT_THAT(UnicodeCMap(UnicodeCMap::Ucs2).encode(smile), ElementsAre(0x00, 0x3F));
    EXPECT_THAT(UnicodeCMap(UnicodeCMap::Utf8).encode(smile), ElementsAreArray(bytes(smile)));
    EXPECT_THAT(UnicodeCMap(UnicodeCMap::Utf32).encode(smile), ElementsAre(0, 1, 0xF6, 0));
    EXPECT_THAT(UnicodeCMap(UnicodeCMap::Ucs2).encode("\tA\xE4\xB8\xAD"),
                ElementsAre(0, 0x20, 0, 0x41, 0x4E, 0x2D));
    EXPECT_THAT(UnicodeCMap(UnicodeCMap::Utf8).encode("\t"), ElementsAre(0x20));
}

} // namespace
} // namespace quillery::fonts
