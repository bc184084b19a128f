// Shaping one section of a layout job into positioned glyphs.
//
// The section's text is cut at newlines into paragraphs, then into runs of
// grapheme clusters that share one face (and, on the bidirectional path, one
// direction), and each run is shaped with HarfBuzz. Every character ends up
// with at least one glyph (exactly one on the bidirectional path, in logical
// order): characters the shaper draws together get zero-width continuation
// glyphs, so carets and selections can address every character.
#include <algorithm>
#include <cassert>
#include <cmath>
#include <memory>

#include <hb.h>
#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>

#include "fonts/utf.hpp"
#include "gui_text/bidi.hpp"
#include "gui_text/text_layout.hpp"

namespace quillery::gui_text {
namespace {

struct Run {
    std::size_t start = 0; // bytes in the piece
    std::size_t end = 0;
    FontFaceKey face = 0;
};

struct Context {
    StyledMetrics metrics; // of the section's font (its first face)
    float ppp = 1.0F;
    float line_height = 0.0F;
    float letter_spacing_px = 0.0F;
    std::uint32_t section_index = 0;
    bool bidi = false;
    std::size_t run_offset = 0;
};

bool is_mark(char32_t c) {
    const int8_t t = u_charType(static_cast<UChar32>(c));
    return t == U_NON_SPACING_MARK || t == U_COMBINING_SPACING_MARK || t == U_ENCLOSING_MARK;
}

// Decodes the character starting at `offset`, or U+FFFD when `offset` is the
// end or inside a character.
char32_t char_at(std::string_view text, std::size_t offset) {
    if (offset >= text.size()) return fonts::utf::REPLACEMENT;
    if ((static_cast<unsigned char>(text[offset]) & 0xC0) == 0x80) return fonts::utf::REPLACEMENT;
    std::size_t p = offset;
    return fonts::utf::next(text, p);
}
bool is_boundary(std::string_view text, std::size_t offset) {
    return offset == text.size() ||
           (offset < text.size() && (static_cast<unsigned char>(text[offset]) & 0xC0) != 0x80);
}

// Extended grapheme cluster boundaries of a UTF-8 text, as byte offsets
// (0 first, the text's size last).
std::vector<std::size_t> grapheme_boundaries(std::string_view text) {
    std::vector<std::size_t> out;
    UErrorCode err = U_ZERO_ERROR;
    thread_local std::unique_ptr<icu::BreakIterator> it(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), err));
    UText* ut = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &err);
    if (U_FAILURE(err) || !it) {
        if (ut) utext_close(ut);
        // Without segmentation every character is its own cluster.
        std::size_t p = 0;
        out.push_back(0);
        while (p < text.size()) {
            fonts::utf::next(text, p);
            out.push_back(p);
        }
        return out;
    }
    it->setText(ut, err);
    for (int32_t b = it->first(); b != icu::BreakIterator::DONE; b = it->next())
        out.push_back(static_cast<std::size_t>(b));
    utext_close(ut);
    if (out.empty() || out.back() != text.size()) out.push_back(text.size());
    return out;
}

std::vector<Run> runs_of(std::string_view piece, std::size_t piece_offset, Font& font,
                         const bidi::Analysis* analysis) {
    std::vector<Run> runs;
    const auto bounds = grapheme_boundaries(piece);
    for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
        const std::size_t s = bounds[i], e = bounds[i + 1];
        if (s >= e) continue;
        const FontFaceKey face = font.face_for(char_at(piece, s));
        if (!runs.empty() && runs.back().face == face && runs.back().end == s)
            runs.back().end = e;
        else
            runs.push_back({s, e, face});
    }
    if (!analysis) return runs;
    // Cut runs where the direction changes.
    std::vector<Run> cut;
    for (const Run& r : runs) {
        std::size_t part = r.start;
        bool odd = analysis->level_at(piece_offset + part) & 1;
        std::size_t p = r.start;
        while (p < r.end) {
            const std::size_t here = p;
            fonts::utf::next(piece.substr(0, r.end), p);
            if (here == r.start) continue;
            const bool o = analysis->level_at(piece_offset + here) & 1;
            if (o != odd) {
                cut.push_back({part, here, r.face});
                part = here;
                odd = o;
            }
        }
        cut.push_back({part, r.end, r.face});
    }
    return cut;
}

