#include "text/orderings.hpp"

#include "text/unicode.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace quillery::text {

namespace {

constexpr std::uint64_t kNoRank = std::numeric_limits<std::uint64_t>::max();
// Shortest height a visual line counts with, so that empty or inverted boxes
// still give a usable median.
constexpr float kMinLineHeight = 0.1f;

template <typename T, typename Key>
void stable_up(std::span<T> list, Key key) {
    std::stable_sort(list.begin(), list.end(),
                     [&](const T& a, const T& b) { return key(a) < key(b); });
}

template <typename T, typename Key>
void stable_down(std::span<T> list, Key key) {
    std::stable_sort(list.begin(), list.end(),
                     [&](const T& a, const T& b) { return key(b) < key(a); });
}

// The record at a position, or null past the table.
template <typename T>
const T* lookup(std::span<const T> table, std::uint64_t position) {
    return position < table.size() ? &table[position] : nullptr;
}

const TextGlyph* lookup_ref(std::span<const TextGlyph* const> refs, std::uint64_t position) {
    return position < refs.size() ? refs[position] : nullptr;
}

// Keys of positions without a record are +0.
std::int32_t x0_key(const TextGlyph* g) {
    return total_order_key(g ? g->rect.x0 : 0.0f);
}


} // namespace

std::int32_t total_order_key(float value) {
    const auto b = std::bit_cast<std::int32_t>(value);
    // Negative values have their magnitude bits flipped so that a larger
    // magnitude sorts lower; positive values are unchanged.
    const auto sign_fill = static_cast<std::uint32_t>(b >> 31);
    return b ^ static_cast<std::int32_t>(sign_fill >> 1);
}

void sort_floats(std::span<float> values) {
    std::sort(values.begin(), values.end(), total_less);
}

void sort_positions(std::span<std::uint64_t> positions) {
    std::sort(positions.begin(), positions.end());
}

void sort_selection_rects(std::span<Box> rects) {
    stable_up(rects, [](const Box& r) { return total_order_key(r.x0); });
}

bool page_reads_right_to_left(std::u32string_view characters) {
    std::size_t rtl = 0, ltr = 0;
    for (const char32_t c : characters) {
        switch (u_charDirection(static_cast<UChar32>(c))) {
        case U_RIGHT_TO_LEFT:
        case U_RIGHT_TO_LEFT_ARABIC: ++rtl; break;
        case U_LEFT_TO_RIGHT: ++ltr; break;
        default: break;
        }
    }
    return rtl > ltr;
}

void sort_columns(std::span<TextColumn> columns, bool right_to_left) {
    auto key = [](const TextColumn& c) { return total_order_key(c.box.x0); };
    if (right_to_left)
        stable_down(columns, key);
    else
        stable_up(columns, key);
}

float line_height(float top, float bottom) {
    const float h = bottom - top;
    return std::isnan(h) || h < kMinLineHeight ? kMinLineHeight : h;
}

std::optional<float> median_line_height(std::span<float> heights) {
    if (heights.empty()) return std::nullopt;
    sort_floats(heights);
    return heights[heights.size() / 2];
}

float flow_top_edge(std::span<const std::uint64_t> glyphs, std::span<const TextGlyph> table) {
    float top = std::numeric_limits<float>::infinity();
    for (const std::uint64_t g : glyphs) {
        const TextGlyph* glyph = lookup(table, g);
        if (!glyph || std::isnan(glyph->rect.y0)) continue;
        if (total_less(glyph->rect.y0, top)) top = glyph->rect.y0;
    }
    return top;
}

void sort_direction_flows(std::span<Flow> flows) {
    stable_up(flows, [](const Flow& f) { return total_order_key(f.top); });
}

std::vector<std::uint64_t> flow_rank_table(std::span<const Flow> ordered_flows,
                                           std::size_t glyph_count) {
    std::vector<std::uint64_t> ranks(glyph_count, kNoRank);
    std::uint64_t n = 0;
    for (const Flow& flow : ordered_flows)
        for (const std::uint64_t g : flow.order)
            if (g < ranks.size()) ranks[g] = n++;
    return ranks;
}

std::uint64_t flow_rank(const Flow& flow, std::span<const std::uint64_t> ranks) {
    std::uint64_t rank = kNoRank;
    for (const std::uint64_t g : flow.order)
        if (g < ranks.size()) rank = std::min(rank, ranks[g]);
    return rank;
}

void sort_oblique_flows(std::span<Flow> flows, std::span<const std::uint64_t> ranks) {
    stable_up(flows, [&](const Flow& f) { return flow_rank(f, ranks); });
}

