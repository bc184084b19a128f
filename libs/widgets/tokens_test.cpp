#include "widgets/system_appearance.hpp"
#include "widgets/tokens.hpp"

#include <gtest/gtest.h>

namespace quillery::widgets {
namespace {

TEST(Tokens, TwoLooksWithTheirFixedValues) {
    Tokens l = Tokens::light();
    Tokens d = Tokens::dark();
    EXPECT_EQ(l.kind, ThemeKind::Light);
    EXPECT_EQ(d.kind, ThemeKind::Dark);
    EXPECT_EQ(l.radius, 10);
    EXPECT_EQ(l.bg, l.chrome);
    EXPECT_EQ(d.surface, d.card);
    EXPECT_EQ(l.accent, Color32::rgb(27, 99, 224));
    EXPECT_EQ(d.shadow, (Color32{0, 0, 0, 120}));
    EXPECT_EQ(Tokens::of(ThemeKind::Dark), d);
}

TEST(Tokens, PreferenceResolvesAndReads) {
    EXPECT_EQ(resolve(ThemePreference::System, std::nullopt), ThemeKind::Light);
    EXPECT_EQ(resolve(ThemePreference::System, ThemeKind::Dark), ThemeKind::Dark);
    EXPECT_EQ(resolve(ThemePreference::Light, ThemeKind::Dark), ThemeKind::Light);
    EXPECT_EQ(resolve(ThemePreference::Dark, std::nullopt), ThemeKind::Dark);

    using nlohmann::json;
    EXPECT_EQ(read_theme_preference(json("Dark")), ThemePreference::Dark);
    EXPECT_EQ(read_theme_preference(json{{"Dark", nullptr}}), ThemePreference::Dark);
    EXPECT_FALSE(read_theme_preference(json("dark")));
    EXPECT_FALSE(read_theme_preference(json{{"Dark", 1}}));
    EXPECT_FALSE(read_theme_preference(json(3)));
    EXPECT_EQ(to_json(ThemePreference::System), json("System"));
    for (auto p : {ThemePreference::System, ThemePreference::Light, ThemePreference::Dark})
        EXPECT_EQ(read_theme_preference(to_json(p)), p);
}

TEST(Tokens, SystemAppearanceFromThePortal) {
    EXPECT_EQ(appearance_from_color_scheme(1), ThemeKind::Dark);
    EXPECT_EQ(appearance_from_color_scheme(2), ThemeKind::Light);
    EXPECT_EQ(appearance_from_color_scheme(0), std::nullopt);
    EXPECT_EQ(appearance_from_color_scheme(7), std::nullopt);
    // With no portal answering (no session bus here) the System theme is light.
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
        EXPECT_EQ(resolve(ThemePreference::System, query_system_appearance(100)), ThemeKind::Light);
    }
}

TEST(Tokens, ContrastAndReadable) {
    Color32 white = Color32::rgb(255, 255, 255);
    Color32 black = Color32::rgb(0, 0, 0);
    EXPECT_FLOAT_EQ(contrast(white, black), 21.0F);
    EXPECT_FLOAT_EQ(contrast(black, white), 21.0F);
    EXPECT_FLOAT_EQ(contrast(Tokens::light().accent, Tokens::light().accent), 1.0F);
    EXPECT_FLOAT_EQ(contrast(Color32{10, 20, 30, 0}, white), contrast(Color32{10, 20, 30, 255}, white));

    EXPECT_EQ(readable(black, white, white), black);
    // pale yellow on white never reaches 3 before the fallback
    Color32 pale = Color32::rgb(250, 250, 200);
    EXPECT_EQ(readable(pale, white, Color32::rgb(240, 240, 240)), Color32::rgb(240, 240, 240));
    Color32 mid = readable(pale, white, black);
    EXPECT_GE(contrast(mid, white), 3.0F);
    EXPECT_NE(mid, black); // a blend was enough
}

TEST(Tokens, BlendRoundsAndWashFadesIn) {
    EXPECT_EQ(blend(Color32{0, 0, 0, 0}, Color32{255, 255, 255, 255}, 0.5F),
              (Color32{128, 128, 128, 128}));
    Tokens t = Tokens::light();
    EXPECT_EQ(wash_color(t, false, 0, 0).a, 0);
    EXPECT_EQ(wash_color(t, false, 1, 0), t.hover);
    EXPECT_EQ(wash_color(t, false, 1, 1), t.pressed);
    EXPECT_EQ(wash_color(t, true, 0, 0), t.selection);
    EXPECT_EQ(wash_color(t, true, 0, 1), t.selected_pressed);
    EXPECT_EQ(wash_color(t, true, 1, 0), blend(t.selection, t.accent, 0.16F));
    EXPECT_EQ(to_imgui(Color32{255, 0, 0, 255}), 0xFF0000FFU);
    EXPECT_EQ(to_imgui(Color32{64, 0, 0, 128}), 0x80000080U); // straight red 128
}

} // namespace
} // namespace quillery::widgets
