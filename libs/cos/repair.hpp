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
    std::mutex memo_mutex_;
    std::unordered_map<std::uint32_t, std::optional<std::uint64_t>> memo_;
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
