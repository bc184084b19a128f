// Text strings: conversions between string objects and text (UTF-8).
#include "cos/object.hpp"
#include "cos/parser.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace quillery::cos {

namespace {

constexpr char32_t replacement = 0xFFFD;

// PDFDocEncoding where it differs from ISO 8859-1: 0x18..0x1F are spacing
// accents, 0x80..0xA0 typographic characters; 0x9F is undefined.
constexpr std::array<char32_t, 8> pdfdoc_accents = {
    0x02D8, 0x02C7, 0x02C6, 0x02D9, 0x02DD, 0x02DB, 0x02DA, 0x02DC,
};
constexpr std::array<char32_t, 33> pdfdoc_high = {
    0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044, 0x2039, 0x203A,      0x2212,
    0x2030, 0x201E, 0x201C, 0x201D, 0x2018, 0x2019, 0x201A, 0x2122, 0xFB01, 0xFB02,      0x0141,
    0x0152, 0x0160, 0x0178, 0x017D, 0x0131, 0x0142, 0x0153, 0x0161, 0x017E, replacement, 0x20AC,
};

char32_t pdfdoc_char(std::uint8_t b) {
    if (b >= 0x18 && b <= 0x1F) return pdfdoc_accents[b - 0x18];
    if (b >= 0x80 && b <= 0xA0) return pdfdoc_high[b - 0x80];
    return b;
}

bool is_high_surrogate(char32_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}

bool is_low_surrogate(char32_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}

std::string decode_utf16be(std::string_view b) {
    std::string out;
    out.reserve(b.size());
    const std::size_t units = b.size() / 2; // an odd last byte is ignored
    const auto unit = [&](std::size_t i) -> char32_t {
        return (static_cast<char32_t>(static_cast<std::uint8_t>(b[2 * i])) << 8) |
               static_cast<std::uint8_t>(b[2 * i + 1]);
    };
    for (std::size_t i = 0; i < units; ++i) {
        const char32_t u = unit(i);
        if (is_high_surrogate(u)) {
            if (i + 1 < units && is_low_surrogate(unit(i + 1))) {
                const char32_t low = unit(i + 1);
                utf8::append(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                ++i;
            } else {
                // The next unit, if any, is decoded on its own.
                utf8::append(out, replacement);
            }
        } else if (is_low_surrogate(u)) {
            utf8::append(out, replacement);
        } else {
            utf8::append(out, u);
        }
    }
    return out;
}

std::string decode_utf8_lossy(std::string_view b) {
    std::string out;
    out.reserve(b.size());
    for (std::size_t i = 0; i < b.size();) {
        const utf8::Step step = utf8::next(b, i);
        utf8::append(out, step.cp);
        i += step.length;
    }
    return out;
}

bool has_high_byte(std::string_view b) {
    for (char c : b) {
        if (static_cast<std::uint8_t>(c) >= 0x80) return true;
    }
    return false;
}

std::string decode_pdfdoc(std::string_view b) {
    std::string out;
    out.reserve(b.size());
    for (char c : b) utf8::append(out, pdfdoc_char(static_cast<std::uint8_t>(c)));
    return out;
}

// A repeated byte-order mark never reaches the text.
void drop_leading_marks(std::string& text) {
    constexpr std::string_view mark = "\xEF\xBB\xBF"; // U+FEFF in UTF-8
    std::size_t n = 0;
    while (std::string_view(text).substr(n).starts_with(mark)) n += mark.size();
    text.erase(0, n);
}

bool is_plain(std::string_view text) {
    for (char c : text) {
        const auto b = static_cast<std::uint8_t>(c);
        if (!((b >= 0x20 && b <= 0x7E) || b == '\t' || b == '\n' || b == '\r')) return false;
    }
    return true;
}

void append_utf16be_unit(std::string& out, char32_t u) {
    out.push_back(static_cast<char>((u >> 8) & 0xFF));
    out.push_back(static_cast<char>(u & 0xFF));
}

} // namespace

PdfString PdfString::text(std::string_view utf8_text) {
    if (is_plain(utf8_text)) return PdfString{std::string(utf8_text), false};
    std::string out = "\xFE\xFF";
    out.reserve(2 + 2 * utf8_text.size());
    for (std::size_t i = 0; i < utf8_text.size();) {
        // Text on our side is UTF-8; anything ill-formed is stored as U+FFFD.
        const utf8::Step step = utf8::next(utf8_text, i);
        i += step.length;
        const char32_t cp = step.cp;
        if (cp >= 0x10000) {
            const char32_t v = cp - 0x10000;
            append_utf16be_unit(out, 0xD800 + (v >> 10));
            append_utf16be_unit(out, 0xDC00 + (v & 0x3FF));
        } else {
            append_utf16be_unit(out, cp);
        }
    }
    return PdfString{std::move(out), false};
}

std::string PdfString::to_text() const {
    const std::string_view b = content;
    std::string text;
    if (b.size() >= 2 && b.starts_with("\xFE\xFF")) {
        text = decode_utf16be(b.substr(2));
    } else if (b.size() >= 3 && b.starts_with("\xEF\xBB\xBF")) {
        text = decode_utf8_lossy(b.substr(3));
    } else if (has_high_byte(b) && utf8::valid(b)) {
        text = std::string(b);
    } else {
        text = decode_pdfdoc(b);
    }
    drop_leading_marks(text);
    return text;
}

} // namespace quillery::cos
