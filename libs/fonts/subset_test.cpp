#include "fonts/subset.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "fonts/opentype.hpp"
#include "fonts/test_programs.hpp"
#include "testing/tools.hpp"

namespace quillery::fonts {
namespace {

using test::Program;

constexpr const char* PYTHON = "/usr/bin/python3";
const std::string GOTHIC = "/usr/share/fonts/truetype/bizud-gothic/BIZUDPGothic-Regular.ttf";
const std::string ARABIC = "/usr/share/fonts/truetype/noto/NotoSansArabic-Regular.ttf";

std::string error_of(const auto& result) {
    return result ? "ok" : result.error().text();
}

std::uint32_t be32(const std::string& d, std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t k = 0; k < 4; ++k) v = v << 8 | static_cast<std::uint8_t>(d[at + k]);
    return v;
}

void set32(std::string& d, std::size_t at, std::uint32_t v) {
    for (std::size_t k = 0; k < 4; ++k) d[at + k] = static_cast<char>(v >> (24 - 8 * k));
}

// A raw directory of (tag, offset, length) records followed by `data` bytes.
std::string
directory(const std::vector<std::tuple<std::string, std::uint32_t, std::uint32_t>>& recs,
          std::size_t data) {
    std::string out;
    test::be(out, 0x00010000, 4);
    test::be(out, recs.size(), 2);
    out.append(6, '\0');
    for (const auto& [tag, offset, length] : recs) {
        out += tag;
        test::be(out, 0, 4);
        test::be(out, offset, 4);
        test::be(out, length, 4);
    }
    out.append(data, '\0');
    return out;
}

TEST(SubsetTables, DirectoryErrors) {
    const std::string ok = Program{}.build();
    const struct {
        const char* what;
        std::string program;
        std::string expected;
    } cases[] = {
        {"three bytes", ok.substr(0, 3), "unsupported font container"},
        {"OTTO", "OTTO" + ok.substr(4), "unsupported font container"},
        {"collection", test::collection_of(ok), "unsupported font container"},
        {"five bytes", ok.substr(0, 5), "truncated font"},
        {"no tables", directory({}, 16), "font table budget"},
        {"257 tables", std::string("\0\1\0\0\1\1", 6) + std::string(8000, '\0'),
         "font table budget"},
        {"directory past the end", ok.substr(0, 15), "truncated font directory"},
        {"record cut", ok.substr(0, 27), "truncated font"},
        {"table past the end", directory({{"head", 28, 100}}, 20), "font table range"},
        {"lengths past the end", directory({{"aaaa", 44, 8}, {"bbbb", 44, 8}}, 12),
         "overlapping font tables"},
        {"overlap", directory({{"aaaa", 44, 8}, {"bbbb", 48, 8}}, 40), "overlapping font tables"},
        {"empty table inside another", directory({{"aaaa", 44, 8}, {"bbbb", 48, 0}}, 40),
         "overlapping font tables"},
        {"offset inside the directory", directory({{"aaaa", 20, 4}}, 40), "invalid font directory"},
        {"empty table inside the directory", directory({{"aaaa", 0, 0}}, 40),
         "invalid font directory"},
        {"repeated tag", directory({{"aaaa", 44, 4}, {"aaaa", 48, 4}}, 40),
         "invalid font directory"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(error_of(tables(base::as_span(c.program))), c.expected) << c.what;

    // An empty table where an earlier one ends, and tables out of order, are fine.
    const auto map = tables(base::as_span(directory({{"bbbb", 44, 8}, {"aaaa", 52, 0}}, 40)));
    ASSERT_TRUE(map);
    EXPECT_EQ(map->size(), 2u);
    EXPECT_EQ(map->begin()->first, table_tag("aaaa"));
}

TEST(SubsetTables, SizeLimit) {
    std::string big = Program{}.build();
    big.resize(MAX_SUBSET_PROGRAM, '\0');
    EXPECT_TRUE(tables(base::as_span(big)));
    big.push_back('\0');
    EXPECT_EQ(error_of(tables(base::as_span(big))), "unsupported font container");
}

TEST(SubsetGlyph, LocaFormatsAndErrors) {
    for (const bool long_loca : {false, true}) {
        Program p;
        p.long_loca = long_loca;
        p.glyphs[2] = "";
        const std::string font = p.build();
        const auto map = tables(base::as_span(font)).value();
        EXPECT_EQ(glyph(map, 1).value().size(), test::triangle().size() + (long_loca ? 0 : 1));
        EXPECT_TRUE(glyph(map, 2).value().empty());
        EXPECT_EQ(error_of(glyph(map, 4)), "glyph outside font");
    }
    const auto map = tables(base::as_span(Program{}.build())).value();
    auto bad = map;
    bad[table_tag("head")][51] = 2;
    EXPECT_EQ(error_of(glyph(bad, 1)), "invalid loca format");
    bad = map;
    bad.erase(table_tag("loca"));
    EXPECT_EQ(error_of(glyph(bad, 1)), "missing TrueType table");
    bad = map;
    bad[table_tag("loca")].resize(6);
    EXPECT_EQ(error_of(glyph(bad, 2)), "truncated font");
    bad = map;
    bad[table_tag("glyf")].resize(10);
    EXPECT_EQ(error_of(glyph(bad, 0)), "invalid glyph range");
    bad = map;
    bad[table_tag("maxp")].resize(5);
    EXPECT_EQ(error_of(glyph(bad, 0)), "truncated font");
}

TEST(SubsetConstruct, DirectoryAndChecksums) {
    TableMap map = tables(base::as_span(Program{}.build())).value();
    map[table_tag("zzz ")] = {1, 2, 3}; // odd length: padded
    const std::string out(base::as_chars(construct(map).value()));
    EXPECT_EQ(test::sum_words(out), 0xB1B0AFBAu);
    const std::size_t count = static_cast<std::uint8_t>(out[5]);
    EXPECT_EQ(count, map.size());
    // searchRange, entrySelector, rangeShift for 11 tables: 128, 3, 48.
    EXPECT_EQ(out.substr(6, 6), std::string("\x00\x80\x00\x03\x00\x30", 6));
    std::uint32_t previous = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t rec = 12 + 16 * i;
        const std::uint32_t tag = be32(out, rec), offset = be32(out, rec + 8),
                            length = be32(out, rec + 12);
        EXPECT_GT(tag, previous);
        previous = tag;
        EXPECT_EQ(offset % 4, 0u);
        std::string data = out.substr(offset, length);
        if (tag == table_tag("head")) set32(data, 8, 0);
        EXPECT_EQ(be32(out, rec + 4), test::sum_words(data));
    }

    TableMap no_head = map;
    no_head.erase(table_tag("head"));
    EXPECT_EQ(error_of(construct(no_head)), "head range");
    TableMap short_head = map;
    short_head[table_tag("head")].resize(11);
    EXPECT_EQ(error_of(construct(short_head)), "head range");
    TableMap huge = map;
    huge[table_tag("zzzz")] = base::ByteVector(MAX_SUBSET_PROGRAM, 0);
    EXPECT_EQ(error_of(construct(huge)), "subset font budget");
}

TEST(SubsetGlyphCount, Gate) {
    EXPECT_EQ(glyph_count(Program{}.bytes()).value(), 4);
    const struct {
        std::uint16_t fs_type;
        std::string expected;
    } permissions[] = {{0x0008, "ok"},
                       {0x0004, "ok"}, // preview and print allows subsetting
                       {0x0002, "font embedding restrictions"},
                       {0x0100, "font embedding restrictions"},
                       {0x0200, "font embedding restrictions"}};
    for (const auto& c : permissions) {
        Program p;
        p.fs_type = c.fs_type;
        EXPECT_EQ(error_of(glyph_count(p.bytes())), c.expected) << c.fs_type;
    }
    Program no_os2;
    no_os2.fs_type.reset();
    EXPECT_EQ(error_of(glyph_count(no_os2.bytes())), "ok");

    const struct {
        const char* what;
        std::string tag;
        std::optional<std::string> bytes;
        std::string expected;
    } cases[] = {
        {"fvar", "fvar", "x", "variable or non-glyf font"},
        {"CFF", "CFF ", "x", "variable or non-glyf font"},
        {"sbix", "sbix", "x", "variable or non-glyf font"},
        {"no glyf", "glyf", std::nullopt, "missing TrueType table"},
        {"no loca", "loca", std::nullopt, "missing TrueType table"},
        {"short OS/2", "OS/2", std::string(9, '\0'), "truncated font"},
        {"short head", "head", std::string(53, '\0'), "head parse"},
        {"short hhea", "hhea", std::string(35, '\0'), "hhea parse"},
        {"no hmtx", "hmtx", std::nullopt, "hmtx parse"},
        {"short hmtx", "hmtx", std::string(15, '\0'), "hmtx parse"},
        {"no maxp", "maxp", std::nullopt, "maxp parse"},
        {"no glyphs", "maxp", test::maxp(0), "empty font"},
        {"last glyph beyond loca", "maxp", test::maxp(9), "truncated font"},
    };
    for (const auto& c : cases) {
        auto t = Program{}.tables();
        if (c.bytes)
            t[c.tag] = *c.bytes;
        else
            t.erase(c.tag);
        EXPECT_EQ(error_of(glyph_count(base::as_span(test::sfnt(t)))), c.expected) << c.what;
    }
}

// The glyph count, which glyphs kept an outline and the loca format of a subset.
struct Shape {
    std::uint16_t count = 0;
    std::vector<bool> outlined;
    std::uint16_t loca_format = 0;
};

Shape shape_of(base::ByteSpan program) {
    const TableMap map = tables(program).value();
    Shape s;
    s.count = glyph_count(program).value();
    for (std::uint16_t g = 0; g < s.count; ++g)
        s.outlined.push_back(!glyph(map, g).value().empty());
    const auto& head = map.at(table_tag("head"));
    s.loca_format = static_cast<std::uint16_t>(head[50] << 8 | head[51]);
    const auto& loca = map.at(table_tag("loca"));
    for (std::size_t i = 0; i + 4 <= loca.size(); i += 4) EXPECT_EQ(loca[i + 3] % 2, 0);
    EXPECT_EQ(test::sum_words(std::string(base::as_chars(program))), 0xB1B0AFBAu);
    return s;
}

TEST(RetainGids, ClosureKeepsIdsAndCount) {
    Program p; // 16-bit loca in
    p.glyphs = {test::composite({3}), test::triangle(), test::composite({4, 5}), test::triangle(),
                test::composite({1}), test::triangle(), test::triangle()};
    p.advances = {500, 500, 500, 500, 500, 500, 500};
    const auto font = p.bytes();

    // An empty request keeps glyph 0 and its component 3.
    const auto none = retain_gids(font, {}).value();
    Shape s = shape_of(none);
    EXPECT_EQ(s.count, 7);
    EXPECT_EQ(s.outlined, (std::vector<bool>{true, false, false, true, false, false, false}));
    EXPECT_EQ(s.loca_format, 1);

    // Glyph 2 pulls in 4 and 5, and 4 pulls in 1.
    s = shape_of(retain_gids(font, {2}).value());
    EXPECT_EQ(s.outlined, (std::vector<bool>{true, true, true, true, true, true, false}));

    // The metrics and the character map are those of the input.
    const auto in = tables(font).value(), out = tables(none).value();
    for (const char* tag : {"hmtx", "hhea", "maxp", "cmap", "OS/2"})
        EXPECT_EQ(in.at(table_tag(tag)), out.at(table_tag(tag))) << tag;

    EXPECT_EQ(error_of(retain_gids(font, {7})), "glyph outside font");
}

TEST(RetainGids, CompositeErrors) {
    const auto with_glyph1 = [](std::string g) {
        Program p;
        p.long_loca = true; // glyphs of odd length stay so
        p.glyphs[1] = std::move(g);
        return p.bytes();
    };
    // 1,024 components are read; a 1,024th that announces more is refused.
    std::vector<std::uint16_t> many(MAX_COMPONENTS, 2);
    EXPECT_EQ(error_of(retain_gids(with_glyph1(test::composite(many)), {1})), "ok");
    many.push_back(2);
    EXPECT_EQ(error_of(retain_gids(with_glyph1(test::composite(many)), {1})), "composite budget");

    std::string cut = test::composite({2, 3});
    cut.resize(cut.size() - 2);
    EXPECT_EQ(error_of(retain_gids(with_glyph1(cut), {1})), "truncated composite");
    cut = test::composite({2, 3});
    cut.resize(cut.size() - 7); // the second component's glyph index is cut
    EXPECT_EQ(error_of(retain_gids(with_glyph1(cut), {1})), "truncated font");
    EXPECT_EQ(error_of(retain_gids(with_glyph1("x"), {1})), "truncated font");
    EXPECT_EQ(error_of(retain_gids(with_glyph1(test::composite({9})), {1})), "glyph outside font");
}

// Loads the font with fontTools, checking every table checksum and decompiling
// every table; prints numGlyphs.
std::string fonttools_check(const std::filesystem::path& file) {
    const auto r = testing::run_tool({PYTHON, "-c",
                                      "import sys\n"
                                      "from fontTools.ttLib import TTFont\n"
                                      "f = TTFont(sys.argv[1], checkChecksums=2)\n"
                                      "for tag in f.keys(): f[tag]\n"
                                      "f.ensureDecompiled()\n"
                                      "print(f['maxp'].numGlyphs)\n",
                                      file.string()});
    return r.exit_code == 0 ? r.out : "failed: " + r.err;
}

std::set<std::uint16_t> gids_of(const std::vector<test::HbGlyph>& glyphs) {
    std::set<std::uint16_t> out;
    for (const auto& g : glyphs) out.insert(static_cast<std::uint16_t>(g.gid));
    return out;
}

TEST(RetainGids, RealFacesAgainstFontToolsAndHbShape) {
    const struct {
        std::string file;
        std::string text;
        bool arabic;
    } cases[] = {
        {GOTHIC, "日本語のテキスト、Quillery 2024年", false},
        {ARABIC, "السلام عليكم ورحمة الله", true},
    };
    testing::TempDir dir;
    for (const auto& c : cases) {
        const auto program = test::read_font_file(c.file);
        ASSERT_FALSE(program.empty()) << c.file;
        const auto full = test::hb_shape(c.file, c.text);
        ASSERT_TRUE(full) << "hb-shape failed (libharfbuzz-bin)";
        const auto subset = retain_gids(program, gids_of(*full));
        ASSERT_TRUE(subset) << subset.error().text();
        EXPECT_LT(subset->size(), program.size() / 4);
        const auto path = dir / "subset.ttf";
        testing::write_file(path, base::as_chars(*subset));

        const auto in_face = OpenTypeFace::open_single(program).value();
        EXPECT_EQ(fonttools_check(path), std::to_string(in_face.glyph_count()) + "\n");
        EXPECT_EQ(test::hb_shape(path.string(), c.text), full) << c.file;

        const auto out = tables(*subset).value();
        const auto in = tables(program).value();
        std::size_t outlined = 0;
        for (std::uint32_t g = 0; g < in_face.glyph_count(); ++g)
            if (!glyph(out, static_cast<std::uint16_t>(g)).value().empty()) ++outlined;
        EXPECT_LE(outlined, gids_of(*full).size() + 8); // the requested ones, .notdef, components
        for (const auto g : gids_of(*full))
            EXPECT_EQ(glyph(out, g).value().size(), (glyph(in, g).value().size() + 1) / 2 * 2);
        EXPECT_EQ(out.at(table_tag("GSUB")) == in.at(table_tag("GSUB")), c.arabic) << c.file;
    }
}

TEST(SimpleGids, CodesThroughTheBaseEncoding) {
    Program p;
    p.cmap = {{'A', 1}, {0x00C4, 3}, {0x20AC, 2}};
    const auto font = p.bytes();
    const std::uint8_t codes[] = {'A', 0x80, 'A'};
    const std::uint8_t mac[] = {0x80}; // Adieresis
    EXPECT_EQ(simple_gids(font, "WinAnsiEncoding", codes).value(),
              (std::vector<std::uint16_t>{1, 2, 1}));
    EXPECT_EQ(simple_gids(font, "MacRomanEncoding", mac).value(), std::vector<std::uint16_t>{3});
    EXPECT_TRUE(simple_gids(font, "StandardEncoding", {}).value().empty());
    EXPECT_EQ(error_of(simple_gids(font, "winansiencoding", codes)), "unusual simple encoding");
    EXPECT_EQ(error_of(simple_gids(font, "Identity-H", codes)), "unusual simple encoding");
    const std::uint8_t undefined[] = {0x81};
    EXPECT_EQ(error_of(simple_gids(font, "WinAnsiEncoding", undefined)), "undefined simple code");
    const std::uint8_t unmapped[] = {'B'};
    EXPECT_EQ(error_of(simple_gids(font, "WinAnsiEncoding", unmapped)),
              "missing Unicode cmap glyph");
    EXPECT_EQ(error_of(simple_gids(base::ByteSpan(font).first(8), "WinAnsiEncoding", codes)),
              "font parse");
}

} // namespace
} // namespace quillery::fonts
