#include "fonts/undrawn.hpp"

#include <gtest/gtest.h>

namespace quillery::fonts {
namespace {

TEST(UndrawnMark, WritesOneCharacterStringsAndReadsThemBack) {
    struct Case {
        char32_t c;
        std::string stored;
    };
    const Case cases[] = {
        {U'A', "A"},
        {U'\t', "\t"},
        {0x0416, std::string("\xFE\xFF\x04\x16", 4)},
        {0x1F600, std::string("\xFE\xFF\xD8\x3D\xDE\x00", 6)},
        {0x0000, std::string("\xFE\xFF\x00\x00", 4)},
    };
    for (const Case& c : cases) {
        cos::Dict d;
        set_undrawn_mark(d, c.c);
        const cos::Object* value = d.get("QLUndrawn");
        ASSERT_TRUE(value && value->as_string());
        EXPECT_EQ(value->as_string()->content, c.stored);
        EXPECT_FALSE(value->as_string()->hex);
        if (c.c != 0) {
            EXPECT_EQ(undrawn_mark(d), c.c);
        }
    }
}

TEST(UndrawnMark, ReplacesInPlaceAndRemoves) {
    cos::Dict d;
    d.set("Subtype", cos::Object::name("FreeText"));
    set_undrawn_mark(d, U'\u0416');
    d.set("Contents", cos::Object::string("x"));
    set_undrawn_mark(d, U'\u05D0');
    ASSERT_EQ(d.size(), 3u);
    EXPECT_EQ(d.entries()[1].first, "QLUndrawn");
    EXPECT_EQ(undrawn_mark(d), U'\u05D0');

    set_undrawn_mark(d, std::nullopt);
    EXPECT_EQ(d.size(), 2u);
    EXPECT_FALSE(undrawn_mark(d));
    set_undrawn_mark(d, std::nullopt); // absent: nothing changes
    EXPECT_EQ(d.size(), 2u);
    EXPECT_EQ(d.entries()[1].first, "Contents");
}

TEST(UndrawnMark, OtherValuesReadAsNoMark) {
    const cos::Object values[] = {cos::Object::name("A"), cos::Object::string(""),
                                  cos::Object(cos::ObjRef{4, 0}), cos::Object(65),
                                  cos::Object::string("\xFE\xFF", false)};
    for (const cos::Object& v : values) {
        cos::Dict d;
        d.set("QLUndrawn", v);
        EXPECT_FALSE(undrawn_mark(d));
    }
    cos::Dict two;
    two.set("QLUndrawn", cos::Object::string("ab"));
    EXPECT_EQ(undrawn_mark(two), U'a'); // the first character
}

TEST(UndrawnMark, FirstUndrawable) {
    struct Case {
        const char* text;
        std::optional<char32_t> expected;
    };
    const Case cases[] = {
        {"a\t\n\r\u00E9", std::nullopt},
        {"a\u0416b\u05D0", U'\u0416'},
        {"\u0081", U'\u0081'},
        {"\u20AC\u2022", std::nullopt},
        {"x\x01", U'\x01'},
        {"", std::nullopt},
        {"\xFF", U'\uFFFD'},
    };
    for (const Case& c : cases) EXPECT_EQ(first_undrawable(c.text), c.expected) << c.text;
}

TEST(UndrawnMark, Messages) {
    const std::string tail = "; only Western European characters can be written there for now";
    struct Case {
        char32_t c;
        std::string shown;
        std::string hex;
    };
    const Case cases[] = {
        {0x0416, "\u0416", "0416"},       {0x00E9, "\u00E9", "00E9"},
        {0x1F600, "\U0001F600", "1F600"}, {0x0000, "\\0", "0000"},
        {0x0301, "\\u{301}", "0301"},     {U'"', "\\\"", "0022"},
        {U'\'', "\\'", "0027"},           {U'\\', "\\\\", "005C"},
        {U'\t', "\\t", "0009"},           {U'\n', "\\n", "000A"},
        {U'\r', "\\r", "000D"},           {0x0085, "\\u{85}", "0085"},
        {0x00A0, "\\u{a0}", "00A0"},      {0xE000, "\\u{e000}", "E000"},
        {0x0378, "\\u{378}", "0378"},     {U' ', " ", "0020"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(undrawable_message("the contents of annotation 3 on page 1", c.c),
                  "the standard fonts can't draw \"" + c.shown + "\" (U+" + c.hex +
                      ") in the contents of annotation 3 on page 1" + tail);
    }
}

} // namespace
} // namespace quillery::fonts
