// The semantic half of the linearization checker: the objects that must
// precede the first page, the object sets of hinted byte spans and of page
// dependencies, and the cross-checks of both hint tables against the
// actual records of the file.
#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "cos/vo_linearization_check_records.hpp"

namespace quillery::cos::linearization {

using ObjectSet = std::set<std::uint32_t>;

// The interactive-form objects reachable from the catalog's /AcroForm; each
// must be indexed by the first-page table and lie between `prefix_start` and
// `prefix_end` (the primary hint stream's offset).
CosResult<ObjectSet> form_prefix(const ObjectTable& table, const Dict& catalog,
                                 const Entries& first_entries, std::uint64_t prefix_start,
                                 std::uint64_t prefix_end);

// Requires the bytes from `prefix_start` up to `prefix_end` to hold exactly
// the catalog (first) and the objects the catalog needs before the first page.
CosResult<void> document_prefix(const ObjectTable& table, const PositionTable& positions,
                                ObjRef catalog, const ObjectSet& forms,
                                const Entries& first_entries, std::uint64_t prefix_start,
                                std::uint64_t prefix_end);

// The object numbers of the `count` records that tile the bytes from `start`
// for `length` bytes, consecutively numbered from `first`.
CosResult<ObjectSet> span(const PositionTable& positions, std::uint64_t start, std::uint64_t length,
                          std::uint64_t count, std::uint32_t first);

// Everything the page reaches through objects other than pages and page-tree
// nodes, its own /Thumb excluded; the page itself included.
CosResult<ObjectSet> dependency_set(const ObjectTable& table, ObjRef page);

// The object numbers of the page's content streams.
CosResult<ObjectSet> content_records(const ObjectTable& table, ObjRef page);

// What the cross-checks compare the hint tables with.
struct CrossCheckInput {
    const ObjectTable& table;
    const PositionTable& positions;
    const std::vector<ObjRef>& pages;
    const ObjectSet& hint_streams;
    const ObjectSet& forms;
    const PageHints& page_hints;
    const GroupHints& group_hints;
    std::uint64_t hint_offset = 0;    // H: the primary hint stream's offset
    std::uint64_t hint_length = 0;    // h: its length
    std::uint64_t first_page_end = 0; // /E
    std::uint32_t first_page = 0;     // /O
    std::uint32_t parameters = 0;     // the parameter dictionary's object number
};

// Page starts, the first-page span, the shared object section and groups,
// each page's dependencies and content streams, and references into the
// linearization objects and into shared groups.
CosResult<void> cross_check(const CrossCheckInput& in);

} // namespace quillery::cos::linearization
