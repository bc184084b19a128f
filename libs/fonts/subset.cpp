#include "fonts/subset.hpp"

#include <array>
#include <map>
#include <memory>
#include <optional>

#include <hb-subset.h>
#include <hb.h>

#include "base/result.hpp"
#include "fonts/encodings.hpp"
#include "fonts/opentype.hpp"

namespace quillery::fonts {
namespace {

FontError fail(const char* message) {
    return FontError(message);
}

std::uint16_t be16(base::ByteSpan d, std::size_t at) {
    return static_cast<std::uint16_t>(d[at] << 8 | d[at + 1]);
}

std::uint32_t be32(base::ByteSpan d, std::size_t at) {
    return std::uint32_t(d[at]) << 24 | std::uint32_t(d[at + 1]) << 16 |
           std::uint32_t(d[at + 2]) << 8 | d[at + 3];
}

void put32(base::ByteVector& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void write32(base::ByteVector& out, std::size_t at, std::uint32_t v) {
    for (std::size_t i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

void write16(base::ByteVector& out, std::size_t at, std::uint16_t v) {
    out[at] = static_cast<std::uint8_t>(v >> 8);
    out[at + 1] = static_cast<std::uint8_t>(v);
}

// The tables of a program as views into its bytes: what tables() reads,
// without copying a multi-megabyte program table by table.
using TableSpans = std::map<std::uint32_t, base::ByteSpan>;

template <class Map>
std::optional<base::ByteSpan> find(const Map& map, std::string_view tag) {
    const auto it = map.find(table_tag(tag));
    if (it == map.end()) return std::nullopt;
    return base::ByteSpan(it->second);
}

FontResult<TableSpans> table_spans(base::ByteSpan program) {
    if (program.size() < 4 || program.size() > MAX_SUBSET_PROGRAM || be32(program, 0) != 0x00010000)
        return std::unexpected(fail("unsupported font container"));
    if (program.size() <= 5) return std::unexpected(fail("truncated font"));
    const std::size_t count = be16(program, 4);
    if (count == 0 || count > MAX_SUBSET_TABLES) return std::unexpected(fail("font table budget"));
    const std::size_t directory_end = 12 + 16 * count;
    struct Range {
        std::size_t offset, end;
    };
    std::vector<Range> seen;
    std::size_t total = 0;
    TableSpans map;
    for (std::size_t i = 0; i < count; ++i) {
        if (16 * (i + 1) > program.size()) return std::unexpected(fail("truncated font directory"));
        const std::size_t rec = 12 + 16 * i;
        if (rec + 16 > program.size()) return std::unexpected(fail("truncated font"));
        const std::uint32_t tag = be32(program, rec);
        const std::size_t offset = be32(program, rec + 8), length = be32(program, rec + 12);
        const std::size_t end = offset + length; // both below 2^32: no overflow in 64 bits
        if (end > program.size()) return std::unexpected(fail("font table range"));
        total += length;
        if (total > program.size()) return std::unexpected(fail("overlapping font tables"));
        for (const Range& r : seen)
            if (r.end > offset && r.offset < end)
                return std::unexpected(fail("overlapping font tables"));
        if (offset < directory_end) return std::unexpected(fail("invalid font directory"));
        const auto [it, added] = map.try_emplace(tag, program.subspan(offset, length));
        if (!added) return std::unexpected(fail("invalid font directory"));
        if (length > 0) seen.push_back({offset, end});
    }
    return map;
}

template <class Map>
FontResult<base::ByteSpan> glyph_of(const Map& map, std::uint16_t id) {
    const auto maxp = find(map, "maxp");
    if (!maxp) return std::unexpected(fail("missing TrueType table"));
    if (maxp->size() < 6) return std::unexpected(fail("truncated font"));
    if (id >= be16(*maxp, 4)) return std::unexpected(fail("glyph outside font"));
    const auto loca = find(map, "loca"), glyf = find(map, "glyf"), head = find(map, "head");
    if (!loca || !glyf || !head) return std::unexpected(fail("missing TrueType table"));
    if (head->size() < 52) return std::unexpected(fail("truncated font"));
    const std::uint16_t format = be16(*head, 50);
    std::size_t start = 0, end = 0;
    if (format == 1) {
        if (loca->size() < 4 * (std::size_t{id} + 2))
            return std::unexpected(fail("truncated font"));
        start = be32(*loca, 4 * std::size_t{id});
        end = be32(*loca, 4 * std::size_t{id} + 4);
    } else if (format == 0) {
        if (loca->size() < 2 * (std::size_t{id} + 2))
            return std::unexpected(fail("truncated font"));
        start = 2 * std::size_t{be16(*loca, 2 * std::size_t{id})};
        end = 2 * std::size_t{be16(*loca, 2 * std::size_t{id} + 2)};
    } else {
        return std::unexpected(fail("invalid loca format"));
    }
    if (end < start || end > glyf->size()) return std::unexpected(fail("invalid glyph range"));
    return glyf->subspan(start, end - start);
}

// The program from its tables, "head" with checkSumAdjustment already zero.
FontResult<base::ByteVector> build(const TableSpans& map) {
    if (map.size() >= 65536) return std::unexpected(fail("table count"));
    const auto count = static_cast<std::uint16_t>(map.size());
    std::uint16_t power = 1, log2 = 0;
    while (power * 2u <= count) {
        power = static_cast<std::uint16_t>(power * 2);
        ++log2;
    }
    std::size_t offset = 12 + 16 * std::size_t{count};
    std::size_t size = offset;
    for (const auto& [tag, data] : map) {
        size += (data.size() + 3) / 4 * 4;
        if (size > MAX_SUBSET_PROGRAM) return std::unexpected(fail("subset font budget"));
    }
    base::ByteVector out;
    out.reserve(size);
    put32(out, 0x00010000);
    out.push_back(static_cast<std::uint8_t>(count >> 8));
    out.push_back(static_cast<std::uint8_t>(count));
    const auto search_range = static_cast<std::uint16_t>(16 * power);
    for (const std::uint16_t v :
         {search_range, log2, static_cast<std::uint16_t>(16 * count - search_range)}) {
        out.push_back(static_cast<std::uint8_t>(v >> 8));
        out.push_back(static_cast<std::uint8_t>(v));
    }
    std::size_t head_at = 0;
    for (const auto& [tag, data] : map) {
        put32(out, tag);
        put32(out, sfnt_checksum(data));
        put32(out, static_cast<std::uint32_t>(offset));
        put32(out, static_cast<std::uint32_t>(data.size()));
        if (tag == table_tag("head")) head_at = offset;
        offset += (data.size() + 3) / 4 * 4;
    }
    for (const auto& [tag, data] : map) {
        out.insert(out.end(), data.begin(), data.end());
        out.resize((out.size() + 3) / 4 * 4, 0);
    }
    if (head_at + 12 > out.size()) return std::unexpected(fail("checksum range"));
    write32(out, head_at + 8, 0xB1B0AFBAu - sfnt_checksum(out));
    return out;
}

// The component glyph IDs of a glyph, appended to `out`.
FontResult<void> components(base::ByteSpan g, std::vector<std::uint16_t>& out) {
    if (g.empty()) return {};
    if (g.size() == 1) return std::unexpected(fail("truncated font"));
    if (static_cast<std::int16_t>(be16(g, 0)) >= 0) return {}; // a simple glyph
    constexpr std::uint16_t ARG_1_AND_2_ARE_WORDS = 0x0001, WE_HAVE_A_SCALE = 0x0008,
                            MORE_COMPONENTS = 0x0020, WE_HAVE_AN_X_AND_Y_SCALE = 0x0040,
                            WE_HAVE_A_TWO_BY_TWO = 0x0080;
    std::size_t at = 10;
    for (std::size_t count = 1;; ++count) {
        // Offsets stay far below SIZE_MAX: a glyph lies inside a 16 MiB program.
        if (at > g.size() || g.size() - at < 4) return std::unexpected(fail("truncated font"));
        const std::uint16_t flags = be16(g, at), id = be16(g, at + 2);
        std::size_t end = at + 4 + ((flags & ARG_1_AND_2_ARE_WORDS) ? 4 : 2);
        if (flags & WE_HAVE_A_SCALE)
            end += 2;
        else if (flags & WE_HAVE_AN_X_AND_Y_SCALE)
            end += 4;
        else if (flags & WE_HAVE_A_TWO_BY_TWO)
            end += 8;
        if (end > g.size()) return std::unexpected(fail("truncated composite"));
        out.push_back(id);
        if (!(flags & MORE_COMPONENTS)) return {};
        if (count == MAX_COMPONENTS) return std::unexpected(fail("composite budget"));
        at = end;
    }
}

struct HbDeleter {
    void operator()(hb_blob_t* b) const { hb_blob_destroy(b); }
    void operator()(hb_face_t* f) const { hb_face_destroy(f); }
    void operator()(hb_subset_input_t* i) const { hb_subset_input_destroy(i); }
};
template <class T>
using HbPtr = std::unique_ptr<T, HbDeleter>;

// HarfBuzz's subset of the program to the glyphs, glyph IDs retained: the
// blob that owns its bytes.
FontResult<HbPtr<hb_blob_t>> hb_subset(base::ByteSpan program, const std::set<std::uint16_t>& keep,
                                       std::uint16_t count) {
    HbPtr<hb_blob_t> blob(hb_blob_create(reinterpret_cast<const char*>(program.data()),
                                         static_cast<unsigned>(program.size()),
                                         HB_MEMORY_MODE_READONLY, nullptr, nullptr));
    HbPtr<hb_face_t> face(hb_face_create(blob.get(), 0));
    HbPtr<hb_subset_input_t> input(hb_subset_input_create_or_fail());
    if (!input) return std::unexpected(fail("subsetter rejected font"));
    hb_set_t* glyphs = hb_subset_input_glyph_set(input.get());
    for (const std::uint16_t g : keep) hb_set_add(glyphs, g);
    // With glyph IDs retained the subsetter's tables end at the highest glyph
    // kept; the last glyph makes them cover the whole glyph count. Its outline
    // is dropped again when glyf is rebuilt.
    hb_set_add(glyphs, count - 1u);
    hb_subset_input_set_flags(input.get(), HB_SUBSET_FLAGS_RETAIN_GIDS);
    HbPtr<hb_face_t> subset(hb_subset_or_fail(face.get(), input.get()));
    if (!subset) return std::unexpected(fail("subsetter rejected font"));
    HbPtr<hb_blob_t> out(hb_face_reference_blob(subset.get()));
    unsigned length = 0;
    const char* data = hb_blob_get_data(out.get(), &length);
    if (!data || length == 0) return std::unexpected(fail("subsetter rejected font"));
    return out;
}

base::ByteSpan blob_bytes(hb_blob_t* blob) {
    unsigned length = 0;
    const char* data = hb_blob_get_data(blob, &length);
    return {reinterpret_cast<const std::uint8_t*>(data), length};
}

// Whether the font's Unicode character map draws Arabic letters or
// presentation forms.
bool maps_arabic(const OpenTypeFace& face) {
    if (!face.char_map()) return false;
    static constexpr std::array<std::pair<char32_t, char32_t>, 3> RANGES{
        {{0x0600, 0x08FF}, {0xFB50, 0xFDFF}, {0xFE70, 0xFEFC}}};
    for (const auto& [first, last] : RANGES)
        for (char32_t c = first; c <= last; ++c)
            if (face.char_map()->lookup(c)) return true;
    return false;
}

} // namespace

// The 32-bit wrapping sum of big-endian words, a last partial word padded with zeros.
std::uint32_t sfnt_checksum(base::ByteSpan d) {
    std::uint32_t sum = 0;
    std::size_t i = 0;
    for (; i + 4 <= d.size(); i += 4) sum += be32(d, i);
    if (i < d.size()) {
        std::uint32_t last = 0;
        for (std::size_t k = 0; k < 4; ++k) last = last << 8 | (i + k < d.size() ? d[i + k] : 0);
        sum += last;
    }
    return sum;
}

FontResult<TableMap> tables(base::ByteSpan program) {
    const TableSpans spans = QTRY(table_spans(program));
    TableMap map;
    for (const auto& [tag, data] : spans)
        map.emplace_hint(map.end(), tag, base::ByteVector(data.begin(), data.end()));
    return map;
}

FontResult<base::ByteSpan> glyph(const TableMap& map, std::uint16_t id) {
    return glyph_of(map, id);
}

FontResult<base::ByteVector> construct(TableMap map) {
    const auto head = map.find(table_tag("head"));
    if (head == map.end() || head->second.size() < 12) return std::unexpected(fail("head range"));
    write32(head->second, 8, 0);
    TableSpans spans;
    for (const auto& [tag, data] : map) spans.emplace_hint(spans.end(), tag, data);
    return build(spans);
}

namespace {

// The glyph count of a program whose tables are `map`, with the face read
// from it, or why it may not be subset.
struct Checked {
    std::uint16_t count = 0;
    OpenTypeFace face;
};

FontResult<Checked> check(base::ByteSpan program, const TableSpans& map) {
    for (const std::string_view tag :
         {"fvar", "gvar", "CFF ", "CFF2", "COLR", "SVG ", "CBDT", "sbix"})
        if (map.contains(table_tag(tag))) return std::unexpected(fail("variable or non-glyf font"));
    if (!map.contains(table_tag("glyf")) || !map.contains(table_tag("loca")))
        return std::unexpected(fail("missing TrueType table"));
    if (const auto os2 = find(map, "OS/2")) {
        if (os2->size() < 10) return std::unexpected(fail("truncated font"));
        // Restricted licence, no subsetting, bitmap only.
        if ((be16(*os2, 8) & (0x0002 | 0x0100 | 0x0200)) != 0)
            return std::unexpected(fail("font embedding restrictions"));
    }
    auto face = OpenTypeFace::open_single(program);
    if (!face) return std::unexpected(fail("font parse"));
    const auto head = find(map, "head"), hhea = find(map, "hhea"), hmtx = find(map, "hmtx"),
               maxp = find(map, "maxp");
    if (!head || head->size() < 54) return std::unexpected(fail("head parse"));
    if (!hhea || hhea->size() < 36) return std::unexpected(fail("hhea parse"));
    // The long metrics must be there; the side bearings after them may be cut short.
    const std::size_t long_metrics = be16(*hhea, 34);
    if (!hmtx || long_metrics == 0 || hmtx->size() < 4 * long_metrics)
        return std::unexpected(fail("hmtx parse"));
    if (!maxp || maxp->size() < 6) return std::unexpected(fail("maxp parse"));
    const std::uint16_t count = be16(*maxp, 4);
    if (count == 0) return std::unexpected(fail("empty font"));
    QTRY(glyph_of(map, static_cast<std::uint16_t>(count - 1)));
    return Checked{count, std::move(*face)};
}

} // namespace

FontResult<std::uint16_t> glyph_count(base::ByteSpan program) {
    const TableSpans map = QTRY(table_spans(program));
    return QTRY(check(program, map)).count;
}

FontResult<base::ByteVector> retain_gids(base::ByteSpan program,
                                         const std::set<std::uint16_t>& glyphs) {
    // The input's tables are read once, as views: no table of a program of
    // several megabytes is copied unless it goes into the subset.
    const TableSpans input = QTRY(table_spans(program));
    const Checked checked = QTRY(check(program, input));
    const std::uint16_t count = checked.count;

    std::set<std::uint16_t> retained = glyphs;
    retained.insert(0);
    std::vector<std::uint16_t> work(retained.begin(), retained.end()), found;
    while (!work.empty()) {
        const std::uint16_t id = work.back();
        work.pop_back();
        found.clear();
        QTRY_VOID(components(QTRY(glyph_of(input, id)), found));
        for (const std::uint16_t c : found)
            if (retained.insert(c).second) work.push_back(c);
    }

    // The subsetter's tables stay in its blob; the output views them there.
    const HbPtr<hb_blob_t> subset = QTRY(hb_subset(program, retained, count));
    TableSpans output = QTRY(table_spans(blob_bytes(subset.get())));
    for (const std::string_view tag : {"head", "hhea", "hmtx", "maxp", "cmap", "OS/2", "gasp"})
        if (const auto t = find(input, tag)) output[table_tag(tag)] = *t;

    // Arabic needs its contextual forms: the whole GSUB and GDEF stay.
    if (maps_arabic(checked.face))
        for (const std::string_view tag : {"GSUB", "GDEF"})
            if (const auto t = find(input, tag)) output[table_tag(tag)] = *t;

    base::ByteVector glyf, loca;
    loca.reserve(4 * (std::size_t{count} + 1));
    // Every retained glyph is below the count (the closure read each one), so
    // the glyphs are met in order by walking the set beside the IDs.
    auto next = retained.begin();
    for (std::uint32_t id = 0; id < count; ++id) {
        put32(loca, static_cast<std::uint32_t>(glyf.size()));
        if (next == retained.end() || *next != id) continue;
        ++next;
        const base::ByteSpan g = QTRY(glyph_of(input, static_cast<std::uint16_t>(id)));
        glyf.insert(glyf.end(), g.begin(), g.end());
        if (glyf.size() % 2 != 0) glyf.push_back(0);
    }
    put32(loca, static_cast<std::uint32_t>(glyf.size()));
    output[table_tag("glyf")] = glyf;
    output[table_tag("loca")] = loca;

    // "head" is the one input table changed: long offsets in loca, and the
    // checksum adjustment zero until the whole program's sum is known.
    const base::ByteSpan input_head = output[table_tag("head")];
    base::ByteVector head(input_head.begin(), input_head.end());
    if (head.size() < 52) return std::unexpected(fail("head range"));
    write16(head, 50, 1);
    write32(head, 8, 0);
    output[table_tag("head")] = head;

    base::ByteVector result = QTRY(build(output));
    // The subset is read back as any program would be.
    QTRY(glyph_count(result));
    return result;
}

FontResult<std::vector<std::uint16_t>>
simple_gids(base::ByteSpan program, std::string_view base_encoding, base::ByteSpan codes) {
    const std::array<char32_t, 256>* table = nullptr;
    if (base_encoding == "StandardEncoding")
        table = &encodings::STANDARD;
    else if (base_encoding == "MacRomanEncoding")
        table = &encodings::MAC_ROMAN;
    else if (base_encoding == "WinAnsiEncoding")
        table = &encodings::WIN_ANSI;
    else
        return std::unexpected(fail("unusual simple encoding"));
    const auto face = OpenTypeFace::open_single(program);
    if (!face) return std::unexpected(fail("font parse"));
    std::vector<std::uint16_t> out;
    out.reserve(codes.size());
    for (const std::uint8_t code : codes) {
        const char32_t c = (*table)[code];
        if (c == 0) return std::unexpected(fail("undefined simple code"));
        // The reader's glyph IDs are 16-bit, so none can overflow.
        const auto g = face->glyph_index(c);
        if (!g) return std::unexpected(fail("missing Unicode cmap glyph"));
        out.push_back(*g);
    }
    return out;
}

} // namespace quillery::fonts
