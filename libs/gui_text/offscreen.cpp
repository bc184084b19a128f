#include "gui_text/offscreen.hpp"

#include <algorithm>
#include <cmath>

#include <cairo.h>

namespace quillery::gui_text {

Image Image::filled(int width, int height, Color32 c) {
    Image img;
    img.width = std::max(0, width);
    img.height = std::max(0, height);
    img.rgba.resize(static_cast<std::size_t>(img.width) * img.height * 4);
    for (std::size_t i = 0; i < img.rgba.size(); i += 4) {
        img.rgba[i] = c.r;
        img.rgba[i + 1] = c.g;
        img.rgba[i + 2] = c.b;
        img.rgba[i + 3] = c.a;
    }
    return img;
}

Color32 Image::at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return {};
    const std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

void draw_galley(Image& img, const Galley& g, Vec2 pos, const TextureAtlas& atlas) {
    auto blend = [&](int x, int y, Color32 c, std::uint8_t coverage) {
        if (x < 0 || y < 0 || x >= img.width || y >= img.height) return;
        std::uint8_t* d = &img.rgba[(static_cast<std::size_t>(y) * img.width + x) * 4];
        const float a = static_cast<float>(coverage) / 255.0F * static_cast<float>(c.a) / 255.0F;
        d[0] = static_cast<std::uint8_t>(std::lround(c.r * a + d[0] * (1.0F - a)));
        d[1] = static_cast<std::uint8_t>(std::lround(c.g * a + d[1] * (1.0F - a)));
        d[2] = static_cast<std::uint8_t>(std::lround(c.b * a + d[2] * (1.0F - a)));
        d[3] = static_cast<std::uint8_t>(std::lround(255.0F * a + d[3] * (1.0F - a)));
    };
    for (const PlacedRow& pr : g.rows) {
        const Mesh& m = pr.row->visuals.mesh;
        // Every quad is four vertices: top-left, top-right, bottom-left, bottom-right.
        for (std::size_t q = 0; q + 3 < m.vertices.size(); q += 4) {
            const Vertex& tl = m.vertices[q];
            const Vertex& br = m.vertices[q + 3];
            const int x0 = static_cast<int>(std::lround(pos.x + pr.pos.x + tl.pos.x));
            const int y0 = static_cast<int>(std::lround(pos.y + pr.pos.y + tl.pos.y));
            const int x1 = static_cast<int>(std::lround(pos.x + pr.pos.x + br.pos.x));
            const int y1 = static_cast<int>(std::lround(pos.y + pr.pos.y + br.pos.y));
            const bool solid = tl.uv.x == br.uv.x && tl.uv.y == br.uv.y;
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x) {
                    std::uint8_t cov = 255;
                    if (!solid) {
                        const int ax = static_cast<int>(tl.uv.x) + (x - x0), ay = static_cast<int>(tl.uv.y) + (y - y0);
                        if (ax >= atlas.width() || ay >= atlas.height()) continue;
                        cov = atlas.pixels()[(static_cast<std::size_t>(ay) * atlas.width() + ax) * 4 + 3];
                    }
                    blend(x, y, tl.color, cov);
                }
        }
    }
}

bool write_png(const Image& img, const std::string& path) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, img.width, img.height);
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            const Color32 c = img.at(x, y);
            const auto pre = [&](std::uint8_t v) { return static_cast<std::uint32_t>(v * c.a / 255); };
            reinterpret_cast<std::uint32_t*>(data + y * stride)[x] =
                (std::uint32_t(c.a) << 24) | (pre(c.r) << 16) | (pre(c.g) << 8) | pre(c.b);
        }
    cairo_surface_mark_dirty(s);
    const bool ok = cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(s);
    return ok;
}

} // namespace quillery::gui_text
