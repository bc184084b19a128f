#include "fonts/glyph_names.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace quillery::fonts {
namespace {

TEST(GlyphText, NamesToText) {
    const auto none = std::nullopt;
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
        {"a.sc", "a"},
        {"f_f_i", "ffi"},
        {"f_x1", none}, // x1 matches no form
        {"uni0041", "A"},
        {"uni00410042", "AB"},
        {"uniD800", none},
        {"uni0041D800", none}, // one surrogate group spoils the whole name
        {"u1F600", "\xF0\x9F\x98\x80"},
        {"u0041", "A"},
        {"u10FFFF", "\xF4\x8F\xBF\xBF"},
        {"u110000", none},
        {"uD800", none},
        {"u041", none},     // fewer than four digits
        {"u0000041", none}, // more than six
        {"uni004", none},
        {"uni", none},
        {"uniabcd", "\xEA\xAF\x8D"}, // lower-case hex is accepted
        {"g123", none},
        {".notdef", none},
        {"", none},
        {"A_B", "AB"},
        {"a__b", none},
        {"_a", none},
        {"a_", none},
        {"Euro", "\xE2\x82\xAC"},
        {"hyphen", "-"},
        {"nbspace", "\xC2\xA0"},
        {"fraction", "\xE2\x81\x84"},
        {"fi.alt", "\xEF\xAC\x81"},
        {"alpha", none}, // only the Latin names are known
        {"Uni0041", none},
    };
    for (const auto& [name, want] : cases) EXPECT_EQ(glyph_text(name), want) << name;
}

TEST(GlyphText, TableHas231SortedNames) {
    const auto table = glyph_name_table();
    EXPECT_EQ(table.size(), 231u);
    EXPECT_TRUE(std::is_sorted(table.begin(), table.end(),
                               [](const auto& a, const auto& b) { return a.first < b.first; }));
    EXPECT_TRUE(std::adjacent_find(table.begin(), table.end(), [](const auto& a, const auto& b) {
                    return a.first == b.first;
                }) == table.end());
    for (const auto& [name, c] : table) EXPECT_TRUE(glyph_text(name)) << name;
}

} // namespace
} // namespace quillery::fonts
