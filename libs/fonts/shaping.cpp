#include "fonts/shaping.hpp"

#include <algorithm>
#include <climits>
#include <mutex>

#include <hb.h>
#include <unicode/ubidi.h>

#include "fonts/installed.hpp"
#include "fonts/utf.hpp"

namespace quillery::fonts {
namespace {

struct BufferDeleter {
    void operator()(hb_buffer_t* b) const { hb_buffer_destroy(b); }
};

bool sfnt_version(base::ByteSpan d) {
    if (d.size() < 12) return false;
    const std::uint32_t v =
        std::uint32_t(d[0]) << 24 | std::uint32_t(d[1]) << 16 | std::uint32_t(d[2]) << 8 | d[3];
    return v == 0x00010000 || v == 0x4F54544F /* OTTO */ || v == 0x74727565 /* true */;
}

bool char_boundary(std::string_view text, std::size_t at) {
    return at == 0 || at == text.size() ||
           (at < text.size() && (static_cast<std::uint8_t>(text[at]) & 0xC0) != 0x80);
}

std::optional<ShapingFace> prepare_font(const DorixFont* font) {
    if (!font) return std::nullopt;
    const auto data = font->data();
    if (!data) return std::nullopt;
    return ShapingFace::prepare(*data);
}

const char* script_tag(ShapedScript s) {
    switch (s) {
    case ShapedScript::Arabic: return "Arab";
    case ShapedScript::Hebrew: return "Hebr";
    case ShapedScript::Thai: return "Thai";
    case ShapedScript::Latin: return "Latn";
    }
    return "Latn";
}

bool face_has(ShapedScript script, char32_t c) {
    const ShapingFace* f = face(script);
    return f && f->view().glyph_index(c).has_value();
}

} // namespace

std::optional<ShapingFace> ShapingFace::prepare(base::ByteSpan data) {
    if (!sfnt_version(data) || data.size() > UINT_MAX) return std::nullopt;
    auto view = OpenTypeFace::open_single(data);
    if (!view) return std::nullopt;
    hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(data.data()),
                                     static_cast<unsigned>(data.size()), HB_MEMORY_MODE_READONLY,
                                     nullptr, nullptr);
    hb_face_t* hb_face = hb_face_create(blob, 0);
    hb_blob_destroy(blob);
    hb_font_t* font = hb_font_create(hb_face);
    hb_face_destroy(hb_face);
    hb_font_make_immutable(font);
    return ShapingFace(std::move(*view), std::shared_ptr<hb_font_t>(font, hb_font_destroy));
}

const DorixFont* font_of(ShapedScript script) {
    switch (script) {
    case ShapedScript::Arabic: {
        const FaceList faces = ui_arabic_fonts();
        return faces.empty() ? nullptr : faces.front();
    }
    case ShapedScript::Hebrew: {
        if (const DorixFont* f = hebrew_face(refs(built_in_faces()), false)) return f;
        return hebrew_face(refs(installed_faces()), false);
    }
    case ShapedScript::Thai: {
        const FaceList faces = ui_thai_fonts();
        return faces.empty() ? nullptr : faces.front();
    }
    case ShapedScript::Latin: return &latin_shaping_face();
    }
    return nullptr;
}

const ShapingFace* face(ShapedScript script) {
    // One global per script: a script whose face is missing on first use
    // stays without one, and the others are not built for it.
    switch (script) {
    case ShapedScript::Arabic: {
        static const std::optional<ShapingFace> f = prepare_font(font_of(ShapedScript::Arabic));
        return f ? &*f : nullptr;
    }
    case ShapedScript::Hebrew: {
        static const std::optional<ShapingFace> f = prepare_font(font_of(ShapedScript::Hebrew));
        return f ? &*f : nullptr;
    }
    case ShapedScript::Thai: {
        static const std::optional<ShapingFace> f = prepare_font(font_of(ShapedScript::Thai));
        return f ? &*f : nullptr;
    }
    case ShapedScript::Latin: {
        static const std::optional<ShapingFace> f = prepare_font(font_of(ShapedScript::Latin));
        return f ? &*f : nullptr;
    }
    }
    return nullptr;
}

