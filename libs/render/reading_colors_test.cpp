#include "render/reading_colors.hpp"

#include <gtest/gtest.h>

namespace quillery::render {
namespace {

constexpr std::string_view MODE_ERROR_TAIL =
    "; expected one of: off, black-on-white, white-on-black, yellow-on-black, green-on-black, "
    "custom";

TEST(ReadingColors, NamedModes) {
    struct Case {
        std::string_view mode;
        Rgb8 text;
        Rgb8 background;
    };
    const Case cases[] = {
        {"black-on-white", {0, 0, 0}, {255, 255, 255}},
        {"white-on-black", {255, 255, 255}, {0, 0, 0}},
        {"yellow-on-black", {255, 255, 0}, {0, 0, 0}},
        {"green-on-black", {0, 255, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        // Colours given to a named mode are ignored, even when they are not colours.
        auto r = ReadingColors::parse(c.mode, "#zzzzzz", "nonsense", true, false);
        ASSERT_TRUE(r) << c.mode;
        ASSERT_TRUE(r->params);
        EXPECT_EQ(r->params->text, c.text) << c.mode;
        EXPECT_EQ(r->params->background, c.background) << c.mode;
        EXPECT_TRUE(r->params->only_black);
        EXPECT_FALSE(r->params->line_art);
    }
    auto defaults = ReadingColors::parse("white-on-black", {}, {}, {}, {});
    ASSERT_TRUE(defaults);
    EXPECT_FALSE(defaults->params->only_black);
    EXPECT_TRUE(defaults->params->line_art);
}

TEST(ReadingColors, OffDropsEverythingUnread) {
    auto r = ReadingColors::parse("off", "#gggggg", {}, true, false);
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->params);
}

TEST(ReadingColors, ModeNamesAreExact) {
    for (std::string_view mode : {"Off", " off", "off ", "", "CUSTOM"}) {
        auto r = ReadingColors::parse(mode, {}, {}, {}, {});
        ASSERT_FALSE(r) << mode;
        EXPECT_EQ(r.error(), "unknown mode " + quoted_text(mode) + std::string(MODE_ERROR_TAIL));
    }
    auto r = ReadingColors::parse("a\"b\\c\n\t\x01", {}, {}, {}, {});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "unknown mode \"a\\\"b\\\\c\\n\\t\\u{1}\"" + std::string(MODE_ERROR_TAIL));
}

TEST(ReadingColors, Custom) {
    auto ok = ReadingColors::parse("custom", "#FFfF00", "#000000", {}, {});
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->params, (ReadingParams{false, true, {255, 255, 0}, {0, 0, 0}}));

