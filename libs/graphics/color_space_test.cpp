// Colour spaces: parsing and refusals, initial colours, decode arrays,
// conversion of colours and image rows, default colour spaces.
#include "graphics/color_space.hpp"

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "graphics/icc_test_profiles.hpp"
#include "graphics/test_support.hpp"

namespace quillery::graphics {
namespace {

using test::Objects;

const cos::Document& empty_doc() {
    static const cos::Document doc = cos::Document::new_empty();
    return doc;
}

GraphicsResult<SharedColorSpace> direct(std::string_view text) {
    return parse_color_space(empty_doc(), test::parse(text));
}

SharedColorSpace space(std::string_view text) {
    auto s = direct(text);
    EXPECT_TRUE(s) << text << ": " << s.error().text();
    return s ? *s : ColorSpace::device_gray();
}

void expect_rgb(Rgb actual, Rgb expected, float tolerance = 1e-5f) {
    EXPECT_NEAR(actual.r, expected.r, tolerance);
    EXPECT_NEAR(actual.g, expected.g, tolerance);
    EXPECT_NEAR(actual.b, expected.b, tolerance);
}

constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// A Separation's tint to magenta in CMYK, and a DeviceN of cyan and yellow.
constexpr const char* spot =
    "[/Separation /Spot /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 1 0 0] "
    "/N 1 >>]";

TEST(ColorSpace, ConvertsColors) {
    struct Case {
        const char* space;
        std::vector<float> color;
        Rgb expected;
    };
    const Case cases[] = {
        {"/DeviceGray", {0.5f}, {0.5f, 0.5f, 0.5f}},
        {"/G", {1}, {1, 1, 1}},
        {"/DeviceRGB", {0.1f, 0.2f, 0.3f}, {0.1f, 0.2f, 0.3f}},
        // CMYK: red = 1 − min(1, cyan + black), and so on.
        {"/DeviceCMYK", {0.2f, 0.4f, 0.1f, 0.5f}, {0.3f, 0.1f, 0.4f}},
        {"/DeviceCMYK", {0.8f, 0, 0, 0.5f}, {0, 0.5f, 0.5f}},
        {"/DeviceCMYK", {0, 0, 0, 0}, {1, 1, 1}},
        {"/CalCMYK", {0, 0, 0, 1}, {0, 0, 0}},
        // Components as given: out of range clipped, missing 0, extra ignored.
        {"/DeviceRGB", {1.5f, -0.5f, 0.5f}, {1, 0, 0.5f}},
        {"/DeviceRGB", {0.5f}, {0.5f, 0, 0}},
        {"/DeviceGray", {0.25f, 0.9f, 0.9f}, {0.25f, 0.25f, 0.25f}},
        {"/DeviceGray", {nan}, {0, 0, 0}},
        {"/DeviceCMYK", {}, {1, 1, 1}},
        {"[/DeviceRGB]", {0, 1, 0}, {0, 1, 0}},
        // Calibrated gray: the gamma gives the luminance, shown neutral.
        {"[/CalGray << /WhitePoint [0.9505 1 1.089] >>]", {0.5f}, {0.7354f, 0.7354f, 0.7354f}},
        {"[/CalGray << /WhitePoint [0.9505 1 1.089] /Gamma 2.2 >>]", {1}, {1, 1, 1}},
        // White stays white whatever the white point.
        {"[/CalRGB << /WhitePoint [0.9505 1 1.089] /Matrix [0.4124 0.2126 0.0193 0.3576 0.7152 "
         "0.1192 0.1805 0.0722 0.9505] >>]",
         {1, 1, 1},
         {1, 1, 1}},
        {"[/Lab << /WhitePoint [0.9505 1 1.089] >>]", {100, 0, 0}, {1, 1, 1}},
        {"[/Lab << /WhitePoint [0.9642 1 0.8249] >>]", {0, 0, 0}, {0, 0, 0}},
        {"[/Indexed /DeviceRGB 1 <FF0000 0000FF>]", {1}, {0, 0, 1}},
        {spot, {1}, {1, 0, 1}},
        {spot, {0.5f}, {1, 0.5f, 1}},
        {"[/Pattern /DeviceRGB]", {0, 0, 1}, {0, 0, 1}},
        {"/Pattern", {0, 1, 0}, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.space);
        bool substituted = false;
        expect_rgb(space(c.space)->to_rgb(c.color, &substituted), c.expected, 2e-4f);
        EXPECT_FALSE(substituted);
    }
}

TEST(ColorSpace, RgbaCarriesAlpha) {
    const Rgba c = ColorSpace::device_rgb()->to_rgba(std::vector<float>{1, 0, 0}, 0.5f);
    EXPECT_EQ(c, (Rgba{1, 0, 0, 0.5f}));
}

TEST(ColorSpace, ParsesFamilies) {
    struct Case {
        const char* text;
        ColorSpaceKind kind;
        std::size_t components;
    };
    const Case cases[] = {
        {"/DeviceGray", ColorSpaceKind::DeviceGray, 1},
        {"/G", ColorSpaceKind::DeviceGray, 1},
        {"/DeviceRGB", ColorSpaceKind::DeviceRGB, 3},
        {"/RGB", ColorSpaceKind::DeviceRGB, 3},
        {"/DeviceCMYK", ColorSpaceKind::DeviceCMYK, 4},
        {"/CMYK", ColorSpaceKind::DeviceCMYK, 4},
        {"/CalCMYK", ColorSpaceKind::DeviceCMYK, 4},
        {"/Pattern", ColorSpaceKind::Pattern, 3},
        {"[/Pattern]", ColorSpaceKind::Pattern, 3},
        {"[/Pattern /DeviceCMYK]", ColorSpaceKind::Pattern, 4},
        {"[/CalGray << >>]", ColorSpaceKind::CalGray, 1},
        {"[/CalRGB << /WhitePoint [1 1 1] >>]", ColorSpaceKind::CalRGB, 3},
        {"[/Lab << /WhitePoint [1 1 1] >>]", ColorSpaceKind::Lab, 3},
        {"[/Indexed /DeviceRGB 0 <000000>]", ColorSpaceKind::Indexed, 1},
        {"[/I /RGB 0 <000000>]", ColorSpaceKind::Indexed, 1},
        {spot, ColorSpaceKind::Separation, 1},
        {"[/DeviceN [/A /B /C] /DeviceGray << /FunctionType 4 >>]", ColorSpaceKind::DeviceN, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const SharedColorSpace s = space(c.text);
        EXPECT_EQ(s->kind(), c.kind);
        EXPECT_EQ(s->components(), c.components);
    }
    EXPECT_EQ(space("/DeviceRGB"), ColorSpace::device_rgb()); // shared
    EXPECT_EQ(space("/Pattern")->base(), ColorSpace::device_rgb());
}

TEST(ColorSpace, Refusals) {
    const std::pair<const char*, const char*> cases[] = {
        {"/Indexed", "\"Indexed\" is not a colour space"},
        {"/Spot", "\"Spot\" is not a colour space"},
        {"42", "A colour space is not a name or an array"},
        {"[]", "A colour space is not a name or an array"},
        {"[1 2]", "A colour space array does not start with a name"},
        {"[/Bogus 1]", "Colour space family \"Bogus\" is not supported"},
        {"[/CalRGB]", "A CalRGB space has no parameter dictionary"},
        {"[/Lab 5]", "A Lab space has no parameter dictionary"},
        {"[/ICCBased << /N 3 >>]", "An ICCBased space's profile is not a stream"},
        {"[/Indexed /DeviceRGB 1]", "An Indexed space needs a base, hival and a lookup table"},
        {"[/Indexed /Pattern 1 <>]", "An Indexed space cannot have a Pattern base"},
        {"[/Indexed [/Indexed /DeviceRGB 0 <000000>] 1 <00>]",
         "An Indexed space cannot have a Indexed base"},
        {"[/Indexed /DeviceRGB 256 <>]", "An Indexed space's hival is not a whole number 0 to 255"},
        {"[/Indexed /DeviceRGB -1 <>]", "An Indexed space's hival is not a whole number 0 to 255"},
        {"[/Indexed /DeviceRGB 1.5 <>]", "An Indexed space's hival is not a whole number 0 to 255"},
        {"[/Indexed /DeviceRGB 1 7]",
         "An Indexed space's lookup table is not a string or a stream"},
        {"[/Indexed /Bogus 1 <>]", "\"Bogus\" is not a colour space"},
        {"[/Separation /A /DeviceGray]",
         "A Separation space needs a colorant, an alternate space and a tint transform"},
        {"[/Separation (A) /DeviceGray 1]", "A Separation space's colorant is not a name"},
        {"[/DeviceN /A /DeviceGray 1]", "A DeviceN space has no colorant names"},
        {"[/DeviceN [] /DeviceGray 1]", "A DeviceN space has no colorant names"},
        {"[/DeviceN [/A 1] /DeviceGray 1]", "A DeviceN colorant is not a name"},
        {"[/Pattern /Pattern]", "A Pattern space's underlying space is a Pattern space"},
        {"[/DeviceRGB 1]", "Colour space family \"DeviceRGB\" is not supported"},
    };
    for (const auto& [text, message] : cases) {
        auto s = direct(text);
        ASSERT_FALSE(s) << text;
        EXPECT_EQ(s.error().text(), message) << text;
    }
}

TEST(ColorSpace, DeviceNColorantCountIsBounded) {
    auto device_n = [](std::size_t n) {
        std::string names;
        for (std::size_t i = 0; i < n; ++i) names += fmt::format("/C{} ", i);
        return fmt::format("[/DeviceN [{}] /DeviceGray << /FunctionType 2 >>]", names);
    };
    auto ok = direct(device_n(max_device_n_components));
    ASSERT_TRUE(ok);
    EXPECT_EQ((*ok)->components(), 32u);
    auto over = direct(device_n(max_device_n_components + 1));
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().text(), "A DeviceN space has more than 32 colorants");
}

TEST(ColorSpace, InitialColors) {
    const std::pair<const char*, std::vector<float>> cases[] = {
        {"/DeviceGray", {0}},
        {"/DeviceRGB", {0, 0, 0}},
        {"/DeviceCMYK", {0, 0, 0, 1}},
        {"[/CalGray << >>]", {0}},
        {"[/CalRGB << >>]", {0, 0, 0}},
        {"[/Lab << >>]", {0, 0, 0}},
        // 0 outside a range becomes its nearest end.
        {"[/Lab << /Range [10 20 -20 -10] >>]", {0, 10, -10}},
        {"[/Indexed /DeviceRGB 0 <000000>]", {0}},
        {spot, {1}},
        {"[/DeviceN [/A /B] /DeviceGray << /FunctionType 2 >>]", {1, 1}},
        {"[/Pattern /DeviceRGB]", {}},
        {"/Pattern", {}},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(space(text)->initial_color(), expected) << text;
}

TEST(ColorSpace, DefaultDecodeArrays) {
    using V = std::vector<Interval>;
    struct Case {
        const char* text;
        unsigned bits;
        V expected;
    };
    const Case cases[] = {
        {"/DeviceGray", 8, {{0, 1}}},
        {"/DeviceCMYK", 1, V(4, Interval{0, 1})},
        {"[/Lab << /Range [-50 50 -60 60] >>]", 8, {{0, 100}, {-50, 50}, {-60, 60}}},
        {"[/Lab << >>]", 8, {{0, 100}, {-100, 100}, {-100, 100}}},
        {"[/Indexed /DeviceRGB 3 <>]", 1, {{0, 1}}},
        {"[/Indexed /DeviceRGB 3 <>]", 4, {{0, 15}}},
        {"[/Indexed /DeviceRGB 3 <>]", 8, {{0, 255}}},
        {"[/Indexed /DeviceRGB 3 <>]", 16, {{0, 65535}}},
        {spot, 8, {{0, 1}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(space(c.text)->default_decode(c.bits), c.expected) << c.text;
}

TEST(IndexedSpace, LooksUpTheBase) {
    const SharedColorSpace s = space("[/Indexed /DeviceRGB 2 <FF0000 00FF00 0000FF>]");
    const auto& indexed = dynamic_cast<const IndexedSpace&>(*s);
    EXPECT_EQ(indexed.hival(), 2u);
    EXPECT_EQ(indexed.lookup(1), (std::vector<float>{0, 1, 0}));
    EXPECT_EQ(indexed.lookup(9), (std::vector<float>{0, 0, 1}));
    const std::pair<float, Rgb> cases[] = {
        {0, {1, 0, 0}},    {1, {0, 1, 0}}, {1.4f, {0, 1, 0}}, // nearest entry
        {1.6f, {0, 0, 1}}, {7, {0, 0, 1}},                    // clipped to hival
        {-3, {1, 0, 0}},
    };
    for (const auto& [index, rgb] : cases) expect_rgb(s->to_rgb(std::vector<float>{index}), rgb);
}

TEST(IndexedSpace, TableBytesSpanTheBaseRanges) {
    // Lab: bytes 0..255 span L 0..100 and a, b over their ranges.
    const SharedColorSpace lab =
        space("[/Indexed [/Lab << /Range [-128 127 -128 127] >>] 0 <FF8080>]");
    const auto& indexed = dynamic_cast<const IndexedSpace&>(*lab);
    EXPECT_EQ(indexed.lookup(0), (std::vector<float>{100, 0, 0}));
    expect_rgb(lab->to_rgb(std::vector<float>{0}), {1, 1, 1}, 1e-3f);
    // A short table: missing entries are black.
    const SharedColorSpace short_table = space("[/Indexed /DeviceRGB 2 <FFFFFF FF>]");
    expect_rgb(short_table->to_rgb(std::vector<float>{1}), {1, 0, 0});
    expect_rgb(short_table->to_rgb(std::vector<float>{2}), {0, 0, 0});
}

TEST(IndexedSpace, LookupStreamAndReferences) {
    Objects objects;
    objects.stream(1, "", std::string("\x00\x00\x00\xFF\xFF\xFF", 6));
    objects.object(2, "1");
    objects.object(3, "[/Indexed /DeviceRGB 2 0 R 1 0 R]");
    const cos::Document doc = objects.open();
    auto s = parse_color_space(doc, cos::Object(cos::ObjRef{3, 0}));
    ASSERT_TRUE(s) << s.error().text();
    expect_rgb((*s)->to_rgb(std::vector<float>{1}), {1, 1, 1});
}

TEST(SeparationSpace, NoneAllAndSubstitutes) {
    // None marks nothing; All converts as any other colorant.
    const SharedColorSpace none = space(
        "[/Separation /None /DeviceGray << /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >>]");
    EXPECT_TRUE(none->paints_nothing());
    EXPECT_EQ(none->to_rgba(std::vector<float>{1}, 1).a, 0.0f);
    const SharedColorSpace all = space(
        "[/Separation /All /DeviceGray << /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >>]");
    EXPECT_FALSE(all->paints_nothing());
    EXPECT_EQ(all->to_rgba(std::vector<float>{1}, 1), (Rgba{0, 0, 0, 1}));

    // Tint transforms that cannot give the alternate's colour: the strongest
    // tint as a gray, and the caller is told.
    const char* unusable[] = {
        "[/Separation /S /DeviceRGB /NoFunction]",
        "[/Separation /S /DeviceRGB << /FunctionType 2 /Domain [0 1] /N 1 >>]", // 1 output for 3
        "[/Separation /S /DeviceGray << /FunctionType 2 /Domain [0 1 0 1] /N 1 >>]",
        "[/Separation /S /Bogus << /FunctionType 2 /Domain [0 1] /N 1 >>]",
        "[/Separation /S /Pattern << /FunctionType 2 /Domain [0 1] /N 1 >>]",
    };
    for (const char* text : unusable) {
        SCOPED_TRACE(text);
        const SharedColorSpace s = space(text);
        bool substituted = false;
        expect_rgb(s->to_rgb(std::vector<float>{0.25f}, &substituted), {0.75f, 0.75f, 0.75f});
        EXPECT_TRUE(substituted);
    }
    // A tint transform with more outputs than the alternate needs is fine.
    const SharedColorSpace extra = space(
        "[/Separation /S /DeviceGray << /FunctionType 2 /Domain [0 1] /C0 [0 9] /C1 [1 9] /N 1 "
        ">>]");
    bool substituted = false;
    expect_rgb(extra->to_rgb(std::vector<float>{0.25f}, &substituted), {0.25f, 0.25f, 0.25f});
    EXPECT_FALSE(substituted);
}

TEST(SeparationSpace, CalculatorErrorsAreSubstitutedPerColour) {
    Objects objects;
    // Divides by the tint: no value at 0.
    objects.stream(1, "/FunctionType 4 /Domain [0 1] /Range [0 1]", "{ 1 exch div 0.5 mul }");
    objects.object(2, "[/Separation /S /DeviceGray 1 0 R]");
    const cos::Document doc = objects.open();
    auto s = parse_color_space(doc, *doc.get(2));
    ASSERT_TRUE(s);
    bool substituted = false;
    expect_rgb((*s)->to_rgb(std::vector<float>{1}, &substituted), {0.5f, 0.5f, 0.5f});
    EXPECT_FALSE(substituted);
    expect_rgb((*s)->to_rgb(std::vector<float>{0}, &substituted), {1, 1, 1});
    EXPECT_TRUE(substituted);
}

TEST(DeviceNSpace, Converts) {
    Objects objects;
    // Cyan and yellow inks to RGB: red = 1 − c, blue = 1 − y.
    objects.stream(1, "/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1]",
                   "{ 1 exch sub exch 1 exch sub exch 1 index 1 index mul exch }");
    objects.object(2, "[/DeviceN [/Cyan /Yellow] /DeviceRGB 1 0 R << /Subtype /NChannel >>]");
    objects.object(3, "[/DeviceN [/None /None] /DeviceRGB 1 0 R]");
    objects.object(4, "[/DeviceN [/None /Cyan] /DeviceRGB 1 0 R]");
    const cos::Document doc = objects.open();
    auto s = parse_color_space(doc, *doc.get(2));
    ASSERT_TRUE(s) << s.error().text();
    const auto& tint = dynamic_cast<const TintSpace&>(**s);
    EXPECT_EQ(tint.colorants(), (std::vector<std::string>{"Cyan", "Yellow"}));
    // (c, y) = (0.25, 0.5): red 0.75, blue 0.5, green their product.
    expect_rgb((*s)->to_rgb(std::vector<float>{0.25f, 0.5f}), {0.75f, 0.375f, 0.5f});
    auto none = parse_color_space(doc, *doc.get(3));
    ASSERT_TRUE(none);
    EXPECT_TRUE((*none)->paints_nothing());
    auto some = parse_color_space(doc, *doc.get(4));
    ASSERT_TRUE(some);
    EXPECT_FALSE((*some)->paints_nothing());
}

TEST(PatternSpace, ConvertsThroughTheUnderlyingSpace) {
    const SharedColorSpace s = space("[/Pattern [/Indexed /DeviceRGB 0 <00FF00>]]");
    EXPECT_EQ(s->kind(), ColorSpaceKind::Pattern);
    EXPECT_EQ(s->base()->kind(), ColorSpaceKind::Indexed);
    EXPECT_EQ(s->components(), 1u);
    expect_rgb(s->to_rgb(std::vector<float>{0}), {0, 1, 0});
    const SharedColorSpace bare = ColorSpace::pattern(nullptr);
    EXPECT_EQ(bare->components(), 0u);
    EXPECT_EQ(bare->to_rgb(std::vector<float>{1, 1, 1}), (Rgb{0, 0, 0}));
    std::uint8_t rgb[3];
    EXPECT_FALSE(bare->bytes_to_rgb8(base::ByteSpan(rgb, 3), 1, rgb));
}

TEST(ColorSpace, NestingDepthIsBounded) {
    // Separations whose alternate is the next Separation: eight spaces in
    // all convert; a ninth leaves the innermost alternate unusable.
    auto chain = [](std::size_t spaces) {
        std::string text = "/DeviceGray";
        for (std::size_t i = 1; i < spaces; ++i)
            text = fmt::format("[/Separation /S{} {} << /FunctionType 2 /Domain [0 1] /N 1 >>]", i,
                               text);
        return text;
    };
    bool substituted = false;
    space(chain(max_color_space_depth))->to_rgb(std::vector<float>{1}, &substituted);
    EXPECT_FALSE(substituted);
    space(chain(max_color_space_depth + 1))->to_rgb(std::vector<float>{1}, &substituted);
    EXPECT_TRUE(substituted);
    // A reference cycle ends at the same limit.
    Objects objects;
    objects.object(1, "[/Indexed [/Pattern 1 0 R] 0 <00>]");
    objects.object(2, "[/Separation /S 2 0 R << /FunctionType 2 /Domain [0 1] /N 1 >>]");
    const cos::Document doc = objects.open();
    EXPECT_FALSE(parse_color_space(doc, *doc.get(1)));
    auto cycle = parse_color_space(doc, *doc.get(2));
    ASSERT_TRUE(cycle);
    substituted = false;
    (*cycle)->to_rgb(std::vector<float>{1}, &substituted);
    EXPECT_TRUE(substituted);
}

// ---- Image rows ----

TEST(ColorSpace, ConvertsImageBytes) {
    struct Case {
        const char* space;
        std::vector<std::uint8_t> samples;
        std::vector<std::uint8_t> expected;
    };
    const Case cases[] = {
        {"/DeviceGray", {0, 128, 255}, {0, 0, 0, 128, 128, 128, 255, 255, 255}},
        {"/DeviceRGB", {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}},
        {"/DeviceCMYK", {51, 102, 25, 128, 255, 0, 0, 0}, {76, 25, 102, 0, 255, 255}},
        {"/DeviceCMYK", {200, 0, 0, 100}, {0, 155, 155}},
        {"[/Indexed /DeviceRGB 1 <FF0000 00FF00>]", {0, 1, 7}, {255, 0, 0, 0, 255, 0, 0, 255, 0}},
        {spot, {0, 255}, {255, 255, 255, 255, 0, 255}},
        {"[/CalGray << >>]", {0, 255}, {0, 0, 0, 255, 255, 255}},
        {"[/Lab << /Range [-128 127 -128 127] >>]", {255, 128, 128}, {255, 255, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.space);
        const SharedColorSpace s = space(c.space);
        const std::size_t pixels = c.samples.size() / s->components();
        std::vector<std::uint8_t> rgb(pixels * 3);
        ASSERT_TRUE(s->bytes_to_rgb8(c.samples, pixels, rgb));
        EXPECT_EQ(rgb, c.expected);
    }
}

TEST(ColorSpace, ImageBytesMatchSingleColours) {
    // The row paths agree with converting each colour alone.
    const char* spaces[] = {"/DeviceCMYK",
                            "[/CalRGB << /WhitePoint [0.9505 1 1.089] /Gamma [1.8 "
                            "1.8 1.8] >>]",
                            "[/Lab << >>]", spot, "[/Indexed /DeviceCMYK 1 <00000000 FF000080>]"};
    for (const char* text : spaces) {
        SCOPED_TRACE(text);
        const SharedColorSpace s = space(text);
        const std::size_t n = s->components();
        std::vector<std::uint8_t> samples;
        for (unsigned i = 0; i < 64 * n; ++i) samples.push_back(static_cast<std::uint8_t>(i * 37));
        std::vector<std::uint8_t> rgb(64 * 3);
        ASSERT_TRUE(s->bytes_to_rgb8(samples, 64, rgb));
        std::vector<float> values(samples.size());
        const std::vector<Interval> decode = s->default_decode(8);
        for (std::size_t i = 0; i < samples.size(); ++i) {
            const Interval d = decode[i % n];
            values[i] = static_cast<float>(d.min + samples[i] * (d.max - d.min) / 255);
        }
        std::vector<std::uint8_t> from_values(64 * 3);
        ASSERT_TRUE(s->values_to_rgb8(values, 64, from_values));
        for (std::size_t p = 0; p < 64; ++p) {
            const Rgb one = s->to_rgb(std::span<const float>(&values[p * n], n));
            EXPECT_NEAR(rgb[3 * p], channel_byte(one.r), 1) << p;
            EXPECT_NEAR(rgb[3 * p + 1], channel_byte(one.g), 1) << p;
            EXPECT_NEAR(rgb[3 * p + 2], channel_byte(one.b), 1) << p;
            EXPECT_EQ(from_values[3 * p], channel_byte(one.r)) << p;
            EXPECT_EQ(from_values[3 * p + 2], channel_byte(one.b)) << p;
        }
    }
}

TEST(ColorSpace, ImageRowsCheckTheirSpans) {
    const SharedColorSpace rgb = ColorSpace::device_rgb();
    std::vector<std::uint8_t> samples(6), out(6);
    EXPECT_TRUE(rgb->bytes_to_rgb8(samples, 2, out));
    EXPECT_FALSE(rgb->bytes_to_rgb8(samples, 3, out));
    EXPECT_FALSE(rgb->bytes_to_rgb8(samples, 2, std::span<std::uint8_t>(out).first(5)));
    std::vector<float> values(6);
    EXPECT_TRUE(rgb->values_to_rgb8(values, 2, out));
    EXPECT_FALSE(rgb->values_to_rgb8(values, 3, out));
    // Values are clipped like single colours.
    const std::vector<float> wild{2, -1, nan};
    ASSERT_TRUE(rgb->values_to_rgb8(wild, 1, out));
    EXPECT_EQ(out[0], 255);
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(out[2], 0);
}

TEST(ColorSpace, ChannelBytes) {
    EXPECT_EQ(channel_byte(0.5f), 128);
    EXPECT_EQ(channel_byte(1.0f / 255), 1);
    EXPECT_EQ(channel_byte(-1), 0);
    EXPECT_EQ(channel_byte(2), 255);
    EXPECT_EQ(channel_byte(nan), 0);
}

// ---- ICCBased ----

cos::Document icc_document(const std::string& profile, std::string_view entries) {
    Objects objects;
    objects.stream(1, entries, profile);
    objects.object(2, "[/ICCBased 1 0 R]");
    return objects.open();
}

TEST(IccSpace, ConvertsThroughTheProfile) {
    const cos::Document doc = icc_document(test::srgb_profile(), "/N 3");
    auto s = parse_color_space(doc, *doc.get(2));
    ASSERT_TRUE(s) << s.error().text();
    const auto& icc = dynamic_cast<const IccSpace&>(**s);
    EXPECT_TRUE(icc.has_profile());
    EXPECT_EQ(icc.base(), ColorSpace::device_rgb());
    // sRGB to sRGB: nearly the identity.
    expect_rgb((*s)->to_rgb(std::vector<float>{0.2f, 0.5f, 0.9f}), {0.2f, 0.5f, 0.9f}, 2e-3f);
    std::vector<std::uint8_t> samples{10, 128, 250}, rgb(3);
    ASSERT_TRUE((*s)->bytes_to_rgb8(samples, 1, rgb));
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(rgb[i], samples[i], 1);
}

// An sRGB profile whose header names a colour space no enumeration holds.
std::string unknown_space_profile() {
    std::string profile = test::srgb_profile();
    profile.replace(16, 4, "\xFE\xFF\xFF\xF3");
    return profile;
}

TEST(IccSpace, FallsBackToTheAlternate) {
    struct Case {
        const char* name;
        std::string profile;
        const char* entries;
        ColorSpaceKind alternate;
    };
    const Case cases[] = {
        {"not a profile", "not an ICC profile", "/N 1", ColorSpaceKind::DeviceGray},
        {"N differs from the profile", test::srgb_profile(), "/N 4", ColorSpaceKind::DeviceCMYK},
        {"Alternate given", "junk", "/N 3 /Alternate [/CalRGB << >>]", ColorSpaceKind::CalRGB},
        {"Alternate of another size", "junk", "/N 3 /Alternate /DeviceGray",
         ColorSpaceKind::DeviceRGB},
        {"Alternate unusable", "junk", "/N 1 /Alternate /Nothing", ColorSpaceKind::DeviceGray},
        {"Alternate an Indexed space", "junk", "/N 1 /Alternate [/Indexed /DeviceRGB 0 <>]",
         ColorSpaceKind::DeviceGray},
        {"empty profile", "", "/N 1", ColorSpaceKind::DeviceGray},
        {"unknown colour space signature", unknown_space_profile(), "/N 3",
         ColorSpaceKind::DeviceRGB},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const cos::Document doc = icc_document(c.profile, c.entries);
        auto s = parse_color_space(doc, *doc.get(2));
        ASSERT_TRUE(s) << s.error().text();
        EXPECT_EQ((*s)->kind(), ColorSpaceKind::ICCBased);
        EXPECT_FALSE(dynamic_cast<const IccSpace&>(**s).has_profile());
        EXPECT_EQ((*s)->base()->kind(), c.alternate);
        const std::vector<float> colour{0.5f, 0.25f, 0, 0};
        expect_rgb((*s)->to_rgb(colour), (*s)->base()->to_rgb(colour));
        std::vector<std::uint8_t> samples(4, 128), rgb(3), alt(3);
        ASSERT_TRUE((*s)->bytes_to_rgb8(samples, 1, rgb));
        ASSERT_TRUE((*s)->base()->bytes_to_rgb8(samples, 1, alt));
        EXPECT_EQ(rgb, alt);
    }
    // Device alternates give the device colours.
    const cos::Document doc = icc_document("junk", "/N 4");
    auto s = parse_color_space(doc, *doc.get(2));
    ASSERT_TRUE(s);
    expect_rgb((*s)->to_rgb(std::vector<float>{0.5f, 0, 0, 0}), {0.5f, 1, 1});
}

TEST(IccSpace, NumberOfComponents) {
    // Without N, the profile's own count; with neither, no colour space.
    const cos::Document gray = icc_document(test::gray_profile(2.2), "");
    auto s = parse_color_space(gray, *gray.get(2));
    ASSERT_TRUE(s) << s.error().text();
    EXPECT_EQ((*s)->components(), 1u);
    const std::pair<const char*, const char*> refused[] = {
        {"", "An ICCBased space's N is not 1, 3 or 4"},
        {"/N 2", "An ICCBased space's N is not 1, 3 or 4"},
        {"/N 5", "An ICCBased space's N is not 1, 3 or 4"}};
    for (const auto& [entries, message] : refused) {
        const cos::Document doc = icc_document("junk", entries);
        auto r = parse_color_space(doc, *doc.get(2));
        ASSERT_FALSE(r) << entries;
        EXPECT_EQ(r.error().text(), message);
    }
}

TEST(IccSpace, RangeAndLabProfiles) {
    const cos::Document doc =
        icc_document(test::lab_profile(), "/N 3 /Range [0 100 -128 127 -128 127]");
    auto s = parse_color_space(doc, *doc.get(2));
    ASSERT_TRUE(s) << s.error().text();
    EXPECT_TRUE(dynamic_cast<const IccSpace&>(**s).has_profile());
    EXPECT_EQ((*s)->default_decode(8), (std::vector<Interval>{{0, 100}, {-128, 127}, {-128, 127}}));
    EXPECT_EQ((*s)->initial_color(), (std::vector<float>{0, 0, 0}));
    expect_rgb((*s)->to_rgb(std::vector<float>{100, 0, 0}), {1, 1, 1}, 2e-3f);
    // 8-bit samples span the Range: 255, 128, 128 is L 100, a 0, b 0.
    std::vector<std::uint8_t> samples{255, 128, 128}, rgb(3);
    ASSERT_TRUE((*s)->bytes_to_rgb8(samples, 1, rgb));
    for (std::uint8_t v : rgb) EXPECT_NEAR(v, 255, 1);

    // A Range other than the profile's own: bytes go through the Range.
    const cos::Document half =
        icc_document(test::srgb_profile(), "/N 3 /Range [0 0.5 0 0.5 0 0.5]");
    auto h = parse_color_space(half, *half.get(2));
    ASSERT_TRUE(h);
    expect_rgb((*h)->to_rgb(std::vector<float>{1, 1, 1}), {0.5f, 0.5f, 0.5f}, 2e-3f);
    std::vector<std::uint8_t> full{255, 255, 255};
    ASSERT_TRUE((*h)->bytes_to_rgb8(full, 1, rgb));
    for (std::uint8_t v : rgb) EXPECT_NEAR(v, 128, 1);
}

TEST(IccCache, SharesTransformsByContent) {
    IccCache cache;
    const std::string profile = test::srgb_profile();
    Objects objects;
    objects.stream(1, "/N 3", profile);
    objects.stream(2, "/N 3", profile);
    objects.stream(3, "/N 1", profile);
    const cos::Document doc = objects.open();
    auto a = cache.get(base::as_span(profile), 3);
    auto b = cache.get(base::as_span(std::string(profile)), 3);
    ASSERT_TRUE(a);
    EXPECT_EQ(a, b);
    EXPECT_FALSE(cache.get(base::as_span(profile), 1)); // remembered as unusable
    EXPECT_EQ(cache.size(), 2u);
    for (std::uint32_t n : {1u, 2u}) {
        auto s = parse_color_space(doc, test::parse(fmt::format("[/ICCBased {} 0 R]", n)), &cache);
        ASSERT_TRUE(s);
        EXPECT_TRUE(dynamic_cast<const IccSpace&>(**s).has_profile());
    }
    EXPECT_EQ(cache.size(), 2u);
}

TEST(IccCache, StartsOverWhenFull) {
    IccCache cache;
    for (std::size_t i = 0; i < max_cached_icc_profiles; ++i)
        cache.get(base::as_span(fmt::format("junk {}", i)), 3);
    EXPECT_EQ(cache.size(), max_cached_icc_profiles);
    cache.get(base::as_span(std::string_view("one more")), 3);
    EXPECT_EQ(cache.size(), 1u);
}

TEST(IccCache, ThreadsShareSpacesAndTransforms) {
    // Eight threads parse the same profile through one cache and convert
    // colours and rows with the spaces they get (the 8-bit transform is
    // built by whichever thread needs it first).
    IccCache cache;
    const std::string profile = test::wide_rgb_profile();
    Objects objects;
    objects.stream(1, "/N 3", profile);
    const cos::Document doc = objects.open();
    std::vector<std::uint8_t> expected(3 * 256);
    {
        auto s = parse_color_space(doc, test::parse("[/ICCBased 1 0 R]"), &cache);
        ASSERT_TRUE(s);
        std::vector<std::uint8_t> samples(3 * 256);
        for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::uint8_t>(i);
        IccCache fresh;
        auto alone = parse_color_space(doc, test::parse("[/ICCBased 1 0 R]"), &fresh);
        ASSERT_TRUE(alone);
        ASSERT_TRUE((*alone)->bytes_to_rgb8(samples, 256, expected));
    }
    std::vector<std::thread> threads;
    std::atomic<int> mismatches{0};
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int round = 0; round < 20; ++round) {
                auto s = parse_color_space(doc, test::parse("[/ICCBased 1 0 R]"), &cache);
                if (!s) {
                    ++mismatches;
                    continue;
                }
                std::vector<std::uint8_t> samples(3 * 256), rgb(3 * 256);
                for (std::size_t i = 0; i < samples.size(); ++i)
                    samples[i] = static_cast<std::uint8_t>(i);
                (*s)->bytes_to_rgb8(samples, 256, rgb);
                if (rgb != expected) ++mismatches;
                const Rgb c = (*s)->to_rgb(std::vector<float>{0.25f, 0.5f, 0.75f});
                if (!(c.g > 0)) ++mismatches;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_EQ(cache.size(), 1u);
}

// ---- Default colour spaces ----

TEST(DefaultColorSpaces, FromResources) {
    Objects objects;
    objects.object(1, "<< /DefaultRGB [/CalRGB << /Gamma [2.2 2.2 2.2] >>] /DefaultGray "
                      "/DeviceGray /DefaultCMYK [/Indexed /DeviceRGB 0 <000000>] >>");
    objects.object(2, "<< /ColorSpace 1 0 R >>");
    objects.object(3, "<< /ColorSpace << /DefaultRGB /DeviceGray /DefaultGray [/CalGray << >>] "
                      "/DefaultCMYK [/DeviceN [/C /M /Y /K] /DeviceCMYK << /FunctionType 2 "
                      "/Domain [0 1] /N 1 >>] >> >>");
    objects.object(4, "<< /Font << >> >>");
    objects.object(
        5, "<< /ColorSpace << /DefaultRGB [/Pattern /DeviceRGB] /DefaultGray /Nothing >> >>");
    const cos::Document doc = objects.open();
    const cos::Dict& r2 = *doc.get(2)->as_dict();
    const cos::Dict& r3 = *doc.get(3)->as_dict();
    const cos::Dict& r4 = *doc.get(4)->as_dict();
    const cos::Dict& r5 = *doc.get(5)->as_dict();
    auto kind = [&](const cos::Dict& r, DeviceFamily f) -> std::optional<ColorSpaceKind> {
        SharedColorSpace s = default_color_space(doc, r, f);
        return s ? std::optional(s->kind()) : std::nullopt;
    };
    EXPECT_EQ(kind(r2, DeviceFamily::RGB), ColorSpaceKind::CalRGB);
    EXPECT_EQ(kind(r2, DeviceFamily::Gray), ColorSpaceKind::DeviceGray);
    EXPECT_EQ(kind(r2, DeviceFamily::CMYK), std::nullopt); // an index is no colour
    EXPECT_EQ(kind(r3, DeviceFamily::RGB), std::nullopt);  // one component for three
    EXPECT_EQ(kind(r3, DeviceFamily::Gray), ColorSpaceKind::CalGray);
    EXPECT_EQ(kind(r3, DeviceFamily::CMYK), ColorSpaceKind::DeviceN);
    EXPECT_EQ(kind(r4, DeviceFamily::RGB), std::nullopt);
    EXPECT_EQ(kind(r5, DeviceFamily::RGB), std::nullopt);
    EXPECT_EQ(kind(r5, DeviceFamily::Gray), std::nullopt);
}

TEST(DeviceFamily, Names) {
    EXPECT_EQ(device_family("DeviceGray"), DeviceFamily::Gray);
    EXPECT_EQ(device_family("G"), DeviceFamily::Gray);
    EXPECT_EQ(device_family("DeviceRGB"), DeviceFamily::RGB);
    EXPECT_EQ(device_family("RGB"), DeviceFamily::RGB);
    EXPECT_EQ(device_family("DeviceCMYK"), DeviceFamily::CMYK);
    EXPECT_EQ(device_family("CMYK"), DeviceFamily::CMYK);
    EXPECT_EQ(device_family("CalCMYK"), std::nullopt);
    EXPECT_EQ(device_family("Pattern"), std::nullopt);
}

} // namespace
} // namespace quillery::graphics
