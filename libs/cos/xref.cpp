// Cross-reference sections: the compact and the full reader of one table or
// stream, and the lookups of a section and of the whole index.
#include "cos/xref.hpp"

#include <algorithm>
#include <limits>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "cos/parser.hpp"

namespace quillery::cos {

namespace {

constexpr std::uint64_t u32_max = std::numeric_limits<std::uint32_t>::max();

CosError syntax(std::string message, std::size_t offset) {
    return CosError::syntax(std::move(message), offset);
}

// A non-empty decimal number of at most 64 bits with at most one leading "+".
std::optional<std::uint64_t> parse_u64(std::string_view t) {
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    if (t.empty()) return std::nullopt;
    std::uint64_t v = 0;
    for (char c : t) {
        if (c < '0' || c > '9') return std::nullopt;
        const std::uint64_t d = static_cast<std::uint64_t>(c - '0');
        if (v > (std::numeric_limits<std::uint64_t>::max() - d) / 10) return std::nullopt;
        v = v * 10 + d;
    }
    return v;
}

std::optional<std::uint32_t> parse_u32(std::string_view t) {
    const auto v = parse_u64(t);
    if (!v || *v > u32_max) return std::nullopt;
    return static_cast<std::uint32_t>(*v);
}

std::uint16_t clamp_gen(std::string_view t) {
    const auto g = parse_u32(t);
    if (!g) return 0;
    return static_cast<std::uint16_t>(std::min<std::uint32_t>(*g, 65535));
}

struct EntryTokens {
    std::string_view offset;
    std::string_view generation;
    std::string_view keyword;
};

EntryTokens read_entry(Lexer& lx) {
    EntryTokens e;
    e.offset = lx.token();
    lx.skip_white();
    e.generation = lx.token();
    lx.skip_white();
    e.keyword = lx.token();
    return e;
}

std::uint64_t field(const std::uint8_t* p, unsigned width, std::uint64_t fallback) {
    if (width == 0) return fallback;
    std::uint64_t v = 0;
    for (unsigned i = 0; i < width; ++i) v = (v << 8) | p[i];
    return v;
}

struct Row {
    std::uint64_t type, f2, f3;
};

Row decode_row(const std::uint8_t* p, const std::array<std::uint8_t, 3>& w) {
    return {field(p, w[0], 1), field(p + w[0], w[1], 0), field(p + w[0] + w[1], w[2], 0)};
}

std::optional<XrefEntry> entry_of_row(const Row& r) {
    switch (r.type) {
    case 0:
        return XrefEntry::free(static_cast<std::uint16_t>(std::min<std::uint64_t>(r.f3, 65535)));
    case 1:
        if (r.f2 == 0) return std::nullopt;
        return XrefEntry::in_use(r.f2,
                                 static_cast<std::uint16_t>(std::min<std::uint64_t>(r.f3, 65535)));
    case 2:
        return XrefEntry::compressed(static_cast<std::uint32_t>(std::min(r.f2, u32_max)),
                                     static_cast<std::uint32_t>(std::min(r.f3, u32_max)));
    default: return std::nullopt;
    }
}

// The trailer after "trailer": a dictionary, or a stream's dictionary. The
// parser drops junk where a key belongs, and a stray byte that opens a string
// or an array swallows the entries after it, /Encrypt and /ID among them:
// the file would then be read, and saved, as if it were not encrypted. So the
// entries a salvaging reading finds beyond the parser's are kept too, with a
// note; for a sound dictionary both readings agree.
CosResult<Dict> read_trailer(Lexer& lx, std::vector<std::string>& notes) {
    const std::size_t at = lx.position();
    auto o = lx.object();
    std::optional<Dict> dict;
    if (o) {
        if (auto* d = o->as_dict()) dict = std::move(*d);
        else if (auto* s = o->as_stream()) dict = std::move(s->dict);
        else return std::unexpected(syntax("trailer is not a dictionary", lx.position()));
    }
    std::uint64_t work = 0;
    auto salvaged = salvage_dict(lx.bytes(), at, work, max_salvage_work);
    if (!dict && (!salvaged || salvaged->empty())) return std::unexpected(std::move(o).error());
    if (!dict) dict.emplace();
    std::vector<std::string> kept;
    if (salvaged)
        for (const auto& [key, value] : *salvaged)
            if (!dict->contains(key)) {
                kept.push_back("/" + key);
                dict->set(key, value);
            }
    if (!kept.empty())
        notes.push_back(fmt::format("the trailer at {} is damaged; kept its entries {} that the "
                                    "damage hides",
                                    at, fmt::join(kept, " ")));
    return std::move(*dict);
}

// A subsection header "first count" after the range checks.
struct SubsectionHeader {
    std::int64_t first = 0;
    std::int64_t count = 0;
};

CosResult<SubsectionHeader> read_subsection_header(Lexer& lx) {
    auto a = lx.object();
    auto b = lx.object();
    if (!a || !b || a->type() != Object::Type::Integer || b->type() != Object::Type::Integer)
        return std::unexpected(syntax("bad xref subsection header", lx.position()));
    const std::int64_t first = *a->as_int();
    const std::int64_t count = *b->as_int();
    std::int64_t end = 0;
    if (first > static_cast<std::int64_t>(u32_max) || count < 0 ||
        __builtin_add_overflow(first, count, &end) || count > max_subsection_count ||
        end > static_cast<std::int64_t>(u32_max) + 1)
        return std::unexpected(syntax("invalid xref object range", lx.position()));
    return SubsectionHeader{first, count};
}

// ---- Tables ----

CosResult<std::optional<SectionRead>> compact_table(const XrefSource& src, Lexer& lx) {
    SectionRead out;
    XrefSection& sec = out.section;
    bool regular = true;
    std::uint64_t prev_end = 0;
    bool have_prev = false;
    for (;;) {
        lx.skip_white();
        if (lx.eat_keyword("trailer")) break;
        const SubsectionHeader h = QTRY(read_subsection_header(lx));
        const std::uint32_t declared = static_cast<std::uint32_t>(h.first);
        const std::uint32_t first =
            subsection_start(src.bytes, src.header_offset, lx.position(), declared, h.count);
        if (first != declared) sec.renumbered = true;
        sec.entries += static_cast<std::uint64_t>(h.count);
        if (sec.entries > max_compact_entries) return std::optional<SectionRead>{};
        std::size_t start = 0, prev = 0;
        std::uint64_t stride = 0;
        for (std::int64_t k = 0; k < h.count; ++k) {
            lx.skip_white();
            const std::size_t pos = lx.position();
            if (k == 0) {
                start = pos;
            } else if (k == 1) {
                stride = pos - prev;
            } else if (pos - prev != stride) {
                regular = false;
            }
            prev = pos;
            const EntryTokens e = read_entry(lx);
            const std::uint32_t num =
                static_cast<std::uint32_t>(static_cast<std::uint64_t>(k) + first);
            const auto offset = parse_u64(e.offset);
            bool accept = false;
            if (e.keyword == "n" && offset) {
                if (*offset != 0) {
                    accept = true;
                } else if (num != 0) {
                    return std::optional<SectionRead>{};
                }
            } else if (e.keyword == "f") {
                accept = true;
            } else {
                return std::unexpected(syntax("bad xref entry", lx.position()));
            }
            if (accept) {
                sec.max_number = std::max(sec.max_number, num);
                sec.has_entry = true;
            }
        }
        if (h.count > 0) {
            sec.ranges.push_back(
                {start, h.count == 1 ? 1 : stride, first, static_cast<std::uint32_t>(h.count)});
            if (have_prev && first < prev_end) regular = false;
            prev_end = std::uint64_t{first} + static_cast<std::uint64_t>(h.count);
            have_prev = true;
        }
    }
    std::vector<std::string> damage;
    out.trailer = QTRY(read_trailer(lx, damage));
    // A damaged trailer is read the full way, which notes the repair.
    if (!damage.empty()) return std::optional<SectionRead>{};
    if (!regular) return std::optional<SectionRead>{};
    out.is_stream = false;
    return std::optional<SectionRead>(std::move(out));
}

void insert_entry(std::map<std::uint32_t, XrefEntry>& map, std::vector<std::uint32_t>& to_locate,
                  std::uint32_t num, const XrefEntry& e) {
    auto [it, inserted] = map.try_emplace(num, e);
    if (!inserted && !(it->second == e)) to_locate.push_back(num);
}

CosError budget_error(std::size_t offset) {
    return syntax("too many cross-reference entries", offset);
}

CosResult<SectionTrailer> full_table(const XrefSource& src, Lexer& lx, std::uint64_t offset,
                                     std::map<std::uint32_t, XrefEntry>& map,
                                     std::vector<std::uint32_t>& to_locate,
                                     std::vector<std::string>& notes, EntryBudget& budget) {
    for (;;) {
        lx.skip_white();
        if (lx.eat_keyword("trailer")) break;
        const SubsectionHeader h = QTRY(read_subsection_header(lx));
        const std::uint32_t declared = static_cast<std::uint32_t>(h.first);
        const std::uint32_t first =
            subsection_start(src.bytes, src.header_offset, lx.position(), declared, h.count);
        if (first != declared)
            notes.push_back(fmt::format("xref subsection at {} is numbered from 1 but begins with "
                                        "object 0's entry; read from 0",
                                        offset));
        for (std::int64_t k = 0; k < h.count; ++k) {
            if (!budget.take()) return std::unexpected(budget_error(lx.position()));
            lx.skip_white();
            const EntryTokens e = read_entry(lx);
            const std::uint32_t num =
                static_cast<std::uint32_t>(static_cast<std::uint64_t>(k) + first);
            const auto off = parse_u64(e.offset);
            const std::uint16_t gen = clamp_gen(e.generation);
            if (e.keyword == "n" && off) {
                if (*off != 0) {
                    insert_entry(map, to_locate, num, XrefEntry::in_use(*off, gen));
                } else if (num != 0) {
                    to_locate.push_back(num);
                }
            } else if (e.keyword == "f") {
                insert_entry(map, to_locate, num, XrefEntry::free(gen));
            } else {
                return std::unexpected(syntax("bad xref entry", lx.position()));
            }
        }
    }
    Dict trailer = QTRY(read_trailer(lx, notes));
    return SectionTrailer{std::move(trailer), false};
}

// ---- Streams ----

struct StreamSection {
    Stream stream;
    std::array<std::uint8_t, 3> widths{};
    std::uint64_t row_width = 0;
    std::vector<std::pair<std::int64_t, std::int64_t>> pairs;
};

CosResult<StreamSection> open_stream(const XrefSource& src, std::uint64_t offset) {
    const std::size_t at =
        static_cast<std::size_t>(std::min<std::uint64_t>(offset, src.bytes.size()));
    IndirectObject io =
        QTRY(parse_indirect_in(src.bytes, src.shared, at, LengthResolver{}, src.endstreams));
    Stream* s = io.object.as_stream();
    if (!s) return std::unexpected(syntax("expected xref table or stream", at));
    if (s->dict.name("Type") != std::optional<std::string_view>("XRef"))
        return std::unexpected(syntax("stream at startxref is not /Type /XRef", at));
    const Object* w = s->dict.get("W");
    const Array* wa = w ? w->as_array() : nullptr;
    if (!wa || wa->size() < 3) return std::unexpected(syntax("xref stream /W invalid", at));
    StreamSection out;
    const std::vector<std::uint8_t> widths = xref_widths(*wa);
    for (int i = 0; i < 3; ++i) out.widths[i] = widths[i];
    out.row_width = std::uint64_t{out.widths[0]} + out.widths[1] + out.widths[2];
    if (out.row_width == 0) return std::unexpected(syntax("xref stream row width 0", at));
    std::int64_t size = s->dict.integer("Size").value_or(0);
    if (size < 0) size = 0;
    const Object* index = s->dict.get("Index");
    if (index && index->as_array()) {
        std::vector<std::int64_t> nums;
        for (const Object& e : *index->as_array())
            if (auto v = e.as_int()) nums.push_back(*v);
        for (std::size_t i = 0; i + 1 < nums.size(); i += 2)
            out.pairs.emplace_back(nums[i], nums[i + 1]);
    } else {
        out.pairs.emplace_back(0, size);
    }
    out.stream = std::move(*s);
    return out;
}

bool pair_in_range(const std::pair<std::int64_t, std::int64_t>& p) {
    std::int64_t end = 0;
    return p.first <= static_cast<std::int64_t>(u32_max) && p.second >= 0 &&
           !__builtin_add_overflow(p.first, p.second, &end) &&
           end <= static_cast<std::int64_t>(u32_max) + 1;
}

std::uint64_t stream_limit(const XrefSource& src, std::uint64_t row_width) {
    std::uint64_t rows_limit = 0;
    if (__builtin_mul_overflow(row_width, max_stream_rows, &rows_limit))
        rows_limit = std::numeric_limits<std::uint64_t>::max();
    return std::min(src.decode_limit, rows_limit);
}

CosResult<std::optional<SectionRead>> compact_stream(const XrefSource& src, std::uint64_t offset) {
    const std::size_t at =
        static_cast<std::size_t>(std::min<std::uint64_t>(offset, src.bytes.size()));
    StreamSection ss = QTRY(open_stream(src, offset));
    for (const auto& p : ss.pairs)
        if (!pair_in_range(p)) return std::unexpected(syntax("invalid xref object range", at));
    std::uint64_t total = 0;
    bool have_prev = false;
    std::int64_t prev_end = 0;
    for (const auto& [first, count] : ss.pairs) {
        total += static_cast<std::uint64_t>(count);
        if (total > max_compact_entries) return std::optional<SectionRead>{};
        if (count > 0) {
            if (have_prev && first < prev_end) return std::optional<SectionRead>{};
            prev_end = first + count;
            have_prev = true;
        }
    }
    std::uint64_t expected = 0;
    if (__builtin_mul_overflow(total, ss.row_width, &expected) ||
        expected > max_compact_stream_bytes)
        return std::optional<SectionRead>{};
    const std::uint64_t limit = std::min(stream_limit(src, ss.row_width), max_compact_stream_bytes);
    ByteVector decoded = QTRY(ss.stream.decoded_within(limit));
    if (decoded.size() > max_compact_stream_bytes) return std::optional<SectionRead>{};
    const std::uint64_t rows = decoded.size() / ss.row_width;

    SectionRead out;
    XrefSection& sec = out.section;
    sec.widths = ss.widths;
    std::uint64_t counter = 0;
    for (const auto& [first, count] : ss.pairs) {
        const std::uint64_t available = rows > counter ? rows - counter : 0;
        const std::uint64_t n =
            std::min<std::uint64_t>(available, static_cast<std::uint64_t>(count));
        if (n > 0) {
            if (n > u32_max) return std::optional<SectionRead>{};
            sec.ranges.push_back({counter * ss.row_width, ss.row_width,
                                  static_cast<std::uint32_t>(first),
                                  static_cast<std::uint32_t>(n)});
            sec.entries += n;
            sec.max_number = std::max<std::uint32_t>(
                sec.max_number,
                static_cast<std::uint32_t>(static_cast<std::uint64_t>(first) + n - 1));
        }
        counter += n;
    }
    for (const XrefRange& r : sec.ranges) {
        for (std::uint64_t k = 0; k < r.count; ++k) {
            const Row row = decode_row(decoded.data() + r.start + k * r.stride, sec.widths);
            if (row.type > 2) return std::optional<SectionRead>{};
            if (row.type == 1 && row.f2 == 0 && std::uint64_t{r.first} + k != 0)
                return std::optional<SectionRead>{};
        }
    }
    sec.data = base::share(std::move(decoded));
    sec.has_entry = sec.has_any_entry();
    out.trailer = std::move(ss.stream.dict);
    out.is_stream = true;
    return std::optional<SectionRead>(std::move(out));
}

CosResult<SectionTrailer> full_stream(const XrefSource& src, std::uint64_t offset,
                                      std::map<std::uint32_t, XrefEntry>& map,
                                      std::vector<std::uint32_t>& to_locate, EntryBudget& budget) {
    const std::size_t at =
        static_cast<std::size_t>(std::min<std::uint64_t>(offset, src.bytes.size()));
    StreamSection ss = QTRY(open_stream(src, offset));
    const ByteVector decoded = QTRY(ss.stream.decoded_within(stream_limit(src, ss.row_width)));
    const std::uint64_t rows = decoded.size() / ss.row_width;
    std::uint64_t row = 0;
    for (const auto& p : ss.pairs) {
        if (!pair_in_range(p)) return std::unexpected(syntax("invalid xref object range", at));
        for (std::int64_t k = 0; k < p.second; ++k) {
            if (row >= rows) break;
            if (!budget.take()) return std::unexpected(budget_error(at));
            const std::uint32_t num = static_cast<std::uint32_t>(
                static_cast<std::uint64_t>(p.first) + static_cast<std::uint64_t>(k));
            const Row r = decode_row(decoded.data() + row * ss.row_width, ss.widths);
            ++row;
            if (r.type == 1 && r.f2 == 0) {
                if (num != 0) to_locate.push_back(num);
                continue;
            }
            const auto e = entry_of_row(r);
            if (!e) {
                to_locate.push_back(num);
                continue;
            }
            insert_entry(map, to_locate, num, *e);
        }
    }
    return SectionTrailer{std::move(ss.stream.dict), true};
}

bool is_table(const XrefSource& src, std::uint64_t offset, Lexer& lx) {
    lx.set_position(static_cast<std::size_t>(std::min<std::uint64_t>(offset, src.bytes.size())));
    return lx.eat_keyword("xref");
}

// The header probe: "1 <int> obj" at the position.
bool header_of_one_at(ByteSpan bytes, std::uint64_t pos) {
    if (pos >= bytes.size()) return false;
    Lexer lx(bytes, static_cast<std::size_t>(pos));
    auto a = lx.object();
    auto b = lx.object();
    if (!a || !b || a->type() != Object::Type::Integer || b->type() != Object::Type::Integer)
        return false;
    return *a->as_int() == 1 && lx.eat_keyword("obj");
}

} // namespace

bool operator==(const XrefEntry& a, const XrefEntry& b) {
    if (a.kind != b.kind) return false;
    switch (a.kind) {
    case XrefEntry::Kind::Free: return a.generation == b.generation;
    case XrefEntry::Kind::InUse: return a.generation == b.generation && a.offset == b.offset;
    case XrefEntry::Kind::Compressed: return a.stream == b.stream && a.index == b.index;
    }
    return false;
}

std::vector<std::uint8_t> xref_widths(const Array& w) {
    std::vector<std::uint8_t> out;
    out.reserve(w.size());
    for (const Object& e : w) {
        const std::int64_t v = e.as_int().value_or(0);
        out.push_back(static_cast<std::uint8_t>(std::clamp<std::int64_t>(v, 0, 8)));
    }
    return out;
}

std::uint32_t subsection_start(ByteSpan bytes, std::uint64_t header_offset, std::size_t position,
                               std::uint32_t first, std::int64_t count) {
    if (count < 2 || first != 1) return first;
    Lexer lx(bytes, std::min(position, bytes.size()));
    lx.skip_white();
    const EntryTokens e1 = read_entry(lx);
    const auto off1 = parse_u64(e1.offset);
    const auto gen1 = parse_u32(e1.generation);
    if (!off1 || *off1 != 0 || !gen1 || *gen1 != 65535 || e1.keyword != "f") return first;
    lx.skip_white();
    const EntryTokens e2 = read_entry(lx);
    const auto off2 = parse_u64(e2.offset);
    if (!off2 || e2.keyword == "f") return first;
    if (header_of_one_at(bytes, *off2)) return 0;
    if (header_offset != 0) {
        std::uint64_t shifted = 0;
        if (__builtin_add_overflow(*off2, header_offset, &shifted))
            shifted = std::numeric_limits<std::uint64_t>::max();
        if (header_of_one_at(bytes, shifted)) return 0;
    }
    return first;
}

CosResult<std::optional<SectionRead>> read_compact_section(const XrefSource& source,
                                                           std::uint64_t offset) {
    Lexer lx(source.bytes);
    if (is_table(source, offset, lx)) return compact_table(source, lx);
    return compact_stream(source, offset);
}

CosResult<SectionTrailer> read_full_section(const XrefSource& source, std::uint64_t offset,
                                            std::map<std::uint32_t, XrefEntry>& map,
                                            std::vector<std::uint32_t>& to_locate,
                                            std::vector<std::string>& notes, EntryBudget& budget) {
    Lexer lx(source.bytes);
    if (is_table(source, offset, lx))
        return full_table(source, lx, offset, map, to_locate, notes, budget);
    return full_stream(source, offset, map, to_locate, budget);
}

// ---- XrefSection ----

std::optional<XrefEntry> XrefSection::lookup(std::uint32_t num, ByteSpan file) const {
    auto it = std::upper_bound(ranges.begin(), ranges.end(), num,
                               [](std::uint32_t n, const XrefRange& r) { return n < r.first; });
    if (it == ranges.begin()) return std::nullopt;
    const XrefRange& r = *(it - 1);
    const std::uint64_t k = num - r.first;
    if (k >= r.count) return std::nullopt;
    std::uint64_t pos = 0;
    if (__builtin_mul_overflow(k, r.stride, &pos) || __builtin_add_overflow(pos, r.start, &pos))
        return std::nullopt;
    if (data) {
        const std::uint64_t rw = row_width();
        if (pos > data->size() || data->size() - pos < rw) return std::nullopt;
        return entry_of_row(decode_row(data->data() + pos, widths));
    }
    Lexer lx(file, static_cast<std::size_t>(std::min<std::uint64_t>(pos, file.size())));
    lx.skip_white();
    const EntryTokens e = read_entry(lx);
    if (e.keyword == "f") return XrefEntry::free(clamp_gen(e.generation));
    if (e.keyword == "n") {
        const auto off = parse_u64(e.offset);
        if (!off || *off == 0) return std::nullopt;
        return XrefEntry::in_use(*off, clamp_gen(e.generation));
    }
    return std::nullopt;
}

bool XrefSection::has_any_entry() const {
    if (!data) return has_entry;
    const std::uint64_t rw = row_width();
    for (const XrefRange& r : ranges) {
        for (std::uint64_t k = 0; k < r.count; ++k) {
            const std::uint64_t pos = r.start + k * r.stride;
            if (pos + rw > data->size()) break;
            const Row row = decode_row(data->data() + pos, widths);
            if (row.type == 0 || row.type == 2 || (row.type == 1 && row.f2 != 0)) return true;
        }
    }
    return false;
}

void XrefSection::extend_numbers(std::vector<std::uint32_t>& out) const {
    const std::uint64_t rw = row_width();
    for (const XrefRange& r : ranges) {
        std::uint64_t count = r.count;
        if (data) {
            const std::uint64_t len = data->size();
            count = (r.start >= len || rw == 0)
                        ? 0
                        : std::min<std::uint64_t>(count, (len - r.start) / rw);
        }
        for (std::uint64_t k = 0; k < count; ++k) {
            const std::uint64_t n = std::uint64_t{r.first} + k;
            if (n > u32_max) break;
            out.push_back(static_cast<std::uint32_t>(n));
        }
    }
}

// ---- XrefIndex ----

XrefIndex XrefIndex::from_sections(std::vector<XrefRevisionSection> sections) {
    XrefIndex x;
    x.sections_form_ = true;
    for (const auto& rs : sections) {
        x.max_number_ = std::max(x.max_number_, rs.main.max_number);
        x.has_entry_ = x.has_entry_ || rs.main.has_entry;
        if (rs.hybrid) {
            x.max_number_ = std::max(x.max_number_, rs.hybrid->max_number);
            x.has_entry_ = x.has_entry_ || rs.hybrid->has_entry;
        }
    }
    x.sections_ = std::move(sections);
    return x;
}

XrefIndex XrefIndex::from_map(const std::map<std::uint32_t, XrefEntry>& map) {
    Map m;
    m.reserve(map.size());
    for (const auto& [num, e] : map) m.push_back({num, e});
    return from_sorted(std::move(m));
}

XrefIndex XrefIndex::from_sorted(Map map) {
    XrefIndex x;
    x.map_ = std::move(map);
    return x;
}

std::uint32_t XrefIndex::max_number() const {
    if (sections_form_) return max_number_;
    return map_.empty() ? 0 : map_.back().num;
}

bool XrefIndex::has_entry() const {
    return sections_form_ ? has_entry_ : !map_.empty();
}

std::optional<XrefEntry> XrefIndex::lookup(std::uint32_t num, ByteSpan file) const {
    if (!sections_form_) {
        auto it = std::lower_bound(map_.begin(), map_.end(), num,
                                   [](const MapEntry& e, std::uint32_t n) { return e.num < n; });
        if (it == map_.end() || it->num != num) return std::nullopt;
        return it->entry;
    }
    for (const XrefRevisionSection& rs : sections_) {
        std::optional<XrefEntry> e = rs.main.lookup(num, file);
        if ((!e || e->is_free()) && rs.hybrid) {
            if (auto h = rs.hybrid->lookup(num, file)) e = h;
        }
        if (e) return e;
    }
    return std::nullopt;
}

std::vector<std::uint32_t> XrefIndex::object_numbers(ByteSpan file) const {
    std::vector<std::uint32_t> out;
    if (!sections_form_) {
        out.reserve(map_.size());
        for (const MapEntry& e : map_)
            if (e.entry.is_object()) out.push_back(e.num);
        return out;
    }
    std::vector<std::uint32_t> all;
    for (const XrefRevisionSection& rs : sections_) {
        rs.main.extend_numbers(all);
        if (rs.hybrid) rs.hybrid->extend_numbers(all);
    }
    if (!(sections_.size() == 1 && !sections_[0].hybrid)) {
        std::sort(all.begin(), all.end());
        all.erase(std::unique(all.begin(), all.end()), all.end());
    }
    out.reserve(all.size());
    for (std::uint32_t n : all) {
        const auto e = lookup(n, file);
        if (e && e->is_object()) out.push_back(n);
    }
    return out;
}

std::map<std::uint32_t, XrefEntry> XrefIndex::to_map(ByteSpan file) const {
    std::map<std::uint32_t, XrefEntry> out;
    if (!sections_form_) {
        for (const MapEntry& e : map_) out.emplace_hint(out.end(), e.num, e.entry);
        return out;
    }
    std::vector<std::uint32_t> all;
    for (const XrefRevisionSection& rs : sections_) {
        rs.main.extend_numbers(all);
        if (rs.hybrid) rs.hybrid->extend_numbers(all);
    }
    for (std::uint32_t n : all)
        if (!out.contains(n))
            if (auto e = lookup(n, file)) out.emplace(n, *e);
    return out;
}

} // namespace quillery::cos
