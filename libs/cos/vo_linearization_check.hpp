// The linearization ("fast web view") checker: decides whether bytes are a
// linearized PDF laid out exactly as the linearized writer lays files out,
// with hint tables that agree with the objects. It reads the file with its
// own strict readers, never repairs, never uses the object store, and stops
// at the first deviation with a message naming it.
//
// A save with fast web view accepts the writer's bytes only when this check
// passes; the summary is informational.
#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "cos/error.hpp"
#include "cos/vo_linearization_check_records.hpp"

namespace quillery::cos {

struct LinearizationSummary {
    std::uint64_t file_length = 0;    // /L
    std::uint64_t pages = 0;          // /N
    std::uint64_t first_page_end = 0; // /E
    std::uint64_t first_xref_offset = 0;
    std::uint64_t main_xref_offset = 0;  // the first-page trailer's /Prev
    std::uint64_t hint_streams = 0;      // 1 or 2
    std::uint64_t shared_groups = 0;     // first-page groups included
    std::uint32_t first_page_object = 0; // /O

    bool operator==(const LinearizationSummary&) const = default;
};

// Inputs larger than this are refused before anything else is looked at.
inline constexpr std::uint64_t max_linearized_input = 536870912; // 512 MiB

// A pure function of the bytes.
CosResult<LinearizationSummary> check_linearization(ByteSpan file);

namespace linearization {

// The parameter dictionary, with the white space behind it, ends here at the
// latest, so that a reader finds it in the first kilobyte.
inline constexpr std::uint64_t max_parameter_end = 1024;
// Decoded hint data of both hint streams together.
inline constexpr std::uint64_t max_hint_data = 33554432; // 32 MiB

// One classic cross-reference table with its trailer.
struct Xref {
    Dict trailer;
    Entries in_use;
    std::set<std::uint32_t> free;
    std::uint64_t first_entry = 0; // where the first entry's first field begins
    std::uint64_t end = 0;         // just behind the trailer dictionary
    std::uint64_t subsections = 0;
};

// The table that begins exactly at `offset` ("xref"); streams are refused.
CosResult<Xref> read_xref(ByteSpan file, std::uint64_t offset);

// A non-negative whole number under the key (an integer, or a finite real
// without fraction, saturated to the signed 64-bit range).
CosResult<std::uint64_t> number(const Dict& dict, std::string_view key);

// The /Kids array of a page-tree node, direct or through one exact reference.
CosResult<const Array*> tree_kids(const ObjectTable& table, const Dict& node);

// The pages in document order, from the catalog; the tree's shape is
// verified on the way (parents, counts, no inheritable attributes on nodes).
CosResult<std::vector<ObjRef>> pages(const ObjectTable& table, ObjRef catalog);

// The page carries its own /MediaBox and /Resources.
CosResult<void> explicit_attributes(const ObjectTable& table, ObjRef page);

} // namespace linearization

} // namespace quillery::cos
