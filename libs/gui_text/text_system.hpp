// The interface's text system: the font set, the glyph atlas and the galley
// cache behind one object that the frame loop owns.
//
// Use from the shell (interface thread only):
//
//   auto text = gui_text::TextSystem::create();          // once, after the window
//   if (!text) fail with text.error().text();
//   gui_text::AtlasTexture atlas_texture;                  // gui_text/atlas_gl.hpp
//
//   every frame:
//     (*text)->begin_frame(io.DisplayFramebufferScale.x); // pixels per point
//     ... widgets lay out and paint:
//       auto g = (*text)->layout_text("Open…", {14.0F, FontFamily::proportional()},
//                                     Color32::rgba(20, 20, 20));
//       gui_text::paint_galley(*ImGui::GetWindowDrawList(), *g, {x, y},
//                              atlas_texture.id(), (*text)->atlas());
//     ImGui::Render();
//     atlas_texture.sync((*text)->atlas());   // after all layout, before drawing
//     ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
//
// Lengths are points, which are ImGui's coordinates; glyph images are drawn at
// `pixels_per_point` physical pixels per point. Galleys are immutable and may be
// kept by widgets between frames; the cache drops what a frame did not use.
#pragma once

#include <limits>
#include <memory>
#include <string_view>

#include "gui_text/galley_cache.hpp"
#include "gui_text/interface_fonts.hpp"

namespace quillery::gui_text {

class TextSystem {
public:
    // With the interface fonts (Inter, JetBrains Mono and the fallbacks).
    static GuiTextResult<std::unique_ptr<TextSystem>> create();
    static GuiTextResult<std::unique_ptr<TextSystem>> create(const FontDefinitions& definitions,
                                                             FontSetOptions options = {});

    void begin_frame(float pixels_per_point);
    float pixels_per_point() const { return pixels_per_point_; }

    std::shared_ptr<const Galley> layout(const LayoutJob& job);
    // One text in one format, wrapped at `wrap_width` points (no wrapping by default).
    std::shared_ptr<const Galley>
    layout_text(std::string_view text, const FontId& font, Color32 color,
                float wrap_width = std::numeric_limits<float>::infinity());
    // The height of one row of text in this font.
    float row_height(const FontId& font);

    FontSet& fonts() { return *fonts_; }
    TextureAtlas& atlas() { return fonts_->atlas(); }
    GalleyCache& cache() { return cache_; }

private:
    explicit TextSystem(std::unique_ptr<FontSet> fonts)
        : fonts_(std::move(fonts)) {}

    std::unique_ptr<FontSet> fonts_;
    GalleyCache cache_;
    float pixels_per_point_ = 1.0F;
};

} // namespace quillery::gui_text
