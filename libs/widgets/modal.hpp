// The frame every dialog is drawn in: a modal window centred over the whole
// window on a dimmed backdrop, in the theme's card colour with a thin
// border and rounded corners; the dialog's own widgets get a denser style.
#pragma once

#include <imgui.h>

#include <functional>
#include <string_view>

namespace quillery::widgets {

struct ModalResponse {
    bool shown = false;
    bool topmost = false;
    bool popup_open = false;   // a popup of the dialog itself is open
    bool backdrop_clicked = false;
    bool escape = false;
    ImVec2 min, max;           // where the frame is, margins included
    // The dialog is topmost, no popup is open, and Escape was pressed or the
    // backdrop clicked. The host decides whether to close.
    bool should_close() const { return topmost && !popup_open && (escape || backdrop_clicked); }
};

// Shows `body` in the modal frame identified by `id` for this frame.
ModalResponse show_modal(std::string_view id, const std::function<void()>& body);

// Where the dialog of `id` was last drawn, margins included.
bool modal_rect(std::string_view id, ImVec2& min, ImVec2& max);

} // namespace quillery::widgets
