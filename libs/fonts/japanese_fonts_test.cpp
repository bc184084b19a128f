#include "fonts/japanese_fonts.hpp"

#include <gtest/gtest.h>

namespace quillery::fonts::japanese {
namespace {

std::vector<std::string> names(const FaceList& list) {
    std::vector<std::string> out;
    for (const DorixFont* f : list) out.push_back(f->family + " " + f->style);
    return out;
}

TEST(JapaneseFonts, CatalogueOrderWithInstalledFacesAfterBuiltIns) {
    const std::vector<DorixFont> installed = {
        {"Pack Sans", "Regular", {"Latn"}, nullptr},
        {"Pack Mincho", "Regular", {"Jpan"}, nullptr},
        {"Pack Gothic", "Bold", {"Latn", "Jpan"}, nullptr},
    };
    const FaceSources sources{built_in_faces(), installed};
    EXPECT_EQ(names(japanese::ui_japanese_fonts(sources)),
              (std::vector<std::string>{"BIZ UDMincho Regular", "BIZ UDPGothic Regular",
                                        "BIZ UDPGothic Bold", "Pack Mincho Regular",
                                        "Pack Gothic Bold"}));
}

TEST(JapaneseFonts, FirstBuiltInFaceAlwaysListed) {
    const std::vector<DorixFont> built_in = {
        {"Latin Only", "Regular", {"Latn"}, nullptr},
        {"Arabic", "Regular", {"Arab"}, nullptr},
    };
    EXPECT_EQ(names(japanese::ui_japanese_fonts(FaceSources{built_in, {}})),
              (std::vector<std::string>{"Latin Only Regular"}));
    EXPECT_EQ(japanese::document_japanese_font(FaceSources{built_in, {}}), nullptr);
}

TEST(JapaneseFonts, DocumentFaceIsTheMinchoOfTheBuiltIns) {
    const DorixFont* f = japanese::document_japanese_font(FaceSources{built_in_faces(), {}});
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->family, "BIZ UDMincho");
    const std::vector<DorixFont> none_built_in = {{"Latin", "Regular", {"Latn"}, nullptr}};
    const std::vector<DorixFont> installed = {{"Pack Mincho", "Regular", {"Jpan"}, nullptr}};
    f = japanese::document_japanese_font(FaceSources{none_built_in, installed});
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->family, "Pack Mincho");
}

} // namespace
} // namespace quillery::fonts::japanese
