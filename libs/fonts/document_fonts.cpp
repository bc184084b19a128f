#include "fonts/document_fonts.hpp"

#include <unicode/uchar.h>

#include <fmt/format.h>

#include "fonts/dorix.hpp"
#include "fonts/installed.hpp"
#include "fonts/opentype.hpp"
#include "fonts/subset.hpp"
#include "fonts/utf.hpp"
#include "fonts/validate.hpp"

namespace quillery::fonts::document_fonts {
namespace {

bool sfnt_program(base::ByteSpan data) {
    if (data.size() < 12) return false;
    const std::uint32_t v = (std::uint32_t{data[0]} << 24) | (std::uint32_t{data[1]} << 16) |
                            (std::uint32_t{data[2]} << 8) | data[3];
    return v == 0x00010000 || v == 0x4F54544F || v == 0x74727565;
}

bool skipped(char32_t c) {
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE) || c <= 0x1F ||
           (c >= 0x7F && c <= 0x9F) || c == 0x200C || c == 0x200D;
}

} // namespace

std::string id(std::string_view family, std::string_view style) {
    std::string out = "ZRF";
    for (const char c : family) out += fmt::format("{:02x}", static_cast<unsigned char>(c));
    out += "00";
    for (const char c : style) out += fmt::format("{:02x}", static_cast<unsigned char>(c));
    return out;
}

Catalog build(std::span<const Source> sources) {
    Catalog out;
    for (const Source& s : sources) {
        std::string face_id = id(s.family, s.style);
        if (face(out, face_id)) continue;
        if (!validate(s.data) || !glyph_count(s.data)) continue;
        if (!out.fonts.add_family_bytes(s.family, s.data, 0)) continue;
        out.faces.push_back(
            Face{std::move(face_id), s.family + " \u00B7 " + s.style, s.family, s.style, s.data});
    }
    return out;
}

std::vector<Source> process_sources() {
    std::vector<Source> out;
    const auto add = [&](const std::string& family, const std::string& style,
                         FontResult<base::ByteSpan> data) {
        if (data) out.push_back(Source{family, style, *data});
    };
    add("Inter", "Regular", inter_regular_face().data());
    add("Dancing Script", "Regular", dancing_script_file().bytes());
    for (const DorixFont& f : built_in_faces()) add(f.family, f.style, f.data());
    for (const DorixFont& f : installed_faces()) add(f.family, f.style, f.data());
    return out;
}

const Catalog& catalog() {
    static const Catalog* const built = new Catalog(build(process_sources()));
    return *built;
}

const Face* face(const Catalog& catalog, std::string_view face_id) {
    for (const Face& f : catalog.faces)
        if (f.id == face_id) return &f;
    return nullptr;
}

const Face* face(std::string_view face_id) {
    return face(catalog(), face_id);
}

bool covers(const Face& face, std::string_view text) {
    if (!sfnt_program(face.data)) return false;
    std::optional<OpenTypeFace> font;
    bool ok = true;
    std::size_t pos = 0;
    while (ok && pos < text.size()) {
        const char32_t c = utf::next(text, pos);
        if (skipped(c)) continue;
        if (!font) {
            auto opened = OpenTypeFace::open_single(face.data);
            const auto cmap = opened ? opened->table("cmap") : std::nullopt;
            if (!opened || !cmap || cmap->size() < 4 || !opened->char_map()) return false;
            font = std::move(*opened);
        }
        ok = font->glyph_index(c).has_value();
    }
    return ok;
}

const Face* arabic_fallback(const Catalog& catalog, std::string_view text,
                            std::string_view chosen_id) {
    std::string arabic;
    utf::for_each(text, [&](char32_t c) {
        if (script_of_char(c) == Script::Arabic) utf::append(arabic, c);
    });
    if (arabic.empty()) return nullptr;
    if (const Face* chosen = face(catalog, chosen_id); chosen && covers(*chosen, arabic))
        return nullptr;
    for (const Face& f : catalog.faces) {
        const FontFamilyEntry* family = catalog.fonts.family(f.family);
        if (family && family->scripts.contains(Script::Arabic) && covers(f, arabic)) return &f;
    }
    return nullptr;
}

const Face* arabic_fallback(std::string_view text, std::string_view chosen_id) {
    return arabic_fallback(catalog(), text, chosen_id);
}

} // namespace quillery::fonts::document_fonts
