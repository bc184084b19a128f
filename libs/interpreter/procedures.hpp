// Content that the rasterising device has the interpreter run for it: Type 3
// glyph procedures, the cells of tiling patterns and the groups of soft
// masks. Each runs in a sub-context of the page's context (same document,
// caches, settings and budgets), counts as a nested paint, and charges its
// decoded content to the page's content budget while it runs.
#pragma once

#include <functional>
#include <optional>

#include "graphics/draw_font.hpp"
#include "graphics/pattern.hpp"
#include "graphics/soft_mask.hpp"
#include "interpreter/context.hpp"
#include "interpreter/device.hpp"

namespace quillery::interpreter {

// Procedures running inside each other (glyph procedures, pattern cells and
// mask groups together): each level costs stack, and real files nest two or
// three, so deeper ones draw nothing.
inline constexpr unsigned max_procedure_depth = 32;

// Runs a Type 3 glyph's procedure: glyph space is mapped by
// `glyph_transform` (glyph to user space) then `transform` (the CTM). A
// procedure that starts with d1 is a shape painted with `paint`; one that
// starts with d0 paints in its own colours. Procedures nested deeper than
// graphics::MAX_TYPE3_NESTING, or past the nested-paint budget, draw nothing.
void draw_type3_glyph(const graphics::Glyph& glyph, const Matrix& transform,
                      const Matrix& glyph_transform, const Paint& paint, Context& parent,
                      Device& device);

// Runs one cell of a tiling pattern: pattern space mapped into the device's
// space by `cell_transform`, clipped to the pattern's BBox. An uncoloured
// pattern's cell is painted with the colour bound to the paint.
// `tile_box`: when the device is a tile with a device space of its own
// (the rasterising device's tile images), the bounds of that space, which
// are the cell's first clip box; the parent's clip box belongs to another
// space there, so sh would fill the wrong area and clips would be wrongly
// skipped. Without it the cell is drawn straight into the parent's device
// space and starts from the parent's clip box.
// `bind`, when given, is called with the cell's context before the cell runs
// and with `parent` after it: a device that runs procedures of its own
// (glyphs, masks, patterns inside the cell) derives them from the cell's
// context.
void draw_tiling_cell(const graphics::PatternPaint& paint, const Matrix& cell_transform,
                      Context& parent, Device& device, std::optional<Rect> tile_box = std::nullopt,
                      const std::function<void(Context&)>& bind = {});

// Runs a soft mask's group under the matrix in force when the mask was set
// (`base` is put after it: the device space of the drawing the mask serves).
void draw_soft_mask_group(const graphics::SoftMask& mask, const Matrix& base, Context& parent,
                          Device& device);

} // namespace quillery::interpreter
