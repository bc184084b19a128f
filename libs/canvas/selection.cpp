#include "canvas/selection.hpp"

#include <algorithm>
#include <limits>
#include <tuple>

namespace quillery::canvas {

namespace {
Rect ordered(const Rect& r) {
    return Rect{{std::min(r.min.x, r.max.x), std::min(r.min.y, r.max.y)},
                {std::max(r.min.x, r.max.x), std::max(r.min.y, r.max.y)}};
}

// hi + 1 without wrapping past the end marker.
std::size_t after(std::size_t hi) {
    return hi == std::numeric_limits<std::size_t>::max() ? hi : hi + 1;
}
} // namespace

std::string Selection::text(const PageText& t) const {
    if (const auto* r = std::get_if<Regions>(&value))
        return t.region_text(std::min(r->start, r->end), std::max(r->start, r->end));
    if (const auto* g = std::get_if<Glyphs>(&value))
        return t.text_of(std::min(g->anchor, g->head), after(std::max(g->anchor, g->head)));
    const auto& c = std::get<Column>(value);
    return t.column_text(t.glyphs_in(ordered(c.rect)));
}

std::vector<Rect> Selection::rects(const PageText& t) const {
    if (const auto* r = std::get_if<Regions>(&value))
        return t.region_rects(std::min(r->start, r->end), std::max(r->start, r->end));
    if (const auto* g = std::get_if<Glyphs>(&value))
        return t.line_rects(std::min(g->anchor, g->head), after(std::max(g->anchor, g->head)));
    const auto& c = std::get<Column>(value);
    return t.glyph_rects(t.glyphs_in(ordered(c.rect)));
}

std::optional<std::pair<std::size_t, std::size_t>>
click_unit(const PageText& text, std::uint32_t clicks, std::size_t glyph) {
    if (clicks == 2) return text.word_at(glyph);
    if (clicks == 3) {
        const auto& line = text.line_numbers();
        if (glyph >= text.glyph_count() || glyph >= line.size()) return std::nullopt;
        std::size_t first = glyph;
        std::size_t last = glyph;
        while (first > 0 && line[first - 1] == line[glyph]) --first;
        while (last + 1 < line.size() && last + 1 < text.glyph_count() &&
               line[last + 1] == line[glyph])
            ++last;
        return std::pair{first, last};
    }
    const auto& lines = text.lines();
    std::optional<std::size_t> line_index;
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (glyph >= lines[i].start && glyph < lines[i].end) {
            line_index = i;
            break;
        }
    if (!line_index) return std::nullopt;
    for (const GlyphSpan& column : text.columns()) {
        if (*line_index < column.start || *line_index >= column.end) continue;
        const GlyphSpan& first_line = lines[column.start];
        const GlyphSpan& last_line = lines[column.end - 1];
        if (last_line.end <= last_line.start) return std::nullopt;
        return std::pair{first_line.start, last_line.end - 1};
    }
    return std::nullopt;
}

void AreaSelection::add_range(TextRange range) {
    if (range.start >= range.end || ranges_.size() >= MAX_RANGES) return;
    ranges_.push_back(range);
    std::sort(ranges_.begin(), ranges_.end(), [](const TextRange& a, const TextRange& b) {
        return std::tie(a.page, a.start, a.end) < std::tie(b.page, b.start, b.end);
    });
    std::vector<TextRange> merged;
    for (const TextRange& r : ranges_) {
        if (!merged.empty() && merged.back().page == r.page && r.start <= merged.back().end)
            merged.back().end = std::max(merged.back().end, r.end);
        else
            merged.push_back(r);
    }
    ranges_ = std::move(merged);
}

void AreaSelection::clear() {
    area_.reset();
    ranges_.clear();
}

std::optional<std::string> AreaSelection::text_for_page(std::size_t page,
                                                        const PageText& text) const {
    std::string out;
    bool any = false;
    for (const TextRange& r : ranges_) {
        if (r.page != page) continue;
        const std::string piece = text.text_of(r.start, r.end);
        if (piece.empty()) continue;
        if (any) out += '\n';
        out += piece;
        any = true;
    }
    if (!any) return std::nullopt;
    return out;
}

std::vector<std::size_t> AreaSelection::page_glyphs(std::size_t page) const {
    std::vector<std::size_t> out;
    for (const TextRange& r : ranges_)
        if (r.page == page)
            for (std::size_t g = r.start; g < r.end; ++g) out.push_back(g);
    return out;
}

std::string area_text(const PageText& text, const Rect& rect) {
    return text.column_text(text.glyphs_in(rect));
}

} // namespace quillery::canvas
