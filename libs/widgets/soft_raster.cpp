#include "widgets/soft_raster.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace quillery::widgets {

SoftCanvas::SoftCanvas(int width, int height, Color32 bg)
    : width_(width), height_(height), rgba_(std::size_t(width) * height * 4) {
    for (std::size_t i = 0; i < rgba_.size(); i += 4) {
        rgba_[i] = bg.r;
        rgba_[i + 1] = bg.g;
        rgba_[i + 2] = bg.b;
        rgba_[i + 3] = 255;
    }
}

Color32 SoftCanvas::at(int x, int y) const {
    const std::uint8_t* p = &rgba_[(std::size_t(y) * width_ + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

bool SoftCanvas::save_ppm(const char* path) const {
    std::FILE* f = std::fopen(path, "wb");
    if (!f)
        return false;
    std::fprintf(f, "P6\n%d %d\n255\n", width_, height_);
    for (std::size_t i = 0; i < rgba_.size(); i += 4)
        std::fwrite(&rgba_[i], 1, 3, f);
    return std::fclose(f) == 0;
}

void SoftCanvas::draw(const ImDrawData& data,
                      const std::function<const SoftTexture*(ImTextureID)>& textures) {
    for (int l = 0; l < data.CmdListsCount; ++l) {
        const ImDrawList* list = data.CmdLists[l];
        for (const ImDrawCmd& cmd : list->CmdBuffer) {
            if (cmd.UserCallback)
                continue;
            const SoftTexture* tex = textures(cmd.GetTexID());
            int cx0 = std::max(0, int(std::floor(cmd.ClipRect.x)));
            int cy0 = std::max(0, int(std::floor(cmd.ClipRect.y)));
            int cx1 = std::min(width_, int(std::ceil(cmd.ClipRect.z)));
            int cy1 = std::min(height_, int(std::ceil(cmd.ClipRect.w)));
            for (unsigned i = 0; i + 2 < cmd.ElemCount; i += 3) {
                const ImDrawVert* v[3];
                for (int k = 0; k < 3; ++k)
                    v[k] = &list->VtxBuffer[int(cmd.VtxOffset + list->IdxBuffer[int(cmd.IdxOffset + i + k)])];
                float area = (v[1]->pos.x - v[0]->pos.x) * (v[2]->pos.y - v[0]->pos.y) -
                             (v[2]->pos.x - v[0]->pos.x) * (v[1]->pos.y - v[0]->pos.y);
                if (std::fabs(area) < 1e-12F)
                    continue;
                int x0 = std::max(cx0, int(std::floor(std::min({v[0]->pos.x, v[1]->pos.x, v[2]->pos.x}))));
                int x1 = std::min(cx1, int(std::ceil(std::max({v[0]->pos.x, v[1]->pos.x, v[2]->pos.x}))));
                int y0 = std::max(cy0, int(std::floor(std::min({v[0]->pos.y, v[1]->pos.y, v[2]->pos.y}))));
                int y1 = std::min(cy1, int(std::ceil(std::max({v[0]->pos.y, v[1]->pos.y, v[2]->pos.y}))));
                for (int y = y0; y < y1; ++y)
                    for (int x = x0; x < x1; ++x) {
                        float px = x + 0.5F, py = y + 0.5F;
                        float w0 = ((v[1]->pos.x - px) * (v[2]->pos.y - py) - (v[2]->pos.x - px) * (v[1]->pos.y - py)) / area;
                        float w1 = ((v[2]->pos.x - px) * (v[0]->pos.y - py) - (v[0]->pos.x - px) * (v[2]->pos.y - py)) / area;
                        float w2 = 1.0F - w0 - w1;
                        if (w0 < 0 || w1 < 0 || w2 < 0)
                            continue;
                        float c[4];
                        for (int k = 0; k < 4; ++k) {
                            auto ch = [&](const ImDrawVert* vv) { return float((vv->col >> (8 * k)) & 0xFF); };
                            c[k] = (w0 * ch(v[0]) + w1 * ch(v[1]) + w2 * ch(v[2])) / 255.0F;
                        }
                        if (tex && tex->rgba && tex->width > 0 && tex->height > 0) {
                            float u = w0 * v[0]->uv.x + w1 * v[1]->uv.x + w2 * v[2]->uv.x;
                            float vv = w0 * v[0]->uv.y + w1 * v[1]->uv.y + w2 * v[2]->uv.y;
                            int tx = std::clamp(int(u * tex->width), 0, tex->width - 1);
                            int ty = std::clamp(int(vv * tex->height), 0, tex->height - 1);
                            const std::uint8_t* t = &tex->rgba[(std::size_t(ty) * tex->width + tx) * 4];
                            for (int k = 0; k < 4; ++k)
                                c[k] *= t[k] / 255.0F;
                        }
                        std::uint8_t* d = &rgba_[(std::size_t(y) * width_ + x) * 4];
                        for (int k = 0; k < 3; ++k)
                            d[k] = std::uint8_t(std::clamp(c[k] * 255.0F * c[3] + d[k] * (1 - c[3]) + 0.5F, 0.0F, 255.0F));
                    }
            }
        }
    }
}

} // namespace quillery::widgets
