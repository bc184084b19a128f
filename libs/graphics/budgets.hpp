// The per-thread budgets and flags of page interpretation. One page-level
// interpretation runs on one thread from start to end; everything nested in
// it (forms, pattern cells, glyph procedures, soft masks) shares these
// values, and making a page-level graphics-state context resets them.
#pragma once

#include <cstdint>

namespace quillery::graphics {

// Decoded content one page may hold at once: bounds the memory of nested
// forms and of content that inflates without end.
inline constexpr std::uint64_t content_budget = 536'870'912;
// Nested forms, pattern cells and glyph procedures painted per page: a form
// drawn from many places costs its content each time.
inline constexpr std::uint32_t max_nested_paints = 50'000;
// Triangles shading meshes may produce per page.
inline constexpr std::uint64_t mesh_triangle_budget = 33'554'432;

struct ThreadBudgets {
    // Bytes of decoded content streams still allowed.
    std::uint64_t content_left = content_budget;
    // Content was skipped because content_left ran out.
    bool content_truncated = false;
    // A colour space resolved to nothing, or a colour was substituted.
    bool color_fallback = false;
    // Nested paints so far; never decremented within a page.
    std::uint32_t nested_paints = 0;
    std::uint64_t mesh_triangles_left = mesh_triangle_budget;
};

// This thread's values.
ThreadBudgets& thread_budgets();
// Back to the values at reset (a page-level context is being made).
void reset_thread_budgets();

// Takes `bytes` from content_left (not below 0).
void charge_content(std::uint64_t bytes);
// Gives bytes back, capped at content_budget.
void refund_content(std::uint64_t bytes);

} // namespace quillery::graphics
