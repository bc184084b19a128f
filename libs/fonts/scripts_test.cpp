#include "fonts/scripts.hpp"

#include <gtest/gtest.h>

#include "fonts/test_names.hpp"

namespace quillery::fonts {
namespace {

base::ByteSpan bytes(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(ScriptOfChar, Table) {
    const std::vector<std::pair<char32_t, std::optional<Script>>> cases = {
        {0x41, Script::Latin},   {0x7A, Script::Latin},    {0xE9, Script::Latin},
        {0x1E9E, Script::Latin}, {0xD7, std::nullopt},     {0xF7, std::nullopt},
        {0x35, std::nullopt},    {0x20, std::nullopt},     {0x300, std::nullopt},
        {0x640, Script::Arabic}, {0xFEFB, Script::Arabic}, {0x20000, Script::Han},
        {0xFF66, Script::Kana},  {0xFF21, Script::Latin},  {0x5D0, Script::Hebrew},
        {0xE01, Script::Thai},   {0xAC00, Script::Hangul}};
    for (const auto& [c, want] : cases)
        EXPECT_EQ(script_of_char(c), want) << std::hex << static_cast<unsigned>(c);
}

TEST(ScriptOfChar, RequiredCharsCounts) {
    const std::array<std::size_t, SCRIPT_COUNT> counts = {52, 36, 27, 49, 64, 38, 33,
                                                          53, 32, 30, 46, 16, 56, 17};
    for (const Script s : all_scripts()) {
        const auto chars = required_chars(s);
        EXPECT_EQ(chars.size(), counts[static_cast<std::size_t>(s)]) << script_name_en(s);
        for (const char32_t c : chars)
            EXPECT_EQ(script_of_char(c), s) << std::hex << static_cast<unsigned>(c);
    }
}

TEST(DominantScript, Cases) {
    const std::vector<std::pair<std::string, Script>> cases = {{"", Script::Latin},
                                                               {"12345", Script::Latin},
                                                               {"?!.,;", Script::Latin},
                                                               {"日本語カタカナヤ", Script::Kana},
                                                               {"日本", Script::Han},
                                                               {"ab αβ", Script::Latin},
                                                               {"αβ ab", Script::Greek},
                                                               {"a אבג", Script::Hebrew},
                                                               {"مرحبا hello", Script::Arabic}};
    for (const auto& [text, want] : cases) EXPECT_EQ(dominant_script(text), want) << text;
}

TEST(AnalyzeFace, NamesStyleAndDefaults) {
    using test::Name;
    // Only a French Windows family name: it is still the family.
    const std::string french = test::font({}, {Name{1, "Police", 3, 1, 0x040C}});
    auto info = analyze_face(bytes(french), 0);
    ASSERT_TRUE(info) << info.error().text();
    EXPECT_EQ(info->family, "Police");
    // An English record comes first; names are trimmed; blank ones ignored.
    const std::string both =
        test::font({}, {Name{1, "Police", 3, 1, 0x040C}, Name{1, "  Font  ", 3, 1, 0x0409},
                        Name{2, "   "}, Name{4, "Font Full"}});
    info = analyze_face(bytes(both), 0);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->family, "Font");
    EXPECT_EQ(info->aliases, std::vector<std::string>{"Police"});
    EXPECT_EQ(info->style, "Regular");
    EXPECT_EQ(info->full_name, "Font Full");
    // No names at all, no OS/2, no post.
    info = analyze_face(bytes(test::font({}, {})), 0);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->family, "Unknown");
    EXPECT_EQ(info->style, "Regular");
    EXPECT_EQ(info->full_name, "Unknown Regular");
    EXPECT_EQ(info->weight, 400);
    EXPECT_EQ(info->family_class, 0);
    EXPECT_EQ(info->panose, (std::array<std::uint8_t, 10>{}));
    EXPECT_FALSE(info->italic);
    EXPECT_FALSE(info->monospaced);
    // Typographic names win over the legacy ones.
    info = analyze_face(bytes(test::font({}, {Name{1, "Fam Light"}, Name{16, "Fam"},
                                              Name{2, "Regular"}, Name{17, "Light"}})),
                        0);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->family, "Fam");
    EXPECT_EQ(info->aliases, std::vector<std::string>{"Fam Light"});
    EXPECT_EQ(info->style, "Light");
}

TEST(AnalyzeFace, StyleDataAndScripts) {
    test::Os2 os2;
    os2.weight = 700;
    os2.family_class = 0x0801;
    os2.panose = {2, 11, 5, 3, 0, 0, 0, 0, 0, 0};
    os2.fs_selection = 1;
    const std::string post = test::post_table(0, 1);
    auto latin = test::range('A', 'Z');
    const auto lower = test::range('a', 'z');
    latin.insert(latin.end(), lower.begin(), lower.end());
    auto info = analyze_face(bytes(test::font(latin, {test::Name{1, "X"}}, &os2, &post)), 0);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->weight, 700);
    EXPECT_EQ(info->family_class, 0x0801);
    EXPECT_EQ(info->panose[1], 11);
    EXPECT_TRUE(info->italic);
    EXPECT_TRUE(info->monospaced);
    EXPECT_EQ(info->scripts, ScriptSet{Script::Latin});
    // One lowercase letter less: no Latin.
    latin.pop_back();
    info = analyze_face(bytes(test::font(latin, {})), 0);
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->scripts.empty());
    // Greek without the unassigned U+03A2 still covers Greek; italic from post's angle alone.
    auto greek = test::range(0x391, 0x3A1);
    for (char32_t c : test::range(0x3A3, 0x3A9)) greek.push_back(c);
    for (char32_t c : test::range(0x3B1, 0x3C9)) greek.push_back(c);
    const std::string slanted = test::post_table(-12 * 65536, 0);
    info = analyze_face(bytes(test::font(greek, {}, nullptr, &slanted)), 0);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->scripts, ScriptSet{Script::Greek});
    EXPECT_TRUE(info->italic);
}

TEST(AnalyzeFace, RejectsWhatIsNoFont) {
    EXPECT_FALSE(analyze_face(bytes(std::string("not a font at all")), 0));
    EXPECT_FALSE(analyze_face(bytes(test::font({}, {})), 1)); // past the only face
    // No maxp table.
    auto [hhea, hmtx] = test::hmetrics({500});
    const std::string no_maxp =
        test::sfnt({{"head", test::head(1000)}, {"hhea", hhea}, {"hmtx", hmtx}});
    EXPECT_FALSE(analyze_face(bytes(no_maxp), 0));
}

} // namespace
} // namespace quillery::fonts
