#include <gtest/gtest.h>

#include "i18n/translate.hpp"
#include "ui_support/headless_ui.hpp"
#include "ui_support/mirrored.hpp"

namespace quillery::ui_support {
namespace {

float chars5(std::string_view s) {
    std::size_t n = 0;
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return static_cast<float>(n) * 5.0F;
}

TEST(SubtitleLines, ShortPiecesShareOneLineNewestLeft) {
    const auto r = subtitle_lines({"a", "b", "c", "d"}, 200.0F, chars5);
    EXPECT_EQ(r.lines, std::vector<std::string>{"c \u00B7 b \u00B7 a"});
    EXPECT_FALSE(r.truncated);
    EXPECT_TRUE(subtitle_lines({}, 100.0F, chars5).lines.empty());
}

TEST(SubtitleLines, WrappedPiecesAndTruncation) {
    // The second piece does not fit beside the first: it is wrapped on its own.
    const auto r = subtitle_lines({"اول", "كلمة طويلة جدا هنا ايضا"}, 60.0F, chars5);
    ASSERT_GE(r.lines.size(), 2U);
    EXPECT_EQ(r.lines[0], "اول");
    const auto t = subtitle_lines({"aaaaaaaaaaaa", "bbbbbbbbbbbb", "cccccccccccc"}, 60.0F, chars5);
    EXPECT_TRUE(t.truncated);
    ASSERT_EQ(t.lines.size(), 2U);
    EXPECT_TRUE(t.lines[1].starts_with("\u2026 "));
    // A single word wider than the width stays whole on its line.
    const auto w = subtitle_lines({"abcdefghijklmnopqrstuvwxyz"}, 20.0F, chars5);
    EXPECT_EQ(w.lines, std::vector<std::string>{"abcdefghijklmnopqrstuvwxyz"});
}

TEST(Toggle, RadioAndCheckBoxClicks) {
    testing::HeadlessUi ui;
    bool radio = true, check = false;
    int changes = 0;
    ImVec2 centre;
    auto body_radio = [&] {
        changes += toggle(radio, "Option", true) ? 1 : 0;
        const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
        centre = ImVec2((a.x + b.x) / 2, (a.y + b.y) / 2);
    };
    ui.frame(body_radio);
    ui.click(body_radio, centre);
    EXPECT_TRUE(radio);
    EXPECT_EQ(changes, 0);
    auto body_check = [&] {
        changes += toggle(check, "Check", false) ? 1 : 0;
        const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
        centre = ImVec2((a.x + b.x) / 2, (a.y + b.y) / 2);
    };
    ui.frame(body_check);
    ui.click(body_check, centre);
    ui.click(body_check, centre);
    EXPECT_FALSE(check);
    EXPECT_EQ(changes, 2);
}

TEST(Scope, RightAlignedOnlyInARightToLeftInterface) {
    testing::HeadlessUi ui;
    bool inside = false;
    ui.frame([&] { scope([&] { inside = right_aligned_column(); }); });
    EXPECT_FALSE(inside);
    {
        const i18n::ScopedLanguage ar(*i18n::Lang::from_code("ar"));
        float x = 0.0F;
        ui.frame([&] {
            scope([&] {
                inside = right_aligned_column();
                x = bidi::button("حفظ", true, {}, {40, 20}).rect.min.x;
            });
        });
        EXPECT_TRUE(inside);
        EXPECT_GT(x, 600.0F);
    }
}

TEST(CardSubtitle, DrawsRightAlignedAndCaches) {
    testing::HeadlessUi ui;
    bool truncated = true;
    ui.frame([&] {
        truncated = card_subtitle({"ملف", "اليوم"}, {{10, 10}, {300, 50}},
                                  {12.0F, gui_text::FontFamily::proportional()}, gui_text::Color32::rgba(0, 0, 0));
    });
    EXPECT_FALSE(truncated);
    ui.frame([&] { EXPECT_FALSE(card_subtitle({}, {{0, 0}, {10, 10}}, {12.0F, {}}, {})); });
}

TEST(Disclosure, ClickOpensTheBody) {
    testing::HeadlessUi ui;
    bool shown = false;
    auto body = [&] { disclosure("Details", [&] { shown = true; }); };
    ui.frame(body);
    EXPECT_FALSE(shown);
    ui.click(body, ImVec2(100, 20));
    shown = false;
    ui.frame(body);
    EXPECT_TRUE(shown);
}

} // namespace
} // namespace quillery::ui_support
