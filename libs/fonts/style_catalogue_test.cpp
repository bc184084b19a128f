#include <gtest/gtest.h>

#include "fonts/catalogue.hpp"
#include "fonts/style_tables.hpp"
#include "fonts/test_names.hpp"

namespace quillery::fonts {
namespace {

base::ByteSpan bytes(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(NormalizeName, Cases) {
    EXPECT_EQ(normalize_name("Dancing Script"), "dancingscript");
    EXPECT_EQ(normalize_name(" -_. "), "");
    EXPECT_EQ(normalize_name(""), "");
    EXPECT_EQ(normalize_name("\u00C4"), "\u00E4");
    EXPECT_EQ(normalize_name("x\u00B2"), "x\u00B2");
    EXPECT_EQ(normalize_name("\u0130"), "i\u0307");
    EXPECT_EQ(normalize_name("نسخ عربي"), "نسخعربي");
}

TEST(StyleTable, FamilyPrefixesAndEmptyNames) {
    StyleTable t;
    t.latin_families = {{"noto", LatinClass::SansSerif},
                        {"notoserif", LatinClass::Serif},
                        {"", LatinClass::Display}};
    EXPECT_EQ(t.latin_family_class("Noto Serif Display"), LatinClass::Serif);
    EXPECT_EQ(t.latin_family_class("Noto Sans"), LatinClass::SansSerif);
    EXPECT_EQ(t.latin_family_class("---"), std::nullopt);
    t.latin_families.erase("");
    EXPECT_EQ(t.latin_family_class("Not"), std::nullopt);
    EXPECT_EQ(StyleTable{}.classify_arabic({"Amiri", "Anything Kufi"}), ArabicStyle::Other);
    t.arabic_keywords = {{"kufi", ArabicStyle::Kufi}, {"naskh", ArabicStyle::Naskh}};
    EXPECT_EQ(t.classify_arabic({"Noto Naskh Kufi"}), ArabicStyle::Kufi);
    t.arabic_families = {{"noto", ArabicStyle::ModernDisplay}};
    EXPECT_EQ(t.classify_arabic({"Other", "Noto Naskh Kufi"}), ArabicStyle::ModernDisplay);
}

TEST(ClassifyLatin, Precedence) {
    const StyleTable empty;
    FaceInfo f;
    f.panose = {2, 2, 0, 0, 0, 0, 0, 0, 0, 0};
    f.family_class = 0x0800;
    EXPECT_EQ(classify_latin(f, {"X"}, empty),
              LatinClass::SansSerif); // class outranks the serif style
    f.monospaced = true;
    EXPECT_EQ(classify_latin(f, {"X"}, empty), LatinClass::Monospace);
    f.monospaced = false;
    f.panose[3] = 9;
    EXPECT_EQ(classify_latin(f, {"X"}, empty), LatinClass::Monospace);
    FaceInfo hand;
    hand.panose = {3, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    hand.family_class = 0x0100;
    EXPECT_EQ(classify_latin(hand, {"X"}, empty), LatinClass::Serif);
    hand.family_class = 0;
    EXPECT_EQ(classify_latin(hand, {"X"}, empty), LatinClass::Script);
    EXPECT_EQ(classify_latin(FaceInfo{}, {"X"}, empty), LatinClass::SansSerif);
    StyleTable words;
    words.latin_keywords = {{"mono", LatinClass::Monospace}};
    EXPECT_EQ(classify_latin(FaceInfo{}, {"Some Mono"}, words), LatinClass::Monospace);
    hand.family_class = static_cast<std::int16_t>(0xFF00); // negative class decides nothing
    EXPECT_EQ(classify_latin(hand, {"X"}, empty), LatinClass::Script);
}

FaceInfo face(std::string family, ScriptSet scripts, std::uint16_t weight = 400,
              bool italic = false) {
    FaceInfo f;
    f.family = std::move(family);
    f.scripts = std::move(scripts);
    f.weight = weight;
    f.italic = italic;
    return f;
}

TEST(FontCatalog, MergesFamiliesAndRenames) {
    FontCatalog c;
    c.add_face(face("Open Sans", {Script::Latin}));
    c.add_face(face("open-sans", {Script::Greek}));
    ASSERT_EQ(c.families.size(), 1u);
    const FontFamilyEntry& e = c.families.at("opensans");
    EXPECT_EQ(e.name, "Open Sans");
    EXPECT_TRUE(e.aliases.empty());
    EXPECT_EQ(e.scripts, (ScriptSet{Script::Latin, Script::Greek}));
    EXPECT_EQ(e.faces.size(), 2u);

    using test::Name;
    const std::string dancing = test::font({}, {Name{1, "Dancing Script"}});
    ASSERT_TRUE(c.add_family_bytes("Inter", bytes(dancing), 0));
    const FontFamilyEntry* inter = c.family("inter");
    ASSERT_NE(inter, nullptr);
    EXPECT_EQ(inter->name, "Inter");
    EXPECT_EQ(inter->aliases, std::vector<std::string>{"Dancing Script"});
    EXPECT_FALSE(c.add_family_bytes("Bad", bytes(std::string("nope")), 0));
    EXPECT_EQ(c.family("bad"), nullptr);

    auto nameless = analyze_face(bytes(test::font({}, {})), 0);
    ASSERT_TRUE(nameless);
    c.add_face(*nameless);
    EXPECT_NE(c.family("Unknown"), nullptr);
}

TEST(FontCatalog, RepresentativeFace) {
    FontCatalog c;
    c.styles.latin_keywords = {};
    FaceInfo light = face("F", {Script::Latin}, 300);
    light.family_class = 0x0100; // serif
    FaceInfo bold = face("F", {Script::Latin}, 700);
    bold.family_class = 0x0800;
    FaceInfo italic = face("F", {Script::Latin}, 400, true);
    italic.family_class = 0x0A00;
    c.add_face(bold);
    c.add_face(italic);
    c.add_face(light);
    EXPECT_EQ(c.family("F")->latin, LatinClass::Serif); // the weight-300 upright face
    FontCatalog d;
    FaceInfo w300 = face("G", {Script::Latin}, 300);
    w300.family_class = 0x0900;
    FaceInfo w500 = face("G", {Script::Latin}, 500);
    w500.family_class = 0x0800;
    d.add_face(w300);
    d.add_face(w500);
    EXPECT_EQ(d.family("G")->latin, LatinClass::Display); // equal distances: the earlier
}

TEST(FontCatalog, Groups) {
    FontCatalog c;
    EXPECT_TRUE(c.groups_with(Script::Latin, FontPrefs{{"X"}, {"Y"}, {}, {}, 10}).empty());
    c.add_face(face("Bilingual", {Script::Latin, Script::Arabic}));
    c.add_face(face("greek sans", {Script::Latin, Script::Greek}));
    c.add_face(face("Alpha", {Script::Latin}));
    c.add_face(face("alpha", {Script::Hebrew})); // merges into Alpha
    c.add_face(face("ALPHA2", {Script::Latin}));
    c.add_face(face("Nothing", {}));

    FontPrefs prefs;
    prefs.favourites = {"Bilingual", "bilingual", "No such", "Nothing"};
    const auto groups = c.groups_with(Script::Latin, prefs);
    ASSERT_GE(groups.size(), 5u);
    EXPECT_EQ(groups[0].label_en, "Favourites");
    EXPECT_EQ(groups[0].label_ar, "المفضّلة");
    ASSERT_EQ(groups[0].entries.size(), 2u);
    EXPECT_EQ(groups[0].entries[0].name, "Bilingual");
    EXPECT_TRUE(groups[0].entries[0].bilingual);
    EXPECT_EQ(groups[1].label_en, "Latin \u00B7 Sans-serif");
    EXPECT_EQ(groups[1].label_ar, "لاتيني \u00B7 غير مذيّل");
    std::vector<std::string> names;
    for (const auto& e : groups[1].entries) names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "ALPHA2", "Bilingual", "greek sans"}));
    EXPECT_EQ(groups[2].label_en, "Arabic \u00B7 Other");
    EXPECT_EQ(groups[2].label_ar, "عربي \u00B7 أخرى");
    ASSERT_EQ(groups[2].entries.size(), 1u);
    EXPECT_TRUE(groups[2].entries[0].bilingual);
    EXPECT_EQ(groups[3].label_en, "Hebrew");
    EXPECT_EQ(groups[3].label_ar, "عبري");
    EXPECT_EQ(groups[4].label_en, "Greek");
    EXPECT_FALSE(groups[4].entries[0].bilingual);
    EXPECT_EQ(groups.size(), 5u);

