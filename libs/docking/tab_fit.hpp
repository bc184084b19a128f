// Which tabs of a group fit into their strip and how wide each is. Pure
// functions over numbers: the group renderer measures, asks, and draws.
// Every width that comes out is finite, not negative and at most 1,000,000,
// and the active tab is always among the visible ones.
#pragma once

#include <cstddef>
#include <span>
#include <utility>
#include <vector>

namespace quillery::docking {

// The fitting constants the group renderer passes.
inline constexpr float tab_padding = 24.0F;        // natural width = label + padding
inline constexpr float tab_min_width = 40.0F;
inline constexpr float tab_overflow_width = 22.0F; // the "…" button

struct TabFit {
    std::vector<std::pair<std::size_t, float>> visible; // ascending index order
    std::vector<std::size_t> overflow;                  // ascending
    float overflow_width = 0;                           // 0 when nothing overflows
};

TabFit fit(std::span<const float> widths, std::size_t active, float available, float min_width,
           float overflow_width);

// The tabs named by `indices`, in that order, shrunk into `available` under a
// common cap, no tab below its least width while room remains.
std::vector<std::pair<std::size_t, float>> squeeze(std::span<const float> widths,
                                                   std::span<const std::size_t> indices,
                                                   float available, float min_width);

} // namespace quillery::docking
