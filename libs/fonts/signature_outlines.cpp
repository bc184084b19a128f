#include "fonts/signature_outlines.hpp"

#include <hb.h>

#include <cmath>
#include <set>

#include <fmt/format.h>

#include "fonts/document_fonts.hpp"
#include "fonts/embedded_shaping.hpp"
#include "fonts/installed.hpp"
#include "fonts/shaping.hpp"
#include "fonts/utf.hpp"

namespace quillery::fonts::signature {
namespace {

FontError error(std::string_view message) {
    return FontError(std::string(message));
}

std::string escape(std::string_view s) {
    std::string out;
    for (const char c : s) {
        if (c == '%')
            out += "%25";
        else if (c == ':')
            out += "%3A";
        else
            out.push_back(c);
    }
    return out;
}

bool sfnt_program(base::ByteSpan data) {
    if (data.size() < 12) return false;
    const std::uint32_t v = (std::uint32_t{data[0]} << 24) | (std::uint32_t{data[1]} << 16) |
                            (std::uint32_t{data[2]} << 8) | data[3];
    return v == 0x00010000 || v == 0x4F54544F || v == 0x74727565;
}

bool white(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

bool control(char32_t c) {
    return c <= 0x1F || (c >= 0x7F && c <= 0x9F);
}

template <class Faces>
std::vector<SignatureFont> offer(const Faces& faces) {
    std::vector<SignatureFont> out = {{"dancing-script", "Dancing Script"}, {"inter", "Inter"}};
    std::set<std::string> seen = {"Dancing Script Regular", "Inter Regular"};
    for (const auto& item : faces) {
        const DorixFont& face = [&]() -> const DorixFont& {
            if constexpr (std::is_pointer_v<std::decay_t<decltype(item)>>)
                return *item;
            else
                return item;
        }();
        if (!qualifies(face)) continue;
        const auto data = face.data();
        if (!data || !sfnt_program(*data)) continue;
        std::string name = face.family + " " + face.style;
        if (seen.insert(name).second) out.push_back(SignatureFont{font_id(face), std::move(name)});
    }
    return out;
}

} // namespace

std::string font_id(const DorixFont& face) {
    return "pack:" + escape(face.family) + ":" + escape(face.style);
}

bool qualifies(const DorixFont& face) {
    return face.has_script("Arab") ||
           (face.has_script("Latn") && !face.has_script("Jpan") && !face.has_script("Hans") &&
            !face.has_script("Hant") && !face.has_script("Kore"));
}

bool selected_font(std::string_view id, const DorixFont& face) {
    return qualifies(face) && font_id(face) == id;
}

std::vector<SignatureFont> catalogue(std::span<const DorixFont> faces) {
    return offer(faces);
}

std::vector<SignatureFont> catalogue(std::span<const DorixFont* const> faces) {
    return offer(faces);
}

std::vector<SignatureFont> signature_fonts() {
    FaceList faces = refs(built_in_faces());
    const FaceList more = refs(installed_faces());
    faces.insert(faces.end(), more.begin(), more.end());
    return catalogue(faces);
}

bool invisible_text(std::string_view text) {
    bool all = true;
    utf::for_each(text, [&](char32_t c) {
        const bool invisible = white(c) || c == 0x034F || c == 0x061C ||
                               (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
                               (c >= 0x2060 && c <= 0x206F) || (c >= 0xFE00 && c <= 0xFE0F) ||
                               c == 0xFEFF;
        all = all && invisible;
    });
    return all;
}

FontResult<ScriptOutline> signature_outline(std::string_view id, std::string_view name) {
    // 1. The font program.
    std::optional<base::ByteSpan> program;
    if (const document_fonts::Face* face = document_fonts::face(id)) {
        program = face->data;
    } else if (id.empty() || id == "dancing-script") {
        if (auto data = dancing_script_file().bytes()) program = *data;
    } else if (id == "inter") {
        if (auto data = inter_regular_face().data()) program = *data;
    } else {
        for (const auto list : {built_in_faces(), installed_faces()}) {
            for (const DorixFont& f : list) {
                if (program || !selected_font(id, f)) continue;
                if (auto data = f.data()) program = *data;
            }
        }
    }
    if (!program)
        return std::unexpected(
            error("The signature font is unavailable. Choose an installed font."));

    // 2-4. The name.
    std::size_t count = 0;
    bool has_control = false;
    utf::for_each(name, [&](char32_t c) {
        ++count;
        has_control = has_control || control(c);
    });
    if (count > MAX_NAME_CHARACTERS)
        return std::unexpected(FontError(fmt::format(
            "A typed signature can contain at most {} characters.", MAX_NAME_CHARACTERS)));
    bool blank = true;
    utf::for_each(name, [&](char32_t c) { blank = blank && white(c); });
    if (blank) return std::unexpected(error("Enter a name for the signature."));
    if (has_control)
        return std::unexpected(
            error("A typed signature must be a single line without control characters."));

    // 5-7. The font and the shaped name.
    if (!sfnt_program(*program))
        return std::unexpected(error("The signature font could not be read."));
    const auto face = ShapingFace::prepare(*program);
    if (!face) return std::unexpected(error("The signature font could not be read."));
    const auto run = shape(*program, name);
    if (!run)
        return std::unexpected(
            error("The selected font cannot draw this name. Choose a font covering its script."));
    const double scale = 1.0 / face->units_per_em();
    hb_font_extents_t extents{};
    hb_font_get_h_extents(face->hb_font(), &extents);
    ScriptOutline out;
    out.ascent = extents.ascender * scale;
    out.descent = extents.descender * scale;

    // 8. The glyphs.
    const auto no_outline = [] {
        return std::unexpected(error("The selected font has no visible outline for part of this "
                                     "name. Choose another font."));
    };
    std::size_t points = 0;
    for (const ShapedGlyph& g : run->glyphs) {
        Flatten probe;
        probe.max_points = 0;
        if (!draw_glyph(*face, g.gid, probe)) {
            if (invisible_text(g.text)) continue;
            return no_outline();
        }
        const auto outline = bounded_outline(*face, g.gid, 0);
        if (!outline)
            return std::unexpected(error("The signature outline is too complex or unavailable."));
        if (outline->contours.empty()) {
            if (invisible_text(g.text)) continue;
            return no_outline();
        }
        for (const Contour& contour : outline->contours) {
            points = points > SIZE_MAX - contour.size() ? SIZE_MAX : points + contour.size();
            if (points > MAX_SIGNATURE_POINTS)
                return std::unexpected(error(
                    "The signature outline is too complex. Use a shorter name or another font."));
            Contour moved;
            moved.reserve(contour.size());
            for (const OutlinePoint& p : contour) {
                const OutlinePoint q{p.x + g.x, p.y + g.y};
                if (!std::isfinite(q.x) || !std::isfinite(q.y))
                    return std::unexpected(error("The signature font produced invalid geometry."));
                moved.push_back(q);
            }
            out.contours.push_back(std::move(moved));
        }
    }
    // 9-10.
    if (out.contours.empty() || !std::isfinite(run->advance) || !(run->advance > 0))
        return std::unexpected(
            error("The selected font produced no visible signature. Choose another font."));
    out.advance = run->advance;
    return out;
}

} // namespace quillery::fonts::signature
