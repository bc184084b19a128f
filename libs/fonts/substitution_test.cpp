#include "fonts/substitution.hpp"

#include <gtest/gtest.h>

#include "fonts/offered_fonts.hpp"
#include "fonts/test_programs.hpp"

namespace quillery::fonts {
namespace {

DorixFont face(std::string family, std::string style) {
    return DorixFont{std::move(family), std::move(style), {"Latn"}, nullptr};
}

TEST(MatchingFaces, ByFamilyOrFamilyAndStyle) {
    const FaceList bizud = matching_faces("BIZUDPGothic");
    ASSERT_EQ(bizud.size(), 2u);
    EXPECT_EQ(bizud[0]->style, "Regular");
    EXPECT_EQ(bizud[1]->style, "Bold");
    const FaceList bold = matching_faces("ABCDEF+BIZUDPGothic-Bold");
    ASSERT_EQ(bold.size(), 1u);
    EXPECT_EQ(bold[0]->family, "BIZ UDPGothic");
    EXPECT_EQ(bold[0]->style, "Bold");
    ASSERT_EQ(matching_faces("NotoSansArabic").size(), 1u);
    EXPECT_TRUE(matching_faces("NoSuchFont").empty());
    const std::vector<DorixFont> installed = {face("Noto Serif", "Regular")};
    const FaceSources sources{built_in_faces(), installed};
    EXPECT_EQ(matching_faces("NotoSerif", sources).size(), 1u);
}

TEST(Substitute, Rules) {
    const std::vector<DorixFont> installed = {face("Noto Serif", "Regular")};
    const FaceSources sources{built_in_faces(), installed};
    const auto std14 = [](const SubstituteAnswer& a) {
        return std::get<Std14>(a.substitution).base_font();
    };

    auto a = substitute({"Helvetica", std::nullopt, 0, true}, sources);
    EXPECT_TRUE(std::holds_alternative<SubstituteEmbedded>(a.substitution));
    EXPECT_EQ(a.reason, SubstitutionReason::Embedded);

    a = substitute({"Arial,BoldItalic", std::nullopt, 0, false}, sources);
    EXPECT_EQ(std14(a), "Helvetica-BoldOblique");
    EXPECT_EQ(a.reason, SubstitutionReason::StandardName);

    a = substitute({"NotoSerif", std::nullopt, 0, false}, sources);
    EXPECT_EQ(std14(a), "Times-Roman");
    EXPECT_EQ(a.reason, SubstitutionReason::StandardHint);

    a = substitute({"BIZUDPGothic-Bold", "Japan1", 0, false}, sources);
    EXPECT_EQ(std::get<const DorixFont*>(a.substitution)->style, "Bold");
    EXPECT_EQ(a.reason, SubstitutionReason::SameFamily);

    a = substitute({"MS-Mincho", "Japan1", 0, false}, sources);
    EXPECT_EQ(std::get<const DorixFont*>(a.substitution), &built_in_faces().front());
    EXPECT_EQ(a.reason, SubstitutionReason::ScriptFace);

    for (const char* ordering : {"GB1", "CNS1", "Korea1", "KR"}) {
        a = substitute({"SimSun", ordering, 0, false}, sources);
        EXPECT_TRUE(std::holds_alternative<SubstituteMissing>(a.substitution));
        EXPECT_EQ(a.reason, SubstitutionReason::NoScriptFace);
    }
    a = substitute({"SimSun", "gb1", 0, false}, sources); // case-sensitive
    EXPECT_EQ(a.reason, SubstitutionReason::DescriptorFlags);

    const std::vector<std::pair<std::uint32_t, std::string_view>> flags = {
        {0x40042, "Times-BoldItalic"}, {0x23, "Courier"},         {0, "Helvetica"},
        {0x40, "Helvetica-Oblique"},   {0x40001, "Courier-Bold"}, {0x40041, "Courier-BoldOblique"}};
    for (const auto& [f, want] : flags) {
        a = substitute({"Zzyzx", "Identity", f, false}, sources);
        EXPECT_EQ(std14(a), want) << f;
        EXPECT_EQ(a.reason, SubstitutionReason::DescriptorFlags);
    }
}

base::ByteVector offered(std::string family, std::string copyright, std::string maker,
                         std::string licence) {
    test::Program p;
    p.names = {{.id = 0, .text = copyright},
               {.id = 1, .text = family},
               {.id = 8, .text = maker},
               {.id = 13, .text = licence}};
    std::erase_if(p.names, [](const test::NameEntry& e) { return e.text.empty(); });
    return p.bytes();
}

TEST(DocumentInput, Gate) {
    const std::string barred = "this font family is excluded by the project's asset policy";
    const std::string provenance = "This font is excluded by the project's asset provenance policy";
    const std::string licence = "select an openly licensed font whose name table declares its "
                                "licence (OFL, Apache, Ubuntu, Bitstream Vera "
                                "or MIT)";
    struct Case {
        base::ByteVector program;
        std::string message; // empty: accepted
    };
    const std::vector<Case> cases = {
        {offered("Source Sans 3", "", "", "SIL Open Font License"), barred},
        {offered("Noto Serif CJK JP", "", "", "SIL Open Font License"), barred},
        {offered("Source Code Pro", "", "", "SIL Open Font License"), ""},
        {offered("Test", "", "Adobe Systems", "SIL Open Font License"), provenance},
        {offered("Test", "Copyright ADOBE", "", "SIL Open Font License"), provenance},
        {offered("Test", "", "", "Licensed under the SIL Open Font License"), ""},
        {offered("Test", "", "", "licensed under the sil open font license"), licence},
        {offered("Test", "", "", "Apache License, Version 2.0"), ""},
        {offered("Test", "", "", "The MIT License"), ""},
        {offered("Test", "", "", ""), licence},
    };
    for (const Case& c : cases) {
        const auto r = validate_document_input(c.program, {});
        if (c.message.empty()) {
            EXPECT_TRUE(r) << r.error().text();
        } else {
            ASSERT_FALSE(r) << c.message;
            EXPECT_EQ(r.error().text(), c.message);
        }
    }
    // Byte for byte an installed face: no name-table checks.
    const base::ByteVector plain = offered("Test", "", "", "");
    const std::vector<DorixFont> installed = {DorixFont{
        "Test", "Regular", {"Latn"}, std::make_shared<const FontFile>("Test", base::share(plain))}};
    EXPECT_TRUE(validate_document_input(plain, installed));
    EXPECT_FALSE(validate_document_input(base::ByteVector(20, 0), installed));
}

} // namespace
} // namespace quillery::fonts
