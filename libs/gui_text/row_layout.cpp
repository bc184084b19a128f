// Row layout: shaping every section into paragraphs, measuring them, breaking
// them into rows at the wrap width (with the CJK line-start rules and never
// inside a grapheme cluster on the bidirectional path) and eliding what does
// not fit into the allowed rows.
#include <algorithm>
#include <cmath>
#include <string_view>

#include <hb.h>
#include <unicode/uchar.h>

#include "fonts/utf.hpp"
#include "gui_text/text_layout.hpp"

namespace quillery::gui_text {
namespace {

// Characters that may not begin a row after a CJK character.
constexpr std::u32string_view NO_BREAK_BEFORE =
    U")]\uFF5D\u3015\u3009\u300B\u300D\u300F\u3011\u3019\u3017\u301F'\"\uFF60\u00BB\u30FD\u30FE"
    U"\u30FC\u30A1\u30A3\u30A5\u30A7\u30A9\u30C3\u30E3\u30E5\u30E7\u30EE\u30F5\u30F6\u3041"
    U"\u3043\u3045\u3047\u3049\u3063\u3083\u3085\u3087\u308E\u3095\u3096\u31F0\u31F1\u31F2"
    U"\u31F3\u31F4\u31F5\u31F6\u31F7\u31F8\u31F9\u31FA\u31FB\u31FC\u31FD\u31FE\u31FF\u3005"
    U"\u303B\u2010\u30A0\u2013\u301C?!\u203C\u2047\u2048\u2049\u30FB\u3001:;,\u3002.";

bool no_break_before(char32_t c) { return NO_BREAK_BEFORE.find(c) != std::u32string_view::npos; }

bool is_ascii_punctuation(char32_t c) {
    return (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
           (c >= 0x7B && c <= 0x7E);
}

struct BreakCandidates {
    std::optional<std::size_t> space, cjk, dash, punctuation, before_cjk, any;

    bool has_good(bool break_anywhere) const {
        return break_anywhere ? any.has_value() : (space || cjk || before_cjk);
    }
    std::optional<std::size_t> get(bool break_anywhere) const {
        if (break_anywhere) return any;
        std::optional<std::size_t> best;
        for (auto c : {space, cjk, before_cjk})
            if (c && (!best || *c > *best)) best = c;
        if (best) return best;
        if (dash) return dash;
        if (punctuation) return punctuation;
        return any;
    }
    void forget_before(std::size_t index) {
        for (auto* c : {&space, &cjk, &dash, &punctuation, &before_cjk, &any})
            if (*c && **c < index) c->reset();
    }
};

std::shared_ptr<Row> new_row(std::uint32_t section_index_at_start) {
    auto row = std::make_shared<Row>();
    row->section_index_at_start = section_index_at_start;
    return row;
}

} // namespace

bool is_cjk(char32_t c) {
    return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) ||
           (c >= 0x2B740 && c <= 0x2B81F) || (c >= 0x3040 && c <= 0x309F) ||
           (c >= 0x30A0 && c <= 0x30FF);
}

bool is_unicode_whitespace(char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)); }

