// UTF-8 and UTF-16 for every library: text that comes from callers, files
// and fonts.
//
// Texts are UTF-8 std::string(_view)s. A text from outside may hold invalid
// sequences: each maximal ill-formed subpart (Unicode table 3-7) reads as one
// U+FFFD, so counting and encoding characters never fails. Surrogates and
// values past U+10FFFF are never read and never written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace quillery::base::utf {

inline constexpr char32_t REPLACEMENT = 0xFFFD;

// One character read at a position.
struct Step {
    char32_t cp = 0;        // U+FFFD for an ill-formed sequence
    std::size_t length = 0; // bytes taken: the sequence, or its maximal ill-formed subpart
    bool valid = false;
};

// The character at `at`, which must be below the text's size.
Step step(std::string_view text, std::size_t at);

// Decodes the character at `pos` and moves `pos` past it. `pos` must be below
// the text's size.
char32_t next(std::string_view text, std::size_t& pos);

// Whether the bytes are valid UTF-8 (no surrogates, nothing above U+10FFFF).
bool valid(std::string_view text);

// Appends the UTF-8 form of a Unicode scalar value; anything else appends U+FFFD.
void append(std::string& out, char32_t c);

// Appends UTF-16 code units decoded as text, each unpaired surrogate as U+FFFD.
void append_utf16(std::string& out, std::span<const std::uint16_t> units);

// Calls f(char32_t) for each character of the text.
template <class F>
void for_each(std::string_view text, F&& f) {
    std::size_t pos = 0;
    while (pos < text.size()) f(next(text, pos));
}

} // namespace quillery::base::utf
