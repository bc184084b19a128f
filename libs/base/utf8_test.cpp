#include "base/utf8.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillery::base::utf {
namespace {

std::u32string decoded(std::string_view text) {
    std::u32string out;
    for_each(text, [&](char32_t c) { out.push_back(c); });
    return out;
}

TEST(Utf8, EachMaximalIllFormedSubpartIsOneReplacement) {
    struct Case {
        const char* what;
        std::string text;
        std::u32string want;
        bool valid;
    };
    const std::vector<Case> cases = {
        {"ascii", "ab", U"ab", true},
        {"two to four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", U"\u00E9\u20AC\U0001F600",
         true},
        {"a real U+FFFD", "\xEF\xBF\xBD", U"\uFFFD", true},
        {"lone continuation", "\x80x", U"\uFFFDx", false},
        {"overlong two bytes", "\xC0\xAF", U"\uFFFD\uFFFD", false},
        {"overlong three bytes", "\xE0\x80\xAF", U"\uFFFD\uFFFD\uFFFD", false},
        {"surrogate", "\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD", false},
        {"past U+10FFFF", "\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD", false},
        {"truncated sequence then text", "\xE2\x82x", U"\uFFFDx", false},
        {"truncated at the end", "a\xF0\x9F\x98", U"a\uFFFD", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decoded(c.text), c.want) << c.what;
        EXPECT_EQ(valid(c.text), c.valid) << c.what;
    }
}

TEST(Utf8, StepReportsTheBytesTaken) {
    EXPECT_EQ(step("\xE2\x82\xAC", 0).length, 3u);
    const Step broken = step("\xE2\x82x", 0);
    EXPECT_FALSE(broken.valid);
    EXPECT_EQ(broken.cp, REPLACEMENT);
    EXPECT_EQ(broken.length, 2u); // the x starts the next character
}

TEST(Utf8, AppendWritesScalarValuesOnly) {
    std::string out;
    for (char32_t c : {char32_t(0x41), char32_t(0x7FF), char32_t(0xFFFF), char32_t(0x10FFFF),
                       char32_t(0xD800), char32_t(0x110000)})
        append(out, c);
    EXPECT_EQ(out, "A\xDF\xBF\xEF\xBF\xBF\xF4\x8F\xBF\xBF\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(Utf8, Utf16PairsJoinAndLoneSurrogatesAreReplaced) {
    std::string out;
    const std::uint16_t units[] = {0x41, 0xD83D, 0xDE00, 0xDC00, 0xD800};
    append_utf16(out, units);
    EXPECT_EQ(out, "A\xF0\x9F\x98\x80\xEF\xBF\xBD\xEF\xBF\xBD");
}

} // namespace
} // namespace quillery::base::utf