Glyph base_glyph(const Context& ctx) {
    Glyph g;
    g.pos.y = NAN;
    g.line_height = ctx.line_height;
    g.font_ascent = ctx.metrics.ascent;
    g.font_height = ctx.metrics.row_height;
    g.section_index = ctx.section_index;
    return g;
}

void emit_continuation_glyphs(const Context& ctx, Paragraph& para, std::string_view run_text,
                              std::size_t start, std::size_t end, float face_ascent,
                              float face_height, std::size_t skip) {
    if (end < start || end > run_text.size() || !is_boundary(run_text, start) ||
        !is_boundary(run_text, end))
        return;
    std::vector<char32_t> chars;
    fonts::utf::for_each(run_text.substr(start, end - start), [&](char32_t c) { chars.push_back(c); });
    if (chars.size() <= skip) return;
    const float px = static_cast<float>(round_to_pixel(para.cursor_x_px));
    for (std::size_t i = skip; i < chars.size(); ++i) {
        Glyph g = base_glyph(ctx);
        if (ctx.bidi) g.bidi = GlyphBidi{static_cast<std::uint32_t>(ctx.run_offset + start)};
        g.pos.x = px / ctx.ppp;
        g.chr = chars[i];
        g.font_face_ascent = face_ascent;
        g.font_face_height = face_height;
        para.glyphs.push_back(std::move(g));
    }
}

std::size_t next_boundary(const std::vector<std::size_t>& bounds, std::size_t start) {
    const auto it = std::upper_bound(bounds.begin(), bounds.end(), start);
    return it == bounds.end() ? bounds.back() : *it;
}

// Regroups a right-to-left or mixed run's glyphs into logical order with one
// glyph per character (bidirectional path).
void regroup(const Context& ctx, Paragraph& para, std::size_t first, std::string_view run_text,
             const std::vector<std::size_t>& bounds, float run_start_px,
             float extra_letter_spacing) {
    std::vector<Glyph> glyphs(std::make_move_iterator(para.glyphs.begin() + first),
                              std::make_move_iterator(para.glyphs.end()));
    para.glyphs.resize(first);
    std::stable_sort(glyphs.begin(), glyphs.end(), [](const Glyph& a, const Glyph& b) {
        return (a.bidi ? a.bidi->cluster_start : 0) < (b.bidi ? b.bidi->cluster_start : 0);
    });
    float x = run_start_px / ctx.ppp;
    std::size_t i = 0;
    while (i < glyphs.size()) {
        std::size_t j = i + 1;
        const std::uint32_t cs = glyphs[i].bidi ? glyphs[i].bidi->cluster_start : 0;
        while (j < glyphs.size() && (glyphs[j].bidi ? glyphs[j].bidi->cluster_start : 0) == cs) ++j;
        const std::size_t rel = cs >= ctx.run_offset ? cs - ctx.run_offset : 0;
        const std::size_t rend = next_boundary(bounds, rel);
        std::vector<char32_t> chars;
        if (rel < rend && is_boundary(run_text, rel) && is_boundary(run_text, rend))
            fonts::utf::for_each(run_text.substr(rel, rend - rel),
                                 [&](char32_t c) { chars.push_back(c); });
        if (chars.empty()) {
            i = j;
            continue;
        }
        float sum = 0.0F;
        std::optional<float> left;
        for (std::size_t k = i; k < j; ++k) {
            sum += glyphs[k].advance_width;
            if (glyphs[k].advance_width > 0.0F)
                left = left ? std::min(*left, glyphs[k].pos.x) : glyphs[k].pos.x;
        }
        if (!left) left = glyphs[i].pos.x;
        const std::size_t keep = std::min(chars.size(), j - i);
        for (std::size_t k = i + keep; k < j; ++k) {
            if (glyphs[k].uv_rect.is_nothing()) continue;
            glyphs[i].ink.push_back(
                GlyphInk{glyphs[k].uv_rect, glyphs[k].pos.x - glyphs[i].pos.x, 0});
        }
        float weights = 0.0F;
        for (std::size_t k = 0; k < keep; ++k) weights += is_mark(chars[k]) ? 0.0F : 1.0F;
        const float share = sum / std::max(1.0F, weights);
        float total = 0.0F;
        for (std::size_t k = 0; k < keep; ++k) {
            Glyph g = std::move(glyphs[i + k]);
            const float shift = g.pos.x - *left - total;
            g.uv_rect.offset.x += shift;
            for (GlyphInk& ink : g.ink) ink.x_offset += shift;
            g.pos.x = x + total;
            g.chr = chars[k];
            g.advance_width = is_mark(chars[k]) ? 0.0F : share;
            total += g.advance_width;
            para.glyphs.push_back(std::move(g));
        }
        x += sum + extra_letter_spacing;
        i = j;
    }
}

