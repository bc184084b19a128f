// Small text helpers of the engine: Unicode white space and trimming.
#pragma once

#include <string>
#include <string_view>

#include "crypt/password.hpp"

namespace quillery::engine {

using crypt::decode_utf8;
using crypt::encode_utf8;

inline bool is_unicode_space(char32_t c) {
    return c == ' ' || (c >= '\t' && c <= '\r') || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// The text without Unicode white space at either end.
inline std::string trim_unicode(std::string_view text) {
    const std::u32string chars = decode_utf8(text);
    std::size_t a = 0, b = chars.size();
    while (a < b && is_unicode_space(chars[a])) ++a;
    while (b > a && is_unicode_space(chars[b - 1])) --b;
    return encode_utf8(std::u32string_view(chars).substr(a, b - a));
}

} // namespace quillery::engine
