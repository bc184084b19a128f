#include "fonts/opentype.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

namespace quillery::fonts {
namespace {

std::optional<std::uint16_t> u16(base::ByteSpan d, std::size_t at) {
    if (at > d.size() || d.size() - at < 2) return std::nullopt;
    return static_cast<std::uint16_t>(d[at] << 8 | d[at + 1]);
}

std::optional<std::uint32_t> u32(base::ByteSpan d, std::size_t at) {
    if (at > d.size() || d.size() - at < 4) return std::nullopt;
    return std::uint32_t(d[at]) << 24 | std::uint32_t(d[at + 1]) << 16 |
           std::uint32_t(d[at + 2]) << 8 | std::uint32_t(d[at + 3]);
}

constexpr std::uint32_t tag_value(std::string_view tag) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i)
        v = v << 8 | (i < tag.size() ? static_cast<std::uint8_t>(tag[i]) : 0x20);
    return v;
}

std::optional<std::uint16_t> nonzero(std::uint32_t glyph) {
    if (glyph == 0 || glyph > 0xFFFF) return std::nullopt;
    return static_cast<std::uint16_t>(glyph);
}

std::optional<std::uint16_t> lookup_format4(base::ByteSpan d, std::uint32_t code) {
    if (code > 0xFFFF) return std::nullopt;
    const auto seg_x2 = u16(d, 6);
    if (!seg_x2) return std::nullopt;
    const std::size_t segments = *seg_x2 / 2;
    const std::size_t ends = 14, starts = 16 + std::size_t(*seg_x2);
    const std::size_t deltas = starts + *seg_x2, range_offsets = deltas + *seg_x2;
    // The first segment whose end is at or above the code.
    std::size_t lo = 0, hi = segments;
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        const auto end = u16(d, ends + 2 * mid);
        if (!end) return std::nullopt;
        if (*end < code)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo == segments) return std::nullopt;
    const auto start = u16(d, starts + 2 * lo);
    const auto delta = u16(d, deltas + 2 * lo);
    const std::size_t range_at = range_offsets + 2 * lo;
    const auto range = u16(d, range_at);
    if (!start || !delta || !range || code < *start) return std::nullopt;
    if (*range == 0) return nonzero((code + *delta) & 0xFFFF);
    const auto glyph = u16(d, range_at + *range + 2 * (code - *start));
    if (!glyph || *glyph == 0) return std::nullopt;
    return nonzero((*glyph + *delta) & 0xFFFF);
}

std::optional<std::uint16_t> lookup_groups(base::ByteSpan d, std::uint32_t code, bool constant) {
    const auto count = u32(d, 12);
    if (!count || d.size() < 16) return std::nullopt;
    const std::size_t groups = std::min<std::size_t>(*count, (d.size() - 16) / 12);
    std::size_t lo = 0, hi = groups;
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (*u32(d, 16 + 12 * mid + 4) < code)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo == groups) return std::nullopt;
    const std::size_t at = 16 + 12 * lo;
    const std::uint32_t first = *u32(d, at), glyph = *u32(d, at + 8);
    if (code < first) return std::nullopt;
    if (constant) return nonzero(glyph);
    const std::uint64_t g = std::uint64_t(glyph) + (code - first);
    return g > 0xFFFF ? std::nullopt : nonzero(static_cast<std::uint32_t>(g));
}

bool readable(std::uint16_t format) {
    return format == 0 || format == 4 || format == 6 || format == 12 || format == 13;
}

} // namespace

std::optional<std::uint16_t> CharMapTable::lookup(std::uint32_t code) const {
    switch (format) {
    case 0: {
        if (code > 0xFF || data.size() < 6 + 256) return std::nullopt;
        return nonzero(data[6 + code]);
    }
    case 4: return lookup_format4(data, code);
    case 6: {
        const auto first = u16(data, 6), count = u16(data, 8);
        if (!first || !count || code < *first || code - *first >= *count) return std::nullopt;
        const auto glyph = u16(data, 10 + 2 * std::size_t(code - *first));
        return glyph ? nonzero(*glyph) : std::nullopt;
    }
    case 12: return lookup_groups(data, code, false);
    case 13: return lookup_groups(data, code, true);
    default: return std::nullopt;
    }
}

