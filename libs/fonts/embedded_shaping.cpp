#include "fonts/embedded_shaping.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>

#include <hb.h>

#include "fonts/opentype.hpp"
#include "fonts/shaping.hpp"
#include "fonts/utf.hpp"

namespace quillery::fonts {
namespace {

bool complex_script(char32_t c) {
    return (c >= 0x0600 && c <= 0x06FF) || (c >= 0x0750 && c <= 0x077F) ||
           (c >= 0x08A0 && c <= 0x0FFF) || (c >= 0x1780 && c <= 0x17FF);
}

bool char_boundary(std::string_view text, std::size_t at) {
    return at == 0 || at == text.size() ||
           (at < text.size() && (static_cast<std::uint8_t>(text[at]) & 0xC0) != 0x80);
}

struct BufferDeleter {
    void operator()(hb_buffer_t* b) const { hb_buffer_destroy(b); }
};

} // namespace

FontResult<ShapedRun> shape(base::ByteSpan program, std::string_view text) {
    if (text.size() > MAX_SHAPED_ROW_BYTES || text.find_first_of("\r\n") != std::string_view::npos)
        return std::unexpected(FontError("shape one bounded text row at a time"));
    if (text.empty()) return ShapedRun{};
    const auto view = OpenTypeFace::open_single(program);
    if (!view) return std::unexpected(view.error());

    bool complex = false;
    utf::for_each(text, [&](char32_t c) { complex = complex || complex_script(c); });
    if (complex) {
        const auto gsub = view->table("GSUB");
        if (!gsub || gsub->size() < 10)
            return std::unexpected(FontError("the source subset has no contextual substitution "
                                             "tables; select its full font"));
    }

    const auto face = ShapingFace::prepare(program);
    if (!face) return std::unexpected(FontError("not an OpenType or TrueType font"));
    const double upem = face->units_per_em();

    ShapedRun out;
    double pen = 0;
    const BidiRuns runs = bidi_runs(text);
    std::vector<std::uint32_t> starts;
    std::vector<bool> seen;
    for (const BidiRun& r : runs.runs) {
        if (!char_boundary(text, r.start) || !char_boundary(text, r.end) || r.end <= r.start)
            continue;
        const std::string_view run = text.substr(r.start, r.end - r.start);
        std::unique_ptr<hb_buffer_t, BufferDeleter> buffer(hb_buffer_create());
        hb_buffer_add_utf8(buffer.get(), run.data(), static_cast<int>(run.size()), 0,
                           static_cast<int>(run.size()));
        hb_buffer_guess_segment_properties(buffer.get());
        hb_buffer_set_direction(buffer.get(), r.rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
        hb_shape(face->hb_font(), buffer.get(), nullptr, 0);
        unsigned count = 0;
        const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer.get(), &count);
        const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer.get(), nullptr);

        starts.clear();
        for (unsigned i = 0; i < count; ++i) starts.push_back(infos[i].cluster);
        std::ranges::sort(starts);
        starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
        seen.assign(starts.size(), false);

        for (unsigned i = 0; i < count; ++i) {
            if (infos[i].codepoint == 0)
                return std::unexpected(FontError("the full font lacks a required contextual "
                                                 "glyph; choose the complete source face"));
            const std::uint32_t start = infos[i].cluster;
            const auto at = std::ranges::lower_bound(starts, start);
            const auto index = static_cast<std::size_t>(at - starts.begin());
            ShapedGlyph g;
            if (!seen[index]) {
                seen[index] = true;
                const std::size_t end = at + 1 == starts.end() ? run.size() : *(at + 1);
                if (start < end && end <= run.size() && char_boundary(run, start) &&
                    char_boundary(run, end))
                    g.text = std::string(run.substr(start, end - start));
            }
            g.x = positions[i].x_offset / upem + pen;
            g.y = positions[i].y_offset / upem;
            g.gid = infos[i].codepoint;
            pen += positions[i].x_advance / upem;
            out.glyphs.push_back(std::move(g));
            if (out.glyphs.size() >= MAX_SHAPED_ROW_GLYPHS)
                return std::unexpected(FontError("shaped row exceeds its geometry budget"));
        }
    }
    if (!std::isfinite(pen))
        return std::unexpected(FontError("shaped row exceeds its geometry budget"));
    out.advance = pen;
    return out;
}

bool required(std::string_view text) {
    bool found = false;
    utf::for_each(text, [&](char32_t c) {
        found = found || (c >= 0x0300 && c <= 0x036F) || (c >= 0x0590 && c <= 0x0FFF) ||
                (c >= 0x1780 && c <= 0x17FF) || (c >= 0x200C && c <= 0x200F) ||
                (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
    });
    return found;
}

} // namespace quillery::fonts
