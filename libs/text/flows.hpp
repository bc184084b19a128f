// Flows: groups of a page's glyphs that run one way (a quarter turn, an
// angle, a curve), each arranged in its own upright frame, then merged into
// one reading order for the page text.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "text/records.hpp"

namespace quillery::text {

// A glyph's quad as eight f32 bit patterns: the key of its spacing entry.
using QuadKey = std::array<std::uint32_t, 8>;
QuadKey quad_key(const Quad& quad);
struct QuadKeyHash {
    std::size_t operator()(const QuadKey& k) const;
};
using SpacingMap = std::unordered_map<QuadKey, Spacing, QuadKeyHash>;

// One flow in reading order; `boxes` are the upright boxes, one per index.
Flow arrange_flow(std::span<const CapturedGlyph> glyphs, std::span<const std::size_t> indices,
                  std::vector<Box> boxes, bool axis_aligned, std::uint8_t quadrant,
                  const SpacingMap& spacing);

// What the page text extraction hands to flow formation.
struct FlowInput {
    std::span<const CapturedGlyph> glyphs;    // the arrangement list
    std::span<const std::size_t> kept;        // device position per arrangement position
    std::vector<std::optional<TextGlyph>>& slots;
    float width = 0;
    float height = 0;
    const std::unordered_set<std::size_t>* ocr_replacements = nullptr;
    const SpacingMap* spacing = nullptr;
};

// Appends the flows' glyphs to `page` in reading order.
void form_flows(FlowInput input, PageText& page);

} // namespace quillery::text
