#include "cos/incremental.hpp"

#include <algorithm>
#include <limits>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "cos/writer.hpp"
#include "cos/xref_writer.hpp"

namespace quillery::cos {

namespace {

void put(ByteVector& out, std::string_view text) {
    out.insert(out.end(), text.begin(), text.end());
}

// The number of the update's section: the next object number, or the
// trailer's /Size when that is larger.
std::uint32_t section_size(const Document& copy) {
    std::uint32_t s = copy.next_object_number();
    if (const auto size = copy.trailer().integer("Size"); size && *size > 0) {
        const std::int64_t cap = std::numeric_limits<std::uint32_t>::max();
        s = std::max(s, static_cast<std::uint32_t>(std::min(*size, cap)));
    }
    return s;
}

} // namespace

CosResult<ByteVector> write_incremental(const Document& document, const WriteOptions& options) {
    return detail::write_incremental(document, options, WriteSecurity::of(document));
}

CosResult<ByteVector> detail::write_incremental(const Document& document,
                                                const WriteOptions& options,
                                                const WriteSecurity& security) {
    QTRY_VOID(security.check_savable(document));
    if (document.revisions().empty() || security.changed || document.full_rewrite_required())
        return detail::write_full(document, options, default_flate_level, security);

    Document copy = document;
    stamp_mod_date(copy, options);

    const ByteSpan file = document.bytes();
    const bool line_feed = file.empty() || (file.back() != '\n' && file.back() != '\r');
    const Revision& newest = document.revisions().back();
    std::uint64_t base = file.size() + (line_feed ? 1 : 0);
    // Offsets are counted the way the file's newest section counts them.
    if (newest.relative_to_header)
        base = base >= copy.header_offset() ? base - copy.header_offset() : 0;

    std::unordered_set<std::uint32_t> unlinked;
    if (options.free_unlinked)
        for (std::uint32_t n : unlinked_additions(copy)) unlinked.insert(n);

    // Objects the Encrypt entry reaches stay in clear, like the dictionary.
    std::unordered_set<std::uint32_t> clear;
    if (security.encrypts()) {
        for (const ObjRef& r :
             encryption_set(copy.trailer(), [&](std::uint32_t n) { return copy.get(n); }))
            clear.insert(r.num);
        if (security.encrypt_num) clear.insert(*security.encrypt_num);
    }

    ByteVector appended;
    TableEntries entries;
    for (const auto& [num, slot] : copy.edits()) {
        if (!slot.is_stored() || unlinked.contains(num)) {
            entries.emplace_hint(entries.end(), num, TableEntry{0, slot.generation, false});
            continue;
        }
        entries.emplace_hint(entries.end(), num,
                             TableEntry{base + appended.size(), slot.generation, true});
        if (security.encrypts() && !clear.contains(num))
            write_indirect(num, slot.generation,
                           security.prepare(*slot.object, num, slot.generation, false), appended);
        else
            write_indirect(num, slot.generation, *slot.object, appended);
    }

    Dict trailer = copy.trailer();
    // Encryption needs an /ID; one the file key was derived from stays.
    ensure_id_under(trailer, security, options.id_seed, file, appended);
    trailer.set("Prev", Object(newest.offset));
    const std::uint32_t s = section_size(copy);

    if (newest.is_stream) {
        Rows rows;
        for (const auto& [n, e] : entries)
            rows.emplace_hint(rows.end(), n,
                              e.in_use ? Row::in_use(e.generation, e.offset)
                                       : Row::free(e.generation));
        write_xref_stream_at_level(appended, base, trailer, std::move(rows), s,
                                   default_flate_level);
    } else {
        trailer.set("Size", Object(s));
        const std::uint64_t table_at = base + appended.size();
        write_xref_table(appended, entries, false);
        put(appended, "trailer\n");
        write_dict(trailer, appended);
        write_tail(appended, table_at);
    }

    ByteVector out;
    out.reserve(file.size() + (line_feed ? 1 : 0) + appended.size());
    out.insert(out.end(), file.begin(), file.end());
    if (line_feed) out.push_back('\n');
    out.insert(out.end(), appended.begin(), appended.end());
    return out;
}

} // namespace quillery::cos
