// The chain of cross-reference sections: startxref, /Prev and /XRefStm, read
// first into the compact form and, when that pass is abandoned, again in full.
#include <algorithm>
#include <functional>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "base/saturating.hpp"
#include "cos/parser.hpp"
#include "cos/xref.hpp"

namespace quillery::cos {

using base::saturating_add;

namespace {

// startxref is looked for in this many bytes at the end of the file.
constexpr std::size_t startxref_window = 4096;

CosResult<std::uint64_t> find_startxref(ByteSpan bytes) {
    constexpr std::string_view kw = "startxref";
    const std::size_t n = bytes.size();
    if (n < kw.size()) return std::unexpected(CosError::syntax("no startxref", n));
    const std::size_t window = n > startxref_window ? n - startxref_window : 0;
    const std::string_view text = base::as_chars(bytes);
    std::size_t at = text.rfind(kw);
    if (at == std::string_view::npos || at < window)
        return std::unexpected(CosError::syntax("no startxref", n));
    Lexer lx(bytes, at + kw.size());
    auto v = lx.object();
    if (!v || v->type() != Object::Type::Integer || *v->as_int() < 0)
        return std::unexpected(CosError::syntax("bad startxref value", at));
    return static_cast<std::uint64_t>(*v->as_int());
}

// A non-negative whole /XRefStm, or nothing.
std::optional<std::uint64_t> xrefstm_of(const Dict& trailer) {
    const Object* v = trailer.get("XRefStm");
    if (!v) return std::nullopt;
    const auto i = v->as_int();
    if (!i || *i < 0) return std::nullopt;
    return static_cast<std::uint64_t>(*i);
}

using EntryLookup = std::function<std::optional<XrefEntry>(std::uint32_t)>;

// The offset a /Prev reference holds: an InUse entry of that generation whose
// object parses with the same header and is a non-negative integer.
std::optional<std::uint64_t> prev_reference_value(const XrefSource& src, ObjRef ref,
                                                  const EntryLookup& lookup) {
    const auto e = lookup(ref.num);
    if (!e || e->kind != XrefEntry::Kind::InUse || e->generation != ref.generation)
        return std::nullopt;
    if (e->offset >= src.bytes.size()) return std::nullopt;
    auto io = parse_indirect_in(src.bytes, src.shared, static_cast<std::size_t>(e->offset),
                                LengthResolver{}, src.endstreams);
    if (!io || io->ref != ref || io->object.type() != Object::Type::Integer) return std::nullopt;
    const std::int64_t v = *io->object.as_int();
    if (v < 0) return std::nullopt;
    return static_cast<std::uint64_t>(v);
}

// What /Prev says next: an offset, or the end of the walk (with its note).
std::optional<std::uint64_t> next_offset(const XrefSource& src, const Dict& trailer,
                                         std::uint64_t offset, const EntryLookup& lookup,
                                         std::vector<std::string>& notes) {
    const Object* prev = trailer.get("Prev");
    if (!prev) return std::nullopt;
    if (prev->type() == Object::Type::Integer && *prev->as_int() >= 0)
        return static_cast<std::uint64_t>(*prev->as_int());
    if (auto ref = prev->as_ref()) {
        if (auto v = prev_reference_value(src, *ref, lookup)) {
            notes.push_back(fmt::format("the trailer at {} gives /Prev as the reference {} {} R; "
                                        "reading the offset {} it holds",
                                        offset, ref->num, ref->generation, *v));
            return *v;
        }
        notes.push_back(fmt::format("the trailer at {} gives /Prev as the reference {} {} R; "
                                    "reading it as offset {}",
                                    offset, ref->num, ref->generation, ref->num));
        return ref->num;
    }
    notes.push_back(fmt::format("the trailer at {} has a /Prev that is not an offset; the sections "
                                "before it are unreachable",
                                offset));
    return std::nullopt;
}

// The visited-offset guard of both walks; true when the walk must stop.
bool loops(std::unordered_set<std::uint64_t>& visited, std::uint64_t offset,
           std::vector<std::string>& notes) {
    const bool fresh = visited.insert(offset).second;
    if (fresh && visited.size() <= max_chain_sections) return false;
    notes.push_back(fmt::format("cross-reference chain loops at offset {}; stopped", offset));
    return true;
}

std::string retry_note(std::uint64_t offset, const CosError& e) {
    return fmt::format("xref at {} unreadable ({}); retrying relative to the header", offset,
                       e.text());
}

void strip_chain_keys(Dict& trailer) {
    for (std::string_view k : chain_keys) trailer.remove(k);
}

std::optional<XrefEntry> lookup_sections(const std::vector<XrefRevisionSection>& sections,
                                         std::uint32_t num, ByteSpan file) {
    for (const XrefRevisionSection& rs : sections) {
        std::optional<XrefEntry> e = rs.main.lookup(num, file);
        if ((!e || e->is_free()) && rs.hybrid) {
            if (auto h = rs.hybrid->lookup(num, file)) e = h;
        }
        if (e) return e;
    }
    return std::nullopt;
}

// The compact pass: nothing when it is abandoned (its notes then dropped).
std::optional<XrefChain> compact_pass(const XrefSource& src, std::vector<std::string>& out_notes) {
    auto start = find_startxref(src.bytes);
    if (!start) return std::nullopt;
    std::vector<std::string> notes;
    std::vector<XrefRevisionSection> sections; // newest first
    std::vector<Revision> revisions;
    std::optional<Dict> trailer;
    std::unordered_set<std::uint64_t> visited;
    std::uint64_t total_entries = 0, total_bytes = 0;
    const EntryLookup lookup = [&](std::uint32_t n) {
        return lookup_sections(sections, n, src.bytes);
    };

    auto count = [&](const XrefSection& s) {
        total_entries += s.entries;
        if (s.data) total_bytes += s.data->size();
        return total_entries <= max_compact_entries && total_bytes <= max_compact_stream_bytes;
    };

    std::optional<std::uint64_t> next = *start;
    while (next) {
        const std::uint64_t offset = *next;
        if (loops(visited, offset, notes)) break;
        auto read = read_compact_section(src, offset);
        bool relative = false;
        if (!read) {
            if (src.header_offset == 0) return std::nullopt;
            notes.push_back(retry_note(offset, read.error()));
            read = read_compact_section(src, saturating_add(offset, src.header_offset));
            if (!read) return std::nullopt;
            relative = true;
        }
        if (!*read) return std::nullopt;
        SectionRead sr = std::move(**read);
        if (sr.section.renumbered)
            notes.push_back(fmt::format("xref subsection at {} is numbered from 1 but begins with "
                                        "object 0's entry; read from 0",
                                        offset));
        if (!count(sr.section)) return std::nullopt;
        revisions.push_back({offset, sr.is_stream, relative});
        XrefRevisionSection rs{std::move(sr.section), std::nullopt};
        if (auto xs = xrefstm_of(sr.trailer)) {
            auto hybrid = read_compact_section(src, *xs);
            if (!hybrid) {
                notes.push_back(fmt::format("hybrid /XRefStm at {} unreadable: {}", *xs,
                                            hybrid.error().text()));
            } else if (!*hybrid) {
                return std::nullopt;
            } else {
                XrefSection h = std::move((*hybrid)->section);
                if (!count(h)) return std::nullopt;
                std::vector<std::uint32_t> nums;
                h.extend_numbers(nums);
                for (std::uint32_t n : nums) {
                    const auto he = h.lookup(n, src.bytes);
                    if (!he) continue;
                    const auto me = rs.main.lookup(n, src.bytes);
                    if (me && me->is_object() && !(*me == *he)) return std::nullopt;
                }
                rs.hybrid = std::move(h);
            }
        }
        sections.push_back(std::move(rs));
        if (!trailer) trailer = sr.trailer;
        next = next_offset(src, sr.trailer, offset, lookup, notes);
    }
    if (!trailer) return std::nullopt;
    XrefChain chain;
    chain.index = XrefIndex::from_sections(std::move(sections));
    const std::int64_t size = trailer->integer("Size").value_or(0);
    if (size < 1 || size > static_cast<std::int64_t>(std::numeric_limits<std::uint32_t>::max()) ||
        size <= static_cast<std::int64_t>(chain.index.max_number()))
        return std::nullopt;
    std::reverse(revisions.begin(), revisions.end());
    chain.revisions = std::move(revisions);
    chain.trailer = std::move(*trailer);
    strip_chain_keys(chain.trailer);
    for (auto& n : notes) out_notes.push_back(std::move(n));
    return chain;
}

using EntryMap = std::map<std::uint32_t, XrefEntry>;

CosResult<XrefChain> full_pass(const XrefSource& src, std::vector<std::string>& notes) {
    const std::uint64_t start = QTRY(find_startxref(src.bytes));
    EntryMap index;
    std::vector<std::pair<std::uint64_t, std::uint32_t>> to_locate;
    std::vector<Revision> revisions;
    std::optional<Dict> trailer;
    std::unordered_set<std::uint64_t> visited;
    std::unordered_map<std::uint64_t, std::shared_ptr<const EntryMap>> hybrids;
    std::unordered_set<std::uint64_t> reported;
    std::uint64_t cached_hybrid_entries = 0;
    EntryBudget budget{full_pass_entry_limit(src.bytes.size())};
    const EntryLookup lookup = [&](std::uint32_t n) -> std::optional<XrefEntry> {
        auto it = index.find(n);
        if (it == index.end()) return std::nullopt;
        return it->second;
    };

    std::optional<std::uint64_t> next = start;
    while (next) {
        const std::uint64_t offset = *next;
        if (loops(visited, offset, notes)) break;
        EntryMap section;
        std::vector<std::uint32_t> list;
        auto read = read_full_section(src, offset, section, list, notes, budget);
        bool relative = false;
        if (!read) {
            if (budget.exhausted) return std::unexpected(read.error());
            if (src.header_offset != 0) {
                notes.push_back(retry_note(offset, read.error()));
                section.clear();
                list.clear();
                read = read_full_section(src, saturating_add(offset, src.header_offset), section,
                                         list, notes, budget);
                if (!read) return std::unexpected(read.error());
                relative = true;
            } else {
                if (!revisions.empty())
                    notes.push_back(
                        fmt::format("older cross-reference section at {} is unreadable: {}", offset,
                                    read.error().text()));
                return std::unexpected(read.error());
            }
        }
        revisions.push_back({offset, read->is_stream, relative});
        if (auto xs = xrefstm_of(read->trailer)) {
            auto cached = hybrids.find(*xs);
            if (cached != hybrids.end()) {
                if (reported.insert(*xs).second)
                    notes.push_back(
                        fmt::format("hybrid /XRefStm at {} named again by the section at "
                                    "{}; read once",
                                    *xs, offset));
                if (const EntryMap* hm = cached->second.get()) {
                    for (const auto& [n, e] : section) {
                        if (!e.is_object()) continue;
                        auto h = hm->find(n);
                        if (h != hm->end() && !(h->second == e)) list.push_back(n);
                    }
                }
            } else {
                auto hybrid = std::make_shared<EntryMap>();
                auto hr = read_full_section(src, *xs, *hybrid, list, notes, budget);
                if (!hr) {
                    if (budget.exhausted) return std::unexpected(hr.error());
                    notes.push_back(fmt::format("hybrid /XRefStm at {} unreadable: {}", *xs,
                                                hr.error().text()));
                    hybrids.emplace(*xs, nullptr);
                } else {
                    for (const auto& [n, e] : *hybrid) {
                        auto [it, inserted] = section.try_emplace(n, e);
                        if (inserted) continue;
                        if (it->second.is_free()) {
                            it->second = e;
                        } else if (!(it->second == e)) {
                            list.push_back(n);
                        }
                    }
                    if (cached_hybrid_entries + hybrid->size() <= max_hybrid_cache_entries) {
                        cached_hybrid_entries += hybrid->size();
                        hybrids.emplace(*xs, std::move(hybrid));
                    }
                }
            }
        }
        for (std::uint32_t n : list) to_locate.emplace_back(offset, n);
        for (const auto& [n, e] : section) index.try_emplace(n, e);
        if (!trailer) trailer = read->trailer;
        next = next_offset(src, read->trailer, offset, lookup, notes);
    }
    if (!trailer) return std::unexpected(CosError::syntax("no trailer", 0));
    XrefChain chain;
    std::reverse(revisions.begin(), revisions.end());
    chain.revisions = std::move(revisions);
    chain.trailer = std::move(*trailer);
    strip_chain_keys(chain.trailer);
    chain.index = XrefIndex::from_map(index);
    chain.to_locate = std::move(to_locate);
    return chain;
}

} // namespace

std::uint64_t full_pass_entry_limit(std::uint64_t file_length) {
    return saturating_add(full_pass_entry_floor, file_length);
}

CosResult<XrefChain> read_xref_chain(const XrefSource& source, std::vector<std::string>& notes) {
    if (auto chain = compact_pass(source, notes)) return std::move(*chain);
    return full_pass(source, notes);
}

} // namespace quillery::cos
