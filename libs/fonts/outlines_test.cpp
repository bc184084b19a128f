#include "fonts/outlines.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "fonts/test_programs.hpp"

namespace quillery::fonts {
namespace {

using test::Program;

// A simple glyph of `contours` contours of `points` on-curve points each,
// every contour a convex polygon of distinct points.
std::string polygon_glyph(std::size_t contours, std::size_t points) {
    std::string g;
    test::be(g, contours, 2);
    g.append(8, '\0');
    for (std::size_t c = 0; c < contours; ++c) test::be(g, (c + 1) * points - 1, 2);
    test::be(g, 0, 2); // instructions
    g.append(contours * points, '\x01');
    std::string xs, ys;
    int px = 0, py = 0;
    for (std::size_t c = 0; c < contours; ++c) {
        for (std::size_t i = 0; i < points; ++i) {
            const double a = 2 * M_PI * double(i) / double(points);
            const int x = int(std::lround(500 + 400 * std::cos(a))) + int(c % 4);
            const int y = int(std::lround(500 + 400 * std::sin(a)));
            test::be(xs, static_cast<std::uint16_t>(x - px), 2);
            test::be(ys, static_cast<std::uint16_t>(y - py), 2);
            px = x;
            py = y;
        }
    }
    return g + xs + ys;
}

std::optional<ShapingFace> face_of(const base::ByteVector& bytes) {
    return ShapingFace::prepare(bytes);
}

DorixFont dorix(const base::ByteVector& bytes) {
    return DorixFont{
        "Test", "Regular", {"Jpan"}, std::make_shared<const FontFile>("Test", base::share(bytes))};
}

TEST(FlattenPen, PointBudgetAtItsBoundary) {
    Flatten pen;
    pen.move_to(0, 0);
    for (std::size_t i = 1; i < MAX_GLYPH_POINTS; ++i) pen.line_to(float(i), float(i % 7));
    pen.close();
    EXPECT_FALSE(pen.overflow);
    EXPECT_EQ(pen.points, MAX_GLYPH_POINTS);
    pen.line_to(1, 1);
    EXPECT_TRUE(pen.overflow);

    // A contour of two points disappears, but its points count.
    Flatten short_contour;
    short_contour.max_points = 5;
    short_contour.move_to(0, 0);
    short_contour.line_to(1, 0);
    short_contour.move_to(0, 0);
    short_contour.line_to(1, 0);
    short_contour.line_to(1, 1);
    short_contour.close();
    EXPECT_EQ(short_contour.contours.size(), 1u);
    EXPECT_EQ(short_contour.points, 5u);
    EXPECT_FALSE(short_contour.overflow);
}

TEST(FlattenPen, CurvesInEightPiecesAndTheTransform) {
    Flatten pen;
    pen.scale = 0.001;
    pen.x_offset = 2;
    pen.slant = 0.5;
    // Without a current point the curve starts at the pen position (2, 0).
    pen.quad_to(0, 1000, 1000, 1000);
    ASSERT_EQ(pen.current.size(), 8u);
    EXPECT_DOUBLE_EQ(pen.current.back().x, 1 + 2 + 0.5);
    EXPECT_DOUBLE_EQ(pen.current.back().y, 1);
    const double t = 0.125, u = 1 - t;
    EXPECT_DOUBLE_EQ(pen.current[0].x, u * u * 2 + 2 * u * t * 2.5 + t * t * 3.5);
    pen.curve_to(1000, 0, 0, 0, 0, 0);
    EXPECT_EQ(pen.current.size(), 16u);
    EXPECT_DOUBLE_EQ(pen.current.back().x, 2);

    Flatten full;
    full.max_points = 3;
    full.move_to(0, 0);
    full.quad_to(1, 1, 2, 0); // two of the eight points fit
    EXPECT_EQ(full.points, 3u);
    EXPECT_TRUE(full.overflow);
}

TEST(BoundedOutline, ContourBudgetAndBounds) {
    for (const std::size_t contours : {MAX_GLYPH_CONTOURS, MAX_GLYPH_CONTOURS + 1}) {
        Program p;
        p.glyphs[1] = polygon_glyph(contours, 3);
        const auto bytes = p.bytes();
        const auto f = face_of(bytes).value();
        const auto outline = bounded_outline(f, 1, 0.5);
        if (contours <= MAX_GLYPH_CONTOURS) {
            ASSERT_TRUE(outline);
            EXPECT_EQ(outline->contours.size(), contours);
            EXPECT_EQ(outline->advance, 0.5);
            // Triangles with corners at 0, 120 and 240 degrees round (0.5, 0.5), radius 0.4.
            EXPECT_NEAR(outline->bounds[0], 0.3, 1e-9);
            EXPECT_NEAR(outline->bounds[1], 0.154, 1e-9);
            EXPECT_NEAR(outline->bounds[2], 0.903, 1e-9);
            EXPECT_NEAR(outline->bounds[3], 0.846, 1e-9);
        } else {
            EXPECT_EQ(outline.error(), GlyphError::TooComplex);
        }
    }
    Program many_points;
    many_points.glyphs[1] = polygon_glyph(1, MAX_GLYPH_POINTS + 1);
    const auto many_bytes = many_points.bytes();
    EXPECT_EQ(bounded_outline(face_of(many_bytes).value(), 1, 1).error(), GlyphError::TooComplex);
}

TEST(GlyphFrom, AdvancesAndEmptyGlyphs) {
    Program p;
    p.glyphs[2] = ""; // a space
    p.advances = {500, 8000, 250, 8010};
    const auto bytes = p.bytes();
    const auto f = face_of(bytes).value();
    const auto a = glyph_from(f, 1);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->advance, 8.0);
    EXPECT_FALSE(a->contours.empty());
    const auto space = glyph_from(f, 2).value();
    EXPECT_TRUE(space.contours.empty());
    EXPECT_EQ(space.bounds, (std::array<double, 4>{0, 0, 0.25, 0}));
    EXPECT_EQ(glyph_from(f, 3).error(), GlyphError::Missing); // 8.01 em
    EXPECT_EQ(glyph_from(f, 4).error(), GlyphError::Missing); // beyond the glyph count
    EXPECT_EQ(bounded_outline(f, 2, 0.25).error(), GlyphError::Missing);
}

TEST(JapaneseGlyphFrom, ChosenFaces) {
    Program p;
    p.glyphs[2] = ""; // B has no outline
    p.advances = {500, 2000, 500, 0};
    const auto font = dorix(p.bytes());
    const auto a = japanese_glyph_from(font, U'A');
    ASSERT_TRUE(a);
    EXPECT_EQ(a->advance, 2.0);
    EXPECT_EQ(japanese_glyph_from(font, U'B').error(), GlyphError::Missing);
    EXPECT_EQ(japanese_glyph_from(font, U'C').error(), GlyphError::Missing); // advance 0
    EXPECT_EQ(japanese_glyph_from(font, U'D').error(), GlyphError::Missing); // unmapped
    const DorixFont junk = dorix(base::to_vector("junk"));
    EXPECT_EQ(japanese_glyph_from(junk, U'A').error(), GlyphError::Missing);
    EXPECT_EQ(arabic_glyph_from(junk, 1).error(), GlyphError::NoFont);

    const auto mincho = japanese_glyph_from(built_in_faces()[0], U'永');
    ASSERT_TRUE(mincho);
    EXPECT_EQ(mincho->advance, 1.0);
    EXPECT_FALSE(mincho->contours.empty());
    EXPECT_GT(mincho->bounds[2], mincho->bounds[0]);
}

TEST(ShapedGlyph, OutlinesOfShapedArabic) {
    const auto clusters =
        shape_with(*face(ShapedScript::Arabic), "بيت", true, ShapedScript::Arabic).value();
    for (const auto& c : clusters) {
        const auto outline = shaped_glyph(ShapedScript::Arabic, c.glyphs[0].id);
        ASSERT_TRUE(outline);
        EXPECT_FALSE(outline->contours.empty());
        EXPECT_NEAR(outline->advance, c.advance, 1e-9);
        const auto same = arabic_glyph_from(*font_of(ShapedScript::Arabic), c.glyphs[0].id);
        EXPECT_EQ(same->contours, outline->contours);
    }
}

TEST(ScriptOutlineTest, HandwritingLine) {
    const ScriptOutline name = script_outline("Quillery");
    EXPECT_GT(name.contours.size(), 8u);
    EXPECT_GT(name.advance, 2);
    EXPECT_GT(name.ascent, 0.5);
    EXPECT_LT(name.descent, 0);
    const auto b = name.bounds();
    EXPECT_LE(b[0], 0);
    EXPECT_GE(b[2], name.advance - 1e-9);

    // A Han character is in neither face: skipped without moving the pen.
    EXPECT_DOUBLE_EQ(script_outline("Qu日illery").advance, name.advance);
    // A Cyrillic letter comes from Inter, slanted.
    const ScriptOutline zhe = script_outline("Ж");
    EXPECT_FALSE(zhe.contours.empty());
    EXPECT_GT(zhe.advance, 0);

    EXPECT_FALSE(script_outline(std::string(MAX_LINE_CHARACTERS, 'a')).contours.empty());
    const ScriptOutline too_long = script_outline(std::string(MAX_LINE_CHARACTERS + 1, 'a'));
    EXPECT_TRUE(too_long.contours.empty());
    EXPECT_EQ(too_long.advance, 0);
    EXPECT_EQ(ScriptOutline{}.bounds(), (std::array<double, 4>{0, 0, 0, 0}));
}

} // namespace
} // namespace quillery::fonts
