// Opening a document: the header, the cross-reference chain, objects the
// chain leaves out, authentication, the catalog check, the rebuild of a lost
// index, and the final checks. Every tolerance becomes a repair note.
#include <algorithm>
#include <limits>
#include <set>

#include <fmt/format.h>

#include "base/saturating.hpp"
#include "base/utf8.hpp"
#include "cos/document.hpp"
#include "cos/parser.hpp"
#include "cos/repair.hpp"

namespace quillery::cos {

using base::saturating_add;

namespace {

constexpr std::uint32_t u32_max = std::numeric_limits<std::uint32_t>::max();
// "%PDF-" must end within this many bytes of the start.
constexpr std::size_t header_window = 1024;
// A file without header is still read when " obj" occurs this early.
constexpr std::size_t headerless_window = 4096;

// Code points of UTF-8 bytes, each invalid sequence (its maximal ill-formed
// subpart) replaced by U+FFFD.
std::vector<char32_t> decode_utf8(ByteSpan b) {
    const std::string_view text(reinterpret_cast<const char*>(b.data()), b.size());
    std::vector<char32_t> out;
    base::utf::for_each(text, [&](char32_t c) { out.push_back(c); });
    return out;
}

bool unicode_white(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

std::string version_text(ByteSpan b) {
    std::vector<char32_t> cps = decode_utf8(b);
    auto first = std::find_if_not(cps.begin(), cps.end(), unicode_white);
    auto last = std::find_if_not(cps.rbegin(), cps.rend(), unicode_white).base();
    std::string out;
    for (auto it = first; it < last; ++it) base::utf::append(out, *it);
    return out;
}

// An unsigned decimal of at most 64 bits with an optional leading "+".
std::optional<std::uint64_t> parse_u64(std::string_view t) {
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    if (t.empty()) return std::nullopt;
    std::uint64_t v = 0;
    for (char c : t) {
        if (c < '0' || c > '9') return std::nullopt;
        if (__builtin_mul_overflow(v, 10, &v) ||
            __builtin_add_overflow(v, static_cast<std::uint64_t>(c - '0'), &v))
            return std::nullopt;
    }
    return v;
}

// The N of a table whose first subsection reads "0 N" and whose first entry
// is in use: such a table was probably numbered from 1.
std::optional<std::uint32_t> recorded_count(ByteSpan b, std::uint64_t position) {
    Lexer lx(b, static_cast<std::size_t>(std::min<std::uint64_t>(position, b.size())));
    if (!lx.eat_keyword("xref")) return std::nullopt;
    auto first = lx.object();
    auto count = lx.object();
    if (!first || !count || first->type() != Object::Type::Integer ||
        count->type() != Object::Type::Integer || *first->as_int() != 0)
        return std::nullopt;
    lx.skip_white();
    const auto offset = parse_u64(lx.token());
    lx.skip_white();
    lx.token();
    lx.skip_white();
    const std::string_view keyword = lx.token();
    const std::int64_t n = *count->as_int();
    if (!offset || *offset == 0 || keyword != "n" || n < 1 ||
        n > static_cast<std::int64_t>(u32_max))
        return std::nullopt;
    return static_cast<std::uint32_t>(n);
}

} // namespace

CosResult<Document> Document::open_as(SharedBuffer bytes, const Credentials& credentials,
                                      std::uint64_t decode_limit) {
    if (!bytes) bytes = base::share({});
    const ByteSpan b(bytes->data(), bytes->size());
    const std::string_view text = base::as_chars(b);
    const std::size_t len = b.size();
    std::vector<std::string> notes;

    // The header.
    std::uint64_t header_offset = 0;
    std::string version;
    const std::size_t found = len >= 5 ? text.substr(0, std::min(len, header_window)).find("%PDF-")
                                       : std::string_view::npos;
    if (found != std::string_view::npos) {
        header_offset = found;
        const std::size_t from = found + 5;
        version = version_text(b.subspan(from, std::min<std::size_t>(3, len - from)));
    } else if (len >= 4 && text.substr(0, std::min(len, headerless_window)).find(" obj") !=
                               std::string_view::npos) {
        version = "1.4";
        notes.push_back("the %PDF- header is missing; reading the file as PDF 1.4");
    } else {
        return std::unexpected(CosError::not_pdf());
    }

    // The shell.
    Document doc;
    doc.file_ = std::move(bytes);
    doc.header_offset_ = header_offset;
    doc.version_ = std::move(version);
    doc.decode_limit_ = std::min(decode_limit, max_decoded_size);

    // The chain.
    auto chain = doc.read_xref_chain(notes);
    bool rebuild = false;
    if (!chain) {
        notes.push_back(
            fmt::format("cross-reference data unreadable ({}); rebuilding from object headers",
                        chain.error().text()));
        rebuild = true;
    } else {
        doc.trailer_ = std::move(chain->trailer);
        doc.revisions_ = std::make_shared<const std::vector<Revision>>(std::move(chain->revisions));
        doc.set_index(std::make_shared<const XrefIndex>(std::move(chain->index)));
        doc.to_locate_ =
            std::make_shared<const std::vector<std::pair<std::uint64_t, std::uint32_t>>>(
                std::move(chain->to_locate));

        // The completeness check.
        const auto& to_locate = *doc.to_locate_;
        const auto zero = doc.index_->lookup(0, b);
        const bool zero_in_use = zero && zero->kind == XrefEntry::Kind::InUse;
        const bool lost = std::any_of(to_locate.begin(), to_locate.end(), [&](const auto& p) {
            return !doc.index_->lookup(p.second, b);
        });
        if (lost || zero_in_use) {
            auto headers = std::make_shared<std::map<std::uint32_t, HeaderOffset>>();
            for (const ObjectHeader& h : object_headers(b))
                (*headers)[h.num] = HeaderOffset{h.offset, h.generation};
            std::map<std::uint32_t, XrefEntry> copy = doc.index_->to_map(b);
            std::set<std::uint32_t> wanted;
            for (const auto& p : to_locate) wanted.insert(p.second);
            if (zero_in_use) {
                for (const Revision& r : *doc.revisions_) {
                    if (r.is_stream) continue;
                    const std::uint64_t at =
                        r.relative_to_header ? saturating_add(r.offset, header_offset) : r.offset;
                    if (auto n = recorded_count(b, at)) wanted.insert(*n);
                }
            }
            std::size_t added = 0;
            for (const auto& [num, h] : *headers) {
                if (num == 0 || !wanted.contains(num) || copy.contains(num)) continue;
                copy.emplace(num, XrefEntry::in_use(h.offset, h.generation));
                ++added;
            }
            if (added > 0) {
                notes.push_back(
                    fmt::format("the cross-reference data leaves out {} objects the file "
                                "contains; located them by their object headers",
                                added));
                doc.set_index(std::make_shared<const XrefIndex>(XrefIndex::from_map(copy)));
            }
            doc.header_offsets_ = std::move(headers);
        }

        // Authentication.
        if (const Object* enc = doc.trailer_.get("Encrypt")) {
            const Object value = *enc;
            QTRY_VOID(doc.authenticate(value, credentials, notes));
        }

        // The catalog check.
        bool valid = false;
        if (const auto root = doc.root()) {
            if (auto cat = doc.try_get(root->num)) {
                if (const Dict* d = (*cat)->as_dict())
                    valid = d->name("Type") == std::optional<std::string_view>("Catalog") ||
                            d->contains("Pages");
            }
        }
        if (!valid) {
            if (doc.index_->has_entry())
                notes.push_back("cross-reference data does not lead to a valid catalog; rebuilding "
                                "from object headers");
            rebuild = true;
        }
    }

    if (rebuild) {
        doc.notes_ = std::make_shared<const std::vector<std::string>>(std::move(notes));
        QTRY_VOID(doc.reconstruct());
        notes = *doc.notes_;
        if (const Object* enc = doc.trailer_.get("Encrypt")) {
            const Object value = *enc;
            QTRY_VOID(doc.authenticate(value, credentials, notes));
        }
    }

    // The final checks.
    if (doc.index_->is_map() && !doc.index_->map().empty() &&
        doc.index_->map().back().num == u32_max) {
        XrefIndex::Map map = doc.index_->map();
        map.pop_back();
        doc.set_index(std::make_shared<const XrefIndex>(XrefIndex::from_sorted(std::move(map))));
        notes.push_back("skipped exhausted xref object number 4294967295");
    }
    const std::uint32_t highest = doc.index_->max_number();
    std::int64_t size = std::max<std::int64_t>(doc.trailer_.integer("Size").value_or(0), 0);
    if (size >= static_cast<std::int64_t>(u32_max)) {
        notes.push_back("exhausted trailer /Size; new objects use unused object numbers");
        size = u32_max;
    }
    // New numbers also stay clear of every object header found and of the
    // references of the trailer and of the objects the open read (after a
    // rebuild, every dictionary with a header): a damaged file may name
    // numbers its index does not list.
    if (!doc.header_offsets_->empty()) doc.named_->raise(doc.header_offsets_->rbegin()->first);
    doc.named_->raise_refs(Object(doc.trailer_));
    const auto after = [](std::uint32_t n) { return n == u32_max ? u32_max : n + 1; };
    doc.next_num_ =
        std::max({static_cast<std::uint32_t>(size), after(highest), after(doc.named_->highest())});
    doc.notes_ = std::make_shared<const std::vector<std::string>>(std::move(notes));
    return doc;
}

} // namespace quillery::cos
