#include "fonts/face_metrics.hpp"

#include <gtest/gtest.h>

#include "fonts/test_programs.hpp"

namespace quillery::fonts {
namespace {

using test::Program;

FaceMetrics metrics_of(const Program& p) {
    const auto bytes = p.bytes();
    return face_metrics(OpenTypeFace::open_single(bytes).value());
}

void put16(std::string& t, std::size_t at, std::int16_t v) {
    t[at] = static_cast<char>(static_cast<std::uint16_t>(v) >> 8);
    t[at + 1] = static_cast<char>(static_cast<std::uint16_t>(v) & 0xFF);
}

TEST(FaceMetricsTest, HheaTypoMetricsCapHeightAndBox) {
    const FaceMetrics plain = metrics_of(Program{});
    EXPECT_EQ(plain.units_per_em, 1000);
    EXPECT_EQ(plain.glyph_count, 4);
    EXPECT_EQ(plain.ascent, 800);
    EXPECT_EQ(plain.descent, -200);
    EXPECT_EQ(plain.cap_height, 700);
    EXPECT_EQ(plain.bbox, (std::array<std::int16_t, 4>{0, -200, 1000, 800}));
    EXPECT_EQ(plain.italic_angle, 0);

    // USE_TYPO_METRICS takes OS/2's typographic values; a cap height of 0 is none.
    Program typo;
    std::string os2 = test::os2(0, 0);
    put16(os2, 62, 0x0080);
    put16(os2, 68, 900);
    put16(os2, 70, -300);
    typo.extra["OS/2"] = os2;
    std::string post(32, '\0');
    post[1] = 3;
    put16(post, 4, -12); // italicAngle -11.5 as 16.16
    put16(post, 6, static_cast<std::int16_t>(0x8000));
    typo.extra["post"] = post;
    const FaceMetrics m = metrics_of(typo);
    EXPECT_EQ(m.ascent, 900);
    EXPECT_EQ(m.descent, -300);
    EXPECT_FALSE(m.cap_height);
    EXPECT_EQ(m.italic_angle, -11.5);

    // A box without area is no box.
    Program flat;
    flat.extra["head"] = test::head(1000);
    EXPECT_FALSE(metrics_of(flat).bbox);
}

} // namespace
} // namespace quillery::fonts