void CharMapTable::visit_mappings(
    const std::function<bool(std::uint32_t, std::uint16_t)>& f) const {
    std::uint32_t budget = MAX_MAPPING_VISITS;
    // Visits codes first..last through lookup(); false once f or the budget stops.
    const auto run = [&](std::uint32_t first, std::uint32_t last) {
        for (std::uint64_t code = first; code <= last; ++code) {
            if (budget == 0) return false;
            --budget;
            const auto glyph = lookup(static_cast<std::uint32_t>(code));
            if (glyph && !f(static_cast<std::uint32_t>(code), *glyph)) return false;
        }
        return true;
    };
    switch (format) {
    case 0: run(0, 0xFF); return;
    case 6: {
        const auto first = u16(data, 6), count = u16(data, 8);
        if (first && count && *count > 0)
            run(*first, std::min<std::uint32_t>(*first + *count - 1u, 0xFFFF));
        return;
    }
    case 4: {
        const auto seg_x2 = u16(data, 6);
        if (!seg_x2) return;
        const std::size_t starts = 16 + std::size_t(*seg_x2);
        for (std::size_t i = 0; i < *seg_x2 / 2u; ++i) {
            const auto end = u16(data, 14 + 2 * i), start = u16(data, starts + 2 * i);
            if (!end || !start) return;
            if (*start <= *end && !run(*start, *end)) return;
        }
        return;
    }
    case 12:
    case 13: {
        const auto count = u32(data, 12);
        if (!count || data.size() < 16) return;
        const std::size_t groups = std::min<std::size_t>(*count, (data.size() - 16) / 12);
        for (std::size_t i = 0; i < groups; ++i) {
            const std::uint32_t first = *u32(data, 16 + 12 * i), last = *u32(data, 20 + 12 * i),
                                glyph = *u32(data, 24 + 12 * i);
            if (first > last || first > 0x10FFFF) continue;
            const std::uint32_t end = std::min<std::uint32_t>(last, 0x10FFFF);
            if (format == 13) {
                // One glyph for the whole group: skip groups that map to nothing.
                if (glyph == 0 || glyph > 0xFFFF) continue;
                for (std::uint64_t code = first; code <= end; ++code) {
                    if (budget == 0) return;
                    --budget;
                    if (!f(static_cast<std::uint32_t>(code), static_cast<std::uint16_t>(glyph)))
                        return;
                }
                continue;
            }
            for (std::uint64_t code = first; code <= end; ++code) {
                if (budget == 0) return;
                --budget;
                const std::uint64_t g = std::uint64_t(glyph) + (code - first);
                if (g > 0xFFFF) break;
                if (g != 0 && !f(static_cast<std::uint32_t>(code), static_cast<std::uint16_t>(g)))
                    return;
            }
        }
        return;
    }
    default: return;
    }
}

std::optional<std::uint16_t> OpenTypeFace::lookup_any(std::uint32_t code) const {
    for (const CharMapTable& t : char_maps_)
        if (const auto g = t.lookup(code)) return g;
    return std::nullopt;
}

FontResult<OpenTypeFace> OpenTypeFace::open_single(base::ByteSpan data) {
    if (const auto magic = u32(data, 0); magic && *magic == tag_value("ttcf"))
        return std::unexpected(FontError("a font collection where a single font was expected"));
    return open(data, 0);
}

