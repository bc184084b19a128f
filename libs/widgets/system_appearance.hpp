// The operating system's light or dark appearance, as the desktop portal
// reports it (org.freedesktop.appearance color-scheme over D-Bus). Without
// an answering portal there is no report, and the System theme is light.
#pragma once

#include "widgets/tokens.hpp"

#include <cstdint>
#include <optional>

namespace quillery::widgets {

// The portal's color-scheme value: 1 prefers dark, 2 prefers light, 0 (or
// anything else) states no preference.
std::optional<ThemeKind> appearance_from_color_scheme(std::uint32_t value);

// Asks the session bus's portal, waiting at most `timeout_ms`. Blocking:
// call it at start-up or from a background thread, never inside a frame.
std::optional<ThemeKind> query_system_appearance(int timeout_ms = 300);

} // namespace quillery::widgets
