#include <gtest/gtest.h>

#include "i18n/bidi_display.hpp"

namespace quillery::i18n {
namespace {

TEST(DisplayRtl, Examples) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"حفظ PDF 2024", "PDF 2024 حفظ"},
        {"صفحة 3", "3 صفحة"},
        {"اسم الملف:", "الملف اسم:"},
        {"حفظ {n} ملفات", "ملفات {n} حفظ"},
        {"حفظ (⌘S)", "(⌘S) حفظ"},
        {"Plain text: {x}", "Plain text: {x}"},
        {"", ""},
        {"  حفظ ملف \u00B7", "  ملف حفظ \u00B7"},
        {"حفظ\r\nملف\n", "حفظ\r\nملف\n"},
        {"\u200Fحفظ ملف", "ملف حفظ"},
        {"مرحبا\u200Cبك", "مرحبا\u200Cبك"},
    };
    for (const Case& c : cases) EXPECT_EQ(display_rtl(c.in), c.out) << c.in;
}

TEST(DisplayRtl, EveryLineGetsARightToLeftParagraph) {
    EXPECT_EQ(display_rtl("مرحبا\nHello world."), "مرحبا\n.Hello world");
}

TEST(DisplayRtl, LongLabelKeepsItsColonInTheBody) {
    // Four words before the colon: reordering puts it at the left end.
    EXPECT_EQ(display_rtl("اسم الملف الجديد هنا:"), ":هنا الجديد الملف اسم");
}

TEST(DisplayRtl, SixtyFifthPlaceholderIsNotProtected) {
    // A placeholder holding mixed text shows whether it was protected: only a
    // protected one keeps its inside in string order.
    EXPECT_NE(display_rtl("ا {ا b} ا").find("{ا b}"), std::string::npos);
    std::string in;
    for (int i = 0; i < 64; ++i) in += "ا {p} ";
    in += "ا {ا b} ا";
    const std::string out = display_rtl(in);
    EXPECT_EQ(out.find("{ا b}"), std::string::npos) << out;
    // A line that already holds a span character protects nothing.
    const std::string already = display_rtl("ا \uE005 {ا b} ج");
    EXPECT_EQ(already.find("{ا b}"), std::string::npos) << already;
}

TEST(Visual, LeftToRightBaseAndAutoParagraphs) {
    EXPECT_EQ(visual("ملف.pdf"), "ملف.pdf");
    EXPECT_EQ(visual("report.pdf"), "report.pdf");
    EXPECT_EQ(visual_auto("  مرحبا  \r\nHello"), "مرحبا\nHello");
    EXPECT_EQ(visual_auto("Hello\r\n"), "Hello\r\n");
    EXPECT_EQ(visual("a \u2067b"), "a \u2067b"); // no right-to-left text: unchanged
    EXPECT_EQ(visual("ملف \u2067x"), "ملف x");
}

TEST(Words, RangesAndBadBounds) {
    using R = std::vector<std::pair<std::size_t, std::size_t>>;
    EXPECT_EQ(words("  ab  cd ", 0, 9), (R{{2, 4}, {6, 8}}));
    EXPECT_EQ(words("  ab  cd ", 3, 1), R{});
    EXPECT_EQ(words("حفظ", 1, 6), R{}); // inside a character
}

} // namespace
} // namespace quillery::i18n
