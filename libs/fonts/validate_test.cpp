#include "fonts/validate.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "fonts/test_programs.hpp"

namespace quillery::fonts {
namespace {

using test::Program;

const std::string TOO_LARGE = "the selected font exceeds 16 MiB";
const std::string NOT_STANDALONE =
    "select a standalone TrueType/OpenType font (not a font collection)";
const std::string VARIABLE = "select a static instance of this variable font before embedding";
const std::string NO_OUTLINES = "the selected font has no usable TrueType/CFF outlines and metrics";
const std::string NOT_PERMITTED =
    "this font's embedding permissions prohibit editable outline embedding";
const std::string NO_MAPPING = "the selected font has no Unicode mapping or valid units per em";
const std::string TOO_MANY = "the selected font has too many Unicode mappings for one PDF font";
const std::string OUTSIDE = "the selected font maps Unicode to a glyph outside its program";

std::string verdict(base::ByteSpan program) {
    const auto r = validate(program);
    return r ? "ok" : r.error().text();
}
std::string verdict(const std::string& program) {
    return verdict(base::as_span(program));
}

TEST(Validate, SizeLimitAtItsBoundary) {
    std::string font = Program{}.build();
    ASSERT_EQ(verdict(font), "ok");
    // Trailing bytes after the tables are harmless: the file still reads.
    font.resize(MAX_PROGRAM_BYTES, '\0');
    EXPECT_EQ(verdict(font), "ok");
    font.push_back('\0');
    EXPECT_EQ(verdict(font), TOO_LARGE);
}

TEST(Validate, ContainerAndVersionTag) {
    const std::string font = Program{}.build();
    EXPECT_EQ(verdict(font.substr(0, 11)), NOT_STANDALONE);
    EXPECT_EQ(verdict(test::collection_of(font)), NOT_STANDALONE);
    EXPECT_EQ(verdict("wOFF" + font.substr(4)), NOT_STANDALONE);
    EXPECT_EQ(verdict("true" + font.substr(4)), "ok");
}

TEST(Validate, VariableFontsNeedAnFvarOfSixteenBytes) {
    Program p;
    p.extra["fvar"] = std::string(15, '\0');
    EXPECT_EQ(verdict(p.build()), "ok");
    p.extra["fvar"] = std::string(16, '\0');
    EXPECT_EQ(verdict(p.build()), VARIABLE);
}

TEST(Validate, OutlinesAndMetrics) {
    const struct {
        const char* what;
        std::string tag;
        std::optional<std::string> bytes; // nothing removes the table
    } cases[] = {
        {"no glyf and no CFF", "glyf", std::nullopt},
        {"short head", "head", std::string(53, '\0')},
        {"short hhea", "hhea", std::string(35, '\0')},
        {"no hmtx", "hmtx", std::nullopt},
    };
    for (const auto& c : cases) {
        auto tables = Program{}.tables();
        if (c.bytes)
            tables[c.tag] = *c.bytes;
        else
            tables.erase(c.tag);
        EXPECT_EQ(verdict(test::sfnt(tables)), NO_OUTLINES) << c.what;
    }
    // A CFF2-only font, and one whose CFF table does not parse.
    auto cff2 = Program{}.tables();
    cff2.erase("glyf");
    cff2.erase("loca");
    cff2["CFF2"] = std::string(64, '\x01');
    EXPECT_EQ(verdict(test::sfnt(cff2)), NO_OUTLINES);
    auto broken = cff2;
    broken.erase("CFF2");
    broken["CFF "] = std::string(64, '\x07');
    EXPECT_EQ(verdict(test::sfnt(broken)), NO_OUTLINES);
}

TEST(Validate, EmbeddingPermissions) {
    const struct {
        std::uint16_t fs_type;
        bool passes;
    } cases[] = {{0x0000, true},  {0x0008, true},  {0x0100, true},  {0x0002, false},
                 {0x0004, false}, {0x0200, false}, {0x010C, false}, {0x0108, true}};
    for (const auto& c : cases) {
        Program p;
        p.fs_type = c.fs_type;
        EXPECT_EQ(verdict(p.build()), c.passes ? "ok" : NOT_PERMITTED) << c.fs_type;
    }
    // An OS/2 table below 78 bytes is not consulted; neither is a missing one.
    Program short_os2;
    short_os2.extra["OS/2"] = test::os2(0x0002).substr(0, 77);
    EXPECT_EQ(verdict(short_os2.build()), "ok");
    Program no_os2;
    no_os2.fs_type.reset();
    EXPECT_EQ(verdict(no_os2.build()), "ok");
}

TEST(Validate, UnicodeMappings) {
    Program no_upem;
    no_upem.units_per_em = 0;
    EXPECT_EQ(verdict(no_upem.build()), NO_MAPPING);
    Program unmapped;
    unmapped.cmap.clear();
    EXPECT_EQ(verdict(unmapped.build()), NO_MAPPING);
    auto no_cmap = Program{}.tables();
    no_cmap.erase("cmap");
    EXPECT_EQ(verdict(test::sfnt(no_cmap)), NO_MAPPING);

    Program outside;
    outside.cmap.push_back({'D', 4}); // four glyphs: 0 to 3
    EXPECT_EQ(verdict(outside.build()), OUTSIDE);
}

// One format 12 group mapping `count` characters from U+10000 to glyphs 1 up.
std::string one_group(std::uint32_t count) {
    std::string t;
    test::be(t, 12, 2);
    test::be(t, 0, 2);
    test::be(t, 28, 4);
    test::be(t, 0, 4);
    test::be(t, 1, 4);
    test::be(t, 0x10000, 4);
    test::be(t, 0x10000 + count - 1, 4);
    test::be(t, 1, 4);
    return test::cmap({{3, 10, t}});
}

TEST(Validate, MappingCountAtItsBoundary) {
    Program p;
    p.glyphs.assign(65535, std::string()); // empty glyphs but glyph 0
    p.glyphs[0] = test::triangle();
    p.advances = {500};
    p.extra["cmap"] = one_group(MAX_UNICODE_MAPPINGS);
    EXPECT_EQ(verdict(p.build()), "ok");
    p.extra["cmap"] = one_group(MAX_UNICODE_MAPPINGS + 1);
    EXPECT_EQ(verdict(p.build()), TOO_MANY);
}

// Debian's font files: the built-in faces pass, others get their verdicts.
TEST(Validate, DebianFontFiles) {
    const struct {
        const char* path;
        std::string expected;
    } cases[] = {
        {"/usr/share/fonts/truetype/bizud-gothic/BIZUDPGothic-Regular.ttf", "ok"},
        {"/usr/share/fonts/truetype/bizud-gothic/BIZUDPGothic-Bold.ttf", "ok"},
        {"/usr/share/fonts/truetype/bizud-mincho/BIZUDMincho-Regular.ttf", "ok"},
        {"/usr/share/fonts/truetype/noto/NotoSansArabic-Regular.ttf", "ok"},
        {"/usr/share/fonts/opentype/dancingscript/DancingScript-Regular.otf", "ok"},
        {"/usr/share/fonts/truetype/inter-vf/Inter-roman.var.ttf", VARIABLE},
        // fsType 0x0004, preview and print embedding.
        {"/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf", NOT_PERMITTED},
        // A collection of 19 MiB: the size test comes first.
        {"/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", TOO_LARGE},
    };
    for (const auto& c : cases) {
        if (!std::filesystem::exists(c.path)) {
            ADD_FAILURE() << c.path << " is missing (scripts/deps lists its package)";
            continue;
        }
        EXPECT_EQ(verdict(test::read_font_file(c.path)), c.expected) << c.path;
    }
    // A collection made of one real face gets the standalone message.
    const auto arabic =
        test::read_font_file("/usr/share/fonts/truetype/noto/NotoSansArabic-Regular.ttf");
    ASSERT_FALSE(arabic.empty());
    EXPECT_EQ(verdict(test::collection_of(std::string(base::as_chars(arabic)))), NOT_STANDALONE);
}

TEST(Names, FamilyAndPostScriptName) {
    EXPECT_EQ(names(Program{}.bytes()), (FontNames{"Test Sans", "TestSans"}));

    Program no_ps;
    no_ps.names = {{.id = 1, .text = "Noto Sans"}};
    EXPECT_EQ(names(no_ps.bytes()), (FontNames{"Noto Sans", "NotoSans"}));

    // The English record wins over an earlier one of another language.
    Program localized;
    localized.names = {{.language = 0x0401, .id = 1, .text = "Other"},
                       {.language = 0x0409, .id = 1, .text = "English"},
                       {.platform = 1, .encoding = 0, .language = 0, .id = 6, .text = "Mac-PS"}};
    EXPECT_EQ(names(localized.bytes()), (FontNames{"English", "Mac-PS"}));
    // Without an English record the first of any language is taken.
    Program first;
    first.names = {{.language = 0x0411, .id = 1, .text = "First"},
                   {.language = 0x0401, .id = 1, .text = "Second"}};
    EXPECT_EQ(names(first.bytes())->family, "First");
}

TEST(Names, FamilyLengthAndAbsence) {
    Program longest;
    longest.names = {{.id = 1, .text = std::string(MAX_NAME_BYTES, 'a')}};
    EXPECT_TRUE(names(longest.bytes()));
    Program too_long;
    too_long.names = {{.id = 1, .text = std::string(MAX_NAME_BYTES + 1, 'a')},
                      {.language = 0x0411, .id = 1, .text = "Fallback"}};
    EXPECT_EQ(names(too_long.bytes()).error().text(), "the font has no family name");
    Program none;
    none.names.clear();
    EXPECT_EQ(names(none.bytes()).error().text(), "the font has no family name");
    Program refused;
    refused.fs_type = 0x0004;
    EXPECT_EQ(names(refused.bytes()).error().text(), NOT_PERMITTED);
}

TEST(Names, DebianFaces) {
    const auto gothic =
        test::read_font_file("/usr/share/fonts/truetype/bizud-gothic/BIZUDPGothic-Regular.ttf");
    ASSERT_FALSE(gothic.empty());
    EXPECT_EQ(names(gothic), (FontNames{"BIZ UDPGothic", "BIZUDPGothic-Regular"}));
    const auto arabic =
        test::read_font_file("/usr/share/fonts/truetype/noto/NotoSansArabic-Regular.ttf");
    EXPECT_EQ(names(arabic), (FontNames{"Noto Sans Arabic", "NotoSansArabic-Regular"}));
}

TEST(Covers, CharactersOfTheText) {
    const auto font = Program{}.bytes();
    EXPECT_TRUE(covers(font, "ABC"));
    EXPECT_TRUE(covers(font, "A\nB\r\nC"));
    EXPECT_TRUE(covers(font, ""));
    EXPECT_FALSE(covers(font, "ABD"));
    EXPECT_FALSE(covers(base::ByteSpan(font).first(11), "A"));

    // Line breaks alone are covered even without a character map.
    auto no_cmap = Program{}.tables();
    no_cmap.erase("cmap");
    const auto bare = base::to_vector(test::sfnt(no_cmap));
    EXPECT_TRUE(covers(bare, "\n\r\n"));
    EXPECT_FALSE(covers(bare, "A"));

    // A symbol map that holds U+F041 covers A; glyph 0 covers nothing.
    Program symbol;
    symbol.extra["cmap"] = test::cmap({{3, 0, test::format12({{0xF041, 1}, {0xF042, 0}})}});
    const auto sym = symbol.bytes();
    EXPECT_TRUE(covers(sym, "A"));
    EXPECT_FALSE(covers(sym, "B"));
}

TEST(FaceKey, Names) {
    EXPECT_EQ(face_key("Noto Sans Arabic"), "notosansarabic");
    EXPECT_EQ(face_key("ABCDEF+NotoSansArabic"), "notosansarabic");
    EXPECT_EQ(face_key("A+B+Times-Bold,Italic"), "timesbolditalic");
    EXPECT_EQ(face_key("BIZ UDPゴシック"), "bizudp");
    EXPECT_EQ(face_key("trailing+"), "");
}

} // namespace
} // namespace quillery::fonts
