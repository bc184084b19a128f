// An object stream as read: the listings of its header (object number and
// position of each member in the decoded data) and the decoded data itself.
// Built once per object stream and cache, then shared and never changed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "cos/object.hpp"

namespace quillery::cos {

// The listing list is reserved for at most this many pairs, whatever /N says.
inline constexpr std::int64_t max_objstm_listings = 1'000'000;

struct ObjStmListing {
    bool valid = false;
    std::uint32_t num = 0;    // meaningful only when valid
    std::uint64_t offset = 0; // pair's offset plus /First; only when valid
};

struct ObjStm {
    std::vector<ObjStmListing> listings; // header order, invalid ones keep their place
    SharedBuffer data;                   // the decoded data, whole
    std::size_t capacity = 0;            // listings reserved from /N
    std::vector<std::uint64_t> starts;   // the valid listings' offsets, ascending, distinct

    // The position of the member that holds object `num`, given the index its
    // entry names: that listing when it is valid and names `num`, otherwise the
    // first valid listing naming it.
    std::optional<std::size_t> member(std::uint32_t num, std::uint32_t index) const;
    // Where the syntax of a member must end: at the next member's start (a
    // member cannot reach into the next one), or at the end of the data. A
    // string left open then costs the bytes of its own member, not the rest
    // of the data for every member after it.
    std::uint64_t member_end(std::size_t member) const;
    // The memory the cache charges for it: reserved listings, member starts
    // and decoded data.
    std::uint64_t estimated_size() const;
};

// Reads the header of decoded object-stream data: up to `capacity` pairs of
// integers from the start, each made a listing (valid as the data's length
// allows).
std::vector<ObjStmListing> read_objstm_header(ByteSpan data, std::int64_t n, std::int64_t first,
                                              std::size_t& capacity);
// The ascending, distinct offsets of the valid listings.
std::vector<std::uint64_t> member_starts(const std::vector<ObjStmListing>& listings);

} // namespace quillery::cos
