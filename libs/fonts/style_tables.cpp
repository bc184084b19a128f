#include "fonts/style_tables.hpp"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <array>

#include "fonts/utf.hpp"

namespace quillery::fonts {
namespace {

constexpr std::array<std::string_view, LATIN_CLASS_COUNT> LATIN_EN = {
    "Serif", "Sans-serif", "Monospace", "Script", "Display"};
constexpr std::array<std::string_view, LATIN_CLASS_COUNT> LATIN_AR = {
    "مذيّل", "غير مذيّل", "ثابت العرض", "يدوي", "عناوين / عرض"};
constexpr std::array<std::string_view, ARABIC_STYLE_COUNT> ARABIC_EN = {
    "Naskh",          "Kufi",     "Thuluth",          "Diwani", "Ruq\u02BFah",
    "Nasta\u02BFliq", "Maghribi", "Modern / Display", "Other"};
constexpr std::array<std::string_view, ARABIC_STYLE_COUNT> ARABIC_AR = {
    "نسخ", "كوفي", "ثلث", "ديواني", "رقعة", "نستعليق", "مغربي", "حديث / عرض", "أخرى"};

bool alphanumeric(char32_t c) {
    const auto u = static_cast<UChar32>(c);
    if (u_hasBinaryProperty(u, UCHAR_ALPHABETIC)) return true;
    const auto type = u_charType(u);
    return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

// The full lowercase mapping of one character, appended as UTF-8.
void append_lower(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c));
        return;
    }
    UChar src[2];
    int32_t src_len = 0;
    U16_APPEND_UNSAFE(src, src_len, static_cast<UChar32>(c));
    UChar dst[8];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = u_strToLower(dst, 8, src, src_len, "", &status);
    if (U_FAILURE(status) || n > 8) {
        utf::append(out, c);
        return;
    }
    for (int32_t i = 0; i < n;) {
        UChar32 ch;
        U16_NEXT(dst, i, n, ch);
        utf::append(out, static_cast<char32_t>(ch));
    }
}

template <class Value>
std::optional<Value> prefix_lookup(const std::map<std::string, Value>& table,
                                   std::string_view name) {
    const std::string key = normalize_name(name);
    if (key.empty()) return std::nullopt;
    std::optional<Value> best;
    std::size_t best_len = 0;
    for (const auto& [prefix, value] : table) {
        if (key.starts_with(prefix) && (!best || prefix.size() > best_len)) {
            best = value;
            best_len = prefix.size();
        }
    }
    return best;
}

template <class Value>
std::optional<Value> keyword(const std::vector<std::pair<std::string, Value>>& keywords,
                             const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        const std::string key = normalize_name(name);
        for (const auto& [word, value] : keywords)
            if (key.find(word) != std::string::npos) return value;
    }
    return std::nullopt;
}

} // namespace

std::string_view latin_class_name_en(LatinClass c) {
    return LATIN_EN[static_cast<std::size_t>(c)];
}
std::string_view latin_class_name_ar(LatinClass c) {
    return LATIN_AR[static_cast<std::size_t>(c)];
}
std::string_view arabic_style_name_en(ArabicStyle s) {
    return ARABIC_EN[static_cast<std::size_t>(s)];
}
std::string_view arabic_style_name_ar(ArabicStyle s) {
    return ARABIC_AR[static_cast<std::size_t>(s)];
}

std::string normalize_name(std::string_view name) {
    std::string out;
    utf::for_each(name, [&](char32_t c) {
        if (alphanumeric(c)) append_lower(out, c);
    });
    return out;
}

std::optional<LatinClass> StyleTable::latin_family_class(std::string_view name) const {
    return prefix_lookup(latin_families, name);
}

std::optional<ArabicStyle> StyleTable::arabic_family_style(std::string_view name) const {
    return prefix_lookup(arabic_families, name);
}

ArabicStyle StyleTable::classify_arabic(const std::vector<std::string>& names) const {
    for (const std::string& name : names)
        if (const auto style = arabic_family_style(name)) return *style;
    if (const auto style = keyword(arabic_keywords, names)) return *style;
    return ArabicStyle::Other;
}

LatinClass classify_latin(const FaceInfo& face, const std::vector<std::string>& names,
                          const StyleTable& styles) {
    for (const std::string& name : names)
        if (const auto c = styles.latin_family_class(name)) return *c;
    std::optional<LatinClass> provisional;
    const std::uint8_t type = face.panose[0];
    if (type == 3) {
        provisional = LatinClass::Script;
    } else if (type == 4) {
        provisional = LatinClass::Display;
    } else if (type == 2) {
        if (face.panose[3] == 9) return LatinClass::Monospace;
        const std::uint8_t serif = face.panose[1];
        if ((serif >= 2 && serif <= 10) || serif == 14)
            provisional = LatinClass::Serif;
        else if ((serif >= 11 && serif <= 13) || serif == 15)
            provisional = LatinClass::SansSerif;
    }
    if (face.monospaced) return LatinClass::Monospace;
    const auto cls = static_cast<std::int8_t>(static_cast<std::uint16_t>(face.family_class) >> 8);
    switch (cls) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 7: return LatinClass::Serif;
    case 8: return LatinClass::SansSerif;
    case 9: return LatinClass::Display;
    case 10: return LatinClass::Script;
    default: break;
    }
    if (provisional) return *provisional;
    if (const auto c = keyword(styles.latin_keywords, names)) return *c;
    return LatinClass::SansSerif;
}

} // namespace quillery::fonts
