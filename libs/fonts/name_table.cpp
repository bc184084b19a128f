#include "fonts/name_table.hpp"

#include <array>

#include "fonts/utf.hpp"

namespace quillery::fonts {
namespace {

std::uint16_t u16(base::ByteSpan b, std::size_t at) {
    return static_cast<std::uint16_t>((b[at] << 8) | b[at + 1]);
}

constexpr std::array<std::uint16_t, 128> MAC_ROMAN = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3,
    0x00E5, 0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3,
    0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020, 0x00B0, 0x00A2, 0x00A3,
    0x00A7, 0x2022, 0x00B6, 0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8,
    0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA,
    0x00BA, 0x03A9, 0x00E6, 0x00F8, 0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB,
    0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D,
    0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02,
    0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1, 0x00CB, 0x00C8, 0x00CD, 0x00CE,
    0x00CF, 0x00CC, 0x00D3, 0x00D4, 0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC,
    0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7};

std::optional<std::string> utf16be(base::ByteSpan b) {
    if (b.size() % 2 != 0) return std::nullopt;
    std::string out;
    for (std::size_t i = 0; i < b.size(); i += 2) {
        const char32_t unit = u16(b, i);
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (i + 3 >= b.size()) return std::nullopt;
            const char32_t low = u16(b, i + 2);
            if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
            utf::append(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
            i += 2;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            return std::nullopt;
        } else {
            utf::append(out, unit);
        }
    }
    return out;
}

} // namespace

std::vector<NameRecord> name_records(base::ByteSpan t) {
    std::vector<NameRecord> out;
    if (t.size() < 6) return out;
    const std::size_t count = u16(t, 2);
    const std::size_t storage = u16(t, 4);
    if (t.size() < 6 + count * 12) return out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = 6 + i * 12;
        NameRecord r;
        r.platform = u16(t, at);
        r.encoding = u16(t, at + 2);
        r.language = u16(t, at + 4);
        r.name_id = u16(t, at + 6);
        const std::size_t length = u16(t, at + 8);
        const std::size_t offset = storage + u16(t, at + 10);
        if (r.platform > 4 || offset > t.size() || length > t.size() - offset) break;
        r.bytes = t.subspan(offset, length);
        out.push_back(r);
    }
    return out;
}

std::optional<std::string> name_text_utf16(const NameRecord& r) {
    if (r.platform == 0 || (r.platform == 3 && (r.encoding == 0 || r.encoding == 1)))
        return utf16be(r.bytes);
    return std::nullopt;
}

std::optional<std::string> name_text(const NameRecord& r) {
    if (r.platform == 0 ||
        (r.platform == 3 && (r.encoding == 0 || r.encoding == 1 || r.encoding == 10)))
        return utf16be(r.bytes);
    if (r.platform == 1 && r.encoding == 0) {
        std::string out;
        for (const std::uint8_t b : r.bytes)
            utf::append(out, b < 0x80 ? char32_t{b} : char32_t{MAC_ROMAN[b - 0x80]});
        return out;
    }
    return std::nullopt;
}

} // namespace quillery::fonts
