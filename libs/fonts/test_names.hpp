// Tests only: "name", "OS/2" and "post" tables for hand-made sfnt programs.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "fonts/test_sfnt.hpp"
#include "fonts/utf.hpp"

namespace quillery::fonts::test {

struct Name {
    std::uint16_t id = 1;
    std::string text; // UTF-8
    std::uint16_t platform = 3;
    std::uint16_t encoding = 1;
    std::uint16_t language = 0x0409;
};

inline std::string utf16be(const std::string& text) {
    std::string out;
    utf::for_each(text, [&](char32_t c) {
        if (c > 0xFFFF) {
            be(out, 0xD800 + ((c - 0x10000) >> 10), 2);
            be(out, 0xDC00 + ((c - 0x10000) & 0x3FF), 2);
        } else {
            be(out, c, 2);
        }
    });
    return out;
}

inline std::string name_table(const std::vector<Name>& names) {
    std::string t;
    std::string storage;
    be(t, 0, 2);
    be(t, names.size(), 2);
    be(t, 6 + 12 * names.size(), 2);
    for (const Name& n : names) {
        const std::string s = n.platform == 1 ? n.text : utf16be(n.text);
        be(t, n.platform, 2);
        be(t, n.encoding, 2);
        be(t, n.language, 2);
        be(t, n.id, 2);
        be(t, s.size(), 2);
        be(t, storage.size(), 2);
        storage += s;
    }
    return t + storage;
}

struct Os2 {
    std::uint16_t weight = 400;
    std::uint16_t fs_type = 0;
    std::int16_t family_class = 0;
    std::array<std::uint8_t, 10> panose{};
    std::uint16_t fs_selection = 0x40;
};

inline std::string os2_table(const Os2& o) {
    std::string t;
    be(t, 4, 2);        // version
    be(t, 500, 2);      // xAvgCharWidth
    be(t, o.weight, 2); // usWeightClass
    be(t, 5, 2);        // usWidthClass
    be(t, o.fs_type, 2);
    t.append(20, '\0'); // subscript/superscript/strikeout
    be(t, static_cast<std::uint16_t>(o.family_class), 2);
    for (auto b : o.panose) t.push_back(static_cast<char>(b));
    t.append(16, '\0'); // ulUnicodeRange
    t.append(4, 'X');   // achVendID
    be(t, o.fs_selection, 2);
    t.append(96 - t.size(), '\0');
    return t;
}

inline std::string post_table(std::int32_t italic_angle_fixed, std::uint32_t fixed_pitch) {
    std::string t;
    be(t, 0x00030000, 4);
    be(t, static_cast<std::uint32_t>(italic_angle_fixed), 4);
    be(t, 0, 4); // underline
    be(t, fixed_pitch, 4);
    t.append(16, '\0');
    return t;
}

// A small TrueType-shaped program: head, hhea, hmtx, maxp, cmap (format 12 of
// the given characters to glyphs 1..n), name, and OS/2 / post when given.
inline std::string font(const std::vector<char32_t>& chars, const std::vector<Name>& names,
                        const Os2* os2 = nullptr, const std::string* post = nullptr) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> map;
    std::vector<std::uint16_t> advances{500};
    for (std::size_t i = 0; i < chars.size(); ++i) {
        map.emplace_back(chars[i], static_cast<std::uint32_t>(i + 1));
        advances.push_back(500);
    }
    auto [hhea, hmtx] = hmetrics(advances);
    std::map<std::string, std::string> tables{
        {"head", head(1000)},
        {"hhea", hhea},
        {"hmtx", hmtx},
        {"maxp", maxp(static_cast<std::uint16_t>(advances.size()))},
        {"cmap", cmap({Subtable{3, 10, format12(map)}})},
        {"name", name_table(names)}};
    if (os2) tables["OS/2"] = os2_table(*os2);
    if (post) tables["post"] = *post;
    return sfnt(std::move(tables));
}

inline std::vector<char32_t> range(char32_t first, char32_t last) {
    std::vector<char32_t> out;
    for (char32_t c = first; c <= last; ++c) out.push_back(c);
    return out;
}

} // namespace quillery::fonts::test
