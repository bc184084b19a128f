#include "gui_text/imgui_paint.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

namespace quillery::gui_text {
namespace {
// 16-bit draw indices address at most 65,536 vertices per draw command.
constexpr std::size_t MAX_VERTICES_PER_BATCH = 60000;
} // namespace

void paint_galley(ImDrawList& list, const Galley& galley, Vec2 pos, ImTextureID atlas_texture,
                  const TextureAtlas& atlas, const PaintOptions& options) {
    const float iw = 1.0F / static_cast<float>(atlas.width());
    const float ih = 1.0F / static_cast<float>(atlas.height());
    const float ppp = galley.pixels_per_point;
    // The galley's origin on a whole physical pixel keeps glyph images sharp.
    const Vec2 origin{std::round(pos.x * ppp) / ppp, std::round(pos.y * ppp) / ppp};
    list.PushTextureID(atlas_texture);
    auto vertex = [&](const PlacedRow& pr, std::size_t i) {
        const Vertex& v = pr.row->visuals.mesh.vertices[i];
        const auto& range = pr.row->visuals.glyph_vertex_range;
        Color32 c = v.color;
        if (options.override_color && i >= range.first && i < range.second) c = *options.override_color;
        if (options.opacity < 1.0F)
            c.a = static_cast<std::uint8_t>(std::lround(c.a * std::max(0.0F, options.opacity)));
        ImDrawVert* out = list._VtxWritePtr++;
        out->pos = ImVec2(origin.x + pr.pos.x + v.pos.x, origin.y + pr.pos.y + v.pos.y);
        out->uv = ImVec2(v.uv.x * iw, v.uv.y * ih);
        out->col = to_imgui(c);
    };
    for (const PlacedRow& pr : galley.rows) {
        const Mesh& mesh = pr.row->visuals.mesh;
        if (mesh.indices.empty()) continue;
        if (mesh.vertices.size() <= MAX_VERTICES_PER_BATCH) {
            list.PrimReserve(static_cast<int>(mesh.indices.size()), static_cast<int>(mesh.vertices.size()));
            const auto base = static_cast<unsigned>(list._VtxCurrentIdx);
            for (std::size_t i = 0; i < mesh.vertices.size(); ++i) vertex(pr, i);
            for (std::uint32_t idx : mesh.indices) *list._IdxWritePtr++ = static_cast<ImDrawIdx>(base + idx);
            list._VtxCurrentIdx += static_cast<unsigned>(mesh.vertices.size());
            continue;
        }
        // A row too large for 16-bit indices goes in batches of whole triangles,
        // each with its own copy of the vertices it uses.
        for (std::size_t first = 0; first < mesh.indices.size();) {
            const std::size_t count = std::min<std::size_t>(mesh.indices.size() - first, MAX_VERTICES_PER_BATCH / 3 * 3);
            std::unordered_map<std::uint32_t, ImDrawIdx> local;
            std::vector<std::uint32_t> used;
            for (std::size_t k = first; k < first + count; ++k)
                if (local.emplace(mesh.indices[k], static_cast<ImDrawIdx>(used.size())).second)
                    used.push_back(mesh.indices[k]);
            list.PrimReserve(static_cast<int>(count), static_cast<int>(used.size()));
            const auto base = static_cast<unsigned>(list._VtxCurrentIdx);
            for (std::uint32_t v : used) vertex(pr, v);
            for (std::size_t k = first; k < first + count; ++k)
                *list._IdxWritePtr++ = static_cast<ImDrawIdx>(base + local[mesh.indices[k]]);
            list._VtxCurrentIdx += static_cast<unsigned>(used.size());
            first += count;
        }
    }
    list.PopTextureID();
}

} // namespace quillery::gui_text
