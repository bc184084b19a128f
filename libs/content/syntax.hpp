// Byte classes of content-stream syntax, inline for the reader's inner loops.
#pragma once

#include <array>
#include <cstdint>

namespace quillery::content::syntax {

enum : std::uint8_t { regular = 0, white = 1, delimiter = 2 };

inline constexpr std::array<std::uint8_t, 256> byte_classes = [] {
    std::array<std::uint8_t, 256> t{};
    for (const std::uint8_t b : {0x00, 0x09, 0x0A, 0x0C, 0x0D, 0x20}) t[b] = white;
    for (const char ch : {'%', '(', ')', '/', '<', '>', '[', ']', '{', '}'}) {
        t[static_cast<std::uint8_t>(ch)] = delimiter;
    }
    return t;
}();

// Exactly NUL, TAB, LF, FF, CR and SPACE (vertical tab is not white space).
inline bool is_white(std::uint8_t b) {
    return byte_classes[b] == white;
}
inline bool is_delimiter(std::uint8_t b) {
    return byte_classes[b] == delimiter;
}
// White space or a delimiter: what may follow a keyword.
inline bool ends_token(std::uint8_t b) {
    return byte_classes[b] != regular;
}
inline bool is_eol(std::uint8_t b) {
    return b == '\n' || b == '\r';
}

} // namespace quillery::content::syntax
