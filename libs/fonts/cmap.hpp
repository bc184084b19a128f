// CMap text: the token reader, the entry reader and range-overlap resolution
// shared by ToUnicode and Encoding CMaps, and ToUnicode maps (character code to
// text) with their lookup.
//
// CMap text is outside data. The reader never fails and never allocates beyond
// a bound: malformed tokens and entries are skipped, and a map stops growing at
// its budget with everything read so far kept.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/bytes.hpp"

namespace quillery::fonts {

// One CMap token.
struct Tok {
    enum class Kind : std::uint8_t {
        Open,  // "["
        Close, // "]"
        Word, // a keyword, number, /name, (literal string), "<<", ">>" or a lone ")", "{", "}", ">"
        Hex,  // the decoded bytes of a hex string (at least one)
        BadHex, // an empty, odd, invalid or unclosed hex string
    };
    Kind kind = Kind::Word;
    std::string_view word; // Word: the token's bytes as they stand in the input
    std::string hex;       // Hex: the decoded bytes

    bool is_word(std::string_view w) const { return kind == Kind::Word && word == w; }
};

// The CMap token reader over bytes that outlive it.
class Lexer {
public:
    explicit Lexer(base::ByteSpan input)
        : input_(base::as_chars(input)) {}
    explicit Lexer(std::string_view input)
        : input_(input) {}

    // The next token, or nothing at the end of the input.
    std::optional<Tok> next();
    std::size_t position() const { return pos_; }

private:
    std::string_view input_;
    std::size_t pos_ = 0;
};

// Reads N tokens; nothing when the input ends first or one of them is the word
// `end_keyword` (which is then consumed with the tokens before it).
template <std::size_t N>
std::optional<std::array<Tok, N>> entry(Lexer& lexer, std::string_view end_keyword) {
    std::array<Tok, N> out;
    for (std::size_t i = 0; i < N; ++i) {
        auto tok = lexer.next();
        if (!tok || tok->is_word(end_keyword)) return std::nullopt;
        out[i] = std::move(*tok);
    }
    return out;
}

// One step of the step function that resolves overlapping code ranges: from
// `start` up to the next stretch's start the range `winner` holds, or none.
struct Stretch {
    std::uint64_t start = 0;
    bool has_winner = false;
    std::uint32_t winner = 0; // index into the range list

    bool operator==(const Stretch&) const = default;
};

// The stretches of inclusive (first, last) ranges: among overlapping ranges the
// one listed last wins when `later_wins`, else the one listed first.
std::vector<Stretch> stretches(std::span<const std::pair<std::uint32_t, std::uint32_t>> ranges,
                               bool later_wins);

// At most this many UTF-16 units in one text: the first 512 bytes of a hex string.
inline constexpr std::size_t MAX_TEXT_UNITS = 256;

// Big-endian byte pairs as UTF-16 code units (an odd last byte is the high
// byte of a unit); at most MAX_TEXT_UNITS.
std::vector<std::uint16_t> code_units(std::string_view bytes);
// code_units decoded as UTF-8 text, unpaired surrogates as U+FFFD.
std::string utf16(std::string_view bytes);

// One bfrange entry of a ToUnicode CMap: codes first..last (first < last) map
// to `units` with the code's offset added to the last unit.
struct BfRange {
    std::vector<std::uint16_t> units;
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    std::uint32_t order = 0; // definition number

    std::string text_at(std::uint32_t code) const;
};

// The ToUnicode mapping of one font.
struct Unicode {
    static constexpr std::uint32_t NONE = UINT32_MAX;

    struct Explicit {
        std::uint32_t order = 0;
        std::string text;
    };

    std::vector<BfRange> ranges;
    std::vector<Stretch> stretches;
    // Winning range index (or NONE) of each code from 0 to the end of the last
    // winning stretch that starts below 0x10000.
    std::vector<std::uint32_t> bmp;
    // Codes below 0x10000 that have an explicit entry.
    std::vector<std::uint64_t> explicit_bits;
    // Texts from the font's encoding and glyph names; consulted last.
    std::unordered_map<std::uint32_t, std::string> names;
    // Single-code entries.
    std::unordered_map<std::uint32_t, Explicit> explicit_entries;

    // The text of a code: among the entries covering it the one defined last,
    // else its name text, else nothing.
    std::optional<std::string> text(std::uint32_t code) const;
};

// A ToUnicode map grows by at most this many units per parse (an explicit
// entry costs 1, a range 2): about a million entries.
inline constexpr std::uint32_t TO_UNICODE_BUDGET = 1u << 20;

// Store one entry when the budget allows; false when it is spent.
bool add_explicit(Unicode& record, std::uint32_t& budget, std::uint32_t& counter,
                  std::uint32_t code, std::string text);
bool add_range(Unicode& record, std::uint32_t& budget, std::uint32_t& counter, std::uint32_t first,
               std::uint32_t last, std::vector<std::uint16_t> units);

// Reads ToUnicode CMap text into the record and rebuilds its lookup tables.
void parse_to_unicode(base::ByteSpan cmap, Unicode& record);

// The ToUnicode CMap text that stands for the name Identity-H or Identity-V.
std::string identity_to_unicode();

} // namespace quillery::fonts
