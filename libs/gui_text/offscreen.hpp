// Drawing galleys without a window: the row meshes composited into an RGBA
// buffer on the CPU (glyph quads sample the atlas; solid quads use their
// colour). Used to compare what the layer draws with other renderers and to
// look at text while no window exists.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gui_text/galley.hpp"

namespace quillery::gui_text {

struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba; // straight alpha, row-major

    static Image filled(int width, int height, Color32 color);
    Color32 at(int x, int y) const;
};

// Composites a galley at `pos` (pixels; the galley must have been laid out at
// one pixel per point) over the image.
void draw_galley(Image& image, const Galley& galley, Vec2 pos, const TextureAtlas& atlas);
// Writes the image as PNG; false when the file cannot be written.
bool write_png(const Image& image, const std::string& path);

} // namespace quillery::gui_text
