#include "ui_support/search_text.hpp"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include "fonts/utf.hpp"
#include "i18n/strings.hpp"

namespace quillery::ui_support::search {

// The vocabulary text, embedded at build time (generated).
std::string_view embedded_text(std::string_view name);

namespace {

bool ignorable(char32_t c) {
    return (c >= 0x0610 && c <= 0x061A) || c == 0x061C || c == 0x0640 ||
           (c >= 0x064B && c <= 0x065F) || c == 0x0670 || (c >= 0x06D6 && c <= 0x06DC) ||
           (c >= 0x06DF && c <= 0x06E4) || (c >= 0x06E7 && c <= 0x06E8) ||
           (c >= 0x06EA && c <= 0x06ED) || (c >= 0x08D3 && c <= 0x08FF) ||
           (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF;
}

char32_t fold(char32_t c) {
    switch (c) {
    case 0x0622:
    case 0x0623:
    case 0x0625:
    case 0x0671: return 0x0627;
    case 0x0629: return 0x0647;
    case 0x0649: return 0x064A;
    default: break;
    }
    if (c >= 0x0660 && c <= 0x0669) return U'0' + (c - 0x0660);
    if (c >= 0x06F0 && c <= 0x06F9) return U'0' + (c - 0x06F0);
    return c;
}

bool letter_or_digit(char32_t c) {
    if (c < 0x80) return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9');
    const auto u = static_cast<UChar32>(c);
    return u_hasBinaryProperty(u, UCHAR_ALPHABETIC) || (U_GET_GC_MASK(u) & U_GC_N_MASK) != 0;
}

// The full lower-case mapping of one character.
void append_lower(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c >= U'A' && c <= U'Z' ? c - U'A' + U'a' : c));
        return;
    }
    UChar src[2];
    int32_t n = 0;
    U16_APPEND_UNSAFE(src, n, static_cast<UChar32>(c));
    UChar dst[8];
    UErrorCode err = U_ZERO_ERROR;
    const int32_t m = u_strToLower(dst, 8, src, n, "", &err);
    if (U_FAILURE(err)) {
        fonts::utf::append(out, c);
        return;
    }
    for (int32_t i = 0; i < m;) {
        UChar32 cp = 0;
        U16_NEXT(dst, i, m, cp);
        fonts::utf::append(out, static_cast<char32_t>(cp));
    }
}

struct Key {
    char key;
    std::string_view arabic;
};
constexpr Key KEYBOARD_MAP[] = {
    {'`', "ذ"}, {'q', "ض"}, {'w', "ص"}, {'e', "ث"}, {'r', "ق"}, {'t', "ف"}, {'y', "غ"},
    {'u', "ع"}, {'i', "ه"}, {'o', "خ"}, {'p', "ح"}, {'[', "ج"}, {']', "د"}, {'a', "ش"},
    {'s', "س"}, {'d', "ي"}, {'f', "ب"}, {'g', "ل"}, {'h', "ا"}, {'j', "ت"}, {'k', "ن"},
    {'l', "م"}, {';', "ك"}, {'\'', "ط"}, {'z', "ئ"}, {'x', "ء"}, {'c', "ؤ"}, {'v', "ر"},
    {'b', "لا"}, {'n', "ى"}, {'m', "ة"}, {',', "و"}, {'.', "ز"}, {'/', "ظ"},
};

void add_pieces(std::vector<std::string>& to, std::string_view field) {
    for (std::string_view piece : i18n::split(field, '|'))
        if (std::string f = normalize(piece); !f.empty()) to.push_back(std::move(f));
}

} // namespace

std::string normalize(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool pending = false;
    std::size_t p = 0;
    while (p < text.size()) {
        char32_t c = fonts::utf::next(text, p);
        if (ignorable(c)) continue;
        c = fold(c);
        if (!letter_or_digit(c)) {
            pending = true;
            continue;
        }
        if (pending && !out.empty()) out.push_back(' ');
        if (c == 0x00DF || c == 0x1E9E)
            out += "ss";
        else
            append_lower(out, c);
        pending = false;
    }
    return out;
}

std::string qwerty_to_arabic(std::string_view text) {
    std::string lower;
    fonts::utf::for_each(text, [&](char32_t c) { append_lower(lower, c); });
    std::string out;
    std::size_t p = 0;
    while (p < lower.size()) {
        const char32_t c = fonts::utf::next(lower, p);
        bool done = false;
        for (const Key& k : KEYBOARD_MAP)
            if (static_cast<char32_t>(k.key) == c) {
                out.append(k.arabic);
                done = true;
                break;
            }
        if (!done) fonts::utf::append(out, c);
    }
    return out;
}

std::string arabic_to_qwerty(std::string_view text) {
    std::vector<char32_t> chars;
    fonts::utf::for_each(text, [&](char32_t c) {
        if (!ignorable(c)) chars.push_back(c);
    });
    std::string out;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        const char32_t c = chars[i];
        if (c == 0x0644 && i + 1 < chars.size() &&
            (chars[i + 1] == 0x0627 || chars[i + 1] == 0x0623 || chars[i + 1] == 0x0625 ||
             chars[i + 1] == 0x0622)) {
            out.push_back('b');
            ++i;
            continue;
        }
        std::string one;
        fonts::utf::append(one, c);
        bool done = false;
        for (const Key& k : KEYBOARD_MAP)
            if (k.arabic == one) {
                out.push_back(k.key);
                done = true;
                break;
            }
        if (!done) out += one;
    }
    return out;
}

std::vector<Synonym> parse_vocabulary(std::string_view text) {
    std::vector<Synonym> out;
    for (std::string_view line : i18n::split(text, '\n')) {
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (i18n::is_blank(line) || line.starts_with('#')) continue;
        const auto fields = i18n::split(line, '\t');
        if (fields.size() != 3) continue;
        Synonym s;
        add_pieces(s.labels, fields[0]);
        add_pieces(s.aliases, fields[1]);
        add_pieces(s.aliases, fields[2]);
        out.push_back(std::move(s));
    }
    return out;
}

const std::vector<Synonym>& synonyms() {
    static const std::vector<Synonym> list = parse_vocabulary(embedded_text("search_vocabulary"));
    return list;
}

} // namespace quillery::ui_support::search
