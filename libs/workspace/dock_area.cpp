#include "workspace/dock_area.hpp"

#include <cmath>

namespace quillery::workspace {

DockStyle DockStyle::from_tokens(const widgets::Tokens& t) {
    DockStyle s;
    s.stroke = t.divider;
    s.background = t.chrome;
    s.tab_fill = t.surface;
    s.tab_fill_active = t.selected_pressed;
    s.text = t.text;
    s.text_weak = t.text_muted;
    s.focus = t.accent;
    return s;
}

bool DockStyle::usable() const {
    auto length = [](float v) { return std::isfinite(v) && (v == 0.0F || v > 0.0F) && v <= 4096.0F; };
    return length(tab_height) && length(handle_width) && length(min_size) && length(stroke_width) &&
           font_size > 0 && font_size <= 4096 && tab_height > 0;
}

} // namespace quillery::workspace
