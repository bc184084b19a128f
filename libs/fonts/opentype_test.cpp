#include "fonts/opentype.hpp"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <map>
#include <string>
#include <vector>

#include "fonts/dorix.hpp"
#include "fonts/std14.hpp"
#include "fonts/utf.hpp"

namespace quillery::fonts {
namespace {

void put16(base::ByteVector& b, std::size_t at, std::uint32_t v) {
    if (b.size() < at + 2) b.resize(at + 2);
    b[at] = static_cast<std::uint8_t>(v >> 8);
    b[at + 1] = static_cast<std::uint8_t>(v);
}
void put32(base::ByteVector& b, std::size_t at, std::uint32_t v) {
    put16(b, at, v >> 16);
    put16(b, at + 2, v & 0xFFFF);
}

// Builds small sfnt files table by table.
struct FontBuilder {
    std::map<std::string, base::ByteVector> tables;

    FontBuilder& head(std::uint16_t units_per_em, std::size_t size = 54) {
        base::ByteVector t(size);
        if (size >= 20) put16(t, 18, units_per_em);
        tables["head"] = t;
        return *this;
    }
    FontBuilder& metrics(std::vector<std::uint16_t> advances, std::uint16_t glyphs) {
        base::ByteVector hhea(36), maxp(6), hmtx;
        put16(hhea, 34, static_cast<std::uint32_t>(advances.size()));
        put16(maxp, 4, glyphs);
        for (std::size_t i = 0; i < advances.size(); ++i) put16(hmtx, 4 * i, advances[i]);
        hmtx.resize(4 * advances.size() + 2 * (glyphs - advances.size()));
        tables["hhea"] = hhea;
        tables["maxp"] = maxp;
        tables["hmtx"] = hmtx;
        return *this;
    }
    // A cmap with one format 4 subtable per (platform, encoding) entry mapping
    // single codes to glyphs through idDelta.
    FontBuilder& cmap4(std::vector<std::pair<std::uint16_t, std::uint16_t>> ids,
                       std::map<std::uint16_t, std::uint16_t> codes) {
        base::ByteVector sub;
        const std::size_t segs = codes.size() + 1;
        put16(sub, 0, 4);
        put16(sub, 6, 2 * segs);
        std::size_t i = 0;
        const std::size_t ends = 14, starts = 16 + 2 * segs, deltas = starts + 2 * segs,
                          ranges = deltas + 2 * segs;
        for (const auto& [code, glyph] : codes) {
            put16(sub, ends + 2 * i, code);
            put16(sub, starts + 2 * i, code);
            put16(sub, deltas + 2 * i, (glyph - code) & 0xFFFF);
            put16(sub, ranges + 2 * i, 0);
            ++i;
        }
        put16(sub, ends + 2 * i, 0xFFFF);
        put16(sub, starts + 2 * i, 0xFFFF);
        put16(sub, deltas + 2 * i, 1);
        put16(sub, ranges + 2 * i, 0);
        put16(sub, 2, static_cast<std::uint32_t>(sub.size()));
        base::ByteVector t;
        put16(t, 2, static_cast<std::uint32_t>(ids.size()));
        const std::size_t first = 4 + 8 * ids.size();
        for (std::size_t k = 0; k < ids.size(); ++k) {
            put16(t, 4 + 8 * k, ids[k].first);
            put16(t, 6 + 8 * k, ids[k].second);
            put32(t, 8 + 8 * k, static_cast<std::uint32_t>(first));
        }
        t.insert(t.end(), sub.begin(), sub.end());
        tables["cmap"] = t;
        return *this;
    }
    base::ByteVector build(std::uint32_t bad_offset_for = 0) const {
        base::ByteVector out;
        put32(out, 0, 0x00010000);
        put16(out, 4, static_cast<std::uint32_t>(tables.size()));
        std::size_t at = 12 + 16 * tables.size();
        std::size_t i = 0;
        for (const auto& [tag, data] : tables) {
            const std::size_t rec = 12 + 16 * i;
            out.resize(std::max(out.size(), rec + 16));
            for (std::size_t k = 0; k < 4; ++k) out[rec + k] = static_cast<std::uint8_t>(tag[k]);
            put32(out, rec + 8,
                  ++i == bad_offset_for ? 0xFFFFFF00u : static_cast<std::uint32_t>(at));
            put32(out, rec + 12, static_cast<std::uint32_t>(data.size()));
            out.resize(at);
            out.insert(out.end(), data.begin(), data.end());
            at = (out.size() + 3) & ~std::size_t{3};
        }
        return out;
    }
};

TEST(OpenType, SymbolMapRetriesAtF000) {
    const auto bytes = FontBuilder{}
                           .head(1000)
                           .metrics({500, 600}, 3)
                           .cmap4({{3, 0}}, {{0xF041, 1}, {0xF141, 2}, {0x0042, 2}})
                           .build();
    const auto face = OpenTypeFace::open(bytes);
    ASSERT_TRUE(face) << face.error().text();
    ASSERT_TRUE(face->char_map());
    EXPECT_TRUE(face->char_map()->symbol());
    EXPECT_EQ(face->glyph_index('A'), 1); // through U+F041
    EXPECT_EQ(face->glyph_index('B'), 2); // mapped directly
    EXPECT_EQ(face->glyph_index(0xF041), 1);
    EXPECT_EQ(face->glyph_index(0x141), std::nullopt); // above U+00FF: no retry
    EXPECT_EQ(face->glyph_index('C'), std::nullopt);
}

TEST(OpenType, UnicodeMapIsPreferredAndHasNoRetry) {
    const auto bytes =
        FontBuilder{}.head(1000).metrics({500}, 1).cmap4({{3, 0}, {3, 1}}, {{0xF041, 1}}).build();
    const auto face = OpenTypeFace::open(bytes);
    ASSERT_TRUE(face);
    EXPECT_EQ(face->char_map()->platform, 3);
    EXPECT_EQ(face->char_map()->encoding, 1);
    EXPECT_EQ(face->glyph_index('A'), std::nullopt);
    EXPECT_EQ(face->char_maps().size(), 2u);
}

TEST(OpenType, AdvancesRepeatTheLastLongMetric) {
    const auto bytes = FontBuilder{}.head(2048).metrics({100, 200}, 4).build();
    const auto face = OpenTypeFace::open(bytes);
    ASSERT_TRUE(face);
    EXPECT_EQ(face->units_per_em(), 2048);
    EXPECT_EQ(face->glyph_count(), 4);
    EXPECT_EQ(face->advance(0), 100);
    EXPECT_EQ(face->advance(1), 200);
    EXPECT_EQ(face->advance(3), 200);
    EXPECT_EQ(face->advance(4), std::nullopt); // past numGlyphs
    EXPECT_FALSE(face->char_map());
    EXPECT_EQ(face->glyph_index('A'), std::nullopt);
}

TEST(OpenType, DamagedFiles) {
    const auto good = FontBuilder{}.head(1000).metrics({100}, 1).build();
    struct Case {
        std::string name;
        base::ByteVector bytes;
        bool opens;
    };
    const std::vector<Case> cases{
        {"empty", {}, false},
        {"not a font", base::to_vector("%PDF-1.7 and more"), false},
        {"directory cut short", base::ByteVector(good.begin(), good.begin() + 20), false},
        {"tables cut off", base::ByteVector(good.begin(), good.begin() + 12 + 16 * 4), true},
        {"whole", good, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OpenTypeFace::open(c.bytes).has_value(), c.opens) << c.name;

    // A table whose record points outside the file reads as missing.
    const auto cut = OpenTypeFace::open(base::ByteVector(good.begin(), good.begin() + 12 + 16 * 4));
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->units_per_em(), 0);
    EXPECT_EQ(cut->advance(0), std::nullopt);
    const auto bad = FontBuilder{}.head(1000).metrics({100}, 1).build(1); // "head" first by tag
    const auto face = OpenTypeFace::open(bad);
    ASSERT_TRUE(face);
    EXPECT_FALSE(face->table("head"));
    EXPECT_EQ(face->units_per_em(), 0);

    // A "head" shorter than 54 bytes gives no units per em.
    const auto short_head = FontBuilder{}.head(1000, 40).build();
    EXPECT_EQ(OpenTypeFace::open(short_head)->units_per_em(), 0);
    EXPECT_FALSE(OpenTypeFace::open(good, 1)); // a single font has only face 0
}

TEST(OpenType, CollectionFaces) {
    const auto font = FontBuilder{}.head(1000).metrics({100}, 1).build();
    // A collection of two faces that share the same tables.
    base::ByteVector ttc;
    put32(ttc, 0, 0x74746366); // "ttcf"
    put32(ttc, 4, 0x00010000);
    put32(ttc, 8, 2);
    put32(ttc, 12, 20);
    put32(ttc, 16, 20);
    base::ByteVector body = font;
    // Table offsets in the single font are from its start; shift them by 20.
    const std::size_t tables = (body[4] << 8) | body[5];
    for (std::size_t i = 0; i < tables; ++i) {
        const std::size_t rec = 12 + 16 * i + 8;
        const std::uint32_t at = std::uint32_t(body[rec]) << 24 | body[rec + 1] << 16 |
                                 body[rec + 2] << 8 | body[rec + 3];
        put32(body, rec, at + 20);
    }
    ttc.insert(ttc.end(), body.begin(), body.end());
    EXPECT_EQ(OpenTypeFace::open(ttc, 0)->units_per_em(), 1000);
    EXPECT_EQ(OpenTypeFace::open(ttc, 1)->units_per_em(), 1000);
    EXPECT_FALSE(OpenTypeFace::open(ttc, 2));
}

// FreeType as the oracle: the same glyphs and unscaled advances for every
// character of each built-in face's Unicode map.
class FreeTypeFace {
public:
    explicit FreeTypeFace(base::ByteSpan data) {
        FT_Init_FreeType(&library_);
        FT_New_Memory_Face(library_, data.data(), static_cast<FT_Long>(data.size()), 0, &face_);
    }
    ~FreeTypeFace() {
        if (face_) FT_Done_Face(face_);
        FT_Done_FreeType(library_);
    }
    FT_Face get() const { return face_; }

private:
    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
};

TEST(OpenType, AgreesWithFreeTypeOnTheBuiltInFaces) {
    std::vector<const DorixFont*> faces;
    for (const DorixFont& f : built_in_faces()) faces.push_back(&f);
    faces.push_back(&inter_regular_face());
    faces.push_back(&inter_semibold_face());
    for (const DorixFont* f : faces) {
        const auto data = f->data();
        ASSERT_TRUE(data) << data.error().text();
        const auto ours = OpenTypeFace::open(*data);
        ASSERT_TRUE(ours) << f->family;
        const FreeTypeFace ft(*data);
        ASSERT_TRUE(ft.get());
        EXPECT_EQ(ours->units_per_em(), ft.get()->units_per_EM) << f->family;
        FT_UInt glyph = 0;
        std::size_t checked = 0;
        for (FT_ULong c = FT_Get_First_Char(ft.get(), &glyph); glyph != 0;
             c = FT_Get_Next_Char(ft.get(), c, &glyph)) {
            ASSERT_EQ(ours->glyph_index(static_cast<char32_t>(c)), glyph) << f->family << " " << c;
            FT_Fixed advance = 0;
            ASSERT_EQ(FT_Get_Advance(ft.get(), glyph, FT_LOAD_NO_SCALE, &advance), 0);
            ASSERT_EQ(ours->advance(static_cast<std::uint16_t>(glyph)), advance) << f->family;
            ++checked;
        }
        EXPECT_GT(checked, 90u) << f->family;
        for (char32_t c = 0; c < 0x30000; c += 61)
            EXPECT_EQ(ours->glyph_index(c).value_or(0), FT_Get_Char_Index(ft.get(), c))
                << f->family << " " << std::uint32_t(c);
    }
}

TEST(InterWidth, SumsTheFaceAdvances) {
    const auto data = inter_regular_face().data();
    ASSERT_TRUE(data) << data.error().text();
    const FreeTypeFace ft(*data);
    const std::string text =
        "Hello, w\xC3\xB6rld \xD0\x96 \xCE\xA9 \xE4\xB8\xAD"; // CJK has no glyph
    double want = 0;
    utf::for_each(text, [&](char32_t c) {
        FT_Fixed advance = 0;
        if (const FT_UInt g = FT_Get_Char_Index(ft.get(), c); g != 0) {
            FT_Get_Advance(ft.get(), g, FT_LOAD_NO_SCALE, &advance);
            want += advance * 12.0 / ft.get()->units_per_EM;
        }
    });
    const auto got = inter_width(text, 12);
    ASSERT_TRUE(got) << got.error().text();
    EXPECT_NEAR(*got, want, 1e-9);
    EXPECT_GT(*got, 50);
    EXPECT_EQ(inter_width("", 12), 0.0);
}

} // namespace
} // namespace quillery::fonts
