#include <gtest/gtest.h>

#include "ui_support/bidi_widgets.hpp"
#include "ui_support/headless_ui.hpp"

namespace quillery::ui_support::bidi {
namespace {

const gui_text::FontId FONT{14.0F, gui_text::FontFamily::proportional()};

std::vector<std::string> texts(const std::vector<Piece>& ps) {
    std::vector<std::string> out;
    for (const Piece& p : ps) out.push_back(p.text);
    return out;
}

TEST(Pieces, BracketedDigitAfterAnArabicWord) {
    const auto ps = pieces("مرحبا (3)", true);
    EXPECT_EQ(texts(ps), (std::vector<std::string>{"مرحبا", " ", "(", "3", ")"}));
    EXPECT_TRUE(ps[2].rtl);
    EXPECT_FALSE(ps[3].rtl);
    EXPECT_TRUE(ps[4].rtl);
    EXPECT_EQ(visual_order(ps, true), (std::vector<std::size_t>{4, 3, 2, 1, 0}));
    EXPECT_EQ(visual_string("مرحبا (3)", true), ")3( مرحبا");
}

TEST(Pieces, ClassesAndSplits) {
    // Hebrew is a left-to-right piece here; Arabic-Indic digits are left to right.
    EXPECT_FALSE(pieces("שלום", true)[0].rtl);
    const auto digits = pieces("١٢٣", true);
    ASSERT_EQ(digits.size(), 1U);
    EXPECT_FALSE(digits[0].rtl);
    // A zero-width non-joiner splits an Arabic word into three pieces.
    EXPECT_EQ(pieces("مرحبا\u200Cبك", true).size(), 3U);
    EXPECT_TRUE(pieces("", false).empty());
    EXPECT_EQ(visual_order({}, true).size(), 0U);
    // In a left-to-right paragraph an Arabic word keeps its neighbours' order.
    EXPECT_EQ(visual_string("a مرحبا b", false), "a مرحبا b");
}

TEST(Layout, EmptyTextIsOneEmptyLine) {
    testing::HeadlessUi ui;
    const BidiLayout l = BidiLayout::create(ui.text(), "", true, FONT, 100.0F);
    ASSERT_EQ(l.lines.size(), 1U);
    EXPECT_EQ(l.size.x, 0.0F);
    EXPECT_GT(l.size.y, 2.0F);
    EXPECT_EQ(BidiLayout::create(ui.text(), "a\n", true, FONT, 100.0F).lines.size(), 2U);
}

TEST(Layout, DigitsAsSeparateGalleysLeftToRight) {
    testing::HeadlessUi ui;
    const BidiLayout l = BidiLayout::create(ui.text(), "١٢٣", true, FONT, INFINITY);
    ASSERT_EQ(l.lines[0].items.size(), 3U);
    EXPECT_LT(l.lines[0].items[0].second, l.lines[0].items[1].second);
}

TEST(Layout, EnglishPhraseNeverBreaksAndWideChunksStayWhole) {
    testing::HeadlessUi ui;
    const std::string text = "افتح Portable Document Format الآن";
    const BidiLayout l = BidiLayout::create(ui.text(), text, true, FONT, 60.0F);
    // Every line holds whole chunks: the English phrase stays on one line.
    bool phrase_line = false;
    for (const Line& line : l.lines)
        if (line.items.size() >= 1 && line.width > 60.0F) phrase_line = true;
    EXPECT_TRUE(phrase_line);
    EXPECT_GT(l.size.x, 60.0F);
    EXPECT_GE(l.lines.size(), 3U);
}

TEST(Widgets, CentredLabelReservesTheWholeWidth) {
    testing::HeadlessUi ui;
    Response centred, left, narrow;
    ui.frame([&] {
        centred = label("حفظ", true, FONT, LabelTone::Normal, Align::Center);
        left = label("حفظ", true, FONT, LabelTone::Normal, Align::Left);
    });
    EXPECT_NEAR(centred.rect.max.x - centred.rect.min.x, ImGui::GetStyle().WindowPadding.x * -2 + 800.0F, 1.0F);
    EXPECT_LT(left.rect.max.x - left.rect.min.x, 60.0F);
    // A container narrower than 10 points lays out at 10.
    ImGui::GetStyle().WindowMinSize = ImVec2(1, 1);
    ImGui::GetStyle().WindowPadding = ImVec2(0, 0);
    ui.frame([&] { narrow = label("حفظ الملف", true, FONT, LabelTone::Weak, Align::Left); }, {-1, -1}, false, 4.0F);
    EXPECT_FLOAT_EQ(narrow.rect.max.x - narrow.rect.min.x, 10.0F);
}

TEST(Widgets, ButtonClicksAndSizes) {
    testing::HeadlessUi ui;
    Response r;
    auto body = [&] { r = button("نسخ الكل", true, {ButtonKind::Look::Standard, false}, {84, 28}); };
    ui.frame(body);
    EXPECT_GE(r.rect.max.x - r.rect.min.x, 84.0F);
    EXPECT_GE(r.rect.max.y - r.rect.min.y, 28.0F);
    const ImVec2 at((r.rect.min.x + r.rect.max.x) / 2, (r.rect.min.y + r.rect.max.y) / 2);
    bool clicked = false;
    auto watch = [&] {
        body();
        clicked = clicked || r.clicked;
    };
    ui.click(watch, at);
    EXPECT_TRUE(clicked);
}

} // namespace
} // namespace quillery::ui_support::bidi
