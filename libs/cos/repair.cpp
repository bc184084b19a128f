// Repair: the object headers of a file, the header-position index behind the
// file search, and the rebuild of a lost index, trailer and revisions.
#include "cos/repair.hpp"
#include "base/saturating.hpp"

#include <algorithm>
#include <limits>
#include <unordered_set>

#include <fmt/format.h>

#include "cos/document.hpp"
#include "cos/object_stream.hpp"
#include "cos/parser.hpp"

namespace quillery::cos {

using base::saturating_add;

namespace {

constexpr std::uint64_t u32_max = std::numeric_limits<std::uint32_t>::max();

bool is_digit(std::uint8_t b) {
    return b >= '0' && b <= '9';
}

bool all_digits(std::string_view t) {
    return !t.empty() &&
           std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Decimal digits as a number, or nothing above `max`.
std::optional<std::uint64_t> digits_value(std::string_view t, std::uint64_t max) {
    std::uint64_t v = 0;
    for (char c : t) {
        v = v * 10 + static_cast<std::uint64_t>(c - '0');
        if (v > max) return std::nullopt;
    }
    return v;
}

// An unsigned decimal of at most 64 bits with at most one leading "+", as the
// parser accepts an indirect object's header numbers.
bool header_number(std::string_view t) {
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    if (!all_digits(t)) return false;
    std::uint64_t v = 0;
    for (char c : t)
        if (__builtin_mul_overflow(v, 10, &v) ||
            __builtin_add_overflow(v, static_cast<std::uint64_t>(c - '0'), &v))
            return false;
    return true;
}

struct Candidate {
    Dict trailer;
    int score = 0;
    std::uint64_t position = 0;
};

} // namespace

std::vector<ObjectHeader> object_headers(ByteSpan bytes) {
    std::vector<ObjectHeader> out;
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        const bool boundary = i == 0 || is_white(bytes[i - 1]) || bytes[i - 1] == '>';
        if (!boundary || !is_digit(bytes[i])) {
            ++i;
            continue;
        }
        Lexer lx(bytes, i);
        const std::string_view num = lx.token();
        lx.skip_white();
        const std::string_view gen = lx.token();
        if (!all_digits(num) || !all_digits(gen) || !lx.eat_keyword("obj")) {
            ++i;
            continue;
        }
        const auto number = digits_value(num, u32_max);
        const auto generation = digits_value(gen, 65535);
        if (number)
            out.push_back({i, static_cast<std::uint32_t>(*number),
                           static_cast<std::uint16_t>(generation.value_or(0)), lx.position()});
        i = lx.position();
    }
    return out;
}

void HeaderIndex::build(ByteSpan bytes) {
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        if (!is_digit(bytes[i]) || (i != 0 && !is_white(bytes[i - 1]))) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < n && is_digit(bytes[j])) ++j;
        const std::string_view digits = base::as_chars(bytes.subspan(i, j - i));
        const std::size_t next = j;
        // The search pattern is a number's decimal form and one space.
        if (j < n && bytes[j] == ' ' && (digits.size() == 1 || digits[0] != '0')) {
            if (const auto num = digits_value(digits, u32_max)) {
                Lexer lx(bytes, j);
                lx.skip_white();
                if (header_number(lx.token()) && lx.eat_keyword("obj"))
                    positions_.emplace_back(static_cast<std::uint32_t>(*num), i);
            }
        }
        i = next;
    }
    std::sort(positions_.begin(), positions_.end());
    ordered_.reserve(positions_.size());
    for (const auto& p : positions_) ordered_.push_back(p.second);
    std::sort(ordered_.begin(), ordered_.end());
}

std::uint64_t HeaderIndex::next_after(ByteSpan bytes, std::uint64_t position) {
    std::call_once(once_, [&] { build(bytes); });
    const auto it = std::upper_bound(ordered_.begin(), ordered_.end(), position);
    return it == ordered_.end() ? bytes.size() : *it;
}

std::uint64_t ObjectWindows::end_after(const XrefIndex& index, ByteSpan bytes, std::uint64_t offset,
                                       std::uint64_t shift) {
    std::call_once(once_, [&] {
        if (index.is_map()) {
            for (const XrefIndex::MapEntry& e : index.map())
                if (e.entry.kind == XrefEntry::Kind::InUse) offsets_.push_back(e.entry.offset);
        } else {
            for (std::uint32_t n : index.object_numbers(bytes))
                if (const auto e = index.lookup(n, bytes); e && e->kind == XrefEntry::Kind::InUse)
                    offsets_.push_back(e->offset);
        }
        std::sort(offsets_.begin(), offsets_.end());
        offsets_.erase(std::unique(offsets_.begin(), offsets_.end()), offsets_.end());
    });
    const auto it = std::upper_bound(offsets_.begin(), offsets_.end(), offset);
    if (it == offsets_.end()) return bytes.size();
    return std::min<std::uint64_t>(saturating_add(*it, shift), bytes.size());
}

