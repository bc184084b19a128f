// The object lexer and parser: PDF object syntax from bytes, tolerant of
// damage, with two hard limits (nesting depth and object count).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/utf8.hpp"
#include "cos/error.hpp"
#include "cos/object.hpp"

namespace quillery::cos {

// Deepest nesting level at which a value may be parsed (the outermost is 0).
inline constexpr unsigned max_nesting = 128;
// The message of the syntax error for a value nested deeper.
inline constexpr std::string_view nesting_too_deep = "nesting too deep";
// Objects one lexer run may start; bounds the work on hostile input.
inline constexpr std::uint64_t max_objects_per_lexer = 0x400000;

bool is_white(std::uint8_t b);
bool is_delimiter(std::uint8_t b);
bool is_regular(std::uint8_t b);

// UTF-8 as the parser's messages and the text strings read and write it:
// the base library's.
namespace utf8 {
using base::utf::append;
using base::utf::Step;
using base::utf::valid;
// The code point at `at` (which must be inside the bytes).
inline Step next(std::string_view bytes, std::size_t at) {
    return base::utf::step(bytes, at);
}
} // namespace utf8

// Bytes as a double-quoted literal for messages: invalid UTF-8 replaced by
// U+FFFD; quote, backslash and control characters escaped with a backslash.
std::string quoted_literal(std::string_view bytes);

// A reader over borrowed bytes; one thread at a time.
class Lexer {
public:
    explicit Lexer(ByteSpan bytes, std::size_t position = 0);

    ByteSpan bytes() const { return bytes_; }
    std::size_t position() const { return pos_; }
    // Clamped to the end of the bytes.
    void set_position(std::size_t pos);
    bool at_end() const { return pos_ >= bytes_.size(); }
    std::uint64_t object_count() const { return count_; }
    void set_object_count(std::uint64_t count) { count_ = count; }

    // Consumes white space and comments.
    void skip_white();
    // The maximal run of regular bytes at the position (possibly empty).
    std::string_view token();
    // After skipping white space: the keyword followed by white space, a
    // delimiter or the end; the position then moves past it.
    bool eat_keyword(std::string_view keyword);
    // One object at the given nesting depth (callers outside the parser pass 0).
    CosResult<Object> object_depth(unsigned depth);
    CosResult<Object> object() { return object_depth(0); }
    // Position just after "(" / "<" / "/" / "<<".
    CosResult<std::string> literal_string();
    CosResult<std::string> hex_string();
    std::string name_body();
    CosResult<Dict> dict_body(unsigned depth);
    // The Syntax error "unterminated array" at the offset.
    CosError err(std::size_t offset) const;
    // Whether a value was refused for lying deeper than max_nesting: an
    // array then leaves such values out, a dictionary fails.
    bool reached_depth_limit() const { return depth_limited_; }

private:
    // Position just after "[".
    CosResult<Object> array_body(unsigned depth);
    // A number token, and the "num gen R" look-ahead after a non-negative integer.
    CosResult<Object> number();

    ByteSpan bytes_;
    std::size_t pos_ = 0;
    std::uint64_t count_ = 0;
    bool depth_limited_ = false;
};

// The entries of a dictionary at `at` whose syntax is damaged (a stray byte
// that opens a string or an array would swallow every entry after it): each
// key whose value parses is kept; bytes where a key belongs, and the first
// byte of a value that does not parse, are passed over one at a time. Ends at
// the dictionary's ">>", at the next "startxref" or "trailer", or once `work`
// (grown by the bytes the parses cover) passes `max_work`. Nothing when no
// "<<" begins there. Meant for trailers, whose entries the file's reading
// depends on.
inline constexpr std::uint64_t max_salvage_work = 4u << 20;
std::optional<Dict> salvage_dict(ByteSpan bytes, std::size_t at, std::uint64_t& work,
                                 std::uint64_t max_work);

// Gives the value of an indirect /Length (object number, generation), or nothing.
using LengthResolver = std::function<std::optional<std::uint64_t>(std::uint32_t, std::uint16_t)>;

// The ascending offsets of every "endstream" in one buffer, built once on
// first use (several threads may ask at once) and read-only afterwards.
class EndstreamTable {
public:
    const std::vector<std::size_t>& offsets(ByteSpan bytes);

private:
    std::once_flag once_;
    std::vector<std::size_t> offsets_;
};

// The first "endstream" at or after `start`: from the table when one is
// given, otherwise by scanning.
std::optional<std::size_t> find_endstream(EndstreamTable* table, ByteSpan bytes, std::size_t start);

struct IndirectObject {
    ObjRef ref;
    Object object;
    // Values nested deeper than max_nesting were left out of an array.
    bool cut = false;
};

// No end to the syntax of an indirect object but the end of the bytes.
inline constexpr std::size_t whole_bytes = static_cast<std::size_t>(-1);

// Reads "num gen obj" and the object at `offset`, streams included. With a
// shared buffer holding the same bytes, stream data refers into it. The
// header, the object and the "stream" keyword are read from the bytes before
// `syntax_end` alone (a string left open ends there); stream data and the
// "endstream" after them may lie beyond it.
CosResult<IndirectObject> parse_indirect_in(ByteSpan bytes, const SharedBuffer* shared,
                                            std::size_t offset, const LengthResolver& resolve,
                                            EndstreamTable* table,
                                            std::size_t syntax_end = whole_bytes);

} // namespace quillery::cos
