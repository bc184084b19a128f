// The display options of a tab and of new tabs: zoom, fit, layout, and the
// texts that name them in preferences, the command line and the control
// channel.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace quillery::canvas {

// Zoom 1.0 is 100 %: one page point shows as 4/3 screen points.
inline constexpr float POINTS_PER_PAGE_POINT = 4.0f / 3.0f;
// Every zoom a view sets is held to 8 % ..= 6400 %.
inline constexpr float MIN_ZOOM = 0.08f;
inline constexpr float MAX_ZOOM = 64.0f;
float clamp_zoom(float zoom);

// The steps of zooming in and out.
inline constexpr std::array<float, 17> ZOOM_STEPS = {0.1f, 0.25f, 0.33f, 0.5f,  0.66f, 0.75f,
                                                     1.0f, 1.25f, 1.5f,  2.0f,  3.0f,  4.0f,
                                                     6.0f, 8.0f,  12.0f, 16.0f, 32.0f};
// The next step in or out from `zoom`; none past the ends. A zoom within 1 %
// of a step counts as that step, so a step always moves.
std::optional<float> next_zoom_step(float zoom, bool zoom_in);

enum class Fit { Width, Page, Height, None };
enum class PageLayout { Single, TwoUp };
std::string_view name(Fit fit);
std::string_view name(PageLayout layout);

// "125 %%" gives 1.25; none for what is not a positive finite number.
std::optional<float> parse_zoom_percent(std::string_view text);

// A page display token ("single", "continuous", "two-up", "two-page",
// "two-up-single", ASCII case ignored) as a layout and continuous flag.
struct Display {
    PageLayout layout = PageLayout::Single;
    bool continuous = true;
    bool operator==(const Display&) const = default;
};
std::optional<Display> parse_display_token(std::string_view text);

struct ViewDefaults {
    float zoom = 1.0f;
    Fit fit = Fit::Width;
    PageLayout layout = PageLayout::Single;
    bool continuous = true;
    bool page_gaps = true;
    bool highlight_fields = true;

    // A copy with the zoom replaced by "fit-page", "fit-width" or a
    // percentage 8..=6400; none otherwise.
    std::optional<ViewDefaults> with_zoom(std::string_view text) const;
    // "fit-page", "fit-width" or the percentage, such as "125%".
    std::string zoom_name() const;
    bool operator==(const ViewDefaults&) const = default;
};

// The refusal of a default zoom the user typed.
inline constexpr std::string_view DEFAULT_ZOOM_REFUSAL =
    "default-zoom must be fit-width, fit-page or a percentage from 8 to 6400";

} // namespace quillery::canvas