    struct Case {
        std::optional<std::string_view> text;
        std::optional<std::string_view> background;
        std::string error;
    };
    const Case cases[] = {
        {{}, {}, "custom needs text and background as #rrggbb"},
        {"#000000", {}, "custom needs background as #rrggbb"},
        {{}, "#000000", "custom needs text as #rrggbb"},
        // The text colour is read first.
        {"#12345", "bad",
         "invalid text colour \"#12345\"; expected #rrggbb (six hex digits, e.g. #00ff00)"},
        {"#123456", "bad",
         "invalid background colour \"bad\"; expected #rrggbb (six hex digits, e.g. #00ff00)"},
    };
    for (const Case& c : cases) {
        auto r = ReadingColors::parse("custom", c.text, c.background, {}, {});
        ASSERT_FALSE(r) << c.error;
        EXPECT_EQ(r.error(), c.error);
    }
}

TEST(ReadingColors, ParseHex) {
    EXPECT_EQ(parse_hex("text", "#00ff7F"), (Rgb8{0, 255, 127}));
    for (std::string_view bad :
         {"#+12345", " #000000", "#000000 ", "000000", "#00000", "#0000000", "#00000g", ""}) {
        auto r = parse_hex("background", bad);
        ASSERT_FALSE(r) << bad;
        EXPECT_EQ(r.error(), "invalid background colour " + quoted_text(bad) +
                                 "; expected #rrggbb (six hex digits, e.g. #00ff00)");
    }
}

TEST(ReadingColors, MapColor) {
    const ReadingParams white_on_black{false, true, {255, 255, 255}, {0, 0, 0}};
    using Rgba = std::array<std::uint8_t, 4>;
    EXPECT_EQ(white_on_black.map(Rgba{0, 0, 0, 255}, true), (Rgba{255, 255, 255, 255}));
    EXPECT_EQ(white_on_black.map(Rgba{255, 255, 255, 255}, false), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(white_on_black.map(Rgba{0, 0, 0, 128}, true), (Rgba{255, 255, 255, 128}));

    // Black on white turns a colour into the grey of its luminance.
    const ReadingParams black_on_white{false, true, {0, 0, 0}, {255, 255, 255}};
    EXPECT_EQ(black_on_white.map(Rgba{255, 0, 0, 255}, false), (Rgba{54, 54, 54, 255}));

    // Line art off: paths keep red, text in red is recoloured.
    ReadingParams text_only = white_on_black;
    text_only.line_art = false;
    EXPECT_EQ(text_only.map(Rgba{255, 0, 0, 255}, false), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(text_only.map(Rgba{255, 0, 0, 255}, true), (Rgba{201, 201, 201, 255}));

    // Only black: mid-grey stays, near-black is recoloured.
    ReadingParams only_black = white_on_black;
    only_black.only_black = true;
    EXPECT_EQ(only_black.map(Rgba{128, 128, 128, 255}, true), (Rgba{128, 128, 128, 255}));
    EXPECT_EQ(only_black.map(Rgba{20, 20, 20, 255}, true), (Rgba{235, 235, 235, 255}));
}

TEST(ReadingColors, JsonRoundTrip) {
    EXPECT_EQ(to_json(ReadingColors{}), R"({"params":null})");
    const ReadingColors yellow{ReadingParams{true, false, {255, 255, 0}, {0, 0, 0}}};
    const std::string written = to_json(yellow);
    EXPECT_EQ(written, R"({"params":{"background":[0,0,0],"line_art":false,"only_black":true,)"
                       R"("text":[255,255,0]}})");
    EXPECT_EQ(reading_colors_from_json(written), yellow);
    EXPECT_EQ(reading_colors_from_json(to_json(ReadingColors{})), ReadingColors{});
}

TEST(ReadingColors, JsonReading) {
    const ReadingColors yellow{ReadingParams{true, false, {255, 255, 0}, {0, 0, 0}}};
    struct Good {
        std::string_view json;
        ReadingColors value;
    };
    const Good good[] = {
        {R"({"params":null,"extra":1})", {}},
        {R"({})", {}},
        {R"([null])", {}},
        {R"({"params":{"text":[255,255,0],"only_black":true,"x":[],"line_art":false,)"
         R"("background":[0,0,0]}})",
         yellow},
        {R"({"params":[[255,255,0],[0,0,0],true,false]})", yellow},
        {R"([[[255,255,0],[0,0,0],true,false]])", yellow},
    };
    for (const Good& g : good) {
        auto r = reading_colors_from_json(g.json);
        ASSERT_TRUE(r) << g.json << ": " << r.error();
        EXPECT_EQ(*r, g.value) << g.json;
    }

    struct Bad {
        std::string_view json;
        std::string error;
    };
    const Bad bad[] = {
        {R"({"params":{"background":[0,0,0],"only_black":true,"text":[0,0,0]}})",
         "missing field `line_art`"},
        {R"({"params":{"background":[0,0,256],"line_art":true,"only_black":true,"text":[0,0,0]}})",
         "invalid value: integer `256`, expected u8"},
        {R"({"params":{"background":[0,0,-1],"line_art":true,"only_black":true,"text":[0,0,0]}})",
         "invalid value: integer `-1`, expected u8"},
        {R"({"params":{"background":[0,0],"line_art":true,"only_black":true,"text":[0,0,0]}})",
         "invalid length 2, expected an array of length 3"},
        {R"({"params":null,"params":null})", "duplicate field `params`"},
        {R"({"params":{"text":[0,0,0],"text":[0,0,0]}})", "duplicate field `text`"},
        {R"([])", "invalid length 0, expected struct ReadingColors with 1 element"},
        {R"({"params":[[0,0,0],[0,0,0],true]})",
         "invalid length 3, expected struct ReadingParams with 4 elements"},
        {R"("off")", "invalid type: string \"off\", expected struct ReadingColors"},
        {R"({"params":5})", "invalid type: integer `5`, expected struct ReadingParams"},
        {R"({"params":{"background":[0,0,0],"line_art":1,"only_black":true,"text":[0,0,0]}})",
         "invalid type: integer `1`, expected a boolean"},
        {R"({"params":)", "the reading colours are not JSON"},
    };
    for (const Bad& b : bad) {
        auto r = reading_colors_from_json(b.json);
        ASSERT_FALSE(r) << b.json;
        EXPECT_EQ(r.error(), b.error) << b.json;
    }
}

} // namespace
} // namespace quillery::render
