// The reading layer of the linearization checker: indirect objects read at
// exact offsets, the reference collector, and the strict bit-level decoders
// of the page offset and shared object hint tables.
//
// Everything here is stricter than a general reader: a value must stand
// exactly where it is declared, a table must end exactly where the next one
// begins, and header minima must be the true minima of their columns. Every
// refusal is a fast web view error; parser errors pass through unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cos/error.hpp"
#include "cos/object.hpp"
#include "cos/parser.hpp"

namespace quillery::cos::linearization {

// The checker's refusal: displayed as "fast web view: " and the message.
CosError bad(std::string message);

// a + b, refusing a sum beyond 64 bits.
CosResult<std::uint64_t> add(std::uint64_t a, std::uint64_t b);

// One in-use cross-reference entry.
struct Entry {
    std::uint64_t offset = 0;
    std::uint16_t generation = 0;
    bool operator==(const Entry&) const = default;
};
using Entries = std::map<std::uint32_t, Entry>;

// One indirect object as read at an exact offset.
struct Record {
    // A stream holds its dictionary and a private copy of its raw data.
    Object object;
    std::uint32_t num = 0;
    std::uint16_t generation = 0;
    // Where the header's first digit stands.
    std::uint64_t start = 0;
    // Behind "endobj" and the white space after it (comments not included).
    std::uint64_t end = 0;
    // The indirect /Length of a stream.
    std::optional<ObjRef> length_ref;
};

// Records by object number, and by start offset.
using ObjectTable = std::map<std::uint32_t, Record>;
using PositionTable = std::map<std::uint64_t, const Record*>;

// An unsigned decimal integer: white space and comments skipped, then one
// token of an optional "+" and digits that fits in 64 bits.
CosResult<std::uint64_t> integer(Lexer& lexer);

// The value as a 32-bit object number.
CosResult<std::uint32_t> object_number(std::uint64_t value);

// The indirect object whose header begins exactly at `offset`. `entries`
// resolve an indirect stream /Length; they are never parsed as objects.
CosResult<Record> read_record(ByteSpan file, std::uint64_t offset, const Entries& entries);

// Appends every indirect reference inside the object, in document order.
// With `skip_thumb`, a top-level dictionary's /Thumb entry is left out.
void references(const Object& object, bool skip_thumb, std::vector<ObjRef>& out);

// The record of exactly this number and generation.
CosResult<const Record*> record(const ObjectTable& table, ObjRef ref);
// The dictionary (or a stream's dictionary) of exactly this reference.
CosResult<const Dict*> dictionary(const ObjectTable& table, ObjRef ref);

// Unsigned bit fields, most significant bit first, over one hint table.
class Bits {
public:
    explicit Bits(ByteSpan bytes)
        : bytes_(bytes) {}

    // The next n bits (n at most 32); a refused read does not move.
    CosResult<std::uint32_t> read(unsigned n);
    // A 16-bit field giving a bit width (at most 32).
    CosResult<unsigned> width();
    // `count` values of `width` bits, each plus `base`. The count is compared
    // with the table's size before anything is reserved.
    CosResult<std::vector<std::uint64_t>> column(std::uint64_t count, unsigned width,
                                                 std::uint64_t base);
    // Zero padding bits up to the byte boundary, then the end of the table.
    CosResult<void> finish();

    std::uint64_t position() const { return pos_; }

private:
    ByteSpan bytes_;
    std::uint64_t pos_ = 0;
};

// The decoded page offset hint table, one entry per page in page order.
struct PageHints {
    std::vector<std::uint64_t> objects;
    std::vector<std::uint64_t> lengths;
    // Shared group indices per page (each read with at most 32 bits).
    std::vector<std::vector<std::uint32_t>> shared;
    std::vector<std::uint64_t> content_offsets;
    std::vector<std::uint64_t> content_lengths;
    // Header item 2, in hint coordinates.
    std::uint64_t first_page_position = 0;
};

// The decoded shared object hint table, first-page groups first.
struct GroupHints {
    std::vector<std::uint64_t> lengths;
    std::vector<std::uint64_t> objects;
    std::uint64_t first_shared_location = 0;
    std::uint64_t first_page_groups = 0;
    std::uint32_t first_shared_number = 0;
};

// The page offset hint table: the hint data before /S, for `pages` pages.
CosResult<PageHints> page_hints(ByteSpan data, std::uint64_t pages);
// The shared object hint table: the hint data from /S to its end.
CosResult<GroupHints> group_hints(ByteSpan data);

} // namespace quillery::cos::linearization
