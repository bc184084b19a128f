// Tests only: small TrueType programs with real outlines (glyf and loca), a
// character map, names and an OS/2 table, built from a description.
#pragma once

#include <cstdint>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/bytes.hpp"
#include "fonts/test_sfnt.hpp"
#include "testing/tools.hpp"

namespace quillery::fonts::test {

// A simple glyph: one triangle of three on-curve points, scaled by `size`.
inline std::string triangle(std::int16_t size = 500) {
    std::string g;
    be(g, 1, 2);                   // numberOfContours
    be(g, 0, 2);                   // xMin
    be(g, 0, 2);                   // yMin
    be(g, std::uint16_t(size), 2); // xMax
    be(g, std::uint16_t(size), 2); // yMax
    be(g, 2, 2);                   // endPtsOfContours[0]
    be(g, 0, 2);                   // instructionLength
    g.append(3, '\x01');           // flags: on curve, 16-bit deltas
    for (const int dx : {0, int(size), -int(size) / 2}) be(g, std::uint16_t(dx), 2);
    for (const int dy : {0, 0, int(size)}) be(g, std::uint16_t(dy), 2);
    return g;
}

// A composite glyph of the components, each placed with 16-bit offsets.
inline std::string composite(const std::vector<std::uint16_t>& components) {
    std::string g;
    be(g, 0xFFFF, 2); // numberOfContours -1
    g.append(8, '\0');
    for (std::size_t i = 0; i < components.size(); ++i) {
        const bool more = i + 1 < components.size();
        be(g, 0x0001 | 0x0002 | (more ? 0x0020 : 0), 2); // ARG_1_AND_2_ARE_WORDS, ARGS_ARE_XY
        be(g, components[i], 2);
        be(g, 0, 2);
        be(g, 0, 2);
    }
    return g;
}

struct NameEntry {
    std::uint16_t platform = 3, encoding = 1, language = 0x0409, id = 1;
    std::string text; // ASCII; UTF-16BE for platforms 0 and 3
};

inline std::string name_table(const std::vector<NameEntry>& entries) {
    std::string t, storage;
    be(t, 0, 2);
    be(t, entries.size(), 2);
    be(t, 6 + 12 * entries.size(), 2);
    for (const NameEntry& e : entries) {
        std::string bytes;
        if (e.platform == 1) {
            bytes = e.text;
        } else {
            for (const char c : e.text) be(bytes, static_cast<std::uint8_t>(c), 2);
        }
        be(t, e.platform, 2);
        be(t, e.encoding, 2);
        be(t, e.language, 2);
        be(t, e.id, 2);
        be(t, bytes.size(), 2);
        be(t, storage.size(), 2);
        storage += bytes;
    }
    return t + storage;
}

// OS/2 version 4 (96 bytes) with the given fsType and cap height.
inline std::string os2(std::uint16_t fs_type, std::int16_t cap_height = 700) {
    std::string t(96, '\0');
    t[0] = 0;
    t[1] = 4;
    t[8] = static_cast<char>(fs_type >> 8);
    t[9] = static_cast<char>(fs_type & 0xFF);
    t[88] = static_cast<char>(static_cast<std::uint16_t>(cap_height) >> 8);
    t[89] = static_cast<char>(static_cast<std::uint16_t>(cap_height) & 0xFF);
    return t;
}

struct Program {
    std::uint16_t units_per_em = 1000;
    // glyf data of each glyph; glyph 0 is .notdef.
    std::vector<std::string> glyphs{triangle(), triangle(), triangle(), triangle()};
    std::vector<std::uint16_t> advances{500, 600, 700, 800};
    std::vector<std::pair<std::uint32_t, std::uint32_t>> cmap{{'A', 1}, {'B', 2}, {'C', 3}};
    std::optional<std::uint16_t> fs_type = 0;
    std::vector<NameEntry> names{{.id = 1, .text = "Test Sans"}, {.id = 6, .text = "TestSans"}};
    bool long_loca = false;
    std::map<std::string, std::string> extra; // further tables, or replacements

