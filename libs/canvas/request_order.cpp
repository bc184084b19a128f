// The order in which a view's raster requests go to the render pool, and the
// filter that holds back slow pages while zoom or scrolling settles.
#include <algorithm>
#include <tuple>

#include "canvas/doc_view.hpp"

namespace quillery::canvas {

void order_requests(std::vector<RequestEntry>& entries, const std::vector<std::size_t>& visible,
                    std::size_t current) {
    if (entries.size() < 2) return;
    auto key = [&](const RequestEntry& e) {
        const bool hidden = std::find(visible.begin(), visible.end(), e.page) == visible.end();
        const std::size_t d = e.page > current ? e.page - current : current - e.page;
        return std::tuple{hidden, d, e.tile.has_value()};
    };
    std::stable_sort(entries.begin(), entries.end(),
                     [&](const RequestEntry& a, const RequestEntry& b) { return key(a) < key(b); });
}

bool keep_while_settling(const render::RenderRequest& request, const DocView& view,
                         std::uint64_t current_key) {
    const auto p = static_cast<std::size_t>(request.page);
    if (view.slow_pages.empty() || !view.slow_pages.contains(p)) return true;
    if (!request.tile) {
        if (request.tag != current_key) return true;
        return !view.pages.contains(p);
    }
    if (view.pages.contains(p)) return false;
    for (const auto& [k, tex] : view.tiles)
        if (std::get<0>(k) == p) return false;
    return true;
}

} // namespace quillery::canvas
