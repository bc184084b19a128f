// Annotations as far as the engine needs them today: the link list, and the
// appearance cache that drawing missing appearances will fill. Drawing
// appearances and the comment edits are not built yet.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

#include "cos/document.hpp"

namespace quillery::annot {

// Generated annotation appearances; drawing is not built yet, so nothing is
// cached and no copy is ever made.
struct AppearanceCache {};
std::optional<cos::Document> with_missing_appearances_cached(const cos::Document& doc,
                                                             AppearanceCache& cache);

namespace links {

struct LinkItem {
    std::size_t page = 0;                // zero-based
    std::array<double, 4> rect{0, 0, 0, 0}; // x0 y0 x1 y1, user space
    cos::ObjRef reference;
};

// Every Link annotation, page by page.
std::vector<LinkItem> list(const cos::Document& doc);

} // namespace links

} // namespace quillery::annot