    std::map<std::string, std::string> tables() const {
        std::map<std::string, std::string> t;
        std::string h = head(units_per_em, long_loca ? 1 : 0);
        // A font bounding box of (0, -200) to (1000, 800).
        const auto put = [&](std::size_t at, std::int16_t v) {
            h[at] = static_cast<char>(static_cast<std::uint16_t>(v) >> 8);
            h[at + 1] = static_cast<char>(static_cast<std::uint16_t>(v) & 0xFF);
        };
        put(36, 0);
        put(38, -200);
        put(40, 1000);
        put(42, 800);
        t["head"] = h;
        auto [hhea, hmtx] = hmetrics(advances);
        hhea[4] = 0x03; // ascender 800
        hhea[5] = 0x20;
        hhea[6] = static_cast<char>(0xFF); // descender -200
        hhea[7] = 0x38;
        t["hhea"] = hhea;
        t["hmtx"] = hmtx;
        t["maxp"] = maxp(static_cast<std::uint16_t>(glyphs.size()));
        t["cmap"] = cmap_table();
        std::string glyf, loca;
        for (const std::string& g : glyphs) {
            if (long_loca)
                be(loca, glyf.size(), 4);
            else
                be(loca, glyf.size() / 2, 2);
            glyf += g;
            if (!long_loca && glyf.size() % 2 != 0) glyf.push_back('\0');
        }
        if (long_loca)
            be(loca, glyf.size(), 4);
        else
            be(loca, glyf.size() / 2, 2);
        t["glyf"] = glyf;
        t["loca"] = loca;
        if (fs_type) t["OS/2"] = os2(*fs_type);
        if (!names.empty()) t["name"] = name_table(names);
        std::string post;
        be(post, 0x00030000, 4);
        post.append(28, '\0');
        t["post"] = post;
        for (const auto& [tag, bytes] : extra) t[tag] = bytes;
        return t;
    }

    std::string cmap_table() const { return test::cmap({{3, 10, format12(cmap)}}); }

    std::string build() const { return sfnt(tables()); }
    base::ByteVector bytes() const { return base::to_vector(build()); }
};

// A collection ("ttcf", version 1) holding the single font `font`.
inline std::string collection_of(const std::string& font) {
    std::string out = "ttcf";
    be(out, 0x00010000, 4);
    be(out, 1, 4);
    be(out, 16, 4);
    std::string shifted = font;
    const std::size_t tables =
        static_cast<std::uint8_t>(font[4]) << 8 | static_cast<std::uint8_t>(font[5]);
    for (std::size_t i = 0; i < tables; ++i) {
        const std::size_t rec = 12 + 16 * i + 8;
        std::uint32_t offset = 0;
        for (int k = 0; k < 4; ++k) offset = offset << 8 | static_cast<std::uint8_t>(font[rec + k]);
        offset += 16;
        for (int k = 0; k < 4; ++k) shifted[rec + k] = static_cast<char>(offset >> (24 - 8 * k));
    }
    return out + shifted;
}

// The bytes of a file, or an empty vector when it cannot be read.
inline base::ByteVector read_font_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return {};
    base::ByteVector bytes(static_cast<std::size_t>(in.tellg()));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return in ? bytes : base::ByteVector{};
}

struct HbGlyph {
    std::uint32_t gid = 0;
    std::uint32_t cluster = 0; // byte offset into the text
    bool operator==(const HbGlyph&) const = default;
};

// The glyphs hb-shape gives for the text in the font file, in its output
// order; `args` adds options such as "--cluster-level=2". Nothing when the
// tool fails.
inline std::optional<std::vector<HbGlyph>> hb_shape(const std::string& font_file,
                                                    const std::string& text,
                                                    std::vector<std::string> args = {}) {
    std::vector<std::string> argv{"hb-shape", "--no-glyph-names", "--no-positions",
                                  "--utf8-clusters"};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back(font_file);
    argv.push_back("--text=" + text);
    const auto r = testing::run_tool(argv);
    if (r.exit_code != 0) return std::nullopt;
    // [12=0|7=2|...]
    std::vector<HbGlyph> out;
    std::size_t pos = r.out.find('[');
    if (pos == std::string::npos) return std::nullopt;
    ++pos;
    while (pos < r.out.size() && r.out[pos] != ']') {
        HbGlyph g;
        std::size_t used = 0;
        g.gid = static_cast<std::uint32_t>(std::stoul(r.out.substr(pos), &used));
        pos += used + 1; // past "="
        g.cluster = static_cast<std::uint32_t>(std::stoul(r.out.substr(pos), &used));
        pos += used;
        out.push_back(g);
        if (pos < r.out.size() && r.out[pos] == '|') ++pos;
    }
    return out;
}

} // namespace quillery::fonts::test