    const auto arabic_first = c.groups_with(Script::Arabic, {});
    EXPECT_EQ(arabic_first[0].kind, GroupKind{ArabicStyle::Other});
    EXPECT_EQ(arabic_first[1].kind, GroupKind{LatinClass::SansSerif});
}

TEST(FontCatalog, ScriptOrderAndLabels) {
    EXPECT_EQ(script_order(Script::Han).size(), SCRIPT_COUNT);
    EXPECT_EQ(script_order(Script::Han)[0], Script::Han);
    EXPECT_EQ(script_order(Script::Han)[1], Script::Latin);
    EXPECT_EQ(script_order(Script::Latin)[2], Script::Hebrew);
    EXPECT_EQ(label_en(Script::Han), "Chinese (Han)");
    EXPECT_EQ(label_ar(Script::Kana), "ياباني (كانا)");
    EXPECT_EQ(label_en(ArabicStyle::Ruqah), "Arabic \u00B7 Ruq\u02BFah");
    EXPECT_EQ(label_en(RecentGroup{}), "Recent");
    EXPECT_EQ(label_ar(RecentGroup{}), "المستخدمة مؤخرًا");
    EXPECT_EQ(label_en(LatinClass::Script), "Latin \u00B7 Script");
    EXPECT_EQ(label_ar(LatinClass::Display), "لاتيني \u00B7 عناوين / عرض");
}

} // namespace
} // namespace quillery::fonts