GlyphResult<std::vector<ShapedCluster>> shape_with(const ShapingFace& face, std::string_view text,
                                                   bool rtl, ShapedScript script) {
    if (text.empty()) return std::vector<ShapedCluster>{};
    if (text.size() > static_cast<std::size_t>(INT_MAX))
        return std::unexpected(GlyphError::Missing);
    const double scale = 1.0 / face.units_per_em();
    std::unique_ptr<hb_buffer_t, BufferDeleter> buffer(hb_buffer_create());
    hb_buffer_add_utf8(buffer.get(), text.data(), static_cast<int>(text.size()), 0,
                       static_cast<int>(text.size()));
    hb_buffer_set_direction(buffer.get(), rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    hb_buffer_set_script(buffer.get(), hb_script_from_string(script_tag(script), -1));
    hb_buffer_set_cluster_level(buffer.get(), script == ShapedScript::Arabic
                                                  ? HB_BUFFER_CLUSTER_LEVEL_CHARACTERS
                                                  : HB_BUFFER_CLUSTER_LEVEL_MONOTONE_GRAPHEMES);
    hb_shape(face.hb_font(), buffer.get(), nullptr, 0);
    if (!hb_buffer_allocation_successful(buffer.get())) return std::unexpected(GlyphError::Missing);

    unsigned count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer.get(), &count);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer.get(), nullptr);
    std::vector<std::uint32_t> starts;
    starts.reserve(count);
    for (unsigned i = 0; i < count; ++i) {
        if (infos[i].codepoint == 0) return std::unexpected(GlyphError::Missing);
        starts.push_back(infos[i].cluster);
    }
    std::ranges::sort(starts);
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());

    std::vector<ShapedCluster> clusters;
    std::optional<std::uint32_t> last;
    for (unsigned i = 0; i < count; ++i) {
        const std::uint32_t start = infos[i].cluster;
        if (!last || *last != start) {
            ShapedCluster c;
            c.script = script;
            const auto next = std::ranges::upper_bound(starts, start);
            const std::size_t end = next == starts.end() ? text.size() : *next;
            if (start <= end && end <= text.size() && char_boundary(text, start) &&
                char_boundary(text, end))
                c.text = std::string(text.substr(start, end - start));
            clusters.push_back(std::move(c));
            last = start;
        }
        ShapedCluster& c = clusters.back();
        c.glyphs.push_back({infos[i].codepoint, positions[i].x_offset * scale + c.advance,
                            positions[i].y_offset * scale});
        c.advance += positions[i].x_advance * scale;
    }
    return clusters;
}

GlyphResult<std::vector<ShapedCluster>> shape_hebrew(std::string_view text, bool rtl) {
    const ShapingFace* hebrew = face(ShapedScript::Hebrew);
    if (!hebrew) return std::unexpected(GlyphError::NoFont);
    struct Run {
        std::size_t start, end;
        bool latin;
    };
    std::vector<Run> runs;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t at = pos;
        const char32_t c = utf::next(text, pos);
        const bool latin = c >= 0x21 && c <= 0x7E && !hebrew->view().glyph_index(c);
        if (!runs.empty() && runs.back().latin == latin)
            runs.back().end = pos;
        else
            runs.push_back({at, pos, latin});
    }
    if (rtl) std::ranges::reverse(runs);
    std::vector<ShapedCluster> out;
    for (const Run& r : runs) {
        const ShapingFace* f = r.latin ? face(ShapedScript::Latin) : hebrew;
        if (!f) return std::unexpected(GlyphError::NoFont);
        auto clusters = shape_with(*f, text.substr(r.start, r.end - r.start), rtl && !r.latin,
                                   r.latin ? ShapedScript::Latin : ShapedScript::Hebrew);
        if (!clusters) return std::unexpected(clusters.error());
        std::ranges::move(*clusters, std::back_inserter(out));
    }
    return out;
}

GlyphResult<std::vector<ShapedCluster>> shape_arabic_from(const DorixFont& font,
                                                          std::string_view text, bool rtl) {
    const auto prepared = prepare_font(&font);
    if (!prepared) return std::unexpected(GlyphError::NoFont);
    return shape_with(*prepared, text, rtl, ShapedScript::Arabic);
}

bool arabic_has(char32_t c) {
    return face_has(ShapedScript::Arabic, c);
}
bool hebrew_has(char32_t c) {
    return face_has(ShapedScript::Hebrew, c);
}
bool thai_has(char32_t c) {
    return face_has(ShapedScript::Thai, c);
}

BidiRuns bidi_runs(std::string_view text) {
    BidiRuns out;
    // UTF-16 for ICU, with the byte offset of every unit and of the end.
    std::u16string units;
    std::vector<std::size_t> offsets;
    units.reserve(text.size());
    offsets.reserve(text.size() + 1);
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t at = pos;
        const char32_t c = utf::next(text, pos);
        if (c >= 0x10000) {
            units.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
            offsets.push_back(at);
            offsets.push_back(at);
        } else {
            units.push_back(static_cast<char16_t>(c));
            offsets.push_back(at);
        }
    }
    offsets.push_back(text.size());
    if (units.size() > static_cast<std::size_t>(INT32_MAX)) return out;
    const auto length = static_cast<int32_t>(units.size());
    out.rtl = ubidi_getBaseDirection(units.data(), length) == UBIDI_RTL;
    if (units.empty()) return out;

    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UBiDi, decltype(&ubidi_close)> bidi(ubidi_openSized(length, 0, &status),
                                                        ubidi_close);
    if (U_FAILURE(status)) return out;
    ubidi_setPara(bidi.get(), units.data(), length, out.rtl ? 1 : 0, nullptr, &status);
    const int32_t runs = ubidi_countRuns(bidi.get(), &status);
    if (U_FAILURE(status)) return out;
    for (int32_t i = 0; i < runs; ++i) {
        int32_t start = 0, run_length = 0;
        const UBiDiDirection dir = ubidi_getVisualRun(bidi.get(), i, &start, &run_length);
        out.runs.push_back({offsets[static_cast<std::size_t>(start)],
                            offsets[static_cast<std::size_t>(start + run_length)],
                            dir == UBIDI_RTL});
    }
    return out;
}

} // namespace quillery::fonts
