#include "raster/renderer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "graphics/budgets.hpp"
#include "interpreter/context.hpp"
#include "interpreter/interpret.hpp"
#include "raster/glyph_stamps.hpp"
#include "raster/render_test_support.hpp"

namespace quillery::raster {
namespace {

using render_testing::Px;

Paint gray(float g, float alpha = 1) {
    Paint p;
    p.space = graphics::ColorSpace::device_gray();
    p.count = 1;
    p.components[0] = g;
    p.alpha = alpha;
    return p;
}

Paint rgb(float r, float g, float b) {
    Paint p;
    p.space = graphics::ColorSpace::device_rgb();
    p.count = 3;
    p.components = {r, g, b};
    return p;
}

Px at(const raster::Pixmap& p, std::uint32_t x, std::uint32_t y) {
    const std::uint8_t* q = p.data.data() + (std::size_t(y) * p.width + x) * 4;
    return {q[0], q[1], q[2], q[3]};
}

int column_alpha(const raster::Pixmap& p, std::uint32_t x) {
    int sum = 0;
    for (std::uint32_t y = 0; y < p.height; ++y) sum += at(p, x, y)[3];
    return sum;
}

Path line(double x0, double y0, double x1, double y1) {
    Path p;
    p.move_to({x0, y0});
    p.line_to({x1, y1});
    return p;
}

TEST(Renderer, CullsDrawingThatCannotTouchTheCanvas) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        Path path;
        double extent;
        bool expected;
    };
    const Case cases[] = {
        {Path::rectangle({-50, 0, -10, 10}), 5, false},
        {Path::rectangle({-50, 0, -10, 10}), 8, true}, // -10 + 8.5 + 2 > 0
        {Path::rectangle({-50, 0, -12.5, 10}), 10, false},
        {Path::rectangle({0, 0, nan, 10}), 0, true},
        {Path{}, 0, true},
        {Path::rectangle({102.6, 0, 200, 10}), 0, false},
        {Path::rectangle({102.4, 0, 200, 10}), 0, true},
        {Path::rectangle({0, 0, 10, 10}), INFINITY, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Renderer::may_paint_canvas(c.path, Matrix{}, 100, 100, c.extent), c.expected);
}

TEST(Renderer, HairlinesStayVisibleExceptInCellsAndGlyphProcedures) {
    struct Case {
        double scale;
        bool is_text;
        bool pattern_tile;
        int alpha; // summed down one column
    };
    const Case cases[] = {
        {1, false, false, 255}, {10, false, false, 255}, {0.1, false, false, 255},
        {1, true, false, 64},   {10, true, false, 64},   {1, false, true, 3},
    };
    for (const Case& c : cases) {
        Renderer r(40, 40, nullptr, nullptr, std::nullopt, false);
        r.set_pattern_tile(c.pattern_tile);
        StrokeProps props;
        props.line_width = 0;
        // A horizontal line whose device centre is 20.5: one pixel row.
        r.stroke_path(line(0, 20.5 / c.scale, 40 / c.scale, 20.5 / c.scale),
                      Matrix{c.scale, 0, 0, c.scale, 0, 0}, gray(0), props, c.is_text);
        EXPECT_NEAR(column_alpha(r.finish(), 20), c.alpha, 3) << c.scale << " " << c.is_text;
    }
}

TEST(Renderer, DegenerateDashesStrokeSolid) {
    struct Case {
        std::vector<float> dash;
        double length;
        bool solid;
    };
    const Case cases[] = {
        {{0.001f}, 300, true},  // estimate 300,002 > 250,000
        {{0.001f}, 100, false}, // 100,002
        {{4, -1}, 300, true},   // negative entry
        {{0, 0}, 300, true},    // zero sum
        {{NAN}, 300, true},     {{-0.0f, 4}, 300, false},
    };
    for (const Case& c : cases) {
        Renderer r(320, 10, nullptr, nullptr, std::nullopt, false);
        StrokeProps props;
        props.line_width = 4;
        props.dash = c.dash;
        r.stroke_path(line(0, 5, c.length, 5), Matrix{}, gray(0), props, false);
        EXPECT_EQ(r.canvas().stroke().dash.empty(), c.solid) << c.length;
    }
}

TEST(Renderer, SolidColoursAreQuantisedToBytes) {
    Renderer r(4, 4, nullptr, nullptr, std::nullopt, false);
    r.fill_path(Path::rectangle({0, 0, 4, 4}), Matrix{}, gray(0.5f), FillRule::NonZero, false);
    EXPECT_EQ(at(r.finish(), 1, 1), (Px{128, 128, 128, 255}));
}

std::shared_ptr<graphics::SoftMask> soft_mask(std::uint8_t id, graphics::SoftMaskKind kind,
                                              float backdrop) {
    auto m = std::make_shared<graphics::SoftMask>();
    m->kind = kind;
    m->group_space = graphics::ColorSpace::device_gray();
    m->backdrop = {backdrop};
    m->identity.bytes[0] = id;
    return m;
}

TEST(Renderer, EmptySoftMaskGroupsFollowTheirBackdrop) {
    struct Case {
        graphics::SoftMaskKind kind;
        float backdrop;
        int alpha;
    };
    const Case cases[] = {
        {graphics::SoftMaskKind::Luminosity, 0, 0},
        {graphics::SoftMaskKind::Luminosity, 1, 255},
        // An alpha mask is its group's coverage whatever the backdrop.
        {graphics::SoftMaskKind::Alpha, 1, 0},
    };
    for (const Case& c : cases) {
        Renderer r(4, 4, nullptr, nullptr, std::nullopt, false);
        r.set_soft_mask(soft_mask(1, c.kind, c.backdrop));
        r.fill_path(Path::rectangle({0, 0, 4, 4}), Matrix{}, gray(0), FillRule::NonZero, false);
        EXPECT_EQ(at(r.finish(), 1, 1)[3], c.alpha);
    }
}

TEST(Renderer, SoftMaskCacheKeepsWithinItsByteCap) {
    // 10 × 10 masks: 100 bytes each.
    struct Case {
        std::size_t cap;
        std::size_t kept;
    };
    for (const Case c : {Case{200, 2}, Case{199, 1}, Case{99, 0}}) {
        Renderer r(10, 10, nullptr, nullptr, std::nullopt, false);
        r.set_soft_mask_cache_cap(c.cap);
        for (std::uint8_t id : {1, 2, 3}) r.set_soft_mask(soft_mask(id, {}, 0));
        EXPECT_EQ(r.soft_masks_drawn(), 3u);
        EXPECT_EQ(r.soft_mask_cache_size(), c.kept) << c.cap;
        EXPECT_LE(r.soft_mask_cache_held(), c.cap);
        // The newest is kept; the oldest was evicted and is drawn again.
        r.set_soft_mask(soft_mask(3, {}, 0));
        EXPECT_EQ(r.soft_masks_drawn(), c.kept > 0 ? 3u : 4u);
        const std::size_t before = r.soft_masks_drawn();
        r.set_soft_mask(soft_mask(1, {}, 0));
        EXPECT_EQ(r.soft_masks_drawn(), before + 1);
    }
    EXPECT_EQ(soft_mask_cache_bytes, 134'217'728u);
}

TEST(Renderer, ReadingColoursRecolourTextAndChosenLineArt) {
    const ColorReplacement text_only{false, false, {255, 255, 255}, {0, 0, 0}};
    Renderer r(4, 2, nullptr, nullptr, text_only, false);
    r.fill_path(Path::rectangle({0, 0, 2, 2}), Matrix{}, rgb(1, 0, 0), FillRule::NonZero, false);
    r.fill_path(Path::rectangle({2, 0, 4, 2}), Matrix{}, rgb(1, 0, 0), FillRule::NonZero, true);
    r.set_annotation_pass(true);
    EXPECT_EQ(r.replaced(gray(0), true).components[0], 0.0f);
    const raster::Pixmap p = r.finish();
    EXPECT_EQ(at(p, 0, 0), (Px{255, 0, 0, 255}));
    EXPECT_EQ(at(p, 3, 0), (Px{201, 201, 201, 255}));
}

TEST(Renderer, UnbalancedGroupPopsAreHarmless) {
    Renderer r(4, 4, nullptr, nullptr, std::nullopt, false);
    r.pop_transparency_group();
    r.push_transparency_group(0.5f, nullptr, BlendMode::Multiply);
    EXPECT_TRUE(r.translucent_top());
    r.pop_transparency_group();
    r.pop_transparency_group();
    r.pop_clip_path();
    EXPECT_EQ(r.translucent_depth(), 0u);
    EXPECT_EQ(r.canvas().depth(), 0u);
}

TEST(Renderer, KnockoutGroupsReplaceEarlierObjects) {
    const std::string form = "/GS1 gs 1 0 0 rg 10 10 50 50 re f 0 0 1 rg 30 30 50 50 re f";
    for (bool knockout : {true, false}) {
        const std::string group =
            std::string("/Group << /S /Transparency /K ") + (knockout ? "true" : "false") + " >>";
        const auto out = render_testing::render_pdf(render_testing::page_pdf(
            "/Fm1 Do", "<< /XObject << /Fm1 5 0 R >> >>",
            {render_testing::strm(5,
                                  "/Type /XObject /Subtype /Form /BBox [0 0 100 100] " + group +
                                      " /Resources << /ExtGState << /GS1 << /ca 0.5 >> >> >>",
                                  form)}));
        // (40, 55) in the raster is page (40, 45): inside both squares.
        const Px overlap = out.at(40, 55);
        if (knockout) {
            EXPECT_NEAR(overlap[0], 128, 2);
            EXPECT_NEAR(overlap[1], 128, 2);
            EXPECT_EQ(overlap[2], 255);
        } else {
            // Half-transparent blue over half-transparent red over white.
            EXPECT_NEAR(overlap[1], 64, 2);
            EXPECT_NEAR(overlap[2], 191, 2);
        }
        EXPECT_NEAR(out.at(15, 85)[0], 255, 1);
        EXPECT_NEAR(out.at(15, 85)[1], 128, 2);
    }
}

TEST(Renderer, GlyphOriginsSnapCoarserAsGlyphsGrow) {
    EXPECT_EQ(stamp_positions(8), 4);
    EXPECT_EQ(stamp_positions(std::nextafter(half_pixel_em, 0.0)), 4);
    EXPECT_EQ(stamp_positions(half_pixel_em), 2);
    EXPECT_EQ(stamp_positions(std::nextafter(whole_pixel_em, 0.0)), 2);
    EXPECT_EQ(stamp_positions(whole_pixel_em), 1);
    EXPECT_EQ(stamp_positions(NAN), 1);
}

TEST(Renderer, GlyphStampsMatchPathFills) {
    const std::string pdf = render_testing::page_pdf(
        "BT /F1 11.3 Tf 3.37 80.2 Td (Hamburgefonstiv 0123) Tj 0 -13.1 Td (Hamburgefonstiv) Tj "
        "/F1 7 Tf 0.3 -9.7 Td (small text glyphs) Tj ET",
        "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>");
    auto doc = cos::Document::open(base::share(base::ByteVector(pdf.begin(), pdf.end())));
    ASSERT_TRUE(doc);
    const graphics::PageView page(*doc, model::pages(*doc)[0]);
    std::vector<raster::Pixmap> out;
    auto stamps = std::make_shared<GlyphStampCache>();
    for (bool stamped : {false, true, true}) {
        Context context(*doc, page.initial_transform(), Rect{0, 0, 100, 100},
                        InterpreterCache::make(), {});
        Renderer r(100, 100, &context, nullptr, std::nullopt, false);
        if (stamped) r.set_glyph_stamps(stamps);
        graphics::ContentReader reader = page.content(graphics::content_budget);
        const graphics::Resources resources = page.resources();
        interpret_content(reader, resources, context, r);
        out.push_back(r.finish());
    }
    EXPECT_GT(stamps->size(), 10u);
    EXPECT_EQ(out[1].data, out[2].data); // stamps reused from the cache
    int worst = 0;
    long total = 0, ink = 0;
    for (std::size_t i = 0; i < out[0].data.size(); ++i) {
        const int d = std::abs(int(out[0].data[i]) - int(out[1].data[i]));
        worst = std::max(worst, d);
        total += d;
        ink += out[0].data[i];
    }
    EXPECT_GT(ink, 10'000);
    // Origins snapped by at most 1/8 pixel at these sizes: edge pixels move
    // by a few levels.
    EXPECT_LE(worst, 64);
    EXPECT_LT(double(total) / double(out[0].data.size()), 1.0);
}

} // namespace
} // namespace quillery::raster
