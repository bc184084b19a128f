// Tests only: tiny hand-made sfnt programs, tables given by tag, with a correct
// directory, table checksums and head checkSumAdjustment.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace quillery::fonts::test {

inline void be(std::string& out, std::uint64_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

inline std::uint32_t sum_words(const std::string& d) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < d.size(); i += 4) {
        std::uint32_t w = 0;
        for (std::size_t k = 0; k < 4; ++k)
            w = w << 8 | (i + k < d.size() ? static_cast<std::uint8_t>(d[i + k]) : 0);
        sum += w;
    }
    return sum;
}

// A "head" table of 54 bytes.
inline std::string head(std::uint16_t units_per_em, std::int16_t index_to_loc = 0) {
    std::string t;
    be(t, 0x00010000, 4); // version
    be(t, 0x00010000, 4); // fontRevision
    be(t, 0, 4);          // checkSumAdjustment
    be(t, 0x5F0F3CF5, 4); // magic
    be(t, 0, 2);          // flags
    be(t, units_per_em, 2);
    t.append(16, '\0'); // created, modified
    t.append(8, '\0');  // bbox
    be(t, 0, 2);        // macStyle
    be(t, 8, 2);        // lowestRecPPEM
    be(t, 2, 2);        // fontDirectionHint
    be(t, static_cast<std::uint16_t>(index_to_loc), 2);
    be(t, 0, 2); // glyphDataFormat
    return t;
}

inline std::string maxp(std::uint16_t glyphs) {
    std::string t;
    be(t, 0x00005000, 4);
    be(t, glyphs, 2);
    return t;
}

// "hhea" with numberOfHMetrics and "hmtx" of (advance, lsb 0) pairs.
inline std::pair<std::string, std::string> hmetrics(const std::vector<std::uint16_t>& advances) {
    std::string hhea;
    be(hhea, 0x00010000, 4);
    hhea.append(30, '\0');
    be(hhea, advances.size(), 2);
    std::string hmtx;
    for (const auto a : advances) {
        be(hmtx, a, 2);
        be(hmtx, 0, 2);
    }
    return {hhea, hmtx};
}

struct Subtable {
    std::uint16_t platform = 3;
    std::uint16_t encoding = 10;
    std::string data;
};

// Format 12 over (code, glyph) pairs, one group each.
inline std::string format12(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& map) {
    std::string t;
    be(t, 12, 2);
    be(t, 0, 2);
    be(t, 16 + 12 * map.size(), 4);
    be(t, 0, 4);
    be(t, map.size(), 4);
    for (const auto& [code, glyph] : map) {
        be(t, code, 4);
        be(t, code, 4);
        be(t, glyph, 4);
    }
    return t;
}

// Format 0: 256 one-byte glyph ids.
inline std::string format0(const std::map<std::uint8_t, std::uint8_t>& map) {
    std::string t;
    be(t, 0, 2);
    be(t, 262, 2);
    be(t, 0, 2);
    for (int code = 0; code < 256; ++code) {
        const auto it = map.find(static_cast<std::uint8_t>(code));
        t.push_back(static_cast<char>(it == map.end() ? 0 : it->second));
    }
    return t;
}

inline std::string cmap(const std::vector<Subtable>& subtables) {
    std::string t;
    be(t, 0, 2);
    be(t, subtables.size(), 2);
    std::size_t offset = 4 + 8 * subtables.size();
    for (const Subtable& s : subtables) {
        be(t, s.platform, 2);
        be(t, s.encoding, 2);
        be(t, offset, 4);
        offset += s.data.size();
    }
    for (const Subtable& s : subtables) t += s.data;
    return t;
}

// The font file: TrueType version, sorted directory, tables padded to 4.
inline std::string sfnt(std::map<std::string, std::string> tables) {
    std::string out;
    be(out, 0x00010000, 4);
    be(out, tables.size(), 2);
    out.append(6, '\0');
    std::size_t offset = 12 + 16 * tables.size();
    std::string data;
    std::size_t head_at = 0;
    for (const auto& [tag, bytes] : tables) {
        out += tag;
        be(out, sum_words(bytes), 4);
        be(out, offset + data.size(), 4);
        be(out, bytes.size(), 4);
        if (tag == "head") head_at = offset + data.size();
        data += bytes;
        while (data.size() % 4 != 0) data.push_back('\0');
    }
    out += data;
    if (tables.contains("head")) {
        const std::uint32_t adjustment = 0xB1B0AFBAu - sum_words(out);
        for (int i = 0; i < 4; ++i)
            out[head_at + 8 + i] = static_cast<char>((adjustment >> (24 - 8 * i)) & 0xFF);
    }
    return out;
}

} // namespace quillery::fonts::test
