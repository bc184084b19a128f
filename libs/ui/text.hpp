// The one place where the interface turns a string into pixels. Every label,
// menu entry and message is drawn through here, so the shaped text layer
// (fonts, bidi, galleys in our own atlas) replaces it in one step.
#pragma once

#include <imgui.h>

#include <string_view>

namespace quillery::ui::text {

// Prepares fonts once the GUI context exists (before the first frame).
void install(float pixels_per_point);

float line_height();
ImVec2 measure(std::string_view s);
void draw(ImDrawList* list, ImVec2 pos, ImU32 colour, std::string_view s);

} // namespace quillery::ui::text
