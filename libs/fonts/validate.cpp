#include "fonts/validate.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H

#include "base/result.hpp"
#include "fonts/name_table.hpp"
#include "fonts/utf.hpp"

namespace quillery::fonts {
namespace {

constexpr std::string_view TOO_LARGE = "the selected font exceeds 16 MiB";
constexpr std::string_view NOT_STANDALONE =
    "select a standalone TrueType/OpenType font (not a font collection)";
constexpr std::string_view VARIABLE = "select a static instance of this variable font before "
                                      "embedding";
constexpr std::string_view NO_OUTLINES =
    "the selected font has no usable TrueType/CFF outlines and metrics";
constexpr std::string_view NOT_PERMITTED =
    "this font's embedding permissions prohibit editable outline embedding";
constexpr std::string_view NO_MAPPING =
    "the selected font has no Unicode mapping or valid units per em";
constexpr std::string_view TOO_MANY_MAPPINGS =
    "the selected font has too many Unicode mappings for one PDF font";
constexpr std::string_view OUTSIDE_PROGRAM =
    "the selected font maps Unicode to a glyph outside its program";

// fsType bits that forbid editable outline embedding: restricted licence,
// preview and print only, bitmap only.
constexpr std::uint16_t REFUSED_FS_TYPE = 0x0002 | 0x0004 | 0x0200;

FontError error(std::string_view message) {
    return FontError(std::string(message));
}

std::uint32_t be32(base::ByteSpan d) {
    return std::uint32_t(d[0]) << 24 | std::uint32_t(d[1]) << 16 | std::uint32_t(d[2]) << 8 | d[3];
}

bool sfnt_version(base::ByteSpan program) {
    if (program.size() < 12) return false;
    const std::uint32_t v = be32(program);
    return v == 0x00010000 || v == 0x4F54544F /* OTTO */ || v == 0x74727565 /* true */;
}

// Whether FreeType reads the font's CFF outlines: it parses the CFF header,
// its indexes, charset and charstrings when it opens the face.
bool cff_readable(base::ByteSpan program) {
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) return false;
    FT_Face face = nullptr;
    const bool ok = FT_New_Memory_Face(library, program.data(),
                                       static_cast<FT_Long>(program.size()), 0, &face) == 0 &&
                    face->num_glyphs > 0;
    if (face) FT_Done_Face(face);
    FT_Done_FreeType(library);
    return ok;
}

std::uint16_t u16(base::ByteSpan d, std::size_t at) {
    return static_cast<std::uint16_t>(d[at] << 8 | d[at + 1]);
}

// The first record of the ID whose language is "en", else the first of any
// language; its text must be 1 to 128 bytes.
std::optional<std::string> name_of(const OpenTypeFace& face, std::uint16_t id) {
    const std::vector<LocalizedName> all = localized_names(face, id);
    if (all.empty()) return std::nullopt;
    const LocalizedName* chosen = &all.front();
    for (const LocalizedName& n : all) {
        if (n.language == "en") {
            chosen = &n;
            break;
        }
    }
    if (chosen->text.empty() || chosen->text.size() > MAX_NAME_BYTES) return std::nullopt;
    return chosen->text;
}

} // namespace

std::vector<LocalizedName> localized_names(const OpenTypeFace& face, std::uint16_t name_id) {
    std::vector<LocalizedName> out;
    const auto table = face.table("name");
    if (!table) return out;
    for (const NameRecord& record : name_records(*table)) {
        if (record.name_id != name_id) continue;
        auto text = name_text(record);
        if (!text) continue; // an encoding this reader does not decode
        const bool english = (record.platform == 1 && record.language == 0) ||
                             (record.platform == 3 && record.language == 0x0409);
        out.push_back({english ? "en" : "und", std::move(*text)});
    }
    return out;
}

FontResult<void> validate(base::ByteSpan program) {
    if (program.size() > MAX_PROGRAM_BYTES) return std::unexpected(error(TOO_LARGE));
    if (!sfnt_version(program)) return std::unexpected(error(NOT_STANDALONE));
    const auto face = OpenTypeFace::open_single(program);
    if (!face) return std::unexpected(error(NO_OUTLINES));

    if (const auto fvar = face->table("fvar"); fvar && fvar->size() >= 16)
        return std::unexpected(error(VARIABLE));

    const bool outlines = face->table("glyf") || (face->table("CFF ") && cff_readable(program));
    const auto head = face->table("head");
    const auto hhea = face->table("hhea");
    if (!outlines || !head || head->size() < 54 || !hhea || hhea->size() < 36 ||
        !face->table("hmtx"))
        return std::unexpected(error(NO_OUTLINES));

    if (const auto os2 = face->table("OS/2"); os2 && os2->size() >= 78)
        if ((u16(*os2, 8) & REFUSED_FS_TYPE) != 0) return std::unexpected(error(NOT_PERMITTED));

    if (face->units_per_em() == 0 || !face->char_map()) return std::unexpected(error(NO_MAPPING));
    std::uint32_t mappings = 0;
    face->char_map()->for_each_mapping(
        [&](std::uint32_t, std::uint16_t) { return ++mappings <= MAX_UNICODE_MAPPINGS; });
    if (mappings == 0) return std::unexpected(error(NO_MAPPING));
    if (mappings > MAX_UNICODE_MAPPINGS) return std::unexpected(error(TOO_MANY_MAPPINGS));

    bool inside = true;
    const std::uint16_t glyphs = face->glyph_count();
    face->char_map()->for_each_mapping([&](std::uint32_t, std::uint16_t glyph) {
        inside = glyph < glyphs;
        return inside;
    });
    if (!inside) return std::unexpected(error(OUTSIDE_PROGRAM));
    return {};
}

FontResult<FontNames> names(base::ByteSpan program) {
    QTRY_VOID(validate(program));
    const auto face = OpenTypeFace::open_single(program);
    if (!face) return std::unexpected(face.error());
    auto family = name_of(*face, 1);
    if (!family) return std::unexpected(FontError("the font has no family name"));
    auto postscript = name_of(*face, 6);
    if (!postscript) {
        postscript = *family;
        std::erase(*postscript, ' ');
    }
    return FontNames{std::move(*family), std::move(*postscript)};
}

bool covers(base::ByteSpan program, std::string_view text) {
    if (!sfnt_version(program)) return false;
    std::optional<OpenTypeFace> face;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char32_t c = utf::next(text, pos);
        if (c == U'\n' || c == U'\r') continue;
        if (!face) {
            auto opened = OpenTypeFace::open_single(program);
            if (!opened) return false;
            face.emplace(std::move(*opened));
            const auto cmap = face->table("cmap");
            if (!cmap || cmap->size() < 4 || !face->char_map()) return false;
        }
        if (!face->glyph_index(c)) return false;
    }
    return true;
}

std::string face_key(std::string_view name) {
    if (const auto plus = name.rfind('+'); plus != std::string_view::npos)
        name.remove_prefix(plus + 1);
    std::string key;
    for (const char ch : name) {
        if (ch >= 'A' && ch <= 'Z')
            key.push_back(static_cast<char>(ch - 'A' + 'a'));
        else if ((ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9'))
            key.push_back(ch);
    }
    return key;
}

} // namespace quillery::fonts
