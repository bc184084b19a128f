// Repair helpers: the object headers of a file, and the index of the places
// where an object header of a given number may start, built in one pass so
// that looking for many misplaced objects in a damaged file is not quadratic.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "cos/object.hpp"
#include "cos/xref.hpp"

namespace quillery::cos {

// One object header: "num gen obj".
struct ObjectHeader {
    std::uint64_t offset = 0; // first digit of the object number
    std::uint32_t num = 0;
    std::uint16_t generation = 0;
    std::uint64_t end = 0; // just after "obj"

    bool operator==(const ObjectHeader&) const = default;
};

// The object headers of the buffer in file order. A header starts at 0 or
// after white space or ">"; numbers above 32 bits drop it, generations above
// 16 bits read as 0; the search resumes after each "obj".
std::vector<ObjectHeader> object_headers(ByteSpan bytes);

// Where the file search for object n may find it: every position i (0 or
// after white space) at which the decimal digits of n and one space begin and
// which has the shape of an indirect object header (a second unsigned number
// and "obj" after white space and comments). Positions of other shapes can
// never parse as an object header, so leaving them out changes no result of
// the search. Built once, on first use, by whichever thread needs it.
class HeaderIndex {
public:
    // The candidate positions of object n, ascending.
    std::vector<std::uint64_t> candidates(ByteSpan bytes, std::uint32_t num);
    // The highest number with a candidate position (0 for none).
    std::uint32_t highest_number(ByteSpan bytes);
    // The first candidate position of any number after `position`, or the
    // end of the bytes.
    std::uint64_t next_after(ByteSpan bytes, std::uint64_t position);

    // What an earlier search for n found: the position of the header that
    // parsed, or nothing found. The file never changes, so neither does the
    // answer, and a number searched again costs one parse.
    std::optional<std::optional<std::uint64_t>> remembered(std::uint32_t num);
    void remember(std::uint32_t num, std::optional<std::uint64_t> position);

private:
    void build(ByteSpan bytes);

    std::once_flag once_;
    // (number, position), ascending.
    std::vector<std::pair<std::uint32_t, std::uint64_t>> positions_;
    // Every position, ascending.
    std::vector<std::uint64_t> ordered_;
    std::mutex memo_mutex_;
    std::unordered_map<std::uint32_t, std::optional<std::uint64_t>> memo_;
};

// Where the syntax of an object loaded at an offset of the index must end:
// at the next offset of the index, since in a sound file no object reaches
// into the next one (stream data, read by /Length or up to "endstream", are
// not part of the syntax and may lie beyond). A string left open in a damaged
// or hostile file then costs the bytes up to the next object instead of the
// rest of the file for every object that is read. Built once, on the first
// load, from the in-use offsets of one index.
class ObjectWindows {
public:
    // The end for a parse at `offset` + `shift`, where `offset` is an
    // in-use offset as the index gives it and `shift` the distance the parse
    // is moved by (the header offset for offsets counted from the header):
    // the next larger offset of the index plus `shift`, or the end of the file.
    std::uint64_t end_after(const XrefIndex& index, ByteSpan bytes, std::uint64_t offset,
                            std::uint64_t shift);

private:
    std::once_flag once_;
    std::vector<std::uint64_t> offsets_; // in-use offsets, ascending, distinct
};

// Parses that fail can each run to the end of the file (an unterminated
// string), so a search trying many of them, or a rebuild examining many
// trailer candidates, would take time quadratic in the file's length. Each
// such sweep stops once the bytes its failed parses covered pass this floor
// plus a multiple of the file's length; sound files never come near it.
inline constexpr std::uint64_t repair_work_floor = 16u << 20;
inline constexpr std::uint64_t repair_work_per_byte = 8;
std::uint64_t repair_work_limit(std::uint64_t file_length);

} // namespace quillery::cos
