#include "fonts/dorix.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fonts/installed.hpp"
#include "fonts/opentype.hpp"
#include "testing/tools.hpp"

namespace quillery::fonts {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

std::string name(const DorixFont* f) {
    return f ? f->family + " " + f->style : "none";
}

std::vector<std::string> names(const FaceList& list) {
    std::vector<std::string> out;
    for (const DorixFont* f : list) out.push_back(name(f));
    return out;
}

TEST(BuiltInFaces, TableOrderAndScripts) {
    const auto table = built_in_faces();
    ASSERT_EQ(table.size(), 5u);
    const std::vector<std::tuple<std::string, std::string, std::vector<std::string>>> want{
        {"BIZ UDMincho", "Regular", {"Jpan", "Latn"}},
        {"BIZ UDPGothic", "Regular", {"Jpan", "Latn"}},
        {"BIZ UDPGothic", "Bold", {"Jpan", "Latn"}},
        {"Noto Sans Arabic", "Regular", {"Arab"}},
        {"Noto Sans Thai", "Regular", {"Thai"}},
    };
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(table[i].family, std::get<0>(want[i]));
        EXPECT_EQ(table[i].style, std::get<1>(want[i]));
        EXPECT_EQ(table[i].scripts, std::get<2>(want[i]));
    }
    EXPECT_EQ(name(&inter_regular_face()), "Inter Regular");
    EXPECT_EQ(name(&inter_semibold_face()), "Inter SemiBold");
    EXPECT_EQ(inter_regular_face().scripts, (std::vector<std::string>{"Latn", "Cyrl", "Grek"}));
    EXPECT_EQ(latin_shaping_face().scripts, std::vector<std::string>{"Latn"});
    EXPECT_EQ(latin_shaping_face().file, inter_regular_face().file);
    EXPECT_EQ(&built_in_faces()[0], &table[0]); // the same records every time
}

TEST(BuiltInFaces, FilesAreTheStatedFonts) {
    struct Case {
        const DorixFont* face;
        char32_t sample;
        bool truetype_outlines;
    };
    const auto table = built_in_faces();
    const std::vector<Case> cases{
        {&table[0], 0x6F22, true},
        {&table[1], 0x3042, true},
        {&table[2], 0x3042, true},
        {&table[3], 0x0627, true},
        {&table[4], 0x0E01, true},
        {&inter_regular_face(), 0x0416, true},
        {&inter_semibold_face(), 0x03A9, true},
    };
    for (const Case& c : cases) {
        const auto data = c.face->data();
        ASSERT_TRUE(data) << data.error().text();
        const auto face = OpenTypeFace::open(*data);
        ASSERT_TRUE(face) << name(c.face);
        EXPECT_EQ(face->table("glyf").has_value(), c.truetype_outlines) << name(c.face);
        EXPECT_FALSE(face->table("fvar")) << name(c.face); // all static in Debian's files
        EXPECT_TRUE(face->glyph_index(c.sample)) << name(c.face);
        EXPECT_TRUE(face->glyph_index('A') || c.face->has_script("Arab") ||
                    c.face->has_script("Thai"));
    }
    // Inter's static instances keep the variable font's 2816 units per em.
    EXPECT_EQ(OpenTypeFace::open(*inter_regular_face().data())->units_per_em(), 2816);
    const auto semibold = OpenTypeFace::open(*inter_semibold_face().data());
    const auto regular = OpenTypeFace::open(*inter_regular_face().data());
    EXPECT_NE(semibold->advance(*semibold->glyph_index('A')),
              regular->advance(*regular->glyph_index('A'))); // really two weights

    const auto dancing = dancing_script_file().bytes();
    ASSERT_TRUE(dancing) << dancing.error().text();
    const auto script = OpenTypeFace::open(*dancing);
    ASSERT_TRUE(script);
    EXPECT_TRUE(script->table("CFF ")); // Debian ships it with CFF outlines
    EXPECT_TRUE(script->glyph_index('a'));
}

TEST(FontFileTest, MissingFileGivesAClearError) {
    const testing::TempDir dir;
    const FontFile file("Test Face Regular", "TestFace-Regular.ttf", {dir.path(), dir / "other"},
                        "install the package fonts-test");
    for (int i = 0; i < 2; ++i) {
        const auto bytes = file.bytes();
        ASSERT_FALSE(bytes);
        EXPECT_THAT(bytes.error().text(), HasSubstr("Test Face Regular is not available"));
        EXPECT_THAT(bytes.error().text(), HasSubstr("TestFace-Regular.ttf was not found in"));
        EXPECT_THAT(bytes.error().text(), HasSubstr((dir / "other").string()));
        EXPECT_THAT(bytes.error().text(), HasSubstr("install the package fonts-test"));
    }
    EXPECT_FALSE(file.path());
    const DorixFont no_file{"X", "Regular", {"Latn"}, nullptr};
    ASSERT_FALSE(no_file.data());
    EXPECT_EQ(no_file.data().error().text(), "the font X Regular has no font file");
}