std::vector<std::uint64_t> HeaderIndex::candidates(ByteSpan bytes, std::uint32_t num) {
    std::call_once(once_, [&] { build(bytes); });
    auto lo = std::lower_bound(positions_.begin(), positions_.end(),
                               std::make_pair(num, std::uint64_t{0}));
    std::vector<std::uint64_t> out;
    for (; lo != positions_.end() && lo->first == num; ++lo) out.push_back(lo->second);
    return out;
}

std::uint32_t HeaderIndex::highest_number(ByteSpan bytes) {
    std::call_once(once_, [&] { build(bytes); });
    return positions_.empty() ? 0 : positions_.back().first;
}

std::optional<std::optional<std::uint64_t>> HeaderIndex::remembered(std::uint32_t num) {
    std::lock_guard lock(memo_mutex_);
    auto it = memo_.find(num);
    if (it == memo_.end()) return std::nullopt;
    return it->second;
}

void HeaderIndex::remember(std::uint32_t num, std::optional<std::uint64_t> position) {
    std::lock_guard lock(memo_mutex_);
    memo_[num] = position;
}

std::uint64_t repair_work_limit(std::uint64_t file_length) {
    std::uint64_t w = 0;
    if (__builtin_mul_overflow(file_length, repair_work_per_byte, &w))
        return std::numeric_limits<std::uint64_t>::max();
    return saturating_add(w, repair_work_floor);
}

void detail::LoadNotes::add(std::string text) {
    std::lock_guard lock(mutex_);
    if (std::find(notes_.begin(), notes_.end(), text) == notes_.end())
        notes_.push_back(std::move(text));
}

std::vector<std::string> detail::LoadNotes::all() const {
    std::lock_guard lock(mutex_);
    return notes_;
}

std::vector<std::string> Document::repair_notes() const {
    std::vector<std::string> all = *notes_;
    for (std::string& note : load_notes_->all()) all.push_back(std::move(note));
    return all;
}

void Document::note_repair(std::string text) {
    auto notes = std::make_shared<std::vector<std::string>>(*notes_);
    notes->push_back(std::move(text));
    notes_ = std::move(notes);
}

