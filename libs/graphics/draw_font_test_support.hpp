// Tests only: TrueType programs made to measure (character maps, glyph names,
// glyphs with many points), font files of Debian packages, and FreeType's own
// view of a program for comparison.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "fonts/test_sfnt.hpp"
#include "graphics/draw_font.hpp"
#include "testing/tools.hpp"

namespace quillery::graphics::test {

using fonts::test::be;

inline const std::filesystem::path URW = "/usr/share/fonts/type1/urw-base35";
inline const std::filesystem::path URW_OTF = "/usr/share/fonts/opentype/urw-base35";
inline const std::filesystem::path DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The file's bytes, or nothing when it is not installed.
inline std::optional<std::string> font_file(const std::filesystem::path& path) {
    if (!std::filesystem::exists(path)) return std::nullopt;
    return testing::read_file(path);
}

// A "post" table of format 2 naming each glyph (empty: ".notdef").
inline std::string post_table(const std::vector<std::string>& names) {
    std::string t;
    be(t, 0x00020000, 4);
    t.append(28, '\0');
    be(t, names.size(), 2);
    std::string strings;
    std::uint16_t custom = 0;
    for (const std::string& n : names) {
        if (n.empty()) {
            be(t, 0, 2); // .notdef among the standard Macintosh names
            continue;
        }
        be(t, 258 + custom++, 2);
        strings.push_back(static_cast<char>(n.size()));
        strings += n;
    }
    return t + strings;
}

// Format 4 over single (code, glyph) pairs, one segment each plus the end.
inline std::string format4(std::vector<std::pair<std::uint16_t, std::uint16_t>> map) {
    std::sort(map.begin(), map.end());
    const std::size_t segments = map.size() + 1;
    std::string t;
    be(t, 4, 2);
    be(t, 16 + 8 * segments, 2);
    be(t, 0, 2);
    be(t, 2 * segments, 2);
    be(t, 0, 2); // searchRange and friends: FreeType does not need them
    be(t, 0, 2);
    be(t, 0, 2);
    for (const auto& [code, glyph] : map) be(t, code, 2);
    be(t, 0xFFFF, 2);
    be(t, 0, 2); // reservedPad
    for (const auto& [code, glyph] : map) be(t, code, 2);
    be(t, 0xFFFF, 2);
    for (const auto& [code, glyph] : map) be(t, static_cast<std::uint16_t>(glyph - code), 2);
    be(t, 1, 2);
    for (std::size_t i = 0; i < segments; ++i) be(t, 0, 2); // idRangeOffset
    return t;
}

// One contour of `points` on-curve points zigzagging between x = 0 and 1.
inline std::string zigzag_glyph(std::uint16_t points) {
    std::string g;
    be(g, 1, 2); // one contour
    be(g, 0, 2);
    be(g, 0, 2);
    be(g, 1, 2);
    be(g, 1, 2);
    be(g, points - 1u, 2); // endPtsOfContours
    be(g, 0, 2);           // no instructions
    for (std::uint32_t i = 0; i < points; ++i) {
        // On curve, x a short delta (+1 on odd points, -1 on even ones), y unchanged.
        const bool up = i % 2 == 1;
        g.push_back(static_cast<char>(0x01 | 0x02 | (up ? 0x10 : 0x00) | 0x20));
    }
    for (std::uint32_t i = 0; i < points; ++i) g.push_back(i == 0 ? 0 : 1);
    while (g.size() % 4 != 0) g.push_back('\0');
    return g;
}

// A TrueType program of `names.size()` glyphs (glyph 1 a small box when
// `box` is set, the others empty; advances 100 × glyph), with the given
// character maps and glyph names.
inline std::string truetype_program(const std::vector<fonts::test::Subtable>& maps,
                                    const std::vector<std::string>& names,
                                    std::optional<std::string> glyph1 = std::nullopt) {
    const auto count = static_cast<std::uint16_t>(names.size());
    std::vector<std::uint16_t> advances;
    for (std::uint16_t g = 0; g < count; ++g)
        advances.push_back(static_cast<std::uint16_t>(100 * g));
    auto [hhea, hmtx] = fonts::test::hmetrics(advances);
    std::string glyf = glyph1.value_or(std::string(4, '\0'));
    std::string loca;
    // Long offsets: glyph 1 may be large.
    be(loca, 0, 4);
    be(loca, 0, 4);
    for (std::uint16_t g = 1; g < count; ++g) be(loca, g == 1 && glyph1 ? glyf.size() : 0, 4);
    std::string maxp;
    be(maxp, 0x00010000, 4);
    be(maxp, count, 2);
    be(maxp, 0xFFFF, 2); // maxPoints
    be(maxp, 1, 2);      // maxContours
    maxp.append(22, '\0');
    return fonts::test::sfnt({{"head", fonts::test::head(1000, 1)},
                              {"hhea", hhea},
                              {"hmtx", hmtx},
                              {"maxp", maxp},
                              {"loca", loca},
                              {"glyf", glyf},
                              {"cmap", fonts::test::cmap(maps)},
                              {"post", post_table(names)}});
}

// FreeType's own face over bytes, for comparisons.
class FtFace {
public:
    explicit FtFace(const std::string& bytes, long index = 0)
        : bytes_(bytes) {
        EXPECT_EQ(FT_Init_FreeType(&library_), 0);
        EXPECT_EQ(FT_New_Memory_Face(library_, reinterpret_cast<const FT_Byte*>(bytes_.data()),
                                     static_cast<FT_Long>(bytes_.size()), index, &face_),
                  0);
    }
    ~FtFace() {
        if (face_) FT_Done_Face(face_);
        FT_Done_FreeType(library_);
    }
    FtFace(const FtFace&) = delete;
    FtFace& operator=(const FtFace&) = delete;

    FT_Face get() const { return face_; }
    std::string name(std::uint32_t glyph) const {
        char buf[128] = {};
        if (FT_Get_Glyph_Name(face_, glyph, buf, sizeof buf) != 0) return "?";
        return buf;
    }

private:
    std::string bytes_;
    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
};

} // namespace quillery::graphics::test
