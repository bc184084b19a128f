// Painting galleys into Dear ImGui draw lists: the row meshes become textured
// triangles that sample our own glyph atlas (never ImGui's font texture).
#pragma once

#include <optional>

#include <imgui.h>

#include "gui_text/galley.hpp"

namespace quillery::gui_text {

struct PaintOptions {
    // Replaces the colour of every glyph (not of backgrounds or lines).
    std::optional<Color32> override_color;
    // Multiplies every vertex's alpha (fading overlays).
    float opacity = 1.0F;
};

// Draws a galley with its top-left at `pos` (points, ImGui coordinates).
// `atlas_texture` is the texture that holds `atlas` (see AtlasTexture).
void paint_galley(ImDrawList& list, const Galley& galley, Vec2 pos, ImTextureID atlas_texture,
                  const TextureAtlas& atlas, const PaintOptions& options = {});

inline ImU32 to_imgui(Color32 c) { return IM_COL32(c.r, c.g, c.b, c.a); }

} // namespace quillery::gui_text