void shape_run(Font& font, hb_buffer_t* buf, const LayoutSection& section, Context& ctx,
               Paragraph& para, bool& paragraph_start, std::string_view piece,
               std::size_t piece_offset, const Run& run, std::size_t run_index,
               std::size_t run_count, const bidi::Analysis* analysis) {
    FontFace* face = font.set().face(run.face);
    if (!face) return;
    const TextFormat& fmt = section.format;
    const float size = fmt.font_id.size;
    const StyledMetrics fm = face->styled_metrics(ctx.ppp, size, fmt.variations);
    ctx.run_offset = piece_offset + run.start;
    const std::string_view run_text = piece.substr(run.start, run.end - run.start);

    hb_font_t* hbf = face->hb_font();
    hb_font_t* sub = nullptr;
    Variations settings = face->variations();
    settings.insert(settings.end(), fmt.variations.begin(), fmt.variations.end());
    if (!settings.empty()) {
        sub = hb_font_create_sub_font(hbf);
        std::vector<hb_variation_t> vs;
        for (const Variation& v : settings) vs.push_back({v.tag, v.value});
        hb_font_set_variations(sub, vs.data(), static_cast<unsigned>(vs.size()));
        hbf = sub;
    }
    hb_buffer_clear_contents(buf);
    hb_buffer_add_utf8(buf, run_text.data(), static_cast<int>(run_text.size()), 0,
                       static_cast<int>(run_text.size()));
    unsigned flags = HB_BUFFER_FLAG_DEFAULT;
    if (run_index == 0) flags |= HB_BUFFER_FLAG_BOT;
    if (run_index + 1 == run_count) flags |= HB_BUFFER_FLAG_EOT;
    hb_buffer_set_flags(buf, static_cast<hb_buffer_flags_t>(flags));
    hb_buffer_guess_segment_properties(buf);
    if (analysis)
        hb_buffer_set_direction(buf, (analysis->level_at(ctx.run_offset) & 1) ? HB_DIRECTION_RTL
                                                                              : HB_DIRECTION_LTR);
    hb_shape(hbf, buf, nullptr, 0);
    unsigned n = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buf, &n);
    const hb_glyph_position_t* poss = hb_buffer_get_glyph_positions(buf, nullptr);

    std::vector<std::size_t> bounds;
    for (unsigned k = 0; k < n; ++k) bounds.push_back(infos[k].cluster);
    std::sort(bounds.begin(), bounds.end());
    bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());
    bounds.push_back(run_text.size());

    const float ppu = fm.px_scale_factor;
    const float run_start_px = para.cursor_x_px;
    const std::size_t first_glyph = para.glyphs.size();
    float space_adv = 0.0F;
    bool space_known = false;
    std::optional<std::size_t> cluster;
    std::size_t made = 0, engine_in_cluster = 0;
    TextureAtlas& atlas = font.set().atlas();

    for (unsigned k = 0; k < n; ++k) {
        float adv_px = static_cast<float>(poss[k].x_advance) * ppu;
        const float xoff_px = static_cast<float>(poss[k].x_offset) * ppu;
        const std::size_t cl = infos[k].cluster;
        const char32_t c = char_at(run_text, cl);
        if (c == 0x2009 || c == 0x202F || c == 0x0009) {
            if (!space_known) {
                space_adv = font.glyph_info(U' ', fm).advance_unscaled;
                space_known = true;
            }
            adv_px = space_adv * ppu * (c == 0x0009 ? face->tab_width() : face->thin_space_width());
        }
        if (!cluster || *cluster != cl) {
            if (cluster)
                emit_continuation_glyphs(ctx, para, run_text, *cluster,
                                         next_boundary(bounds, *cluster), fm.ascent, fm.row_height,
                                         made);
            if (!paragraph_start) para.cursor_x_px += ctx.letter_spacing_px;
            paragraph_start = false;
            cluster = cl;
            made = 0;
            engine_in_cluster = 0;
        }
        const bool whole = is_whole_pixel_char(c);
        Glyph g = base_glyph(ctx);
        g.chr = c;
        if (ctx.bidi) g.bidi = GlyphBidi{static_cast<std::uint32_t>(ctx.run_offset + cl)};
        if (infos[k].codepoint != 0) {
            const GlyphAllocation a =
                face->allocate_glyph(atlas, fm, {infos[k].codepoint, para.cursor_x_px + xoff_px, whole});
            g.glyph_id = infos[k].codepoint;
            g.pos.x = static_cast<float>(a.pixel_x) / ctx.ppp;
            g.uv_rect = a.uv_rect;
            g.uv_rect.offset.y -= static_cast<float>(poss[k].y_offset) * ppu / ctx.ppp;
            g.advance_width = adv_px / ctx.ppp;
            g.font_face_ascent = fm.ascent;
            g.font_face_height = fm.row_height;
            para.cursor_x_px += adv_px;
        } else {
            if (is_mark(c) || engine_in_cluster > 0) {
                ++engine_in_cluster;
                continue;
            }
            // The face has no glyph: this character falls back on its own,
            // without the section's variations.
            const FontFaceKey fk = font.face_for(c);
            FontFace* ff = font.set().face(fk);
            if (!ff) {
                ++engine_in_cluster;
                continue;
            }
            const StyledMetrics fbm = ff->styled_metrics(ctx.ppp, size, {});
            const ResolvedGlyph ri = font.glyph_info(c, fbm);
            const GlyphAllocation a =
                ff->allocate_glyph(atlas, fbm, {ri.glyph_id.value_or(0), para.cursor_x_px, whole});
            g.glyph_id = ri.glyph_id.value_or(0);
            g.pos.x = static_cast<float>(a.pixel_x) / ctx.ppp;
            g.uv_rect = a.uv_rect;
            g.advance_width = ri.advance_unscaled * fbm.px_scale_factor / ctx.ppp;
            g.font_face_ascent = fbm.ascent;
            g.font_face_height = fbm.row_height;
            para.cursor_x_px += ri.advance_unscaled * fbm.px_scale_factor;
        }
        ++engine_in_cluster;
        ++made;
        para.glyphs.push_back(std::move(g));
    }
    if (cluster)
        emit_continuation_glyphs(ctx, para, run_text, *cluster, next_boundary(bounds, *cluster),
                                 fm.ascent, fm.row_height, made);
    if (ctx.bidi && n > 0)
        regroup(ctx, para, first_glyph, run_text, bounds, run_start_px, fmt.extra_letter_spacing);
    if (sub) hb_font_destroy(sub);
}

} // namespace

