#include "fonts/embedded_program.hpp"

#include <map>

#include "cos/stream_filters.hpp"
#include "fonts/opentype.hpp"
#include "fonts/pdf.hpp"
#include "fonts/pdf_detail.hpp"
#include "fonts/subset.hpp"

namespace quillery::fonts {

using namespace detail;

namespace {

std::uint32_t be32(base::ByteSpan d, std::size_t at) {
    return std::uint32_t(d[at]) << 24 | std::uint32_t(d[at + 1]) << 16 |
           std::uint32_t(d[at + 2]) << 8 | d[at + 3];
}

void put16(base::ByteVector& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

void put32(base::ByteVector& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void write32(base::ByteVector& out, std::size_t at, std::uint32_t v) {
    for (std::size_t i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

// Whether the face's Unicode character map maps some code to a real glyph.
bool maps_something(const OpenTypeFace& face) {
    if (!face.char_map()) return false;
    bool found = false;
    face.char_map()->for_each_mapping([&](std::uint32_t, std::uint16_t) {
        found = true;
        return false;
    });
    return found;
}

std::optional<base::ByteVector> synthesised(const cos::Document& doc, const cos::Dict& font,
                                            base::ByteSpan program, const OpenTypeFace& face) {
    if (const auto cmap = face.table("cmap"); !cmap || cmap->size() < 4) return std::nullopt;
    const Metrics m = Metrics::from_dict(doc, font);
    if (m.composite) return std::nullopt;
    std::map<char32_t, std::uint16_t> mapped;
    for (std::uint32_t code = 0; code < 256; ++code) {
        const auto text = m.unicode.text(code);
        if (!text || text->empty()) continue;
        std::size_t pos = 0;
        const char32_t c = utf::next(*text, pos);
        if (pos != text->size()) continue; // a ligature or longer text
        auto glyph = face.lookup_any(code);
        if (!glyph) glyph = face.lookup_any(code + 0xF000);
        if (glyph) mapped.emplace(c, *glyph); // the lowest code wins
    }
    if (mapped.empty()) return std::nullopt;
    return with_unicode_cmap(program, {mapped.begin(), mapped.end()});
}

} // namespace

std::optional<base::ByteVector>
with_unicode_cmap(base::ByteSpan program,
                  const std::vector<std::pair<char32_t, std::uint16_t>>& pairs) {
    if (pairs.empty() || program.size() < 6) return std::nullopt;
    const std::uint32_t tables = std::uint32_t(program[4]) << 8 | program[5];
    if (tables < 1 || tables > MAX_PATCHED_TABLES) return std::nullopt;
    std::optional<std::size_t> cmap_record, head_record;
    for (std::size_t i = 0; i < tables; ++i) {
        const std::size_t record = 12 + 16 * i;
        if (record + 16 > program.size()) return std::nullopt;
        const std::string_view tag(reinterpret_cast<const char*>(program.data() + record), 4);
        if (tag == "cmap") cmap_record = record;
        if (tag == "head") head_record = record;
    }
    if (!cmap_record) return std::nullopt;

    base::ByteVector table;
    const std::uint32_t n = static_cast<std::uint32_t>(pairs.size());
    table.reserve(28 + 12 * std::size_t(n));
    put16(table, 0);
    put16(table, 1);
    put16(table, 3);
    put16(table, 10);
    put32(table, 12);
    put16(table, 12);
    put16(table, 0);
    put32(table, 16 + 12 * n);
    put32(table, 0);
    put32(table, n);
    for (const auto& [c, glyph] : pairs) {
        put32(table, c);
        put32(table, c);
        put32(table, glyph);
    }

    base::ByteVector out(program.begin(), program.end());
    while (out.size() % 4 != 0) out.push_back(0);
    const std::uint64_t offset = out.size();
    if (offset + table.size() >= (std::uint64_t{1} << 32)) return std::nullopt;
    write32(out, *cmap_record + 4, sfnt_checksum(table));
    write32(out, *cmap_record + 8, static_cast<std::uint32_t>(offset));
    write32(out, *cmap_record + 12, static_cast<std::uint32_t>(table.size()));
    out.insert(out.end(), table.begin(), table.end());

    if (head_record) {
        const std::uint64_t adjustment = std::uint64_t{be32(out, *head_record + 8)} + 8;
        if (adjustment + 4 > out.size()) return std::nullopt;
        write32(out, adjustment, 0);
        write32(out, adjustment, 0xB1B0AFBAu - sfnt_checksum(out));
    }
    return out;
}

std::optional<base::ByteVector> embedded_sfnt(const cos::Document& doc, const cos::Dict& font) {
    cos::DecodeBudget budget(EMBEDDED_SFNT_BUDGET);
    return embedded_sfnt_within(doc, font, budget);
}

std::optional<base::ByteVector>
embedded_sfnt_within(const cos::Document& doc, const cos::Dict& font, cos::DecodeBudget& budget) {
    std::optional<cos::Dict> holder;
    if (const auto fonts = resolved(doc, font, "DescendantFonts")) {
        if (const cos::Array* list = fonts->as_array(); list && !list->empty()) {
            const cos::Object first = list->front();
            holder = dict(doc, &first);
        }
    }
    const cos::Dict& owner = holder ? *holder : font;
    const auto descriptor = dict(doc, raw_entry(owner, "FontDescriptor"));
    if (!descriptor) return std::nullopt;

    for (const std::string_view key : {"FontFile2", "FontFile3"}) {
        const auto object = resolved(doc, *descriptor, key);
        if (!object || !object->as_stream()) continue;
        auto bytes = budget.charge(
            *object->as_stream(), MAX_FONT_STREAM, [&](const cos::Stream& s, std::uint64_t limit) {
                return cos::decode_stream(&doc, s,
                                          cos::DecodeRequest{.limit = limit, .counted = true});
            });
        if (!bytes) continue;
        const auto face = OpenTypeFace::open(*bytes, 0);
        if (!face || face->units_per_em() == 0) continue;
        if (maps_something(*face)) return std::move(*bytes);
        auto patched = synthesised(doc, font, *bytes, *face);
        if (!patched) continue;
        const auto check = OpenTypeFace::open_single(*patched);
        if (!check || !maps_something(*check)) continue;
        return patched;
    }
    return std::nullopt;
}

} // namespace quillery::fonts
