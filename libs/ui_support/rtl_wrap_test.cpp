#include <gtest/gtest.h>

#include "i18n/bidi_display.hpp"
#include "i18n/display_registry.hpp"
#include "ui_support/headless_ui.hpp"
#include "ui_support/rtl_wrap.hpp"

namespace quillery::ui_support {
namespace {

TEST(RtlUnits, WordsAndRuns) {
    auto width = [](std::string_view s) { return static_cast<float>(s.size()) * 5.0F; };
    // Two English words together stay one unit while they fit.
    EXPECT_EQ(units("ملف hello world جديد", 100.0F, width),
              (std::vector<std::string>{"ملف", "hello world", "جديد"}));
    EXPECT_EQ(units("ملف hello world جديد", 40.0F, width),
              (std::vector<std::string>{"ملف", "hello", "world", "جديد"}));
    EXPECT_EQ(units("a  b", 100.0F, width), (std::vector<std::string>{"a  b"}));
}

gui_text::LayoutJob wrapped_job(const std::string& text, float width) {
    gui_text::LayoutJob job = gui_text::LayoutJob::simple(text, {14.0F, gui_text::FontFamily::proportional()},
                                                          gui_text::Color32::rgba(0, 0, 0), width);
    return job;
}

TEST(RtlRewrite, RegisteredWrappedDisplayTextIsRefilledFromItsEnd) {
    testing::HeadlessUi ui;
    const std::string logical = "افتح الملف ثم احفظ النسخة الجديدة في المجلد";
    const std::string display = i18n::display_rtl(logical);
    const auto g = ui.text().layout(wrapped_job(display, 90.0F));
    ASSERT_GE(g->rows.size(), 2U);
    const TextShape shape{{10, 20}, g, {}, 0.0F};
    // Not registered: left alone.
    EXPECT_EQ(rewrite(ui.text(), shape).size(), 1U);
    i18n::register_display_text(display);
    const auto shapes = rewrite(ui.text(), shape);
    ASSERT_GE(shapes.size(), 2U);
    // The first line holds the start of the sentence (the end of the display string),
    // right-aligned to the old galley's right edge.
    const std::string first(shapes[0].galley->text());
    EXPECT_NE(first.find("افتح"), std::string::npos) << first;
    EXPECT_FLOAT_EQ(shapes[0].pos.x + shapes[0].galley->rect.width(), 10.0F + g->rect.max.x);
    EXPECT_FLOAT_EQ(shapes[1].pos.y, 20.0F + g->rows[1].pos.y);
    // Rotated or row-limited texts are left alone.
    TextShape rotated = shape;
    rotated.angle = 0.5F;
    EXPECT_EQ(rewrite(ui.text(), rotated).size(), 1U);
    gui_text::LayoutJob limited = wrapped_job(display, 90.0F);
    limited.wrap.max_rows = 3;
    EXPECT_EQ(rewrite(ui.text(), {{0, 0}, ui.text().layout(limited), {}, 0.0F}).size(), 1U);
}

TEST(RtlRewrite, FittingParagraphsAreNotRewritten) {
    testing::HeadlessUi ui;
    const std::string display = i18n::display_rtl("حفظ\nفتح");
    i18n::register_display_text(display);
    const auto g = ui.text().layout(wrapped_job(display, 300.0F));
    EXPECT_EQ(rewrite(ui.text(), {{0, 0}, g, {}, 0.0F}).size(), 1U);
}

TEST(RtlRewrite, LeftToRightInterfaceTouchesNothing) {
    testing::HeadlessUi ui;
    const std::string display = i18n::display_rtl("افتح الملف ثم احفظ النسخة الجديدة");
    i18n::register_display_text(display);
    const auto g = ui.text().layout(wrapped_job(display, 70.0F));
    const int ltr = ui.frame([&] { paint_text(*ImGui::GetWindowDrawList(), {0, 0}, g); });
    ui.set_rtl(true);
    const int rtl = ui.frame([&] { paint_text(*ImGui::GetWindowDrawList(), {0, 0}, g); });
    EXPECT_GT(ltr, 0);
    EXPECT_GT(rtl, 0);
}

} // namespace
} // namespace quillery::ui_support
