#include "render/postscript_device.hpp"

#include <charconv>
#include <cmath>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "render/postscript_test_support.hpp"

namespace quillery::render {
namespace {

using graphics::Matrix;
using graphics::Path;
using interpreter::DrawMode;
using interpreter::FillRule;
using interpreter::Paint;
using interpreter::StrokeProps;
using ::testing::ElementsAre;

std::vector<std::string> lines(const PsDevice& device) {
    const auto& out = device.output();
    return ps_testing::lines_of(
        std::string_view(reinterpret_cast<const char*>(out.data()), out.size()));
}

Paint rgb(float r, float g, float b, float alpha = 1) {
    Paint p;
    p.space = graphics::ColorSpace::device_rgb();
    p.components[0] = r;
    p.components[1] = g;
    p.components[2] = b;
    p.count = 3;
    p.alpha = alpha;
    return p;
}

TEST(PostScriptNumbers, FixedDigitsFromTheExactValue) {
    EXPECT_EQ(fixed(0.1f, 9), "0.100000001");
    EXPECT_EQ(fixed(0.1, 9), "0.100000000");
    EXPECT_EQ(fixed(-2.5, 6), "-2.500000");
    EXPECT_EQ(fixed(-0.0, 3), "0.000");
    EXPECT_EQ(fixed(842.0, 0), "842");
    EXPECT_EQ(fixed(595.2756f, 6), "595.275574");
    EXPECT_EQ(fixed(1e12, 12), "1000000000000.000000000000");
}

TEST(PostScriptNumbers, FixedAgreesWithExactFormatting) {
    // Against the standard library's exact conversion, over values of
    // every magnitude written, halfway cases included.
    std::uint64_t x = 88172645463325252ull;
    const auto next = [&x] {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        return x;
    };
    std::vector<double> values = {0.5,
                                  1.5,
                                  2.5,
                                  0.125,
                                  1e-13,
                                  5e-13,
                                  1.5e-12,
                                  2.5e-12,
                                  1e12,
                                  999999999999.9999,
                                  123.456,
                                  0.1f,
                                  1099511627775.5};
    for (int i = 0; i < 20'000; ++i) {
        const double mantissa = static_cast<double>(next() >> 11) / 9007199254740992.0;
        const int exponent = static_cast<int>(next() % 91) - 45;
        values.push_back(std::ldexp(mantissa, exponent));
    }
    for (const double magnitude : values) {
        for (const double v : {magnitude, -magnitude}) {
            for (const int digits : {0, 6, 9, 12}) {
                char buffer[400];
                const auto r = std::to_chars(buffer, buffer + sizeof buffer, v,
                                             std::chars_format::fixed, digits);
                std::string expected(buffer, r.ptr);
                // Our one difference: no sign on a value that rounds to zero.
                if (expected.find_first_not_of("-0.") == std::string::npos && expected[0] == '-')
                    expected.erase(0, 1);
                ASSERT_EQ(fixed(v, digits), expected) << v << " " << digits;
            }
        }
    }
}

TEST(PostScriptNumbers, CoordinateLimit) {
    PsDevice device;
    EXPECT_EQ(device.numbers({1e12, -1e12}),
              "1000000000000.000000000000 -1000000000000.000000000000");
    EXPECT_FALSE(device.error());
    for (const double bad : {1.000001e12, -1.000001e12, std::nan(""), double(INFINITY)}) {
        PsDevice d;
        EXPECT_FALSE(d.numbers({0, bad})) << bad;
        EXPECT_EQ(d.error(), std::string(ps_errors::coordinates));
    }
}

TEST(PostScriptDevice, QuadraticsBecomeCubicsFromTheCurrentPoint) {
    PsDevice device;
    Path p;
    p.move_to({0, 0});
    p.quad_to({3, 3}, {6, 0});
    p.close();
    // After a close the current point is the subpath's start.
    p.quad_to({0, 3}, {3, 0});
    device.path(p);
    EXPECT_THAT(lines(device),
                ElementsAre("newpath", "0.000000000000 0.000000000000 moveto",
                            "2.000000000000 2.000000000000 4.000000000000 2.000000000000 "
                            "6.000000000000 0.000000000000 curveto",
                            "closepath",
                            "0.000000000000 2.000000000000 1.000000000000 2.000000000000 "
                            "3.000000000000 0.000000000000 curveto"));
}

TEST(PostScriptDevice, PathWritingStopsAtTheFirstBadCoordinate) {
    PsDevice device;
    Path p;
    p.move_to({0, 0});
    p.line_to({2e12, 0});
    p.line_to({1, 1});
    device.path(p);
    EXPECT_THAT(lines(device), ElementsAre("newpath", "0.000000000000 0.000000000000 moveto"));
    EXPECT_EQ(device.error(), std::string(ps_errors::coordinates));
    // Failed: nothing more is written.
    device.draw_path(p, Matrix{}, rgb(0, 0, 0), DrawMode::fill(FillRule::NonZero));
    EXPECT_EQ(lines(device).size(), 2u);
}

TEST(PostScriptDevice, StrokeProperties) {
    struct Case {
        StrokeProps props;
        std::string result; // the stroke line, or the error
    };
    const auto props = [](float width, float miter, std::vector<float> dash, float phase) {
        StrokeProps p;
        p.line_width = width;
        p.miter_limit = miter;
        p.dash = std::move(dash);
        p.dash_phase = phase;
        return p;
    };
    StrokeProps capped = props(0.1f, 1, {}, 0);
    capped.line_cap = interpreter::LineCap::Square;
    capped.line_join = interpreter::LineJoin::Bevel;
    const std::vector<Case> cases = {
        {props(1, 10, {}, 0), "1.000000 setlinewidth 0 setlinecap 0 setlinejoin 10.000000 "
                              "setmiterlimit [] 0.000000 setdash stroke"},
        {capped, "0.100000 setlinewidth 2 setlinecap 2 setlinejoin 1.000000 setmiterlimit [] "
                 "0.000000 setdash stroke"},
        {props(0, 1, {0, 2}, 1), "0.000000 setlinewidth 0 setlinecap 0 setlinejoin 1.000000 "
                                 "setmiterlimit [0.000000000000 2.000000000000] 1.000000 setdash "
                                 "stroke"},
        {props(1, 10, {0, 0}, 0), std::string(ps_errors::zero_dash)},
        // Dash arrays too long for a PostScript interpreter's operand stack
        // stroke solid, as the page renderer draws them: 10^6 entries, and
        // 125,001 entries (doubled when odd: past 250,000 segments).
        {props(1, 10, std::vector<float>(1'000'000, 1.0f), 0),
         "1.000000 setlinewidth 0 setlinecap 0 setlinejoin 10.000000 setmiterlimit [] 0.000000 "
         "setdash stroke"},
        {props(1, 10, std::vector<float>(125'001, 1.0f), 0),
         "1.000000 setlinewidth 0 setlinecap 0 setlinejoin 10.000000 setmiterlimit [] 0.000000 "
         "setdash stroke"},
        {props(1, 10, {3, -1}, 0), std::string(ps_errors::stroke)},
        {props(-1, 10, {}, 0), std::string(ps_errors::stroke)},
        {props(1, 0.5f, {}, 0), std::string(ps_errors::stroke)},
        {props(1, 10, {2e12f}, 0), std::string(ps_errors::coordinates)},
        {props(1, 10, {}, std::nanf("")), std::string(ps_errors::coordinates)},
    };
    Path line;
    line.move_to({0, 0});
    line.line_to({1, 1});
    for (const Case& c : cases) {
        PsDevice device;
        device.draw_path(line, Matrix{}, rgb(0, 0, 0), DrawMode::stroked(c.props));
        if (device.error()) {
            EXPECT_EQ(*device.error(), c.result);
        } else {
            const auto l = lines(device);
            ASSERT_GE(l.size(), 2u);
            EXPECT_EQ(l[l.size() - 2], c.result);
            EXPECT_EQ(l.back(), "grestore");
        }
    }
}

TEST(PostScriptDevice, Colours) {
    struct Case {
        Paint paint;
        std::string result;
    };
    Paint cmyk;
    cmyk.space = graphics::ColorSpace::device_cmyk();
    cmyk.components = {0.25f, 0, 0, 0.25f};
    cmyk.count = 4;
    const std::vector<Case> cases = {
        {rgb(1, 0.5f, 0), "1.000000000 0.500000000 0.000000000 setrgbcolor"},
        {cmyk, "0.500000000 0.750000000 0.750000000 setrgbcolor"},
        {rgb(0, 0, 0, 0.5f), std::string(ps_errors::transparency)},
        {rgb(0, 0, 0, 0), std::string(ps_errors::transparency)},
        {rgb(0, 0, 0, 1.5f), std::string(ps_errors::color_components)},
        {rgb(0, 0, 0, std::nanf("")), std::string(ps_errors::color_components)},
    };
    Path p;
    p.move_to({0, 0});
    p.line_to({1, 0});
    p.line_to({1, 1});
    for (const Case& c : cases) {
        PsDevice device;
        device.draw_path(p, Matrix{}, c.paint, DrawMode::fill(FillRule::EvenOdd));
        if (device.error()) {
            EXPECT_EQ(*device.error(), c.result);
        } else {
            const auto l = lines(device);
            ASSERT_EQ(l.size(), 9u);
            EXPECT_EQ(l[2], c.result);
            EXPECT_EQ(l[7], "eofill");
        }
    }
}

TEST(PostScriptDevice, TransparencyHooks) {
    const auto mask = std::make_shared<const graphics::SoftMask>();
    struct Case {
        std::function<void(PsDevice&)> call;
        std::string result; // the error, or the only line
    };
    const std::vector<Case> cases = {
        {[](PsDevice& d) { d.set_soft_mask(nullptr); }, ""},
        {[&](PsDevice& d) { d.set_soft_mask(mask); }, std::string(ps_errors::soft_mask)},
        {[](PsDevice& d) { d.set_blend_mode(interpreter::BlendMode::Normal); }, ""},
        {[](PsDevice& d) { d.set_blend_mode(interpreter::BlendMode::Screen); },
         std::string(ps_errors::blend_mode)},
        {[](PsDevice& d) { d.push_transparency_group(1, nullptr, interpreter::BlendMode::Normal); },
         "gsave"},
        {[](PsDevice& d) {
             d.push_transparency_group(0.5f, nullptr, interpreter::BlendMode::Normal);
         },
         std::string(ps_errors::group)},
        {[&](PsDevice& d) { d.push_transparency_group(1, mask, interpreter::BlendMode::Normal); },
         std::string(ps_errors::group)},
        {[](PsDevice& d) { d.push_transparency_group(1, nullptr, interpreter::BlendMode::Darken); },
         std::string(ps_errors::group)},
        // Pops without their pushes (see ClipsAndGroupsAreClosedInPairs).
        {[](PsDevice& d) { d.pop_transparency_group(); }, ""},
        {[](PsDevice& d) { d.pop_clip_path(); }, ""},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        PsDevice device;
        cases[i].call(device);
        const auto l = lines(device);
        if (device.error()) {
            EXPECT_EQ(*device.error(), cases[i].result) << i;
            EXPECT_TRUE(l.empty()) << i;
        } else if (cases[i].result.empty()) {
            EXPECT_TRUE(l.empty()) << i;
        } else {
            EXPECT_THAT(l, ElementsAre(cases[i].result)) << i;
        }
    }
}

TEST(PostScriptDevice, ClipPaths) {
    PsDevice device;
    device.push_clip_path(Path::rectangle({0, 0, 1, 2}), FillRule::EvenOdd);
    device.push_clip_path(Path(), FillRule::NonZero);
    EXPECT_THAT(lines(device),
                ElementsAre("gsave", "newpath", "0.000000000000 0.000000000000 moveto",
                            "1.000000000000 0.000000000000 lineto",
                            "1.000000000000 2.000000000000 lineto",
                            "0.000000000000 2.000000000000 lineto", "closepath", "eoclip newpath",
                            "gsave", "newpath", "clip newpath"));
}

TEST(PostScriptDevice, ClipsAndGroupsAreClosedInPairs) {
    PsDevice device;
    device.pop_clip_path(); // nothing open: nothing written
    device.push_transparency_group(1, nullptr, interpreter::BlendMode::Normal);
    device.push_clip_path(Path(), FillRule::NonZero);
    device.close_open_states();
    device.pop_transparency_group();
    EXPECT_THAT(lines(device),
                ElementsAre("gsave", "gsave", "newpath", "clip newpath", "grestore", "grestore"));
}

TEST(PostScriptDevice, FirstErrorStays) {
    PsDevice device;
    device.fail("first");
    device.set_blend_mode(interpreter::BlendMode::Multiply);
    EXPECT_EQ(device.error(), "first");
    device.append_line("ignored");
    EXPECT_TRUE(device.output().empty());
    EXPECT_EQ(device.take_error(), "first");
    EXPECT_FALSE(device.error());
    device.append_line("written");
    EXPECT_THAT(lines(device), ElementsAre("written"));
}

TEST(PostScriptDevice, OutputCap) {
    PsDevice device;
    device.append_line_unchecked(std::string(ps_output_cap - 3, 'x'));
    EXPECT_EQ(device.room(), 2u);
    device.append_line("a"); // two bytes with the line feed: just fits
    EXPECT_FALSE(device.error());
    EXPECT_EQ(device.output().size(), ps_output_cap);
    EXPECT_EQ(device.room(), 0u);
    device.append_line("");
    EXPECT_EQ(device.error(), std::string(ps_errors::output_cap));
    EXPECT_EQ(device.output().size(), ps_output_cap);

    PsDevice over;
    over.append_line_unchecked(std::string(ps_output_cap - 3, 'x'));
    over.append_line("ab");
    EXPECT_EQ(over.error(), std::string(ps_errors::output_cap));
    EXPECT_EQ(over.output().size(), ps_output_cap - 2);
}

} // namespace
} // namespace quillery::render