void wrap_paragraph(Paragraph& para, const LayoutJob& job, std::vector<PlacedRow>& rows,
                    bool& elided) {
    const float w = job.wrap.max_width + (job.round_output_to_gui ? 0.5F : 0.0F);
    const bool anywhere = job.wrap.break_anywhere;
    auto& glyphs = para.glyphs;
    BreakCandidates cand;
    float first_row_indentation = glyphs.front().pos.x;
    float row_start_x = 0.0F;
    std::size_t row_start = 0;
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        if (rows.size() >= job.wrap.max_rows) {
            elided = true;
            break;
        }
        if (glyphs[i].max_x() - row_start_x > w) {
            if (first_row_indentation > 0.0F && !cand.has_good(anywhere)) {
                rows.push_back({new_row(para.section_index_at_start), {}, false});
                row_start_x += first_row_indentation;
                first_row_indentation = 0.0F;
            } else if (auto c = cand.get(anywhere)) {
                auto row = new_row(glyphs[row_start].section_index);
                for (std::size_t k = row_start; k <= *c; ++k) {
                    Glyph g = glyphs[k];
                    g.pos.x -= row_start_x;
                    row->glyphs.push_back(std::move(g));
                }
                row->size = {row->glyphs.back().max_x(), 0.0F};
                rows.push_back({std::move(row), {}, false});
                row_start = *c + 1;
                row_start_x = row_start < glyphs.size() ? glyphs[row_start].pos.x : 0.0F;
                cand.forget_before(row_start);
            }
        }
        // A row never ends inside a grapheme cluster on the bidirectional path.
        if (job.bidi_reorder && i + 1 < glyphs.size()) {
            const auto& a = glyphs[i].bidi;
            const auto& b = glyphs[i + 1].bidi;
            if ((!a && !b) || (a && b && a->cluster_start == b->cluster_start)) continue;
        }
        cand.any = i;
        const char32_t c = glyphs[i].chr;
        const bool last = i + 1 == glyphs.size();
        const char32_t next = last ? 0 : glyphs[i + 1].chr;
        if (is_unicode_whitespace(c) && c != 0x00A0)
            cand.space = i;
        else if (is_cjk(c) && (last || !no_break_before(next)))
            cand.cjk = i;
        else if (c == U'-')
            cand.dash = i;
        else if (is_ascii_punctuation(c))
            cand.punctuation = i;
        else if (!last && is_cjk(next))
            cand.before_cjk = i;
    }
    if (row_start < glyphs.size()) {
        if (rows.size() >= job.wrap.max_rows) {
            elided = true;
        } else {
            const float x0 = glyphs[row_start].pos.x;
            auto row = new_row(glyphs[row_start].section_index);
            for (std::size_t k = row_start; k < glyphs.size(); ++k) {
                Glyph g = std::move(glyphs[k]);
                g.pos.x -= x0;
                row->glyphs.push_back(std::move(g));
            }
            row->size = {row->glyphs.back().max_x(), 0.0F};
            rows.push_back({std::move(row), {x0 - row_start_x, 0.0F}, false});
        }
    }
    glyphs.clear();
    glyphs.shrink_to_fit();
}

void append_overflow_character(FontSet& fonts, float ppp, const LayoutJob& job, Row& row) {
    const char32_t ch = *job.wrap.overflow_character;
    const float w = job.wrap.max_width + (job.round_output_to_gui ? 0.5F : 0.0F);
    std::uint32_t s = row.glyphs.empty() ? row.section_index_at_start : row.glyphs.back().section_index;
    FontFace* face = nullptr;
    StyledMetrics m;
    ResolvedGlyph rg;
    float advance = 0.0F, x = 0.0F;
    while (true) {
        const TextFormat& fmt = job.sections.at(s).format;
        Font& font = fonts.font(fmt.font_id.family);
        const FontFaceKey fk = font.face_for(ch);
        face = fonts.face(fk);
        if (!face) return;
        m = face->styled_metrics(ppp, fmt.font_id.size, fmt.variations);
        rg = font.glyph_info(ch, m);
        advance = rg.advance_unscaled * m.px_scale_factor / ppp;
        if (row.glyphs.empty()) {
            x = 0.0F;
            break;
        }
        x = row.glyphs.back().max_x() + fmt.extra_letter_spacing;
        if (x + advance <= w) break;
        s = row.glyphs.back().section_index;
        row.glyphs.pop_back();
    }
    const GlyphAllocation a =
        face->allocate_glyph(fonts.atlas(), m, {rg.glyph_id.value_or(0), x * ppp, is_cjk(ch)});
    const TextFormat& fmt = job.sections.at(s).format;
    const StyledMetrics fm =
        fonts.font(fmt.font_id.family).styled_metrics(ppp, fmt.font_id.size, fmt.variations);
    Glyph g;
    g.chr = ch;
    g.pos = {static_cast<float>(a.pixel_x) / ppp, NAN};
    g.uv_rect = a.uv_rect;
    g.advance_width = advance;
    g.line_height = fmt.line_height.value_or(fm.row_height);
    g.font_ascent = fm.ascent;
    g.font_height = fm.row_height;
    g.font_face_ascent = m.ascent;
    g.font_face_height = m.row_height;
    g.section_index = s;
    row.glyphs.push_back(std::move(g));
}

