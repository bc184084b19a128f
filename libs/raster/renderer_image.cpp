// Image drawing of the rasterising device: stencils and raster images placed
// on the canvas. Not drawn yet: every image is left out.
#include "raster/renderer.hpp"

namespace quillery::raster {

void Renderer::draw_image(const ImageDraw& image, const Matrix& transform) {
    (void)image, (void)transform;
}

std::optional<std::pair<std::uint32_t, std::uint32_t>>
Renderer::image_draw_size(std::uint32_t width, std::uint32_t height,
                          const Matrix& transform) const {
    (void)width, (void)height, (void)transform;
    return std::nullopt;
}

bool Renderer::image_decodes(const ImageXObject& image,
                             std::pair<std::uint32_t, std::uint32_t> size) {
    (void)image, (void)size;
    return false;
}

void Renderer::draw_image(ImageRaster raster, std::optional<AlphaRaster> alpha) {
    (void)raster, (void)alpha;
}

void Renderer::draw_image_with_alpha_mask(ImageRaster raster, AlphaRaster alpha) {
    (void)raster, (void)alpha;
}

} // namespace quillery::raster
