// The hint tables of a linearized file (the page offset hint table and the
// shared object hint table) and the hint stream objects that carry them.
//
// Every count, difference, length and identifier column is 32 bits wide, so
// that every item starts on a byte boundary and the data has the same length
// whatever the values are: the writer encodes once with placeholders before
// layout and once with the final locations, and patches the result in place.
// Every shared object group holds one object; there are no signatures and no
// fractional positions; the data is stored uncompressed.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "cos/error.hpp"
#include "cos/object.hpp"

namespace quillery::cos::linearized {

// The primary hint stream carries at most this many bytes of hint data; the
// rest goes into the overflow hint stream, so that the part a reader must
// fetch before the first page stays small.
inline constexpr std::size_t max_primary_hint_bytes = 4096;

// What the hint tables describe, in page order (n pages, at least 1).
struct HintInput {
    // Objects in each page's section (the first page: its whole closure).
    std::vector<std::uint64_t> page_objects;
    // Bytes of each page's section.
    std::vector<std::uint32_t> page_lengths;
    // Bytes from a page's first object to its first content stream (0
    // without content), and from there to the end of its last one.
    std::vector<std::uint32_t> content_offsets;
    std::vector<std::uint32_t> content_lengths;
    // Shared group identifiers each page uses; the first page's list is empty.
    std::vector<std::vector<std::uint32_t>> shared_refs;
    // Bytes of each group: the first page's objects, then the shared objects.
    std::vector<std::uint32_t> group_lengths;
    // The groups that belong to the first page.
    std::uint64_t first_page_entries = 0;
    // Known only after layout; locations disregard the primary hint stream.
    std::uint32_t first_page_location = 0;
    std::uint32_t first_shared_number = 0;
    std::uint32_t first_shared_location = 0;
};

struct HintData {
    ByteVector data;
    // Where the shared object hint table begins inside `data` (/S).
    std::uint64_t shared_offset = 0;
};

// The two tables, page offset table first. Fails only when a count does not
// fit 32 bits.
CosResult<HintData> hints(const HintInput& input);

// A complete hint stream object: "num 0 obj", a dictionary with a ten-digit
// /Length (and /S when given), the bytes unfiltered, "endobj" and a line feed.
ByteVector hint_stream(std::uint32_t num, ByteSpan run, std::optional<std::uint64_t> shared_offset);

// The refusal of any value that needs more than 32 bits.
CosError too_large();

} // namespace quillery::cos::linearized
