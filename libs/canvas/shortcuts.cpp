#include "canvas/shortcuts.hpp"

#include <algorithm>

namespace quillery::canvas {

namespace {

// A consumed shortcut: Command and Shift as listed; an extra Shift or Option
// does not prevent a match.
int count(const KeyInput& in, Key key, bool command, bool shift) {
    return static_cast<int>(
        std::count_if(in.pressed.begin(), in.pressed.end(), [&](const KeyPress& k) {
            return k.key == key && k.command == command && (!shift || k.shift);
        }));
}

bool pressed(const KeyInput& in, Key key) {
    return std::any_of(in.pressed.begin(), in.pressed.end(),
                       [&](const KeyPress& k) { return k.key == key; });
}

} // namespace

float arrow_step(ScrollSpeed speed) {
    switch (speed) {
    case ScrollSpeed::Slow: return 20;
    case ScrollSpeed::Fast: return 80;
    case ScrollSpeed::Normal: break;
    }
    return 40;
}

void shortcuts(DocView& view, const KeyInput& in, ScrollSpeed speed) {
    if (count(in, Key::F, true, false) > 0) {
        if (!view.find) view.find = Find{};
        view.find->focus = true;
    }
    if (view.find) {
        if (count(in, Key::G, true, true) > 0)
            view.find_step(false);
        else if (count(in, Key::G, true, false) > 0)
            view.find_step(true);
    }
    if (in.wants_text) return;
    const bool arrows_free = true;
    auto reanchor = [&] {
        view.scroll_to = std::pair{view.page, 0.0f};
        view.wheel_pager.accum = 0;
        view.scroll_boost = {};
    };
    if (count(in, Key::Plus, true, true) > 0 || count(in, Key::Equals, true, true) > 0) {
        view.rotation = static_cast<std::uint16_t>((view.rotation + 90) % 360);
        reanchor();
    }
    const bool rotate_back = count(in, Key::Minus, true, true) > 0;
    if (rotate_back) {
        view.rotation = static_cast<std::uint16_t>((view.rotation + 270) % 360);
        reanchor();
    }
    // Zoom keys (the rotation keys, with Shift, were taken above).
    auto plain = [&](Key key) {
        return std::any_of(in.pressed.begin(), in.pressed.end(), [&](const KeyPress& k) {
            return k.key == key && k.command && !k.shift;
        });
    };
    const bool zoom_in = plain(Key::Plus) || plain(Key::Equals);
    const bool zoom_out = plain(Key::Minus);
    const bool reset = plain(Key::Num0);
    if (view.organize) {
        if (zoom_in) view.grid_scale_request = view.grid_scale * 1.25f;
        if (zoom_out) view.grid_scale_request = view.grid_scale / 1.25f;
        if (reset) view.grid_scale_request = 1.0f;
    } else {
        if (zoom_in) view.zoom_step(true);
        if (zoom_out) view.zoom_step(false);
        if (reset) {
            view.fit = Fit::Page;
            view.scroll_to = std::pair{view.page, 0.0f};
        }
    }
    if (plain(Key::Num1)) view.set_zoom(1.0f);
    if (plain(Key::Num2)) {
        view.fit = Fit::Width;
        view.scroll_to = std::pair{view.page, 0.0f};
    }
    if (plain(Key::BracketLeft)) view.view_history(false);
    if (plain(Key::BracketRight)) view.view_history(true);
    if (pressed(in, Key::Escape) && !in.popup_open) {
        if (view.selection || view.all_selected || !view.area.empty())
            view.clear_selection();
        else
            view.find.reset();
    }
    if (pressed(in, Key::Home)) view.go_to_page(0);
    if (pressed(in, Key::End)) view.go_to_page(view.page_count == 0 ? 0 : view.page_count - 1);
    if (view.fullscreen_display) {
        if (pressed(in, Key::Space) || pressed(in, Key::Enter)) view.step_page(true);
        if (pressed(in, Key::Backspace)) view.step_page(false);
    }
    if ((arrows_free && pressed(in, Key::ArrowRight)) ||
        (pressed(in, Key::PageDown) && (!view.continuous || in.command_held)))
        view.step_page(true);
    if ((arrows_free && pressed(in, Key::ArrowLeft)) ||
        (pressed(in, Key::PageUp) && (!view.continuous || in.command_held)))
        view.step_page(false);
    if (in.command_held) return;
    const float arrow = arrow_step(speed);
    const float page_step = std::max(view.area_size.second - 40, 40.0f);
    const std::pair<Key, float> scrolls[] = {{Key::ArrowDown, arrow},
                                             {Key::ArrowUp, -arrow},
                                             {Key::PageDown, page_step},
                                             {Key::PageUp, -page_step}};
    for (const auto& [key, amount] : scrolls) {
        if (!pressed(in, key)) continue;
        const bool is_arrow = key == Key::ArrowDown || key == Key::ArrowUp;
        if (is_arrow && !arrows_free) continue;
        if (view.continuous) {
            view.scroll_nudge += amount;
            continue;
        }
        if (!is_arrow) continue;
        if (!view.scroll_to && view.page_edge && std::get<0>(*view.page_edge) == view.page) {
            const auto [edge_page, at_top, at_bottom] = *view.page_edge;
            view.page_edge.reset();
            if (key == Key::ArrowDown && at_bottom) {
                view.step_page(true);
                continue;
            }
            if (key == Key::ArrowUp && at_top) {
                const std::size_t before = view.page;
                view.step_page(false);
                if (view.page != before) view.scroll_to = std::pair{view.page, 1.0f};
                continue;
            }
        }
        view.scroll_nudge += amount;
    }
}

} // namespace quillery::canvas