namespace {

// A job whose text is not valid UTF-8 is laid out with every invalid piece read
// as U+FFFD (as the layout decodes it), the section ranges moved to match, so
// that byte offsets derived from glyphs always point into the text.
std::shared_ptr<const LayoutJob> with_valid_text(std::shared_ptr<const LayoutJob> job) {
    if (fonts::utf::valid(job->text)) return job;
    const std::string& old = job->text;
    std::vector<std::size_t> moved(old.size() + 1, 0);
    std::string text;
    text.reserve(old.size() + 8);
    std::size_t p = 0;
    while (p < old.size()) {
        const std::size_t start = p;
        const char32_t c = fonts::utf::next(old, p);
        for (std::size_t b = start; b < p; ++b) moved[b] = text.size();
        fonts::utf::append(text, c);
    }
    moved[old.size()] = text.size();
    auto copy = std::make_shared<LayoutJob>(*job);
    copy->text = std::move(text);
    for (LayoutSection& s : copy->sections) {
        s.byte_start = moved[std::min(s.byte_start, old.size())];
        s.byte_end = std::max(s.byte_start, moved[std::min(s.byte_end, old.size())]);
    }
    return copy;
}

} // namespace

std::shared_ptr<const Galley> layout(FontSet& fonts, std::shared_ptr<const LayoutJob> job,
                                     float ppp) {
    job = with_valid_text(std::move(job));
    if (job->wrap.max_rows == 0) {
        auto g = std::make_shared<Galley>();
        g->job = job;
        g->elided = true;
        g->pixels_per_point = ppp;
        return g;
    }
    // 2. Shape every section.
    std::vector<Paragraph> paragraphs(1);
    hb_buffer_t* buffer = fonts.take_shaping_buffer();
    for (std::size_t i = 0; i < job->sections.size(); ++i) {
        const LayoutSection& section = job->sections[i];
        buffer = layout_section(fonts.font(section.format.font_id.family), buffer, *job,
                                static_cast<std::uint32_t>(i), section, ppp, paragraphs);
    }
    fonts.give_back_shaping_buffer(buffer);

    // 3. The size without wrapping.
    Vec2 intrinsic;
    for (std::size_t k = 0; k < paragraphs.size(); ++k) {
        const Paragraph& p = paragraphs[k];
        const float width = p.cursor_x_px / ppp;
        if (!std::isnan(width)) intrinsic.x = std::max(intrinsic.x, width);
        float h = p.empty_paragraph_height;
        if (!p.glyphs.empty()) {
            h = 0.0F;
            for (const Glyph& g : p.glyphs)
                if (!std::isnan(g.line_height)) h = std::max(h, g.line_height);
        }
        if (k == 0 && !std::isnan(job->first_row_min_height)) h = std::max(h, job->first_row_min_height);
        intrinsic.y += snap_to_pixel(h, ppp);
    }

    // 4. Rows.
    const float w = job->wrap.max_width + (job->round_output_to_gui ? 0.5F : 0.0F);
    std::vector<PlacedRow> rows;
    bool elided = false;
    for (std::size_t k = 0; k < paragraphs.size(); ++k) {
        Paragraph& p = paragraphs[k];
        const bool more = k + 1 < paragraphs.size();
        if (rows.size() >= job->wrap.max_rows) {
            elided = true;
            break;
        }
        if (p.glyphs.empty()) {
            auto row = new_row(p.section_index_at_start);
            row->size = {0.0F, p.empty_paragraph_height};
            rows.push_back({std::move(row), {}, more});
        } else if (p.cursor_x_px / ppp <= w) {
            auto row = new_row(p.section_index_at_start);
            row->glyphs = std::move(p.glyphs);
            row->size = {p.cursor_x_px / ppp, 0.0F};
            rows.push_back({std::move(row), {}, more});
        } else {
            wrap_paragraph(p, *job, rows, elided);
            if (!rows.empty()) rows.back().ends_with_newline = more;
        }
    }

    // 5. Elide.
    if (elided && !rows.empty()) {
        Row& last = rows.back().row_mut();
        if (job->wrap.overflow_character) append_overflow_character(fonts, ppp, *job, last);
        if (!last.glyphs.empty()) last.size.x = last.glyphs.back().max_x();
    }

    // 6. Alignment.
    if (job->justify || job->halign != HAlign::Left) {
        const bool justify = job->justify && std::isfinite(job->wrap.max_width);
        for (std::size_t k = 0; k < rows.size(); ++k) {
            const bool justify_row = justify && k + 1 != rows.size() && !rows[k].ends_with_newline;
            align_row(rows[k], job->halign, job->wrap.max_width, justify_row,
                      job->keep_trailing_whitespace, ppp);
        }
    }
    // 7. Visual order.
    if (job->bidi_reorder) reorder_rows(*job, rows);
    // 8 to 10.
    return std::make_shared<const Galley>(place_rows(std::move(job), std::move(rows), ppp, elided, intrinsic));
}

} // namespace quillery::gui_text
