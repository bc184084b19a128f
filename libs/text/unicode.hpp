// The Unicode character data page text works with (ICU), and the walk over
// the characters of a UTF-8 glyph text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quillery::text {

// Decodes UTF-8, giving each scalar value to `f`; malformed bytes are skipped.
template <typename F>
void for_each_code_point(std::string_view s, F f) {
    for (std::size_t i = 0; i < s.size();) {
        const auto b0 = static_cast<unsigned char>(s[i]);
        std::size_t len = b0 < 0x80         ? 1
                          : (b0 >> 5) == 6  ? 2
                          : (b0 >> 4) == 14 ? 3
                          : (b0 >> 3) == 30 ? 4
                                            : 0;
        if (len == 0 || i + len > s.size()) {
            ++i;
            continue;
        }
        char32_t c = len == 1 ? b0 : len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : (b0 & 0x07);
        bool ok = true;
        for (std::size_t k = 1; k < len; ++k) {
            const auto b = static_cast<unsigned char>(s[i + k]);
            if ((b & 0xC0) != 0x80) ok = false;
            c = (c << 6) | (b & 0x3F);
        }
        if (!ok) {
            ++i;
            continue;
        }
        f(c);
        i += len;
    }
}

// Whether any character of the text satisfies `pred`.
template <typename P>
bool any_code_point(std::string_view s, P pred) {
    bool found = false;
    for_each_code_point(s, [&](char32_t c) { found = found || pred(c); });
    return found;
}

// The first character, or U+FFFF... none: returns false.
bool first_code_point(std::string_view s, char32_t& out);
bool last_code_point(std::string_view s, char32_t& out);

void append_utf8(std::string& out, char32_t c);

// The bidirectional classes page text tells apart.
enum class Bidi : std::uint8_t { L, R, AL, EN, AN, NSM, BN, WS, Other };
Bidi bidi_class(char32_t c);
inline bool is_rtl_class(char32_t c) {
    const Bidi b = bidi_class(c);
    return b == Bidi::R || b == Bidi::AL;
}

// The White_Space property.
bool is_white_space(char32_t c);
// The Alphabetic property.
bool is_alphabetic(char32_t c);
// General category Nd, Nl or No.
bool is_numeric(char32_t c);
// Alphabetic or numeric (ASCII letters and digits included).
inline bool is_alphanumeric(char32_t c) { return is_alphabetic(c) || is_numeric(c); }
// General category Sm, Sc, Sk or So.
bool is_symbol(char32_t c);
// General category Co.
bool is_private_use(char32_t c);
// Canonical_Combining_Class.
std::uint8_t combining_class(char32_t c);
// A control character: U+0000..U+001F, U+007F..U+009F.
inline bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }
// A character that good text does not hold: U+FFFD, controls, private use,
// noncharacters.
bool is_bad_character(char32_t c);

// Right-to-left script ranges of the arrangement: U+0590..U+08FF,
// U+FB1D..U+FDFF, U+FE70..U+FEFF, U+10800..U+10FFF, U+1E800..U+1EFFF.
bool is_rtl_script(char32_t c);

// A text with at least one character that is not a control character.
bool has_visible(std::string_view s);
// A non-empty text made only of White_Space.
bool all_white_space(std::string_view s);

// The case folding of search and comparisons: the Greek sigmas all become
// small sigma, I, i, İ and ı all become i, every other character its full
// default lowercase mapping. Writes one to three characters to `out` and
// returns how many.
std::size_t fold_case_char(char32_t c, char32_t (&out)[3]);

// NFKC of a text (the text itself when normalisation fails).
std::string nfkc(std::string_view s);

} // namespace quillery::text
