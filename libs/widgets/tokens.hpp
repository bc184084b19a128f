// The design tokens every custom widget reads each frame: twenty colours, a
// corner radius and the look they belong to, plus the colour helpers built
// on them. Colours are 8-bit RGBA with premultiplied alpha.
#pragma once

#include "base/result.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillery::widgets {

struct Color32 {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
    static constexpr Color32 rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        return {r, g, b, 255};
    }
    // Black or white at an alpha, premultiplied.
    static constexpr Color32 black(std::uint8_t a) { return {0, 0, 0, a}; }
    bool operator==(const Color32&) const = default;
};

// a × (1 − t) + b × t per channel, rounded (add 0.5, clamp, truncate).
Color32 blend(Color32 a, Color32 b, float t);
// Every channel times f, rounded the same way.
Color32 scale(Color32 c, float f);

// The toolkit's colour (straight alpha, packed ABGR) of a premultiplied one.
std::uint32_t to_imgui(Color32 c);

enum class ThemeKind : std::uint8_t { Light, Dark };
enum class ThemePreference : std::uint8_t { System, Light, Dark };

struct Tokens {
    Color32 bg, surface, chrome, surface_muted, card, border, divider, text, text_muted,
        text_faint, icon, hover, pressed, selected_pressed, accent, accent_strong, selection,
        input, focus, shadow;
    std::uint8_t radius = 10;
    ThemeKind kind = ThemeKind::Light;

    static Tokens light();
    static Tokens dark();
    static Tokens of(ThemeKind k) { return k == ThemeKind::Dark ? dark() : light(); }
    bool operator==(const Tokens&) const = default;
};

// The look a preference gives: System follows the reported system appearance
// (none reported yet: light).
ThemeKind resolve(ThemePreference p, std::optional<ThemeKind> system);

struct ThemeError {
    std::string message;
    std::string text() const { return message; }
};

// The preference under the key "theme": "System", "Light" or "Dark"; the
// reader also takes an object whose single key is the name, with null.
nlohmann::json to_json(ThemePreference p);
Result<ThemePreference, ThemeError> read_theme_preference(const nlohmann::json& v);

// WCAG 2 contrast ratio of two colours, 1 to 21; alpha is ignored.
float contrast(Color32 a, Color32 b);

// The colour, or a blend toward the fallback, that reaches a contrast of 3
// on the background; the fallback when none does.
Color32 readable(Color32 color, Color32 background, Color32 fallback);

// The hover and press feedback fill of a widget; alpha 0 means nothing is
// painted.
Color32 wash_color(const Tokens& t, bool selected, float hover, float press);

} // namespace quillery::widgets
