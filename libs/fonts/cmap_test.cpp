#include "fonts/cmap.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <vector>

#include "fonts/utf.hpp"

namespace quillery::fonts {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

std::string describe(const Tok& t) {
    switch (t.kind) {
    case Tok::Kind::Open: return "[";
    case Tok::Kind::Close: return "]";
    case Tok::Kind::Word: return "W:" + std::string(t.word);
    case Tok::Kind::BadHex: return "BAD";
    case Tok::Kind::Hex: {
        std::string s = "H:";
        for (const char c : t.hex) s += fmt::format("{:02X}", static_cast<std::uint8_t>(c));
        return s;
    }
    }
    return "?";
}

std::vector<std::string> tokens(std::string_view text) {
    Lexer lexer(text);
    std::vector<std::string> out;
    while (auto t = lexer.next()) out.push_back(describe(*t));
    return out;
}

TEST(CMapLexer, Tokens) {
    struct Case {
        std::string text;
        std::vector<std::string> want;
    };
    const std::vector<Case> cases{
        {"< 00 41 >", {"H:0041"}},
        {"<00\n4 1>", {"H:0041"}},
        {"<>", {"BAD"}},
        {"<414>", {"BAD"}},
        {"<4G> x", {"BAD", "W:x"}}, // reading goes on to the ">"
        {"<41", {"BAD"}},
        {"x <", {"W:x", "BAD"}},
        {"begin % comment ] [\nend", {"W:begin", "W:end"}},
        {"a%b\rc", {"W:a", "W:c"}},
        {"(a % b) c", {"W:(a % b)", "W:c"}},
        {"(a(b)c) d", {"W:(a(b)c)", "W:d"}},
        {"(a\\)b) c", {"W:(a\\)b)", "W:c"}},
        {"(open (", {"W:(open ("}},
        {"<< /A 1 >>", {"W:<<", "W:/A", "W:1", "W:>>"}},
        {"/a/b", {"W:/a", "W:/b"}},
        {"[<01>]", {"[", "H:01", "]"}},
        {"> ) { }", {"W:>", "W:)", "W:{", "W:}"}},
        {"a>b", {"W:a", "W:>", "W:b"}},
        {std::string("\0\t\f x", 5), {"W:x"}},
        {"", {}},
        {"  % only a comment", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(tokens(c.text), c.want) << c.text;
}

TEST(CMapLexer, EntryStopsAtTheEndKeyword) {
    Lexer lexer(std::string_view("<01> <02> <03> endbfchar <04>"));
    const auto first = entry<2>(lexer, "endbfchar");
    ASSERT_TRUE(first);
    EXPECT_EQ(describe((*first)[1]), "H:02");
    EXPECT_FALSE(entry<2>(lexer, "endbfchar")); // <03> then the keyword: both consumed
    EXPECT_EQ(describe(*lexer.next()), "H:04");
    EXPECT_FALSE(entry<3>(lexer, "endbfrange")); // end of input
}

TEST(Stretches, ResolveOverlaps) {
    using Ranges = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
    const auto s = [](std::uint64_t start, std::optional<std::uint32_t> w) {
        return Stretch{start, w.has_value(), w.value_or(0)};
    };
    const auto none = std::nullopt;
    struct Case {
        Ranges ranges;
        bool later;
        std::vector<Stretch> want;
    };
    const std::vector<Case> cases{
        {{}, true, {}},
        {{{0, 10}}, true, {s(0, 0), s(11, none)}},
        {{{0, 10}, {5, 6}}, true, {s(0, 0), s(5, 1), s(7, 0), s(11, none)}},
        {{{0, 10}, {5, 6}}, false, {s(0, 0), s(11, none)}},
        {{{5, 6}, {0, 10}}, false, {s(0, 1), s(5, 0), s(7, 1), s(11, none)}},
        {{{0, 4}, {5, 9}}, true, {s(0, 0), s(5, 1), s(10, none)}},
        {{{0, 1}, {5, 6}}, true, {s(0, 0), s(2, none), s(5, 1), s(7, none)}},
        {{{3, 5}, {3, 5}}, true, {s(3, 1), s(6, none)}},
        {{{3, 5}, {3, 5}}, false, {s(3, 0), s(6, none)}},
        {{{0xFFFFFFFF, 0xFFFFFFFF}}, true, {s(0xFFFFFFFF, 0), s(0x100000000, none)}},
        {{{0, 100}, {10, 20}, {15, 30}},
         true,
         {s(0, 0), s(10, 1), s(15, 2), s(31, 0), s(101, none)}},
    };
    for (const Case& c : cases) EXPECT_EQ(stretches(c.ranges, c.later), c.want);
}

TEST(ToUnicodeText, CodeUnitsAndUtf16) {
    EXPECT_THAT(code_units("\x41"), ElementsAre(0x4100));
    EXPECT_THAT(code_units(std::string_view("\x00\x41\x42", 3)), ElementsAre(0x0041, 0x4200));
    EXPECT_EQ(code_units(std::string(600, 'a')).size(), MAX_TEXT_UNITS);
    EXPECT_EQ(code_units(std::string(513, 'a')).size(),
              MAX_TEXT_UNITS); // the 513th byte is not read
    EXPECT_EQ(utf16(std::string_view("\xD8\x3D\xDE\x00", 4)), "\xF0\x9F\x98\x80");
    EXPECT_EQ(utf16(std::string_view("\xD8\x3D\x00\x41", 4)), "\xEF\xBF\xBD"
                                                              "A");
    EXPECT_EQ(utf16(std::string_view("\xDC\x00", 2)), "\xEF\xBF\xBD");
}

Unicode parse(std::string_view text) {
    Unicode u;
    parse_to_unicode(base::as_span(text), u);
    return u;
}

std::string utf8(char32_t c) {
    std::string s;
    utf::append(s, c);
    return s;
}

struct Expect {
    std::uint32_t code;
    std::optional<std::string> text;
};

TEST(ToUnicode, ParsesEntries) {
    struct Case {
        std::string name;
        std::string cmap;
        std::vector<Expect> want;
    };
    const auto none = std::nullopt;
    const std::vector<Case> cases{
        {"bfchar", "1 beginbfchar <0041> <0042> endbfchar", {{0x41, "B"}, {0x42, none}}},
        {"long source code", "1 beginbfchar <000041> <0042> endbfchar", {{0x41, "B"}}},
        {"last four bytes of the source",
         "1 beginbfchar <0102030405> <0041> endbfchar",
         {{0x02030405, "A"}}},
        {"one-byte destination", "1 beginbfchar <0041> <41> endbfchar", {{0x41, utf8(0x4100)}}},
        {"name destination skipped",
         "2 beginbfchar <0041> /space <0042> <0043> endbfchar",
         {{0x41, none}, {0x42, "C"}}},
        {"bad hex skipped", "2 beginbfchar <00G1> <0041> <0042> <0043> endbfchar", {{0x42, "C"}}},
        {"surrogate pair destination",
         "1 beginbfchar <01> <D83DDE00> endbfchar",
         {{1, "\xF0\x9F\x98\x80"}}},
        {"bfrange",
         "1 beginbfrange <0000> <0002> <0041> endbfrange",
         {{0, "A"}, {1, "B"}, {2, "C"}, {3, none}}},
        {"bfrange of 0x10000 codes skipped",
         "1 beginbfrange <0000> <10000> <0041> endbfrange",
         {{0, none}, {5, none}}},
        {"bfrange of 0x10000 codes less one",
         "1 beginbfrange <0000> <FFFF> <0041> endbfrange",
         {{0, "A"}, {0xFFFF, "@"}}}, // 0x41 + 0xFFFF wraps to 0x40
        {"reversed bfrange skipped",
         "1 beginbfrange <0010> <0005> <0041> endbfrange",
         {{0x5, none}, {0x10, none}}},
        {"single-code bfrange", "1 beginbfrange <0007> <0007> <0041> endbfrange", {{7, "A"}}},
        {"offset reaches the low surrogate",
         "1 beginbfrange <0000> <0001> <D835DC00> endbfrange",
         {{0, utf8(0x1D400)}, {1, utf8(0x1D401)}}},
        {"no carry into the unit before",
         "1 beginbfrange <0000> <0001> <0041FFFF> endbfrange",
         {{0, "A" + utf8(0xFFFF)}, {1, std::string("A\0", 2)}}},
        {"array",
         "1 beginbfrange <0000> <0002> [<0041> /x <0043>] endbfrange",
         {{0, "A"}, {1, none}, {2, "C"}}},
        {"surplus array elements skipped",
         "2 beginbfrange <0000> <0001> [<0041> <0042> <0043>] <0005> <0006> <0061> endbfrange",
         {{0, "A"}, {1, "B"}, {2, none}, {5, "a"}, {6, "b"}}},
        {"short array",
         "2 beginbfrange <0000> <0002> [<0041>] <0005> <0005> <0061> endbfrange",
         {{0, "A"}, {1, none}, {5, "a"}}},
        {"reversed array skipped",
         "2 beginbfrange <0002> <0000> [<0041> <0042>] <0005> <0005> <0061> endbfrange",
         {{0, none}, {2, none}, {5, "a"}}},
        {"array past 0xFFFF codes",
         "1 beginbfrange <0000> <FFFFFF> [<0041> <0042>] endbfrange",
         {{0, "A"}, {1, "B"}, {2, none}}},
        {"non-hex low value ends the section",
         "2 beginbfrange <0000> <0001> <0041> /x <0006> <0061> <0007> <0008> <0062> endbfrange",
         {{0, "A"}, {1, "B"}, {6, none}, {7, none}}},
        {"bad high value ends the section",
         "2 beginbfrange <0000> <0> <0041> <0006> <0006> <0061> endbfrange",
         {{0, none}, {6, none}}},
        {"word destination skipped",
         "2 beginbfrange <0000> <0001> /A <0006> <0006> <0061> endbfrange",
         {{0, none}, {6, "a"}}},
        {"bfchar then bfrange: the range wins",
         "1 beginbfchar <0001> <0058> endbfchar 1 beginbfrange <0000> <0002> <0041> endbfrange",
         {{1, "B"}}},
        {"bfrange then bfchar: the bfchar wins",
         "1 beginbfrange <0000> <0002> <0041> endbfrange 1 beginbfchar <0001> <0058> endbfchar",
         {{0, "A"}, {1, "X"}, {2, "C"}}},
        {"later of two overlapping ranges wins",
         "2 beginbfrange <0000> <0009> <0041> <0004> <0005> <0061> endbfrange",
         {{3, "D"}, {4, "a"}, {5, "b"}, {6, "G"}}},
        {"a later bfchar replaces an earlier one",
         "2 beginbfchar <0001> <0041> <0001> <0042> endbfchar",
         {{1, "B"}}},
        {"codes above 0xFFFF",
         "1 beginbfrange <0000FFF0> <00010005> <0041> endbfrange "
         "1 beginbfchar <00010001> <0058> endbfchar",
         {{0xFFF5, "F"}, {0x10000, "Q"}, {0x10001, "X"}, {0x10005, "V"}, {0x10006, none}}},
        {"explicit entry above 0xFFFF under an older range",
         "1 beginbfchar <00010001> <0058> endbfchar "
         "1 beginbfrange <00010000> <00010002> <0041> endbfrange",
         {{0x10001, "B"}}},
        {"other operators ignored",
         "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /X def "
         "/Identity usecmap 1 begincodespacerange <0000> <FFFF> endcodespacerange "
         "1 beginbfchar <0003> <0020> endbfchar endcmap",
         {{3, " "}, {0, none}}},
        {"comment inside a section",
         "1 beginbfchar % first\n<0003> % code\n<0020> endbfchar",
         {{3, " "}}},
        {"unterminated section keeps its entries",
         "2 beginbfchar <0003> <0020> <0004>",
         {{3, " "}, {4, none}}},
        {"destination longer than 256 units is cut",
         "1 beginbfchar <01> <" + std::string(4 * 300, '0').replace(0, 4, "0041") + "> endbfchar",
         {{1, "A" + std::string(255, '\0')}}},
    };
    for (const Case& c : cases) {
        const Unicode u = parse(c.cmap);
        for (const Expect& e : c.want)
            EXPECT_EQ(u.text(e.code), e.text) << c.name << ", code " << std::hex << e.code;
    }
}

TEST(ToUnicode, NamesAreConsultedLast) {
    Unicode u;
    u.names = {{1, "one"}, {5, "five"}, {0x20000, "big"}};
    parse_to_unicode(
        base::as_span(std::string_view("1 beginbfchar <0001> <0041> endbfchar "
                                       "1 beginbfrange <0004> <0006> <0061> endbfrange")),
        u);
    EXPECT_EQ(u.text(1), "A");
    EXPECT_EQ(u.text(5), "b");
    EXPECT_EQ(u.text(0x20000), "big");
    EXPECT_EQ(u.text(2), std::nullopt);
}

TEST(ToUnicode, LookupTablesAreRebuilt) {
    const Unicode u = parse("1 beginbfrange <0010> <0020> <0041> endbfrange "
                            "1 beginbfchar <0100> <0041> <00020000> <0041> endbfchar");
    EXPECT_EQ(u.bmp.size(), 0x21u); // ends with the last winning stretch
    EXPECT_EQ(u.bmp[0x0F], Unicode::NONE);
    EXPECT_EQ(u.bmp[0x10], 0u);
    EXPECT_EQ(u.explicit_bits.size(), 0x100u / 64 + 1);
    EXPECT_EQ(u.explicit_entries.size(), 2u);
    const Unicode wide = parse("1 beginbfrange <FFF0> <0001000F> <0041> endbfrange");
    EXPECT_EQ(wide.bmp.size(), 0x10000u); // never beyond 0x10000
}

TEST(ToUnicode, StoringStopsAtTheBudget) {
    Unicode u;
    std::uint32_t budget = 3, counter = 0;
    EXPECT_TRUE(add_range(u, budget, counter, 0, 1, {0x41}));
    EXPECT_FALSE(add_range(u, budget, counter, 2, 3, {0x41})); // costs 2, 1 left
    EXPECT_TRUE(add_explicit(u, budget, counter, 5, "x"));
    EXPECT_FALSE(add_explicit(u, budget, counter, 6, "y"));
    EXPECT_EQ(budget, 0u);
    EXPECT_EQ(u.ranges.at(0).order, 1u);
    EXPECT_EQ(u.explicit_entries.at(5).order, 2u);

    // The definition counter stays at its maximum.
    std::uint32_t plenty = 10, high = UINT32_MAX - 1;
    EXPECT_TRUE(add_explicit(u, plenty, high, 7, "a"));
    EXPECT_TRUE(add_explicit(u, plenty, high, 8, "b"));
    EXPECT_EQ(u.explicit_entries.at(7).order, UINT32_MAX);
    EXPECT_EQ(u.explicit_entries.at(8).order, UINT32_MAX);
}

TEST(ToUnicode, ParseKeepsWhatItReadBeforeTheBudget) {
    // Exactly the budget in single-code entries, then one more and a range.
    std::string cmap = "beginbfchar\n";
    cmap.reserve(20 * (TO_UNICODE_BUDGET + 4));
    for (std::uint32_t code = 0; code <= TO_UNICODE_BUDGET; ++code)
        cmap += fmt::format("<{:08X}> <0041>\n", code);
    cmap += "endbfchar 1 beginbfrange <FFFFFF00> <FFFFFF10> <0041> endbfrange";
    const Unicode u = parse(cmap);
    EXPECT_EQ(u.explicit_entries.size(), TO_UNICODE_BUDGET);
    EXPECT_EQ(u.text(TO_UNICODE_BUDGET - 1), "A");
    EXPECT_EQ(u.text(TO_UNICODE_BUDGET), std::nullopt);
    EXPECT_TRUE(u.ranges.empty());
    EXPECT_EQ(u.text(0xFFFF), "A"); // the tables were rebuilt after the stop
}

TEST(IdentityToUnicode, TextAndParse) {
    const std::string text = identity_to_unicode();
    EXPECT_TRUE(text.starts_with("1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                                 "100 beginbfrange\n<0020> <007E> <0020>\n<00A0> <00FF> <00A0>\n"
                                 "<0100> <01FF> <0100>\n"));
    EXPECT_NE(text.find("<D700> <D7FF> <D700>\n<E000> <E0FF> <E000>\n"), std::string::npos);
    EXPECT_TRUE(text.ends_with("<FF00> <FFFF> <FF00>\nendbfrange\n"));
    EXPECT_NE(text.find("endbfrange\n49 beginbfrange\n"), std::string::npos);

    const Unicode u = parse(text);
    EXPECT_EQ(u.ranges.size(), 249u);
    const std::vector<Expect> want{
        {0x4E2D, utf8(0x4E2D)}, {0x001F, std::nullopt}, {0xD800, std::nullopt},
        {0x0041, "A"},          {0x007F, std::nullopt}, {0x00A0, utf8(0xA0)},
        {0xFFFF, utf8(0xFFFF)}, {0xE000, utf8(0xE000)}, {0x10000, std::nullopt},
    };
    for (const Expect& e : want) EXPECT_EQ(u.text(e.code), e.text) << std::hex << e.code;
}

TEST(ToUnicode, HostileInputStaysBounded) {
    // Deep brackets, huge array ranges and endless bad hex parse without harm.
    std::string cmap = "beginbfrange <00000000> <FFFFFFFF> [";
    cmap += std::string(10000, '[');
    cmap += " endbfrange beginbfchar ";
    for (int i = 0; i < 1000; ++i) cmap += "<0G> <";
    const Unicode u = parse(cmap);
    EXPECT_TRUE(u.explicit_entries.empty());
    EXPECT_TRUE(u.ranges.empty());
}

} // namespace
} // namespace quillery::fonts
