#include "gui_text/imgui_paint.hpp"

#include <cmath>

namespace quillery::gui_text {

void paint_galley(ImDrawList& list, const Galley& galley, Vec2 pos, ImTextureID atlas_texture,
                  const TextureAtlas& atlas, const PaintOptions& options) {
    const float iw = 1.0F / static_cast<float>(atlas.width());
    const float ih = 1.0F / static_cast<float>(atlas.height());
    const float ppp = galley.pixels_per_point;
    // The galley's origin on a whole physical pixel keeps glyph images sharp.
    const Vec2 origin{std::round(pos.x * ppp) / ppp, std::round(pos.y * ppp) / ppp};
    list.PushTextureID(atlas_texture);
    for (const PlacedRow& pr : galley.rows) {
        const Mesh& mesh = pr.row->visuals.mesh;
        if (mesh.indices.empty()) continue;
        const auto& range = pr.row->visuals.glyph_vertex_range;
        list.PrimReserve(static_cast<int>(mesh.indices.size()), static_cast<int>(mesh.vertices.size()));
        const auto base = static_cast<ImDrawIdx>(list._VtxCurrentIdx);
        for (std::size_t i = 0; i < mesh.vertices.size(); ++i) {
            const Vertex& v = mesh.vertices[i];
            Color32 c = v.color;
            if (options.override_color && i >= range.first && i < range.second)
                c = *options.override_color;
            if (options.opacity < 1.0F)
                c.a = static_cast<std::uint8_t>(std::lround(c.a * std::max(0.0F, options.opacity)));
            ImDrawVert* out = list._VtxWritePtr++;
            out->pos = ImVec2(origin.x + pr.pos.x + v.pos.x, origin.y + pr.pos.y + v.pos.y);
            out->uv = ImVec2(v.uv.x * iw, v.uv.y * ih);
            out->col = to_imgui(c);
        }
        for (std::uint32_t idx : mesh.indices) *list._IdxWritePtr++ = static_cast<ImDrawIdx>(base + idx);
        list._VtxCurrentIdx += static_cast<unsigned>(mesh.vertices.size());
    }
    list.PopTextureID();
}

} // namespace quillery::gui_text
