// Textures made from page rasters, and the render keys they carry.
//
// The canvas keeps texture handles without knowing the graphics back end: the
// document area gives `receive` a TextureHost that turns an image into a GPU
// texture (and frees it when the last handle goes).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "render/page_renderer.hpp"

namespace quillery::canvas {

// Render key bits: what kind of raster a request asks for and its texture
// holds. Without any of these, the low bits are the zoom key.
inline constexpr std::uint64_t KEY_THUMBNAIL = std::uint64_t{1} << 63;
inline constexpr std::uint64_t KEY_GRID = std::uint64_t{1} << 61;
inline constexpr std::uint64_t KEY_PRINT = std::uint64_t{1} << 60;
inline constexpr std::uint64_t KEY_GRAY = std::uint64_t{1} << 59;
// Stored with a texture whose content is out of date; no request carries it.
inline constexpr std::uint64_t KEY_OUT_OF_DATE = ~std::uint64_t{0};
// The key of a raster scale (device pixels per point): scale × 65536,
// rounded, saturating below the out-of-date value.
std::uint64_t scale_key(float scale);

// A colour image: premultiplied RGBA bytes, rows from the top.
struct ColorImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    render::Pixels rgba;
};

// A raster as an image, taking the pixel store without copying. When the
// store does not hold width × height pixels the image is made from as much as
// fits, the rest transparent.
ColorImage texture_image(std::uint32_t width, std::uint32_t height, render::Pixels pixels);
// The image in grey (luma of the straight colour), alpha kept.
ColorImage grayscale(ColorImage image);

class Texture {
public:
    virtual ~Texture() = default;
    virtual std::uint32_t width() const = 0;
    virtual std::uint32_t height() const = 0;
    // The back end's handle, for drawing.
    virtual std::uintptr_t handle() const = 0;
};
using SharedTexture = std::shared_ptr<const Texture>;

// width × height × 4, saturating.
std::size_t texture_bytes(const Texture& texture);

struct PageTex {
    SharedTexture texture;
    std::uint64_t key = 0;
};

class TextureHost {
public:
    virtual ~TextureHost() = default;
    virtual std::uint32_t max_texture_side() const = 0;
    virtual SharedTexture load(const std::string& name, ColorImage image) = 0;
    // Asks for the next frame to be drawn at once.
    virtual void request_repaint() = 0;
    // A monotonic clock in seconds (work per frame is bounded by it).
    virtual double seconds() const;
};

} // namespace quillery::canvas
