// The one place where the interface turns a string into pixels. Every label,
// menu entry and message is drawn through the shaped text layer (our fonts,
// atlas, bidi and galleys), painted as textured triangles into the toolkit's
// draw lists.
#pragma once

#include <imgui.h>

#include <string_view>

namespace quillery::ui::text {

// Prepares the fonts and the glyph atlas once the window's GL context exists.
// False when the interface fonts cannot be loaded (the toolkit's built-in
// font then draws, and a warning says so).
bool install();
void begin_frame(float pixels_per_point);
// Uploads new glyphs: after every widget drew, before the frame is rendered.
void sync_atlas();
// Drops the atlas texture while the GL context still exists.
void shutdown();

inline constexpr float kBodySize = 14.0f;

float line_height();
ImVec2 measure(std::string_view s, float size = kBodySize);
void draw(ImDrawList* list, ImVec2 pos, ImU32 colour, std::string_view s, float size = kBodySize);

} // namespace quillery::ui::text
