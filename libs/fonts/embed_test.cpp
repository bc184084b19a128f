#include "fonts/embed.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <set>

#include "cos/writer_full.hpp"
#include "fonts/cmap.hpp"
#include "fonts/opentype.hpp"
#include "fonts/subset.hpp"
#include "fonts/test_programs.hpp"
#include "fonts/utf.hpp"
#include "testing/tools.hpp"

namespace quillery::fonts {
namespace {

using cos::Array;
using cos::Dict;
using cos::Document;
using cos::Object;
using cos::ObjRef;
using test::Program;

const std::string DANCING = "/usr/share/fonts/opentype/dancingscript/DancingScript-Regular.otf";
const std::string GOTHIC = "/usr/share/fonts/truetype/bizud-gothic/BIZUDPGothic-Regular.ttf";

// The object a resource name stands for, and the objects it refers to.
struct Font {
    Dict type0, cid, descriptor;
    ObjRef type0_ref;
};

Font font_of(const Document& doc, const Dict& fonts, const std::string& name) {
    Font f;
    f.type0_ref = *fonts.reference(name);
    f.type0 = *doc.dict(Object(f.type0_ref));
    f.cid = *doc.dict(f.type0.get("DescendantFonts")->as_array()->front());
    f.descriptor = *doc.dict(*f.cid.get("FontDescriptor"));
    return f;
}

std::string data_of(const Document& doc, const Object& o) {
    const auto s = doc.resolve(o);
    return std::string(base::as_chars(s->as_stream()->decoded_within(1 << 24).value()));
}

std::string header(std::string_view name, int type) {
    return fmt::format("/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                       "/CMapName /{} def\n/CMapType {} def\n1 begincodespacerange\n"
                       "<0000> <FFFF>\nendcodespacerange\n",
                       name, type);
}
const std::string TRAILER = "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";

TEST(EmbedMapping, TrueTypeLayout) {
    Document doc = Document::new_empty();
    Dict fonts;
    const auto program = Program{}.bytes();
    const std::vector<MappingEntry> entries{{"A", 1}, {"B", 2}};
    const auto first_new = doc.next_object_number();
    const auto name = embed_mapping(doc, fonts, program, "Test Sans", entries);
    ASSERT_TRUE(name) << name.error().text();
    EXPECT_EQ(*name, "QLFull0");
    const Font f = font_of(doc, fonts, *name);

    EXPECT_EQ(f.type0.name("Subtype"), "Type0");
    EXPECT_EQ(f.type0.name("BaseFont"), "TestSans");
    EXPECT_EQ(f.type0.name("Encoding"), "Identity-H");
    EXPECT_EQ(f.cid.name("Subtype"), "CIDFontType2");
    EXPECT_EQ(data_of(doc, *f.cid.get("CIDToGIDMap")), std::string("\0\0\0\1\0\2", 6));
    EXPECT_EQ(*f.cid.get("W"),
              Object(Array{Object(1), Object(Array{Object(600.0), Object(700.0)})}));
    EXPECT_FALSE(f.cid.contains("DW"));
    EXPECT_EQ(data_of(doc, *f.type0.get("ToUnicode")),
              header("QLUnicode", 2) + "2 beginbfchar\n<0001> <0041>\n<0002> <0042>\nendbfchar\n" +
                  TRAILER);
    EXPECT_EQ(header("QLUnicode", 2).size(), 156u);
    EXPECT_EQ(header("QLGlyphs", 1).size(), 155u);
    EXPECT_EQ(TRAILER.size(), 62u);

    // Descriptor values, scaled to 1000 units per em (the font has 1000).
    EXPECT_EQ(f.descriptor.name("FontName"), "TestSans");
    EXPECT_EQ(*f.descriptor.get("FontFamily"), Object::string("Test Sans"));
    EXPECT_EQ(*f.descriptor.get("Flags"), Object(4));
    EXPECT_EQ(*f.descriptor.get("Ascent"), Object(800.0));
    EXPECT_EQ(*f.descriptor.get("Descent"), Object(-200.0));
    EXPECT_EQ(*f.descriptor.get("CapHeight"), Object(700.0));
    EXPECT_EQ(*f.descriptor.get("StemV"), Object(80));
    EXPECT_EQ(*f.descriptor.get("FontBBox"),
              Object(Array{Object(0.0), Object(-200.0), Object(1000.0), Object(800.0)}));
    const auto program_stream = doc.resolve(*f.descriptor.get("FontFile2"));
    EXPECT_EQ(program_stream->as_stream()->dict.integer("Length1"),
              static_cast<std::int64_t>(program.size()));
    EXPECT_TRUE(program_stream->as_stream()->dict.contains("QLFullFont"));
    EXPECT_EQ(data_of(doc, *f.descriptor.get("FontFile2")), std::string(base::as_chars(program)));

    // Program, descriptor, glyph map, CID font, ToUnicode, Type0: the Type0 font last.
    EXPECT_EQ(f.descriptor.reference("FontFile2")->num, first_new);
    EXPECT_EQ(f.type0_ref.num, first_new + 5);
    EXPECT_EQ(doc.next_object_number(), first_new + 6);
}

TEST(EmbedMapping, CffLayout) {
    const auto program = test::read_font_file(DANCING);
    ASSERT_FALSE(program.empty());
    Document doc = Document::new_empty();
    Dict fonts;
    // Glyph 9 is B and glyph 1 is A in Dancing Script; two codes show B.
    const std::vector<MappingEntry> entries{{"B", 9}, {"A", 1}, {"b", 9}};
    const auto name = embed_mapping(doc, fonts, program, "Dancing Script", entries);
    ASSERT_TRUE(name) << name.error().text();
    const Font f = font_of(doc, fonts, *name);
    EXPECT_EQ(f.cid.name("Subtype"), "CIDFontType0");
    EXPECT_FALSE(f.cid.contains("CIDToGIDMap"));
    EXPECT_FALSE(f.descriptor.contains("FontFile2"));
    const auto program_stream = doc.resolve(*f.descriptor.get("FontFile3"));
    EXPECT_EQ(program_stream->as_stream()->dict.name("Subtype"), "OpenType");
    const std::string glyphs = header("QLGlyphs", 1) +
                               "3 begincidchar\n<0001> 9\n<0002> 1\n<0003> 9\nendcidchar\n" +
                               TRAILER;
    EXPECT_EQ(data_of(doc, *f.type0.get("Encoding")), glyphs);
    const auto face = OpenTypeFace::open_single(program).value();
    const double wa = *face.advance(1) * 1000.0 / face.units_per_em(),
                 wb = *face.advance(9) * 1000.0 / face.units_per_em();
    EXPECT_EQ(*f.cid.get("W"), Object(Array{Object(1), Object(Array{Object(wa)}), Object(9),
                                            Object(Array{Object(wb)})}));
}

TEST(EmbedMapping, BlocksRepeatsAndEmptyText) {
    Document doc = Document::new_empty();
    Dict fonts;
    const auto program = Program{}.bytes();
    std::vector<MappingEntry> entries(101, MappingEntry{"A", 1});
    entries[1] = {"", 1}; // a further glyph of a cluster
    const auto name = embed_mapping(doc, fonts, program, "Test", entries).value();
    const Font f = font_of(doc, fonts, name);
    const std::string unicode = data_of(doc, *f.type0.get("ToUnicode"));
    EXPECT_NE(unicode.find("100 beginbfchar\n<0001> <0041>\n<0002> <200B>\n"), std::string::npos);
    EXPECT_NE(unicode.find("endbfchar\n1 beginbfchar\n<0065> <0041>\nendbfchar\n"),
              std::string::npos);
    const auto& run = f.cid.get("W")->as_array()->at(1);
    EXPECT_EQ(run.as_array()->size(), 101u);

    // What is written reads back: every code has its text, the empty one U+200B.
    Unicode map;
    parse_to_unicode(base::as_span(unicode), map);
    EXPECT_EQ(map.text(1), "A");
    EXPECT_EQ(map.text(2), "\u200B");
    EXPECT_EQ(map.text(101), "A");
    EXPECT_FALSE(map.text(102));
}

TEST(EmbedMapping, UnicodeBeyondTheBasicPlane) {
    Document doc = Document::new_empty();
    Dict fonts;
    const auto name = embed_mapping(doc, fonts, Program{}.bytes(), "T",
                                    {{{"\xF0\x9F\x98\x80"
                                       "e\xCC\x81",
                                       1}}})
                          .value();
    const std::string unicode = data_of(doc, *font_of(doc, fonts, name).type0.get("ToUnicode"));
    EXPECT_NE(unicode.find("<0001> <D83DDE0000650301>\n"), std::string::npos);
}

TEST(EmbedMapping, ReuseOfFontsAndPrograms) {
    Document doc = Document::new_empty();
    Dict fonts;
    const auto program = Program{}.bytes();
    const std::vector<MappingEntry> entries{{"A", 1}, {"B", 2}};
    EXPECT_EQ(embed_mapping(doc, fonts, program, "Test Sans", entries).value(), "QLFull0");
    const auto after_first = doc.next_object_number();
    EXPECT_EQ(embed_mapping(doc, fonts, program, "Test Sans", entries).value(), "QLFull0");
    EXPECT_EQ(doc.next_object_number(), after_first);
    EXPECT_EQ(fonts.size(), 1u);

    // Other entries: a new font, the same program stream.
    EXPECT_EQ(embed_mapping(doc, fonts, program, "Test Sans", {{{"C", 3}}}).value(), "QLFull1");
    EXPECT_EQ(doc.next_object_number(), after_first + 5);
    EXPECT_EQ(font_of(doc, fonts, "QLFull0").descriptor.reference("FontFile2"),
              font_of(doc, fonts, "QLFull1").descriptor.reference("FontFile2"));
    // Another family name: a new font too.
    EXPECT_EQ(embed_mapping(doc, fonts, program, "Other", entries).value(), "QLFull2");
}

TEST(EmbedMapping, ResourceNamesAndFamilies) {
    Document doc = Document::new_empty();
    const auto program = Program{}.bytes();
    const std::vector<MappingEntry> entries{{"A", 1}};
    Dict fonts{{"QLFull0", Object(1)}, {"QLFull1", Object(1)}};
    EXPECT_EQ(embed_mapping(doc, fonts, program, "T", entries).value(), "QLFull2");
    Dict gap{{"QLFull0", Object(1)}, {"QLFull2", Object(1)}};
    EXPECT_EQ(embed_mapping(doc, gap, program, "T", entries).value(), "QLFull1");

    Dict f;
    const auto name = embed_mapping(doc, f, program, "Noto Sans (Arabic)", entries).value();
    EXPECT_EQ(font_of(doc, f, name).type0.name("BaseFont"), "NotoSansArabic");
    EXPECT_EQ(*font_of(doc, f, name).descriptor.get("FontFamily"),
              Object::string("Noto Sans (Arabic)"));
    EXPECT_TRUE(embed_mapping(doc, f, program, std::string(MAX_FONT_NAME, 'x') + " ", entries));
}

TEST(EmbedMapping, RefusalsChangeNothing) {
    Program huge_advance;
    huge_advance.units_per_em = 16;
    huge_advance.advances = {300, 300, 256, 300};
    Program no_bbox;
    no_bbox.extra["head"] = test::head(1000);
    Program refused;
    refused.fs_type = 0x0002;
    const auto program = Program{}.bytes();
    const struct {
        const char* what;
        base::ByteVector program;
        std::vector<MappingEntry> entries;
        std::string family;
        std::string expected;
    } cases[] = {
        {"refused program",
         refused.bytes(),
         {{"A", 1}},
         "T",
         "this font's embedding permissions prohibit editable outline embedding"},
        {"too many entries", program, std::vector<MappingEntry>(MAX_MAPPING_ENTRIES + 1, {"A", 1}),
         "T", "shaped font mapping exceeds its budget"},
        {"long text",
         program,
         {{std::string(MAX_ENTRY_TEXT + 1, 'a'), 1}},
         "T",
         "shaped font mapping exceeds its budget"},
        {"glyph limit", program, {{"A", 65536}}, "T", "font glyph limit"},
        {"glyph 0", program, {{"A", 0}}, "T", "font contains an unavailable shaped glyph"},
        {"beyond the count", program, {{"A", 4}}, "T", "font contains an unavailable shaped glyph"},
        {"advance of 18.75 em",
         huge_advance.bytes(),
         {{"A", 1}},
         "T",
         "font contains an invalid advance"},
        {"family of spaces", program, {{"A", 1}}, "   ", "the font family name is invalid"},
        {"family too long",
         program,
         {{"A", 1}},
         std::string(MAX_FONT_NAME + 1, 'x'),
         "the font family name is invalid"},
        {"no bounding box", no_bbox.bytes(), {{"A", 1}}, "T", "font has no outline bounds"},
    };
    for (const auto& c : cases) {
        Document doc = Document::new_empty();
        Dict fonts;
        const auto before = doc.next_object_number();
        const auto r = embed_mapping(doc, fonts, c.program, c.family, c.entries);
        ASSERT_FALSE(r) << c.what;
        EXPECT_EQ(r.error().text(), c.expected) << c.what;
        EXPECT_EQ(doc.next_object_number(), before) << c.what;
        EXPECT_TRUE(fonts.empty()) << c.what;
    }
    // 16 em exactly is still an advance.
    Program sixteen_em;
    sixteen_em.units_per_em = 16;
    sixteen_em.advances = {300, 256, 300, 300};
    Document doc = Document::new_empty();
    Dict fonts;
    EXPECT_TRUE(embed_mapping(doc, fonts, sixteen_em.bytes(), "T", {{{"A", 1}}}));
}

TEST(Embed, EveryUnicodeMapping) {
    Program p;
    p.cmap = {{'A', 1}, {'B', 0}, {'C', 3}, {0xD800, 2}};
    Document doc = Document::new_empty();
    Dict fonts;
    const auto name = embed(doc, fonts, p.bytes(), "Test").value();
    const Font f = font_of(doc, fonts, name);
    EXPECT_EQ(data_of(doc, *f.cid.get("CIDToGIDMap")), std::string("\0\0\0\1\0\3", 6));
    Program refused;
    refused.fs_type = 0x0200;
    EXPECT_FALSE(embed(doc, fonts, refused.bytes(), "Test"));
}

// Adds a subset tag to the names of the font (what script text drawing does
// after embedding) so that PDF tools report it as a subset.
void tag_subset(Document& doc, const Dict& fonts, const std::string& name) {
    const Font f = font_of(doc, fonts, name);
    const std::string tagged = "QLTEST+" + std::string(*f.type0.name("BaseFont"));
    doc.update_dict(f.type0_ref, [&](Dict& d) { d.set("BaseFont", Object::name(tagged)); }).value();
    const ObjRef cid = *f.type0.get("DescendantFonts")->as_array()->front().as_ref();
    doc.update_dict(cid, [&](Dict& d) { d.set("BaseFont", Object::name(tagged)); }).value();
    doc.update_dict(*f.cid.reference("FontDescriptor"),
                    [&](Dict& d) { d.set("FontName", Object::name(tagged)); })
        .value();
}

TEST(EmbedMapping, SubsetOfARealFaceInAPdf) {
    const auto program = test::read_font_file(GOTHIC);
    ASSERT_FALSE(program.empty());
    const auto face = OpenTypeFace::open_single(program).value();
    // One entry per character, and a two-character entry for a ligature-like cluster.
    const std::vector<std::string> texts{"日", "本", "語", "Q", "é", "ff"};
    std::vector<MappingEntry> entries;
    std::set<std::uint16_t> glyphs;
    for (const std::string& t : texts) {
        std::size_t pos = 0;
        const auto g = *face.glyph_index(utf::next(t, pos));
        entries.push_back({t, g});
        glyphs.insert(g);
    }
    const auto subset = retain_gids(program, glyphs).value();

    Document doc = Document::new_empty();
    Dict fonts;
    const auto name = embed_mapping(doc, fonts, subset, "BIZ UDPGothic", entries).value();
    // The same text again: the font is found, nothing is added.
    const auto objects = doc.next_object_number();
    EXPECT_EQ(embed_mapping(doc, fonts, subset, "BIZ UDPGothic", entries).value(), name);
    EXPECT_EQ(doc.next_object_number(), objects);
    tag_subset(doc, fonts, name);
    std::string content = "BT /" + name + " 24 Tf 72 700 Td <";
    for (std::size_t k = 0; k < entries.size(); ++k) content += fmt::format("{:04X}", k + 1);
    content += "> Tj ET\n";
    const ObjRef contents = doc.add(Object(cos::Stream::flate(Dict{}, base::as_span(content))));
    const ObjRef page = doc.add(Dict{{"Type", Object::name("Page")},
                                     {"Parent", Object(ObjRef{1, 0})},
                                     {"MediaBox", Object(Array{0, 0, 612, 792})},
                                     {"Resources", Object(Dict{{"Font", Object(fonts)}})},
                                     {"Contents", Object(contents)}});
    doc.set(1, 0,
            Dict{{"Type", Object::name("Pages")},
                 {"Kids", Object(Array{Object(page)})},
                 {"Count", Object(1)}});
    const auto bytes = cos::write_full_with_flate_level(doc, {}, 6).value();
    testing::TempDir dir;
    const auto file = dir / "embedded.pdf";
    testing::write_file(file, base::as_chars(bytes));

    const auto check = testing::run_tool({"qpdf", "--check", file.string()});
    EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
    const auto listed = testing::run_tool({"pdffonts", file.string()});
    ASSERT_EQ(listed.exit_code, 0) << listed.err;
    // name type encoding emb sub uni object ID
    EXPECT_NE(listed.out.find("QLTEST+BIZUDPGothic"), std::string::npos) << listed.out;
    EXPECT_THAT(listed.out, ::testing::ContainsRegex("CID TrueType +Identity-H +yes yes yes"));
    const auto text = testing::run_tool({"pdftotext", "-enc", "UTF-8", file.string(), "-"});
    ASSERT_EQ(text.exit_code, 0) << text.err;
    EXPECT_EQ(text.out.substr(0, text.out.find_first_of("\n\f")), "日本語Qéff");
}

} // namespace
} // namespace quillery::fonts
