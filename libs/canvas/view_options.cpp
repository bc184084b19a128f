#include "canvas/view_options.hpp"

#include <algorithm>
#include <cmath>

#include "canvas/text_util.hpp"

namespace quillery::canvas {

float clamp_zoom(float zoom) {
    return std::clamp(zoom, MIN_ZOOM, MAX_ZOOM);
}

std::optional<float> next_zoom_step(float zoom, bool zoom_in) {
    if (zoom_in) {
        const float c = zoom * 1.01f;
        if (!(c < ZOOM_STEPS.back())) return std::nullopt;
        for (float step : ZOOM_STEPS)
            if (step > c) return step;
        return std::nullopt;
    }
    const float c = zoom * 0.99f;
    if (!(c > ZOOM_STEPS.front())) return std::nullopt;
    for (auto it = ZOOM_STEPS.rbegin(); it != ZOOM_STEPS.rend(); ++it)
        if (*it < c) return *it;
    return std::nullopt;
}

std::string_view name(Fit fit) {
    switch (fit) {
    case Fit::Width: return "Width";
    case Fit::Page: return "Page";
    case Fit::Height: return "Height";
    case Fit::None: break;
    }
    return "None";
}

std::string_view name(PageLayout layout) {
    return layout == PageLayout::TwoUp ? "TwoUp" : "Single";
}

std::optional<float> parse_zoom_percent(std::string_view text) {
    text = trim(text);
    while (!text.empty() && text.back() == '%') text.remove_suffix(1);
    text = trim(text);
    const auto v = parse_decimal(text);
    if (!v || !std::isfinite(*v) || *v <= 0) return std::nullopt;
    const float zoom = static_cast<float>(*v / 100.0);
    if (!std::isfinite(zoom) || zoom <= 0) return std::nullopt;
    return zoom;
}

std::optional<Display> parse_display_token(std::string_view text) {
    const std::string t = ascii_lower(trim(text));
    if (t == "single") return Display{PageLayout::Single, false};
    if (t == "continuous") return Display{PageLayout::Single, true};
    if (t == "two-up") return Display{PageLayout::TwoUp, true};
    if (t == "two-page" || t == "two-up-single") return Display{PageLayout::TwoUp, false};
    return std::nullopt;
}

std::optional<ViewDefaults> ViewDefaults::with_zoom(std::string_view text) const {
    text = trim(text);
    ViewDefaults out = *this;
    if (ascii_iequal(text, "fit-page")) {
        out.fit = Fit::Page;
        return out;
    }
    if (ascii_iequal(text, "fit-width")) {
        out.fit = Fit::Width;
        return out;
    }
    if (!text.empty() && text.back() == '%') text.remove_suffix(1);
    const auto n = parse_decimal(trim(text));
    if (!n || !std::isfinite(*n) || *n < 8 || *n > 6400) return std::nullopt;
    out.fit = Fit::None;
    out.zoom = static_cast<float>(*n / 100.0);
    return out;
}

std::string ViewDefaults::zoom_name() const {
    if (fit == Fit::Page) return "fit-page";
    if (fit == Fit::None)
        return std::to_string(static_cast<long long>(std::round(static_cast<double>(zoom) * 100))) +
               "%";
    return "fit-width";
}

} // namespace quillery::canvas