CosResult<void> Document::reconstruct() {
    const ByteSpan b = bytes();
    const std::uint64_t len = b.size();
    std::map<std::uint32_t, XrefEntry> rebuilt;
    std::vector<std::uint32_t> order;
    std::vector<std::uint64_t> xref_candidates;
    const std::string_view text = base::as_chars(b);
    for (const ObjectHeader& h : object_headers(b)) {
        rebuilt.insert_or_assign(h.num, XrefEntry::in_use(h.offset, h.generation));
        order.push_back(h.num);
        const std::size_t window_end =
            static_cast<std::size_t>(std::min(saturating_add(h.end, 1024), len));
        const std::string_view window =
            text.substr(static_cast<std::size_t>(h.end), window_end - h.end);
        if (window.find("/XRef") != std::string_view::npos) xref_candidates.push_back(h.offset);
    }
    if (rebuilt.empty()) return std::unexpected(CosError::syntax("no objects found", 0));
    set_index(std::make_shared<const XrefIndex>(XrefIndex::from_map(rebuilt)));
    QTRY_VOID(clear_object_cache());

    // Only a dictionary can be an object stream: a number none of whose
    // possible load positions holds "<<" after its header is passed over
    // without a load (the load could give nothing else). A number met again
    // would read the same object stream again and add nothing.
    std::unordered_set<std::uint32_t> seen;
    for (std::uint32_t num : order) {
        if (!seen.insert(num).second || !may_load_dictionary(num)) continue;
        auto obj = try_get(num);
        if (!obj) continue;
        const Stream* s = (*obj)->as_stream();
        if (!s || s->dict.name("Type") != std::optional<std::string_view>("ObjStm")) continue;
        auto stm = objstm(num);
        if (!stm) continue;
        const auto& listings = (*stm)->listings;
        for (std::size_t i = 0; i < listings.size(); ++i)
            if (listings[i].valid)
                rebuilt.try_emplace(listings[i].num,
                                    XrefEntry::compressed(num, static_cast<std::uint32_t>(i)));
    }
    const std::size_t count = rebuilt.size();
    set_index(std::make_shared<const XrefIndex>(XrefIndex::from_map(rebuilt)));
    QTRY_VOID(clear_object_cache());

    // The trailer score: 1 for a Root that is a catalog (or has /Pages), 0 for
    // another dictionary, nothing when Root leads nowhere usable.
    auto score = [&](const Dict& d) -> std::optional<int> {
        const auto root = d.reference("Root");
        if (!root) return std::nullopt;
        auto o = try_get(root->num);
        if (!o || !(*o)->as_dict()) return std::nullopt;
        const Dict& c = *(*o)->as_dict();
        return (c.name("Type") == std::optional<std::string_view>("Catalog") || c.contains("Pages"))
                   ? 1
                   : 0;
    };
    std::optional<Candidate> best;
    std::vector<std::uint64_t> damaged_trailers;
    // The newest trailer dictionary read, whatever its /Root.
    std::optional<Dict> newest_parsed;
    // The bytes covered by the candidates' parses (see repair_work_limit).
    std::uint64_t work = 0;
    const std::uint64_t work_limit = repair_work_limit(len);
    auto consider = [&](Dict d, std::uint64_t position) {
        const auto s = score(d);
        if (!s) return;
        if (!best || *s > best->score || (*s == best->score && position > best->position))
            best = Candidate{std::move(d), *s, position};
    };
    for (std::size_t at = text.find("trailer"); at != std::string_view::npos && work <= work_limit;
         at = text.find("trailer", at + 7)) {
        Lexer lx(b, at + 7);
        auto o = lx.object();
        work += lx.position() - at;
        if (o && o->as_dict()) {
            newest_parsed = *o->as_dict();
            consider(std::move(*o->as_dict()), at);
        } else if (auto salvaged = salvage_dict(b, at + 7, work, work_limit)) {
            // Losing the entries after the damage would lose /Encrypt and
            // /ID: the file would then be read and saved as if it were not
            // encrypted.
            if (!salvaged->empty()) damaged_trailers.push_back(at);
            newest_parsed = *salvaged;
            consider(std::move(*salvaged), at);
        }
    }
    for (std::uint64_t off : xref_candidates) {
        if (work > work_limit) break;
        if (best && best->score == 1 && off < best->position) continue;
        auto io = parse_indirect_in(b, &file_, static_cast<std::size_t>(off), LengthResolver{},
                                    endstreams_.get());
        if (!io) {
            work += io.error().offset() > off ? io.error().offset() - off : 1;
            continue;
        }
        Stream* s = io->object.as_stream();
        if (!s || s->dict.name("Type") != std::optional<std::string_view>("XRef")) continue;
        consider(std::move(s->dict), off);
    }
    Dict trailer;
    if (best) {
        if (std::find(damaged_trailers.begin(), damaged_trailers.end(), best->position) !=
            damaged_trailers.end())
            note_repair(fmt::format("the trailer at {} is damaged; kept the entries that could "
                                    "be read",
                                    best->position));
        trailer = std::move(best->trailer);
    } else {
        bool found = false;
        for (std::uint32_t num : index_->object_numbers(b)) {
            auto o = try_get(num);
            if (!o || !(*o)->as_dict()) continue;
            if ((*o)->as_dict()->name("Type") != std::optional<std::string_view>("Catalog"))
                continue;
            trailer.set("Root", ObjRef{num, generation(num)});
            found = true;
            break;
        }
        if (!found) return std::unexpected(CosError::syntax("no document catalog found", 0));
        // A trailer whose /Root is damaged still holds the file's /Encrypt,
        // /ID and /Info: without them the file would be read, and saved, as
        // if it were not encrypted.
        if (newest_parsed) {
            const Object root = *trailer.get("Root");
            trailer = std::move(*newest_parsed);
            trailer.set("Root", root);
            note_repair("the trailer's /Root leads to no catalog; kept its other entries with the "
                        "catalog found by the object headers");
        }
    }
    for (std::string_view k : chain_keys) trailer.remove(k);
    trailer_ = std::move(trailer);
    revisions_ = std::make_shared<const std::vector<Revision>>();
    note_repair(fmt::format("rebuilt cross-reference index from {} object headers", count));
    return {};
}

} // namespace quillery::cos