TEST(FontFileTest, LaterFoldersAndSizeLimit) {
    const testing::TempDir dir;
    std::string at_limit(FontFile::MAX_BYTES, '\0');
    at_limit.replace(0, 4, "OTTO");
    std::filesystem::create_directories(dir / "a");
    std::filesystem::create_directories(dir / "b");
    testing::write_file(dir / "b" / "ok.otf", at_limit);
    testing::write_file(dir / "b" / "big.otf", at_limit + "x");
    testing::write_file(dir / "b" / "text.ttf", "hello, not a font");

    const FontFile ok("Ok", "ok.otf", {dir / "a", dir / "b"}, "");
    ASSERT_TRUE(ok.bytes()) << ok.bytes().error().text();
    EXPECT_EQ(ok.bytes()->size(), FontFile::MAX_BYTES);
    EXPECT_EQ(ok.path(), dir / "b" / "ok.otf");

    const FontFile big("Big", "big.otf", {dir / "b"}, "");
    ASSERT_FALSE(big.bytes());
    EXPECT_THAT(big.bytes().error().text(), HasSubstr("is larger than 16 MiB"));

    const FontFile text("Text", "text.ttf", {dir / "b"}, "");
    ASSERT_FALSE(text.bytes());
    EXPECT_THAT(text.bytes().error().text(), HasSubstr("is not an OpenType font"));

    const FontFile memory("Memory", base::share(base::to_vector("true....")));
    EXPECT_EQ(memory.bytes()->size(), 8u);
}

// Face records for the selection tests; no files are read.
DorixFont face(std::string family, std::string style, std::vector<std::string> scripts) {
    return {std::move(family), std::move(style), std::move(scripts), nullptr};
}

