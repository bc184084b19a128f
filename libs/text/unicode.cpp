#include "text/unicode.hpp"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

namespace quillery::text {

bool first_code_point(std::string_view s, char32_t& out) {
    bool found = false;
    for_each_code_point(s, [&](char32_t c) {
        if (!found) out = c;
        found = true;
    });
    return found;
}

bool last_code_point(std::string_view s, char32_t& out) {
    bool found = false;
    for_each_code_point(s, [&](char32_t c) {
        out = c;
        found = true;
    });
    return found;
}

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// ICU 72 knows Unicode 15.0. Characters assigned later that page text must
// classify are listed here by hand:
//   U+20C1 SAUDI RIYAL SIGN (Unicode 17): a currency symbol, bidi class ET.
Bidi bidi_class(char32_t c) {
    switch (u_charDirection(static_cast<UChar32>(c))) {
    case U_LEFT_TO_RIGHT: return Bidi::L;
    case U_RIGHT_TO_LEFT: return Bidi::R;
    case U_RIGHT_TO_LEFT_ARABIC: return Bidi::AL;
    case U_EUROPEAN_NUMBER: return Bidi::EN;
    case U_ARABIC_NUMBER: return Bidi::AN;
    case U_DIR_NON_SPACING_MARK: return Bidi::NSM;
    case U_BOUNDARY_NEUTRAL: return Bidi::BN;
    case U_WHITE_SPACE_NEUTRAL: return Bidi::WS;
    default: return Bidi::Other;
    }
}

bool is_white_space(char32_t c) {
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE);
}

bool is_alphabetic(char32_t c) {
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC);
}

bool is_numeric(char32_t c) {
    const auto mask = U_GET_GC_MASK(static_cast<UChar32>(c));
    return (mask & (U_GC_ND_MASK | U_GC_NL_MASK | U_GC_NO_MASK)) != 0;
}

bool is_symbol(char32_t c) {
    if (c == 0x20C1) return true; // SAUDI RIYAL SIGN, Sc (newer than ICU 72)
    const auto mask = U_GET_GC_MASK(static_cast<UChar32>(c));
    return (mask & (U_GC_SM_MASK | U_GC_SC_MASK | U_GC_SK_MASK | U_GC_SO_MASK)) != 0;
}

bool is_private_use(char32_t c) {
    return u_charType(static_cast<UChar32>(c)) == U_PRIVATE_USE_CHAR;
}

std::uint8_t combining_class(char32_t c) {
    return u_getCombiningClass(static_cast<UChar32>(c));
}

bool is_bad_character(char32_t c) {
    return c == 0xFFFD || is_control(c) || is_private_use(c) || (c >= 0xFDD0 && c <= 0xFDEF) ||
           (c & 0xFFFE) == 0xFFFE;
}

bool is_rtl_script(char32_t c) {
    return (c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) ||
           (c >= 0xFE70 && c <= 0xFEFF) || (c >= 0x10800 && c <= 0x10FFF) ||
           (c >= 0x1E800 && c <= 0x1EFFF);
}

bool has_visible(std::string_view s) {
    return any_code_point(s, [](char32_t c) { return !is_control(c); });
}

bool all_white_space(std::string_view s) {
    bool any = false, all = true;
    for_each_code_point(s, [&](char32_t c) {
        any = true;
        all = all && is_white_space(c);
    });
    return any && all;
}

std::size_t fold_case_char(char32_t c, char32_t (&out)[3]) {
    if (c == 0x3A3 || c == 0x3C2 || c == 0x3C3) {
        out[0] = 0x3C3;
        return 1;
    }
    if (c == 0x49 || c == 0x69 || c == 0x130 || c == 0x131) {
        out[0] = 0x69;
        return 1;
    }
    if (c < 0x80) {
        out[0] = c >= 'A' && c <= 'Z' ? c + 0x20 : c;
        return 1;
    }
    UChar in[2];
    int32_t in_len = 0;
    U16_APPEND_UNSAFE(in, in_len, static_cast<UChar32>(c));
    UChar buf[8];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t len = u_strToLower(buf, 8, in, in_len, "", &status);
    std::size_t n = 0;
    if (U_SUCCESS(status) && len <= 8) {
        for (int32_t i = 0; i < len && n < 3;) {
            UChar32 x;
            U16_NEXT(buf, i, len, x);
            out[n++] = static_cast<char32_t>(x);
        }
    }
    if (n == 0) out[n++] = c;
    return n;
}

std::string nfkc(std::string_view s) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* n = icu::Normalizer2::getNFKCInstance(status);
    if (U_FAILURE(status) || !n) return std::string(s);
    const icu::UnicodeString in =
        icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<std::int32_t>(s.size())));
    const icu::UnicodeString out = n->normalize(in, status);
    if (U_FAILURE(status)) return std::string(s);
    std::string result;
    out.toUTF8String(result);
    return result;
}

} // namespace quillery::text
