#include "fonts/face_selection.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "fonts/document_fonts.hpp"
#include "fonts/dorix.hpp"
#include "fonts/test_programs.hpp"

namespace quillery::fonts {
namespace {

const std::string AMIRI = "/usr/share/fonts/opentype/fonts-hosny-amiri/Amiri-Regular.ttf";
const std::string HEBREW = "/usr/share/fonts/truetype/noto/NotoSansHebrew-Regular.ttf";

base::ByteVector latin_program(const std::string& family,
                               std::vector<std::pair<std::uint32_t, std::uint32_t>> cmap = {
                                   {'A', 1}, {'B', 2}, {'C', 3}}) {
    test::Program p;
    p.names = {{.id = 1, .text = family}};
    p.cmap = std::move(cmap);
    return p.bytes();
}

// Programs kept alive for the whole test binary: faces view them.
struct Programs {
    base::ByteVector amiri = test::read_font_file(AMIRI);
    base::ByteVector hebrew = test::read_font_file(HEBREW);
    base::ByteVector mono = latin_program("Liberation Mono");
    base::ByteVector serif = latin_program("Liberation Serif");
    base::ByteVector other_bold = latin_program("Other");
    base::ByteVector other = latin_program("Other");
    base::ByteVector cjk = latin_program("Noto Sans CJK JP");
    base::ByteVector symbol = [] {
        test::Program p;
        p.names = {{.id = 1, .text = "Symbolic"}};
        p.extra["cmap"] = test::cmap({{3, 0, test::format12({{0xF041, 1}})}});
        return p.bytes();
    }();
};

const Programs& programs() {
    static const Programs p;
    return p;
}

bool have_real_fonts() {
    return std::filesystem::exists(AMIRI) && std::filesystem::exists(HEBREW);
}

script_text::FaceSet test_set(const document_fonts::Catalog* catalogue = nullptr) {
    const Programs& p = programs();
    std::vector<script_text::Candidate> c;
    for (const DorixFont& f : built_in_faces())
        if (f.has_script("Jpan") && f.data())
            c.push_back({f.family, f.style, f.scripts, *f.data()});
    c.push_back({"Noto Sans CJK JP", "Regular", {"Jpan", "Latn"}, p.cjk});
    c.push_back({"Amiri", "Regular", {"Arab", "Latn"}, p.amiri});
    c.push_back({"Noto Sans Hebrew", "Regular", {"Hebr"}, p.hebrew});
    c.push_back({"Other", "Bold", {"Latn"}, p.other_bold});
    c.push_back({"Other", "Regular", {"Latn"}, p.other});
    c.push_back({"Liberation Mono", "Regular", {"Latn"}, p.mono});
    c.push_back({"Liberation Serif", "Regular", {"Latn"}, p.serif});
    c.push_back({"Symbolic", "Regular", {"Zsym"}, p.symbol});
    script_text::Preferred preferred;
    preferred.arabic = p.amiri;
    return script_text::FaceSet::build(c, preferred, catalogue);
}

std::string family_of(const script_text::FaceSet& set, std::optional<std::size_t> i) {
    return i ? set.faces[*i].family + " " + set.faces[*i].style : "none";
}

TEST(ScriptTag, OfCharacters) {
    const std::vector<std::pair<char32_t, std::string>> cases = {
        {'A', "Latn"},   {' ', "Zzzz"},    {'1', "Zzzz"},    {0x300, "Zzzz"},  {0x627, "Arab"},
        {0x5D0, "Hebr"}, {0x65E5, "Hani"}, {0x3042, "Hira"}, {0x30A2, "Kana"}, {0xE01, "Thai"}};
    for (const auto& [c, want] : cases)
        EXPECT_EQ(script_text::tag(c), want) << std::hex << unsigned(c);
}

TEST(FaceSelection, GatesAndChoices) {
    if (!have_real_fonts()) GTEST_SKIP() << "fonts-hosny-amiri or fonts-noto-core is missing";
    const auto set = test_set();
    for (const auto& f : set.faces) EXPECT_NE(f.family, "Noto Sans CJK JP");
    using script_text::select;
    EXPECT_EQ(family_of(set, select(set, 'A', "Latn", "Courier New", false)),
              "Liberation Mono Regular");
    EXPECT_EQ(family_of(set, select(set, 'A', "Latn", "ABCDEF+Times-Roman", false)),
              "Liberation Serif Regular");
    EXPECT_EQ(family_of(set, select(set, 'A', "Latn", "Helvetica", false)), "Amiri Regular");
    // Neither preferred: the Regular face wins over the Bold one that comes first.
    EXPECT_EQ(family_of(set, select(set, 'B', "Latn", "Helvetica", false)), "Amiri Regular");
    EXPECT_EQ(family_of(set, select(set, 0x627, "Arab", "Helvetica", false)), "Amiri Regular");
    EXPECT_EQ(family_of(set, select(set, 0x200D, "Arab", "Helvetica", false)), "Amiri Regular");
    EXPECT_EQ(family_of(set, select(set, 0x5D0, "Hebr", "Helvetica", false)),
              "Noto Sans Hebrew Regular");
    EXPECT_EQ(select(set, 0x65E5, "Hani", "Helvetica", false), std::nullopt); // no Hans face
    EXPECT_NE(select(set, 0x65E5, "Hani", "Helvetica", true), std::nullopt);
    EXPECT_EQ(select(set, 0xE000, "Latn", "Helvetica", false), std::nullopt);
    EXPECT_EQ(family_of(set, select(set, 'A', "Zsym", "Helvetica", false)), "Symbolic Regular");
    EXPECT_EQ(select(set, 0x200D, "Thai", "Helvetica", false), std::nullopt);
}

TEST(FaceSelection, RegularBeatsBoldAmongEquals) {
    const Programs& p = programs();
    std::vector<script_text::Candidate> c = {{"Other", "Bold", {"Latn"}, p.other_bold},
                                             {"Other", "Regular", {"Latn"}, p.other}};
    const auto set = script_text::FaceSet::build(c, {}, nullptr);
    ASSERT_EQ(set.faces.size(), 2u);
    EXPECT_EQ(script_text::select(set, 'A', "Latn", "Helvetica", false), 1u);
}

TEST(FaceSelection, RequestedCatalogueFace) {
    if (!have_real_fonts()) GTEST_SKIP() << "fonts-hosny-amiri or fonts-noto-core is missing";
    const Programs& p = programs();
    const std::vector<document_fonts::Source> sources = {{"Other", "Bold", p.other_bold},
                                                         {"Amiri", "Regular", p.amiri}};
    const auto catalogue = document_fonts::build(sources);
    const auto set = test_set(&catalogue);
    EXPECT_EQ(family_of(set, script_text::select(set, 'A', "Latn",
                                                 document_fonts::id("Other", "Bold"), false)),
              "Other Bold");
    // Not covered by the chosen face: the usual choice.
    EXPECT_EQ(family_of(set, script_text::select(set, 0x5D0, "Hebr",
                                                 document_fonts::id("Other", "Bold"), false)),
              "Noto Sans Hebrew Regular");
}

TEST(FaceSelection, Available) {
    if (!have_real_fonts()) GTEST_SKIP() << "fonts-hosny-amiri or fonts-noto-core is missing";
    const auto set = test_set();
    EXPECT_FALSE(script_text::available(set, ""));
    EXPECT_FALSE(script_text::available(set, std::string(16385, 'a')));
    EXPECT_FALSE(script_text::available(set, "caf\u00E9 \u20AC"));
    EXPECT_TRUE(script_text::available(set, "caf\u00E9 \u05D0"));
    EXPECT_FALSE(script_text::available(set, "\u0E01")); // no Thai face here
    EXPECT_FALSE(script_text::available(set, "a\uE000"));
}

TEST(DocumentFonts, Identifiers) {
    EXPECT_EQ(document_fonts::id("A", "B"), "ZRF410042");
    EXPECT_EQ(document_fonts::id("", ""), "ZRF00");
    EXPECT_EQ(document_fonts::id("Inter", "Regular"), "ZRF496e74657200526567756c6172");
}

TEST(DocumentFonts, BuildCoversAndFallback) {
    if (!have_real_fonts()) GTEST_SKIP() << "fonts-hosny-amiri or fonts-noto-core is missing";
    const Programs& p = programs();
    const base::ByteVector tiny(11, 0);
    const std::vector<document_fonts::Source> sources = {
        {"Other", "Regular", p.other},
        {"Other", "Regular", p.mono}, // same id: skipped
        {"Broken", "Regular", tiny},
        {"Amiri", "Regular", p.amiri}};
    const auto cat = document_fonts::build(sources);
    ASSERT_EQ(cat.faces.size(), 2u);
    EXPECT_EQ(cat.faces[0].data.data(), p.other.data());
    EXPECT_EQ(cat.faces[0].label, "Other \u00B7 Regular");
    EXPECT_EQ(cat.faces[1].family, "Amiri");
    ASSERT_NE(cat.fonts.family("Amiri"), nullptr);
    EXPECT_TRUE(cat.fonts.family("Amiri")->scripts.contains(Script::Arabic));
    EXPECT_EQ(document_fonts::face(cat, document_fonts::id("other", "Regular")), nullptr);

    EXPECT_TRUE(document_fonts::covers(cat.faces[0], " \t\n"));
    EXPECT_TRUE(document_fonts::covers(cat.faces[0], "AB C\u200D"));
    EXPECT_FALSE(document_fonts::covers(cat.faces[0], "AD"));
    const document_fonts::Face short_face{"x", "x", "x", "x", tiny};
    EXPECT_FALSE(document_fonts::covers(short_face, ""));

    const std::string other = document_fonts::id("Other", "Regular");
    EXPECT_EQ(document_fonts::arabic_fallback(cat, "ABC", other), nullptr);
    EXPECT_EQ(document_fonts::arabic_fallback(cat, "AB \u0645\u0631\u062D\u0628\u0627", other),
              &cat.faces[1]);
    EXPECT_EQ(document_fonts::arabic_fallback(cat, "\u0645\u0631\u062D\u0628\u0627", "no such id"),
              &cat.faces[1]);
    EXPECT_EQ(
        document_fonts::arabic_fallback(cat, "\u0645", document_fonts::id("Amiri", "Regular")),
        nullptr);
}

TEST(DocumentFonts, ProcessCatalogue) {
    // No font packs beside the test program: the built-in faces that pass the
    // gates, Inter Regular first.
    const auto& cat = document_fonts::catalog();
    ASSERT_FALSE(cat.faces.empty());
    EXPECT_EQ(cat.faces[0].id, document_fonts::id("Inter", "Regular"));
    for (const auto& f : cat.faces) EXPECT_NE(f.family, "Dancing Script"); // CFF outlines
    EXPECT_EQ(document_fonts::face(cat.faces.back().id), &cat.faces.back());
    const auto& set = script_text::faces();
    ASSERT_FALSE(set.faces.empty());
    EXPECT_EQ(set.faces.back().family, "Inter");
}

} // namespace
} // namespace quillery::fonts