TEST(FaceLists, WithTheBuiltInTableOnly) {
    const FaceSources s{built_in_faces(), {}};
    EXPECT_THAT(names(ui_arabic_fonts(s)), ElementsAre("Noto Sans Arabic Regular"));
    EXPECT_THAT(names(ui_thai_fonts(s)), ElementsAre("Noto Sans Thai Regular"));
    EXPECT_TRUE(ui_hebrew_fonts(s).empty());
    EXPECT_TRUE(ui_telugu_fonts(s).empty());
    EXPECT_TRUE(ui_chinese_fonts(s).empty());
    EXPECT_EQ(hebrew_face(refs(s.built_in), false), nullptr);
    EXPECT_EQ(hebrew_face(refs(s.built_in), true), nullptr);
    const std::vector<std::string> gothic_first{"BIZ UDPGothic Regular", "BIZ UDPGothic Bold",
                                                "BIZ UDMincho Regular"};
    EXPECT_EQ(names(ui_japanese_fonts(s)), gothic_first);
    EXPECT_EQ(names(ui_cjk_fonts(s, false)), gothic_first);
    EXPECT_EQ(names(ui_cjk_fonts(s, true)), gothic_first);

    struct Case {
        bool mincho, bold;
        std::vector<std::string> want;
    };
    const std::vector<Case> cases{
        {true, false, {"BIZ UDMincho Regular", "BIZ UDPGothic Regular", "BIZ UDPGothic Bold"}},
        {true, true, {"BIZ UDMincho Regular", "BIZ UDPGothic Regular", "BIZ UDPGothic Bold"}},
        {false, false, {"BIZ UDPGothic Regular", "BIZ UDMincho Regular", "BIZ UDPGothic Bold"}},
        {false, true, {"BIZ UDPGothic Bold", "BIZ UDPGothic Regular", "BIZ UDMincho Regular"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(names(document_faces(refs(s.built_in), c.mincho, c.bold)), c.want);
        EXPECT_EQ(names(document_japanese_fonts_for_style(s, c.mincho, c.bold)), c.want);
    }
    EXPECT_EQ(name(document_japanese_font(s)), "BIZ UDMincho Regular");
    EXPECT_EQ(name(document_arabic_font(s)), "Noto Sans Arabic Regular");
    EXPECT_EQ(name(document_thai_font(s)), "Noto Sans Thai Regular");

    // The process's own sources: no font packs are read yet.
    EXPECT_TRUE(installed_faces().empty());
    EXPECT_EQ(names(ui_japanese_fonts()), gothic_first);
    EXPECT_EQ(name(document_japanese_font()), "BIZ UDMincho Regular");
    EXPECT_TRUE(ui_hebrew_fonts().empty());
}

TEST(FaceLists, InstalledFacesFollowTheBuiltInOnes) {
    const std::vector<DorixFont> installed{
        face("Noto Sans Hebrew", "bold", {"Hebr"}),
        face("Noto Sans Hebrew", "Regular", {"Hebr"}),
        face("Noto Sans Hebrew", "Bold", {"Hebr"}),
        face("Noto Serif JP", "Regular", {"Jpan"}),
        face("Noto Sans SC", "Regular", {"Hans", "Latn"}),
        face("Noto Sans Telugu", "Regular", {"Telu"}),
        face("Amiri", "Regular", {"Arab"}),
        face("BIZ UDPGothic", "Regular", {"Jpan"}),
    };
    const FaceSources s{built_in_faces(), installed};
    EXPECT_THAT(names(ui_arabic_fonts(s)),
                ElementsAre("Noto Sans Arabic Regular", "Amiri Regular"));
    EXPECT_THAT(
        names(ui_hebrew_fonts(s)),
        ElementsAre("Noto Sans Hebrew bold", "Noto Sans Hebrew Regular", "Noto Sans Hebrew Bold"));
    EXPECT_THAT(names(ui_telugu_fonts(s)), ElementsAre("Noto Sans Telugu Regular"));
    EXPECT_THAT(names(ui_chinese_fonts(s)), ElementsAre("Noto Sans SC Regular"));
    EXPECT_THAT(names(ui_japanese_fonts(s)),
                ElementsAre("BIZ UDPGothic Regular", "BIZ UDPGothic Bold", "BIZ UDMincho Regular",
                            "Noto Serif JP Regular", "BIZ UDPGothic Regular"));
    // Chinese preferred: installed Hans before installed Jpan (BIZ UDPGothic first
    // among those); built-in faces first whatever the preference.
    EXPECT_THAT(names(ui_cjk_fonts(s, true)),
                ElementsAre("BIZ UDPGothic Regular", "BIZ UDPGothic Bold", "BIZ UDMincho Regular",
                            "Noto Sans SC Regular", "BIZ UDPGothic Regular",
                            "Noto Serif JP Regular"));
    EXPECT_THAT(names(ui_cjk_fonts(s, false)),
                ElementsAre("BIZ UDPGothic Regular", "BIZ UDPGothic Bold", "BIZ UDMincho Regular",
                            "BIZ UDPGothic Regular", "Noto Serif JP Regular",
                            "Noto Sans SC Regular"));
    // Style names match exactly: "bold" is not "Bold".
    const FaceList hebrew = refs(installed);
    EXPECT_EQ(name(hebrew_face(hebrew, true)), "Noto Sans Hebrew Bold");
    EXPECT_EQ(name(hebrew_face(hebrew, false)), "Noto Sans Hebrew Regular");
    const FaceList lower_bold{&installed[0], &installed[1]};
    EXPECT_EQ(name(hebrew_face(lower_bold, true)), "Noto Sans Hebrew Regular");
    const FaceList only_lower{&installed[0]};
    EXPECT_EQ(name(hebrew_face(only_lower, true)), "Noto Sans Hebrew bold");
    EXPECT_EQ(hebrew_face(FaceList{}, false), nullptr);
    // The halves are not merged: the installed BIZ UDPGothic stays in the second half.
    EXPECT_THAT(names(document_japanese_fonts_for_style(s, false, false)),
                ElementsAre("BIZ UDPGothic Regular", "BIZ UDMincho Regular", "BIZ UDPGothic Bold",
                            "BIZ UDPGothic Regular", "Noto Serif JP Regular"));
    EXPECT_EQ(name(document_japanese_font(s)), "BIZ UDMincho Regular");
}

TEST(FaceLists, DocumentFacesSteps) {
    const std::vector<DorixFont> list{
        face("Noto Sans JP", "Medium", {"Jpan"}),     face("BIZ UDPGothic", "bold", {"Jpan"}),
        face("BIZ UDPGothic", "Regular", {"Jpan"}),   face("BIZ UDMincho", "Regular", {"Jpan"}),
        face("Shippori Mincho", "Regular", {"Jpan"}), face("Noto Sans JP", "Regular", {"Jpan"}),
        face("Noto Sans", "Regular", {"Latn"}),
    };
    const FaceList all = refs(list);
    EXPECT_THAT(names(document_faces(all, true, false)),
                ElementsAre("Shippori Mincho Regular", "BIZ UDMincho Regular",
                            "BIZ UDPGothic Regular", "Noto Sans JP Regular", "Noto Sans JP Medium",
                            "BIZ UDPGothic bold"));
    EXPECT_THAT(names(document_faces(all, false, true)),
                ElementsAre("BIZ UDPGothic Regular", "Shippori Mincho Regular",
                            "BIZ UDMincho Regular", "Noto Sans JP Regular", "Noto Sans JP Medium",
                            "BIZ UDPGothic bold"));
    const FaceList medium{&list[0]};
    EXPECT_THAT(names(document_faces(medium, false, false)), ElementsAre("Noto Sans JP Medium"));
    EXPECT_TRUE(document_faces(FaceList{&list[6]}, false, false).empty());

    // An installed Japanese face is the document face only without a built-in one.
    const std::vector<DorixFont> no_japanese{face("Noto Sans Arabic", "Regular", {"Arab"})};
    const std::vector<DorixFont> installed{face("Noto Sans JP", "Medium", {"Jpan"})};
    EXPECT_EQ(name(document_japanese_font(FaceSources{no_japanese, installed})),
              "Noto Sans JP Medium");
    EXPECT_EQ(document_japanese_font(FaceSources{no_japanese, {}}), nullptr);
    EXPECT_EQ(document_thai_font(FaceSources{no_japanese, {}}), nullptr);
}

} // namespace
} // namespace quillery::fonts