hb_buffer_t* layout_section(Font& font, hb_buffer_t* buffer, const LayoutJob& job,
                            std::uint32_t section_index, const LayoutSection& section,
                            float pixels_per_point, std::vector<Paragraph>& paragraphs) {
    assert(!paragraphs.empty());
    assert(section.byte_start <= section.byte_end && section.byte_end <= job.text.size());
    const TextFormat& fmt = section.format;
    Context ctx;
    ctx.ppp = pixels_per_point;
    ctx.metrics = font.styled_metrics(pixels_per_point, fmt.font_id.size, fmt.variations);
    ctx.line_height = fmt.line_height.value_or(ctx.metrics.row_height);
    ctx.letter_spacing_px = fmt.extra_letter_spacing * pixels_per_point;
    ctx.section_index = section_index;
    ctx.bidi = job.bidi_reorder;

    Paragraph& last = paragraphs.back();
    if (last.glyphs.empty()) last.empty_paragraph_height = ctx.line_height;
    last.cursor_x_px += section.leading_space * pixels_per_point;
    bool paragraph_start = last.glyphs.empty();

    std::optional<bidi::Analysis> analysis;
    if (job.bidi_reorder) analysis.emplace(job.text, std::nullopt);

    const std::string_view text =
        std::string_view(job.text).substr(section.byte_start, section.byte_end - section.byte_start);
    const auto pieces = split_or_whole(text, job.break_on_newline);
    std::size_t piece_offset = section.byte_start;
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        if (k > 0) {
            paragraphs.push_back(Paragraph{{}, 0.0F, section_index, ctx.line_height});
            paragraph_start = true;
        }
        const std::string_view piece = pieces[k];
        if (!piece.empty()) {
            const auto runs = runs_of(piece, piece_offset, font, analysis ? &*analysis : nullptr);
            for (std::size_t r = 0; r < runs.size(); ++r)
                shape_run(font, buffer, section, ctx, paragraphs.back(), paragraph_start, piece,
                          piece_offset, runs[r], r, runs.size(), analysis ? &*analysis : nullptr);
        }
        piece_offset += piece.size() + 1;
    }
    hb_buffer_clear_contents(buffer);
    return buffer;
}

