#include <gtest/gtest.h>

#include "ui_support/search_text.hpp"

namespace quillery::ui_support::search {
namespace {

TEST(Normalize, Table) {
    const std::pair<const char*, const char*> cases[] = {
        {"  Hello,   World!  ", "hello world"},
        {"Save-As", "save as"},
        {"A_B", "a b"},
        {"كـتـاب", "كتاب"},
        {"مُدَرِّسَة", "مدرسه"},
        {"مد\u200Cرسة", "مدرسه"},
        {"أ إ آ ٱ", "ا ا ا ا"},
        {"ة ى", "ه ي"},
        {"٣ ۳", "3 3"},
        {"١٨٠°", "180"},
        {"Straße", "strasse"},
        {"STRA\u1E9EE", "strasse"},
        {"É", "é"},
        {"***", ""},
        {"", ""},
        {"a \u200F- b", "a b"},
        {"Rotate 180°", "rotate 180"},
        {"Black & White", "black white"},
        {"أداة القص", "اداه القص"},
        {"İ", "i\u0307"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(normalize(in), out) << in;
}

TEST(KeyboardLayouts, QwertyToArabic) {
    const std::pair<const char*, const char*> cases[] = {
        {"B", "لا"}, {"Hello", "اثممخ"}, {"LOG", "مخل"}, {"b", "لا"}, {"123", "123"},
        {"pt/", "حفظ"}, {"crop", "ؤقخح"}, {"حفظ x", "حفظ ء"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(qwerty_to_arabic(in), out) << in;
}

TEST(KeyboardLayouts, ArabicToQwerty) {
    const std::pair<const char*, const char*> cases[] = {
        {"اثممخ", "hello"}, {"لا", "b"}, {"ؤ", "c"}, {"لأ", "b"}, {"لآ", "b"}, {"لم", "gl"},
        {"ل", "g"}, {"Word", "Word"}, {"بَ", "f"}, {"ؤقخح", "crop"}, {"أ", "أ"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(arabic_to_qwerty(in), out) << in;
    // Typed on one layout and read back on the other, words come back.
    for (const char* word : {"hello", "crop", "save"})
        EXPECT_EQ(arabic_to_qwerty(qwerty_to_arabic(word)), word);
}

TEST(Vocabulary, FormatRules) {
    const auto rows = parse_vocabulary("#x\ta\tb\n"
                                       " #x\tlabel\talias\n"
                                       "four\tfields\there\tno\n"
                                       "two\tfields\n"
                                       "\n"
                                       "Crop Tool|Crop\tcrop||trim\tقص|اقتصاص\r\n");
    ASSERT_EQ(rows.size(), 2U);
    EXPECT_EQ(rows[0].labels, std::vector<std::string>{"x"});
    EXPECT_EQ(rows[1].labels, (std::vector<std::string>{"crop tool", "crop"}));
    EXPECT_EQ(rows[1].aliases, (std::vector<std::string>{"crop", "trim", "قص", "اقتصاص"}));
}

TEST(Vocabulary, BuiltInRows) {
    const auto& rows = synonyms();
    ASSERT_EQ(rows.size(), 83U);
    EXPECT_EQ(rows.front().labels, std::vector<std::string>{"brush tool"});
    EXPECT_EQ(rows[13].labels, (std::vector<std::string>{"rotate 180", "180"}));
    EXPECT_EQ(rows[13].aliases[2], rows[13].aliases[3]); // both Arabic forms fold alike
    EXPECT_EQ(rows.back().labels, std::vector<std::string>{"duplicate layer"});
}

} // namespace
} // namespace quillery::ui_support::search
