#include "base/utf8.hpp"

namespace quillery::base::utf {

Step step(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t b0 = byte(at);
    if (b0 < 0x80) return {b0, 1, true};
    std::size_t need = 0;
    char32_t c = 0;
    // Bounds of the second byte exclude overlong forms, surrogates and values past U+10FFFF.
    std::uint8_t lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
        c = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        c = b0 & 0x0F;
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        c = b0 & 0x07;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        return {REPLACEMENT, 1, false};
    }
    for (std::size_t k = 1; k <= need; ++k) {
        // The byte that broke the sequence starts the next character.
        if (at + k >= text.size()) return {REPLACEMENT, k, false};
        const std::uint8_t b = byte(at + k);
        if (b < lo || b > hi) return {REPLACEMENT, k, false};
        lo = 0x80;
        hi = 0xBF;
        c = (c << 6) | (b & 0x3F);
    }
    return {c, need + 1, true};
}

char32_t next(std::string_view text, std::size_t& pos) {
    const Step s = step(text, pos);
    pos += s.length;
    return s.cp;
}

bool valid(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
        const Step s = step(text, pos);
        if (!s.valid) return false;
        pos += s.length;
    }
    return true;
}

void append(std::string& out, char32_t c) {
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = REPLACEMENT;
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

void append_utf16(std::string& out, std::span<const std::uint16_t> units) {
    for (std::size_t i = 0; i < units.size(); ++i) {
        const std::uint16_t u = units[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            append(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        } else {
            append(out, u); // an unpaired surrogate becomes U+FFFD inside append
        }
    }
}

} // namespace quillery::base::utf
