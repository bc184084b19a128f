// Pattern paints of the rasterising device: tiling-pattern cells drawn into
// tiles and shadings as gradients or sampled images. Not drawn yet: pattern
// paints draw nothing.
#include "raster/renderer.hpp"

namespace quillery::raster {

PaintOutcome Renderer::set_pattern_paint(const Paint& paint, const Path& path, bool is_stroke) {
    (void)paint, (void)path, (void)is_stroke;
    return PaintOutcome::skip();
}

} // namespace quillery::raster
