// Timed notifications at the bottom of the window and the notice of a long
// operation with its progress and a cancel button.
#pragma once

#include "widgets/buttons.hpp"

#include <optional>
#include <string>

namespace quillery::widgets {

struct Toast {
    std::string text;
    float remaining = 3.5F; // seconds left on screen
};

// Draws the toast (when any) and counts its time down; a spent toast is
// removed.
void show_toast(std::optional<Toast>& toast, float dt);

// The progress notice; true when its cancel button was clicked.
bool progress_notice(std::string_view label, std::optional<float> fraction);

} // namespace quillery::widgets
