#include <gtest/gtest.h>

#include "ui_support/about.hpp"
#include "ui_support/headless_ui.hpp"

namespace quillery::ui_support {
namespace {

TEST(RtlMenuItem, ShortcutAndContentSides) {
    const MenuItem rtl = rtl_menu_item(menu_item_of("فتح"), std::nullopt, true);
    ASSERT_EQ(rtl.parts.size(), 3U);
    EXPECT_EQ(rtl.parts[0].text, "");
    EXPECT_TRUE(rtl.parts[0].weak);
    EXPECT_EQ(rtl.parts[1].kind, MenuPart::Kind::Spacer);
    EXPECT_EQ(rtl.parts[2].text, "فتح");
    const MenuItem ltr = rtl_menu_item(menu_item_of("Open"), "Ctrl+O", false);
    ASSERT_EQ(ltr.parts.size(), 3U);
    EXPECT_EQ(ltr.parts[2].text, "Ctrl+O");
    EXPECT_EQ(rtl_menu_item(menu_item_of("Open"), std::nullopt, false).parts.size(), 1U);
}

TEST(RtlMenuItem, ContentStandsAtTheRightEdge) {
    testing::HeadlessUi ui;
    int vertices = ui.frame([] { show_menu_item(rtl_menu_item(menu_item_of("فتح"), "Ctrl+O", true), "open"); });
    EXPECT_GT(vertices, 0);
    // The content's glyph quads lie in the right half of the row.
    float min_x = 1e9F;
    ui.frame([&] {
        const ImDrawList* list = ImGui::GetWindowDrawList();
        const int before = list->VtxBuffer.Size;
        show_menu_item(rtl_menu_item(menu_item_of("فتح"), std::nullopt, true), "open");
        for (int i = before; i < list->VtxBuffer.Size; ++i) min_x = std::min(min_x, list->VtxBuffer[i].pos.x);
    });
    EXPECT_GT(min_x, 400.0F);
}

TEST(Licences, CopyTextAndListHeight) {
    EXPECT_EQ(licences_copy_text({}), "");
    EXPECT_EQ(licences_copy_text({{"LICENSE", "MIT"}}), "LICENSE\n\nMIT");
    EXPECT_EQ(licences_copy_text({{"A", "a"}, {"B", "b"}}), "A\n\na\n\nB\n\nb");
    EXPECT_EQ(licences_list_height(200.0F), 120.0F);
    EXPECT_EQ(licences_list_height(2000.0F), 480.0F);
    EXPECT_EQ(licences_list_height(600.0F), 360.0F);
}

TEST(Licences, ViewDrawsInBothLanguages) {
    testing::HeadlessUi ui;
    for (bool english : {true, false})
        EXPECT_GT(ui.frame([&] { licences_view({{"fonts/Inter/OFL.txt", "SIL Open Font License"}}, english); }), 0);
}

TEST(About, WebsiteLabelAndActions) {
    EXPECT_EQ(website_label("https://"), "");
    EXPECT_EQ(website_label("example.org"), "example.org");
    EXPECT_EQ(website_label("https://quillery.example"), "quillery.example");
    testing::HeadlessUi ui;
    const About about{"Quillery", "0.1.0", "نسخة ألفا", "اقرأ وحرّر ووقّع بسهولة", "https://quillery.example",
                      "© Quillery"};
    AboutAction action = AboutAction::None;
    ImVec2 button_centre;
    auto body = [&] {
        const AboutAction a = branded_about_contents(about, false);
        if (a != AboutAction::None) action = a;
        const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
        button_centre = ImVec2((min.x + max.x) / 2, (min.y + max.y) / 2);
    };
    ui.frame(body);
    ui.click(body, button_centre);
    EXPECT_EQ(action, AboutAction::OpenLicences);
}

} // namespace
} // namespace quillery::ui_support
