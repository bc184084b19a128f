// Row finishing: alignment and justification, bidirectional reordering into
// visual order (which also gives every glyph its caret positions), vertical
// placement, row meshes and the galley's totals.
#include <algorithm>
#include <cassert>
#include <cmath>

#include "fonts/utf.hpp"
#include "gui_text/bidi.hpp"
#include "gui_text/text_layout.hpp"

namespace quillery::gui_text {
namespace {

constexpr std::uint32_t FINISHED = 0xFFFFFFFFU;

float valign_factor(VAlign v) {
    switch (v) {
    case VAlign::Top:
        return 0.0F;
    case VAlign::Center:
        return 0.5F;
    case VAlign::Bottom:
        return 1.0F;
    }
    return 1.0F;
}

std::size_t utf8_len(char32_t c) {
    std::string s;
    fonts::utf::append(s, c);
    return s.size();
}

void add_quad(Mesh& mesh, Rect r, Color32 color) {
    const auto v = static_cast<std::uint32_t>(mesh.vertices.size());
    mesh.vertices.push_back({{r.min.x, r.min.y}, {0, 0}, color});
    mesh.vertices.push_back({{r.max.x, r.min.y}, {0, 0}, color});
    mesh.vertices.push_back({{r.min.x, r.max.y}, {0, 0}, color});
    mesh.vertices.push_back({{r.max.x, r.max.y}, {0, 0}, color});
    for (std::uint32_t i : {0U, 1U, 2U, 2U, 1U, 3U}) mesh.indices.push_back(v + i);
}

struct FormatSummary {
    bool any_background = false, any_underline = false, any_strikethrough = false;
};

// Underlines and strikethroughs: a line of the stroke's width, joined across
// glyphs while stroke and height stay the same.
void add_lines(const LayoutJob& job, const Row& row, Mesh& mesh, float ppp, bool underline) {
    struct Open {
        Stroke stroke;
        float x0, y;
    };
    std::optional<Open> open;
    float prev_right = 0.0F;
    auto close = [&](float x1) {
        if (!open) return;
        const float hw = open->stroke.width / 2.0F;
        add_quad(mesh, {{open->x0, open->y - hw}, {x1, open->y + hw}}, open->stroke.color);
        open.reset();
    };
    for (const Glyph& g : row.glyphs) {
        const TextFormat& f = job.sections.at(g.section_index).format;
        const Stroke stroke = underline ? f.underline : f.strikethrough;
        const float top = g.pos.y - g.font_ascent;
        const float bottom = top + g.line_height;
        float y = underline ? bottom : (top + bottom) / 2.0F;
        const float n = stroke.width * ppp;
        if (stroke.width <= 1.0F / ppp || std::fmod(n * 0.5F + 0.25F, 1.0F) > 0.5F)
            y = (std::round(y * ppp - 0.5F) + 0.5F) / ppp;
        else
            y = snap_to_pixel(y, ppp);
        if (stroke.is_empty()) {
            close(prev_right);
        } else if (!open || !(open->stroke == stroke) || open->y != y) {
            close(prev_right);
            open = Open{stroke, g.pos.x, y};
        }
        prev_right = g.max_x();
    }
    close(prev_right);
}

RowVisuals build_row_mesh(const LayoutJob& job, const FormatSummary& summary, Row& row, float ppp) {
    RowVisuals v;
    if (row.glyphs.empty()) return v;
    Mesh& mesh = v.mesh;
    mesh.indices.reserve(row.glyphs.size() * 6);
    mesh.vertices.reserve(row.glyphs.size() * 4);
    if (summary.any_background) {
        struct Open {
            Color32 color;
            Rect start;
            float expand;
        };
        std::optional<Open> open;
        float prev_right = 0.0F;
        auto close = [&](float x1) {
            if (!open) return;
            const float e = open->expand;
            Rect r{{open->start.min.x - e, open->start.min.y - e}, {x1 + e, open->start.max.y + e}};
            r = {{snap_to_pixel(r.min.x, ppp), snap_to_pixel(r.min.y, ppp)},
                 {snap_to_pixel(r.max.x, ppp), snap_to_pixel(r.max.y, ppp)}};
            add_quad(mesh, r, open->color);
            open.reset();
        };
        for (const Glyph& g : row.glyphs) {
            const TextFormat& f = job.sections.at(g.section_index).format;
            const float top = g.pos.y - g.font_ascent;
            const Rect r{{g.pos.x, top}, {g.max_x(), top + g.line_height}};
            if (f.background.is_transparent()) {
                close(prev_right);
            } else if (!open || !(open->color == f.background) || open->start.min.y != r.min.y ||
                       open->start.max.y != r.max.y || open->expand != f.expand_bg) {
                close(prev_right);
                open = Open{f.background, r, f.expand_bg};
            }
            prev_right = g.max_x();
        }
        close(prev_right);
    }
    v.glyph_index_start = static_cast<std::uint32_t>(mesh.indices.size());
    v.glyph_vertex_range.first = static_cast<std::uint32_t>(mesh.vertices.size());
    for (Glyph& g : row.glyphs) {
        g.first_vertex = tessellate_glyph_ink(job.sections, g.section_index, g.uv_rect, mesh, ppp,
                                              g.pos.x, g.pos.y);
        for (GlyphInk& ink : g.ink)
            ink.first_vertex = tessellate_glyph_ink(job.sections, g.section_index, ink.uv_rect, mesh,
                                                    ppp, g.pos.x + ink.x_offset, g.pos.y);
    }
    v.glyph_vertex_range.second = static_cast<std::uint32_t>(mesh.vertices.size());
    if (summary.any_underline) add_lines(job, row, mesh, ppp, true);
    if (summary.any_strikethrough) add_lines(job, row, mesh, ppp, false);
    for (const Vertex& vx : mesh.vertices) v.mesh_bounds.extend_with(vx.pos);
    return v;
}

} // namespace

void align_row(PlacedRow& placed, HAlign halign, float max_width, bool justify,
               bool keep_trailing_whitespace, float ppp) {
    Row& row = placed.row_mut();
    if (row.glyphs.empty()) return;
    const auto& gs = row.glyphs;
    std::size_t first = 0;
    while (first < gs.size() && is_unicode_whitespace(gs[first].chr)) ++first;
    std::size_t end = gs.size();
    if (first == gs.size()) {
        first = 0;
    } else if (!keep_trailing_whitespace) {
        while (end > first && is_unicode_whitespace(gs[end - 1].chr)) --end;
    }
    const std::size_t n = end - first;
    const float content_min = gs[first].pos.x;
    const float content_max = gs[end - 1].max_x();
    const float content_width = content_max - content_min;
    const float target = (justify && n >= 2) ? max_width : content_width;
    float tmin = 0.0F, tmax = target;
    if (halign == HAlign::Center) {
        tmin = -target * 0.5F;
        tmax = target * 0.5F;
    } else if (halign == HAlign::Right) {
        tmin = -target;
        tmax = 0.0F;
    }
    std::size_t spaces = 0;
    for (std::size_t i = first; i < end; ++i) spaces += is_unicode_whitespace(gs[i].chr) ? 1 : 0;
    float per_glyph = n == 1 ? 0.0F : (target - content_width) / static_cast<float>(n - 1);
    if (!(per_glyph > 0.0F)) per_glyph = 0.0F;
    float per_space = 0.0F;
    if (spaces >= 1 && spaces < n) {
        per_glyph = floor_to_pixel(per_glyph, ppp);
        per_space = (target - content_width - per_glyph * static_cast<float>(n - 1)) /
                    static_cast<float>(spaces);
    }
    placed.pos.x = snap_to_pixel(tmin, ppp);
    float t = -content_min - per_glyph * static_cast<float>(first);
    for (Glyph& g : row.glyphs) {
        g.pos.x = snap_to_pixel(g.pos.x + t, ppp);
        t += per_glyph;
        if (is_unicode_whitespace(g.chr)) t += per_space;
    }
    row.size.x = tmax - tmin;
}

void reorder_rows(const LayoutJob& job, std::vector<PlacedRow>& rows) {
    std::optional<std::uint8_t> default_level;
    bool any_strong = false;
    fonts::utf::for_each(job.text, [&](char32_t c) {
        bool rtl = false;
        if (!any_strong && bidi::strong_direction(c, rtl)) any_strong = true;
    });
    if (!any_strong && job.neutral_text_rtl) default_level = 1;
    const bidi::Analysis analysis(job.text, default_level);
    std::size_t b = 0;
    for (PlacedRow& pr : rows) {
        Row& row = pr.row_mut();
        std::size_t e = b;
        for (const Glyph& g : row.glyphs) e += utf8_len(g.chr);
        e = std::min(e, job.text.size());
        std::vector<std::uint8_t> levels;
        const bidi::Paragraph* para = nullptr;
        for (const auto& p : analysis.paragraphs())
            if (p.start <= b && b < p.end) para = &p;
        levels = para ? analysis.line_levels(*para, b, e) : analysis.levels();
        auto level_at = [&](std::size_t p) -> std::uint8_t {
            return p < levels.size() ? levels[p] : 0;
        };
        // Clusters: runs of glyphs with one cluster start (or none).
        struct Cluster {
            std::size_t first, end;
            std::uint8_t level;
        };
        std::vector<Cluster> clusters;
        std::size_t p = b;
        for (std::size_t j = 0; j < row.glyphs.size(); ++j) {
            const auto& prev = j ? row.glyphs[j - 1].bidi : std::nullopt;
            const auto& cur = row.glyphs[j].bidi;
            const bool joins = j > 0 && ((prev && cur && prev->cluster_start == cur->cluster_start) ||
                                         (!prev && !cur));
            if (joins)
                clusters.back().end = j + 1;
            else
                clusters.push_back({j, j + 1, level_at(p)});
            p += utf8_len(row.glyphs[j].chr);
        }
        std::vector<std::uint8_t> cl_levels;
        for (const Cluster& c : clusters) cl_levels.push_back(c.level);
        const auto order = bidi::visual_order(cl_levels);
        std::vector<float> widths;
        for (std::size_t c = 0; c < clusters.size(); ++c) {
            float sum = 0.0F;
            for (std::size_t j = clusters[c].first; j < clusters[c].end; ++j)
                sum += row.glyphs[j].advance_width;
            const float next_x =
                c + 1 < clusters.size() ? row.glyphs[clusters[c + 1].first].pos.x : row.size.x;
            const float dist = next_x - row.glyphs[clusters[c].first].pos.x;
            widths.push_back(std::isnan(dist) ? sum : std::max(sum, dist));
        }
        float x = row.glyphs.empty() ? 0.0F : row.glyphs.front().pos.x;
        for (std::size_t idx : order) {
            if (idx >= clusters.size()) continue;
            const Cluster& c = clusters[idx];
            float a = 0.0F;
            for (std::size_t j = c.first; j < c.end; ++j) a += row.glyphs[j].advance_width;
            const bool odd = c.level & 1;
            float s = 0.0F;
            for (std::size_t j = c.first; j < c.end; ++j) {
                Glyph& g = row.glyphs[j];
                const float offset = odd ? a - s - g.advance_width : s;
                const float d = s - offset;
                g.uv_rect.offset.x += d;
                for (GlyphInk& ink : g.ink) ink.x_offset += d;
                g.pos.x = x + offset;
                if (g.bidi) {
                    g.bidi->rtl = odd;
                    g.bidi->logical_start_x = odd ? g.pos.x + g.advance_width : g.pos.x;
                    g.bidi->logical_end_x = odd ? g.pos.x : g.pos.x + g.advance_width;
                }
                s += g.advance_width;
            }
            x += widths[idx];
        }
        b = e + (pr.ends_with_newline ? 1 : 0);
    }
}

Galley place_rows(std::shared_ptr<const LayoutJob> job, std::vector<PlacedRow> rows, float ppp,
                  bool elided, Vec2 intrinsic_size) {
    float y = 0.0F;
    float min_height = job->first_row_min_height;
    for (PlacedRow& pr : rows) {
        Row& row = pr.row_mut();
        float h = min_height;
        if (!std::isnan(row.size.y)) h = std::max(h, row.size.y);
        for (const Glyph& g : row.glyphs)
            if (!std::isnan(g.line_height)) h = std::max(h, g.line_height);
        h = snap_to_pixel(h, ppp);
        for (Glyph& g : row.glyphs) {
            const float f = valign_factor(job->sections.at(g.section_index).format.valign);
            g.pos.y = snap_to_pixel(g.font_face_ascent + f * (h - g.line_height) +
                                        0.5F * (g.font_height - g.font_face_height),
                                    ppp);
        }
        pr.pos.y = y;
        row.size.y = h;
        y = snap_to_pixel(y + h, ppp);
        min_height = 0.0F;
    }
    FormatSummary summary;
    for (const LayoutSection& s : job->sections) {
        summary.any_background |= !s.format.background.is_transparent();
        summary.any_underline |= s.format.underline.width != 0.0F || !s.format.underline.color.is_transparent();
        summary.any_strikethrough |=
            s.format.strikethrough.width != 0.0F || !s.format.strikethrough.color.is_transparent();
    }
    Galley g;
    g.rect = {};
    g.mesh_bounds = Rect::nothing();
    for (PlacedRow& pr : rows) {
        g.rect.extend_with(pr.pos);
        g.rect.extend_with(pr.pos + pr.row->size);
        Row& row = pr.row_mut();
        row.visuals = build_row_mesh(*job, summary, row, ppp);
        g.mesh_bounds = g.mesh_bounds.united(row.visuals.mesh_bounds.translated(pr.pos));
        g.num_vertices += row.visuals.mesh.vertices.size();
        g.num_indices += row.visuals.mesh.indices.size();
        row.section_index_at_start = FINISHED;
        for (Glyph& gl : row.glyphs) gl.section_index = FINISHED;
    }
    g.rows = std::move(rows);
    g.job = std::move(job);
    g.pixels_per_point = ppp;
    g.elided = elided;
    g.intrinsic_size = intrinsic_size;
    if (g.job->round_output_to_gui) g.round_to_gui(g.job->wrap.max_width);
    return g;
}

} // namespace quillery::gui_text
