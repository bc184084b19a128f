// What the canvas reads of an open document: its identity and its page list.
// The engine owns both; the canvas keeps these small records so that its view
// model does not depend on the engine (the document area fills them from the
// engine's session).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillery::canvas {

// The identity of an open document. Its debug form names textures.
struct DocId {
    std::uint64_t value = 0;
    bool operator==(const DocId&) const = default;
    auto operator<=>(const DocId&) const = default;
    std::string debug() const { return "DocId(" + std::to_string(value) + ")"; }
};

// One page of the document's page list.
struct PageInfo {
    std::optional<std::string> label;
    // The page box in user space: (x0, y0) lower left, (x1, y1) upper right.
    float x0 = 0, y0 = 0, x1 = 612, y1 = 792;
    // The size as displayed, the page's own rotation applied, in points.
    float width = 612, height = 792;
    std::uint16_t rotation = 0;

    // The rectangle (x0, y0, x1, y1) of page view coordinates as a
    // quadrilateral in user space: upper left, upper right, lower left, lower
    // right, each (x, y).
    std::array<double, 8> view_rect_to_quad(float rx0, float ry0, float rx1, float ry1) const;
    // A point of page view coordinates in user space.
    std::array<double, 2> view_to_user(float vx, float vy) const;
};

using PageList = std::vector<PageInfo>;

} // namespace quillery::canvas