std::uint32_t tessellate_glyph_ink(const std::vector<LayoutSection>& sections,
                                   std::uint32_t section_index, const UvRect& uv, Mesh& mesh,
                                   float ppp, float x, float y) {
    const auto first = static_cast<std::uint32_t>(mesh.vertices.size());
    if (uv.is_nothing()) return first;
    assert(section_index < sections.size());
    const TextFormat& fmt = sections[section_index].format;
    const Color32 color = fmt.color;
    const float left = std::round((x + uv.offset.x) * ppp) / ppp;
    const float top = std::round((y + uv.offset.y) * ppp) / ppp;
    const float right = left + uv.size.x, bottom = top + uv.size.y;
    const float skew = fmt.italics ? 0.25F * (bottom - top) : 0.0F;
    const Vec2 t0{static_cast<float>(uv.min[0]), static_cast<float>(uv.min[1])};
    const Vec2 t1{static_cast<float>(uv.max[0]), static_cast<float>(uv.max[1])};
    mesh.vertices.push_back({{left + skew, top}, {t0.x, t0.y}, color});
    mesh.vertices.push_back({{right + skew, top}, {t1.x, t0.y}, color});
    mesh.vertices.push_back({{left, bottom}, {t0.x, t1.y}, color});
    mesh.vertices.push_back({{right, bottom}, {t1.x, t1.y}, color});
    for (std::uint32_t i : {0U, 1U, 2U, 2U, 1U, 3U}) mesh.indices.push_back(first + i);
    return first;
}

} // namespace quillery::gui_text
