#include "widgets/tokens.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace quillery::widgets {

namespace {

std::uint8_t round_channel(float v) {
    return static_cast<std::uint8_t>(std::clamp(v + 0.5F, 0.0F, 255.0F));
}

double linear(std::uint8_t channel) {
    double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(Color32 c) {
    return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
}

constexpr std::array<std::string_view, 3> preference_names{"System", "Light", "Dark"};

} // namespace

Color32 blend(Color32 a, Color32 b, float t) {
    auto mix = [t](std::uint8_t x, std::uint8_t y) {
        return round_channel(float(x) * (1.0F - t) + float(y) * t);
    };
    return {mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b), mix(a.a, b.a)};
}

Color32 scale(Color32 c, float f) {
    return {round_channel(c.r * f), round_channel(c.g * f), round_channel(c.b * f),
            round_channel(c.a * f)};
}

std::uint32_t to_imgui(Color32 c) {
    auto straight = [&](std::uint8_t v) -> std::uint32_t {
        if (c.a == 0)
            return 0;
        return std::min<std::uint32_t>(255, (v * 255U + c.a / 2U) / c.a);
    };
    return straight(c.r) | (straight(c.g) << 8) | (straight(c.b) << 16) |
           (std::uint32_t(c.a) << 24);
}

Tokens Tokens::light() {
    Tokens t;
    t.bg = Color32::rgb(238, 242, 248);
    t.surface = Color32::rgb(255, 255, 255);
    t.chrome = Color32::rgb(238, 242, 248);
    t.surface_muted = Color32::rgb(241, 241, 243);
    t.card = Color32::rgb(255, 255, 255);
    t.border = Color32::rgb(220, 226, 238);
    t.divider = Color32::rgb(220, 226, 238);
    t.text = Color32::rgb(34, 34, 38);
    t.text_muted = Color32::rgb(94, 94, 102);
    t.text_faint = Color32::rgb(107, 107, 115);
    t.icon = Color32::rgb(68, 68, 75);
    t.hover = Color32::rgb(240, 240, 243);
    t.pressed = Color32::rgb(228, 228, 233);
    t.selected_pressed = Color32::rgb(230, 238, 253);
    t.accent = Color32::rgb(27, 99, 224);
    t.accent_strong = Color32::rgb(23, 85, 196);
    t.selection = Color32::rgb(227, 236, 253);
    t.input = Color32::rgb(255, 255, 255);
    t.focus = Color32::rgb(27, 99, 224);
    t.shadow = Color32::black(34);
    t.radius = 10;
    t.kind = ThemeKind::Light;
    return t;
}

Tokens Tokens::dark() {
    Tokens t;
    t.bg = Color32::rgb(28, 37, 53);
    t.surface = Color32::rgb(21, 28, 42);
    t.chrome = Color32::rgb(28, 37, 53);
    t.surface_muted = Color32::rgb(25, 25, 28);
    t.card = Color32::rgb(21, 28, 42);
    t.border = Color32::rgb(48, 61, 81);
    t.divider = Color32::rgb(48, 61, 81);
    t.text = Color32::rgb(236, 236, 239);
    t.text_muted = Color32::rgb(174, 174, 182);
    t.text_faint = Color32::rgb(151, 151, 158);
    t.icon = Color32::rgb(212, 212, 218);
    t.hover = Color32::rgb(52, 52, 58);
    t.pressed = Color32::rgb(62, 62, 69);
    t.selected_pressed = Color32::rgb(35, 58, 99);
    t.accent = Color32::rgb(75, 139, 245);
    t.accent_strong = Color32::rgb(140, 182, 250);
    t.selection = Color32::rgb(36, 54, 87);
    t.input = Color32::rgb(30, 30, 34);
    t.focus = Color32::rgb(61, 125, 238);
    t.shadow = Color32::black(120);
    t.radius = 10;
    t.kind = ThemeKind::Dark;
    return t;
}

ThemeKind resolve(ThemePreference p, std::optional<ThemeKind> system) {
    switch (p) {
    case ThemePreference::Light: return ThemeKind::Light;
    case ThemePreference::Dark: return ThemeKind::Dark;
    case ThemePreference::System: return system.value_or(ThemeKind::Light);
    }
    return ThemeKind::Light;
}

nlohmann::json to_json(ThemePreference p) {
    return std::string(preference_names[static_cast<std::size_t>(p)]);
}

Result<ThemePreference, ThemeError> read_theme_preference(const nlohmann::json& v) {
    std::string name;
    if (v.is_string()) {
        name = v.get<std::string>();
    } else if (v.is_object() && v.size() == 1) {
        if (!v.begin().value().is_null())
            return std::unexpected(ThemeError{"invalid type: expected unit variant"});
        name = v.begin().key();
    } else if (v.is_object()) {
        return std::unexpected(ThemeError{"invalid type: map, expected map with a single key"});
    } else {
        return std::unexpected(ThemeError{"invalid type: expected string or map"});
    }
    for (std::size_t i = 0; i < preference_names.size(); ++i)
        if (preference_names[i] == name)
            return static_cast<ThemePreference>(i);
    return std::unexpected(ThemeError{"unknown variant `" + name +
                                      "`, expected one of `System`, `Light`, `Dark`"});
}

float contrast(Color32 a, Color32 b) {
    double la = luminance(a);
    double lb = luminance(b);
    return static_cast<float>((std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05));
}

Color32 readable(Color32 color, Color32 background, Color32 fallback) {
    for (float t : {0.0F, 0.25F, 0.5F, 0.75F, 1.0F}) {
        Color32 c = t == 0.0F ? color : t == 1.0F ? fallback : blend(color, fallback, t);
        if (contrast(c, background) >= 3.0F)
            return c;
    }
    return fallback;
}

Color32 wash_color(const Tokens& t, bool selected, float hover, float press) {
    if (!selected)
        return blend(scale(t.hover, hover), t.pressed, press);
    Color32 target = blend(t.selection, t.accent, 0.16F);
    return blend(blend(t.selection, target, hover), t.selected_pressed, press);
}

} // namespace quillery::widgets
