// The structures that locate objects in a written file: object streams
// (compressed objects), the cross-reference stream and the classic table.
// The full rewrite packs objects and ends its file with either; the
// incremental update ends its appended section with the same kind of section
// as the file's newest one.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "cos/error.hpp"
#include "cos/object.hpp"
#include "cos/write_security.hpp"

namespace quillery::cos {

// The cross-reference entry of one object number while a file is written.
struct Row {
    enum class Kind : std::uint8_t { Free, InUse, Compressed };

    Kind kind = Kind::Free;
    std::uint16_t generation = 0; // Free, InUse
    std::uint64_t offset = 0;     // InUse: the first byte of the object in the file
    std::uint32_t stream = 0;     // Compressed: the object stream's number
    std::uint32_t index = 0;      // Compressed: the position inside it

    static Row free(std::uint16_t generation) { return {Kind::Free, generation, 0, 0, 0}; }
    static Row in_use(std::uint16_t generation, std::uint64_t offset) {
        return {Kind::InUse, generation, offset, 0, 0};
    }
    static Row compressed(std::uint32_t stream, std::uint32_t index) {
        return {Kind::Compressed, 0, 0, stream, index};
    }
    bool operator==(const Row&) const = default;
};

// Rows by ascending object number.
using Rows = std::map<std::uint32_t, Row>;

// One line of a classic table.
struct TableEntry {
    std::uint64_t offset = 0;
    std::uint16_t generation = 0;
    bool in_use = false;
    bool operator==(const TableEntry&) const = default;
};
using TableEntries = std::map<std::uint32_t, TableEntry>;

// An object stream holds at most this many objects: readers decode a whole
// stream to reach one object, so streams stay small.
inline constexpr std::uint32_t max_objects_per_stream = 100;
// An object stream's data section stops growing at this size (its header not
// counted); an object that would carry a non-empty stream past it starts a new
// one, so one huge object gets a stream of its own.
inline constexpr std::size_t object_stream_data_limit = 8'388'608;
// Object numbers run from 1 to this; 4294967295 is never handed out.
inline constexpr std::uint32_t max_object_number = 4'294'967'294;

// The "too many objects to save" refusal.
CosError too_many_objects();

// One object stream under construction. Objects are added in the order they
// are numbered; the batch writes itself out as an object stream whenever it
// is full, and once more (flush) after the last object.
class ObjectStreamBatch {
public:
    ObjectStreamBatch(const WriteSecurity& security, std::uint8_t level)
        : security_(security)
        , level_(level) {}

    // Adds the serialized bytes (no "obj" wrapper) of object `num`, records
    // its Compressed row in the stream that will take `next_num`, and writes
    // the batch to `out` when it fills.
    CosResult<void> add(std::uint32_t num, ByteSpan serialized, std::uint32_t& next_num, Rows& rows,
                        ByteVector& out);
    // Writes the batch as one object stream numbered `next_num` (then
    // advanced) at the end of `out`, whose first byte is the file's first
    // byte; nothing when it is empty.
    CosResult<void> flush(std::uint32_t& next_num, Rows& rows, ByteVector& out);

    std::uint32_t count() const { return count_; }

private:
    const WriteSecurity& security_;
    std::uint8_t level_;
    std::string header_;
    ByteVector data_;
    std::uint32_t count_ = 0;
};

// A new stream of `dict` with /Filter /FlateDecode (without /DecodeParms)
// holding `bytes` compressed at `level` (at most 9); /Length is left to the
// object writer.
Stream generated_flate(Dict dict, ByteSpan bytes, std::uint8_t level);

// Appends "xref" and the entries as subsections of consecutive numbers, each
// line 20 bytes; `head` puts the free-list head (object 0, generation 65535)
// first. No trailer.
void write_xref_table(ByteVector& out, const TableEntries& entries, bool head);

// Appends the cross-reference stream object `num` (its own row included, and
// row 0 unless the trailer has /Prev) and the file tail, at file position
// `base` + out.size(). Its dictionary is the trailer with /Type, /Size, /W,
// /Index, /Filter and /DecodeParms; the trailer's /Size becomes num + 1. The
// stream is never encrypted.
void write_xref_stream_at_level(ByteVector& out, std::uint64_t base, Dict& trailer, Rows rows,
                                std::uint32_t num, std::uint8_t level);

// Appends "\nstartxref\n<offset>\n%%EOF\n".
void write_tail(ByteVector& out, std::uint64_t xref_offset);

} // namespace quillery::cos