void sort_replacement_spans(std::span<ReplacementSpan> spans) {
    stable_up(spans, [](const ReplacementSpan& s) { return s.start; });
}

namespace vo_table {

float glyph_centre(const Box& box) {
    return box.y0 * 0.5f + box.y1 * 0.5f;
}

void sort_line_pass(std::span<std::uint64_t> positions, std::span<const TextGlyph> glyphs) {
    auto key = [&](std::uint64_t p) {
        const TextGlyph* g = lookup(glyphs, p);
        return std::pair(total_order_key(g ? glyph_centre(g->rect) : 0.0f), p);
    };
    stable_up(positions, key);
}

void sort_line_glyphs(std::span<std::uint64_t> positions, std::span<const TextGlyph> glyphs) {
    stable_up(positions, [&](std::uint64_t p) { return std::pair(x0_key(lookup(glyphs, p)), p); });
}

void sort_row_groups(std::span<RowGroup> groups) {
    stable_up(groups, [](const RowGroup& g) { return g.first; });
}

} // namespace vo_table

float block_centre(const Box& box) {
    return (box.y0 + box.y1) * 0.5f;
}

bool is_right_to_left_code_point(char32_t c) {
    return (c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) ||
           (c >= 0xFE70 && c <= 0xFEFF) || (c >= 0x10800 && c <= 0x10FFF) ||
           (c >= 0x1E800 && c <= 0x1EFFF);
}

bool band_is_right_to_left(std::span<const std::uint64_t> band, std::span<const TextColumn> blocks,
                           std::span<const TextGlyph> glyphs) {
    if (band.empty()) return false;
    for (const std::uint64_t b : band) {
        const TextColumn* block = lookup(blocks, b);
        if (!block) return false;
        const bool has_rtl =
            std::any_of(block->positions.begin(), block->positions.end(), [&](std::uint64_t p) {
                const TextGlyph* g = lookup(glyphs, p);
                if (!g) return false;
                bool found = false;
                for_each_code_point(
                    g->text, [&](char32_t c) { found = found || is_right_to_left_code_point(c); });
                return found;
            });
        if (!has_rtl) return false;
    }
    return true;
}

void sort_blocks(std::span<std::uint64_t> blocks_order, std::span<const TextColumn> blocks) {
    stable_up(blocks_order, [&](std::uint64_t p) {
        const TextColumn* b = lookup(blocks, p);
        return total_order_key(b ? block_centre(b->box) : 0.0f);
    });
}

void sort_band(std::span<std::uint64_t> band, std::span<const TextColumn> blocks,
               bool right_to_left) {
    auto key = [&](std::uint64_t p) {
        const TextColumn* b = lookup(blocks, p);
        return total_order_key(b ? b->box.x0 : 0.0f);
    };
    if (right_to_left)
        stable_down(band, key);
    else
        stable_up(band, key);
}

void sort_segments(std::span<std::uint64_t> positions, std::span<const Seg> segments) {
    stable_up(positions, [&](std::uint64_t p) {
        const Seg* s = lookup(segments, p);
        return total_order_key(s ? s->box.y0 : 0.0f);
    });
}

void sort_glyphs_by_left(std::span<std::uint64_t> positions,
                         std::span<const TextGlyph* const> refs) {
    std::sort(positions.begin(), positions.end(), [&](std::uint64_t a, std::uint64_t b) {
        return std::pair(x0_key(lookup_ref(refs, a)), a) <
               std::pair(x0_key(lookup_ref(refs, b)), b);
    });
}

void sort_zero_width_glyphs(std::span<std::uint64_t> positions,
                            std::span<const TextGlyph* const> refs) {
    stable_up(positions, [&](std::uint64_t p) { return x0_key(lookup_ref(refs, p)); });
}

void sort_glyph_sweep(std::span<SweepGlyph> sweep, std::span<const TextGlyph* const> refs) {
    auto key = [&](const SweepGlyph& s) {
        return std::pair(x0_key(lookup_ref(refs, s.glyph)), s.glyph);
    };
    std::sort(sweep.begin(), sweep.end(),
              [&](const SweepGlyph& a, const SweepGlyph& b) { return key(a) < key(b); });
}

void sort_rows(std::span<Row> rows) {
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        return std::pair(total_order_key(a.left), a.first_content) <
               std::pair(total_order_key(b.left), b.first_content);
    });
}

void sort_units(std::span<Unit> units) {
    std::sort(units.begin(), units.end(), [](const Unit& a, const Unit& b) {
        return std::pair(total_order_key(a.left), a.first_content) <
               std::pair(total_order_key(b.left), b.first_content);
    });
}

} // namespace quillery::text