FontResult<OpenTypeFace> OpenTypeFace::open(base::ByteSpan data, std::uint32_t index) {
    constexpr std::uint32_t TRUETYPE = 0x00010000, CFF = tag_value("OTTO"),
                            APPLE = tag_value("true"), COLLECTION = tag_value("ttcf");
    const auto magic = u32(data, 0);
    if (!magic) return std::unexpected(FontError("the font file is too short"));
    std::size_t offset = 0;
    if (*magic == COLLECTION) {
        const auto count = u32(data, 8);
        if (!count || index >= *count)
            return std::unexpected(
                FontError(fmt::format("the font collection has no face {}", index)));
        const auto at = u32(data, 12 + 4 * std::size_t(index));
        if (!at) return std::unexpected(FontError("the font collection's header is truncated"));
        offset = *at;
    } else if (index != 0) {
        return std::unexpected(FontError(fmt::format("the font file has no face {}", index)));
    }
    const auto version = u32(data, offset);
    if (!version || (*version != TRUETYPE && *version != CFF && *version != APPLE))
        return std::unexpected(FontError("not an OpenType or TrueType font"));
    const auto count = u16(data, offset + 4);
    if (!count || data.size() - offset < 12 || (data.size() - offset - 12) / 16 < *count)
        return std::unexpected(FontError("the font's table directory is truncated"));

    OpenTypeFace face;
    face.tables_.reserve(*count);
    for (std::size_t i = 0; i < *count; ++i) {
        const std::size_t rec = offset + 12 + 16 * i;
        const std::uint32_t tag = *u32(data, rec), at = *u32(data, rec + 8),
                            length = *u32(data, rec + 12);
        if (at > data.size() || data.size() - at < length) continue; // points outside the file
        face.tables_.push_back({tag, data.subspan(at, length)});
    }

    if (const auto head = face.table("head"); head && head->size() >= 54)
        face.units_per_em_ = *u16(*head, 18);
    if (const auto maxp = face.table("maxp"); maxp && maxp->size() >= 6)
        face.glyph_count_ = *u16(*maxp, 4);
    if (const auto hhea = face.table("hhea"); hhea && hhea->size() >= 36) {
        face.long_metrics_ = *u16(*hhea, 34);
        face.hmtx_ = face.table("hmtx").value_or(base::ByteSpan{});
    }

    if (const auto cmap = face.table("cmap")) {
        const std::size_t subtables = u16(*cmap, 2).value_or(0);
        for (std::size_t i = 0; i < subtables; ++i) {
            const auto platform = u16(*cmap, 4 + 8 * i), encoding = u16(*cmap, 6 + 8 * i);
            const auto at = u32(*cmap, 8 + 8 * i);
            if (!platform || !encoding || !at) break;
            const auto format = u16(*cmap, *at);
            if (!format) continue;
            base::ByteSpan sub = cmap->subspan(*at);
            // Formats 12 and 13 state a 32-bit length. The 16-bit lengths of the
            // older formats overflow in large fonts, so those run to the table's end.
            if (*format == 12 || *format == 13)
                if (const auto length = u32(sub, 4))
                    sub = sub.first(std::min<std::size_t>(*length, sub.size()));
            face.char_maps_.push_back({*platform, *encoding, *format, sub});
        }
        static constexpr std::array<std::pair<std::uint16_t, std::uint16_t>, 8> PREFERENCE{
            {{3, 10}, {0, 6}, {0, 4}, {3, 1}, {0, 3}, {0, 2}, {0, 1}, {0, 0}}};
        for (const auto& [platform, encoding] : PREFERENCE) {
            for (const CharMapTable& t : face.char_maps_) {
                if (t.platform == platform && t.encoding == encoding && readable(t.format)) {
                    face.char_map_ = t;
                    break;
                }
            }
            if (face.char_map_) break;
        }
        if (!face.char_map_) {
            for (const CharMapTable& t : face.char_maps_) {
                if (t.symbol() && readable(t.format)) {
                    face.char_map_ = t;
                    break;
                }
            }
        }
    }
    return face;
}

std::optional<base::ByteSpan> OpenTypeFace::table(std::string_view tag) const {
    const std::uint32_t want = tag_value(tag);
    for (const TableRecord& t : tables_)
        if (t.tag == want) return t.data;
    return std::nullopt;
}

std::optional<std::uint16_t> OpenTypeFace::advance(std::uint16_t glyph) const {
    if (long_metrics_ == 0) return std::nullopt;
    if (glyph_count_ != 0 && glyph >= glyph_count_) return std::nullopt;
    const std::size_t entry = std::min<std::size_t>(glyph, long_metrics_ - 1u);
    return u16(hmtx_, 4 * entry);
}

std::optional<std::uint16_t> OpenTypeFace::glyph_index(char32_t c) const {
    if (!char_map_) return std::nullopt;
    if (const auto g = char_map_->lookup(c)) return g;
    if (char_map_->symbol() && c <= 0xFF) return char_map_->lookup(0xF000 + c);
    return std::nullopt;
}

} // namespace quillery::fonts
