// Caret movement and selection painting of text fields and selectable labels,
// in screen order inside rows that mix right-to-left and left-to-right text.
//
// Keys and modifiers are this layer's own small types so that the logic is
// tested without a window; the shell maps SDL/ImGui keys onto them. In
// galleys laid out without `bidi_reorder` everything behaves like plain
// logical-order editing.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <imgui.h>

#include "gui_text/galley.hpp"

namespace quillery::gui_text {

enum class Os { Mac, Other };

struct Modifiers {
    bool alt = false;
    bool ctrl = false;
    bool shift = false;
    bool mac_cmd = false; // the Command key, set only on the Mac
    bool command = false; // Command on the Mac, Control elsewhere
    bool none() const { return !alt && !ctrl && !shift && !mac_cmd && !command; }
};

enum class Key { Left, Right, Up, Down, Home, End, A, B, E, F, N, P, Other };

struct CCursorRange {
    CCursor primary;
    CCursor secondary;
    std::optional<float> h_pos;

    static CCursorRange one(CCursor c) { return {c, c, std::nullopt}; }
    bool is_empty() const { return primary.index == secondary.index; }
    // The two ends sorted by index (an end without `prefer_next_row` first on ties).
    std::pair<CCursor, CCursor> sorted() const;

    bool on_key_press(Os os, const Galley& galley, Modifiers mods, Key key);
    // A selection request of the accessibility tree: focus and anchor positions.
    bool on_accessibility_selection(std::uint64_t widget_id, const Galley& galley,
                                    std::uint64_t focus_node, std::size_t focus_offset,
                                    std::uint64_t anchor_node, std::size_t anchor_offset);
};

CCursor text_start();
CCursor text_end(const Galley& galley);

void move_single_cursor(Os os, CCursor& cursor, std::optional<float>& h_pos, const Galley& galley,
                        Key key, Modifiers mods);
// A word step to the next caret stop at a word boundary within the caret's
// row, in screen order; none outside bidirectional rows.
std::optional<CCursor> bidi_visual_word(const Galley& galley, CCursor cursor, bool rightwards);

// The node id of chunk k of row i of a text widget (rows are published to the
// accessibility tree in chunks of 255 characters).
std::uint64_t accessibility_chunk_id(std::uint64_t widget_id, std::size_t row, std::size_t chunk);
inline constexpr std::size_t ACCESSIBILITY_CHUNK = 255;
std::optional<CCursor> ccursor_from_accessibility_text_position(std::uint64_t widget_id,
                                                                const Galley& galley,
                                                                std::uint64_t node,
                                                                std::size_t offset);

struct SelectionVisuals {
    Color32 fill = Color32::rgba(144, 209, 255, 255);
    Color32 text = Color32::rgba(0, 0, 0, 255);
};

struct RowVertexIndices {
    std::size_t row = 0;
    std::array<std::uint32_t, 6> vertex_indices{};
};

// Writes the selection into the galley's row meshes (copying shared rows):
// rectangles in the fill colour drawn after backgrounds and before glyphs, and
// selected glyphs recoloured.
void paint_text_selection(std::shared_ptr<const Galley>& galley, const SelectionVisuals& visuals,
                          const CCursorRange& range, std::vector<RowVertexIndices>* out = nullptr);

struct CaretStyle {
    Stroke stroke{2.0F, Color32::rgba(60, 60, 60)};
    bool blink = true;
    float on_duration = 0.5F;
    float off_duration = 0.5F;
};

// Draws the caret line through the centre of `rect` (points). Returns after how
// many seconds the next repaint is needed for blinking, if at all.
std::optional<double> paint_text_cursor(ImDrawList& list, Rect rect, const CaretStyle& style,
                                        double seconds_since_interaction);

// Underlines from (first row, column) to (last row, column), in screen pieces.
void paint_underlines(ImDrawList& list, const Galley& galley, std::size_t first_row,
                      std::size_t first_column, std::size_t last_row, std::size_t last_column,
                      Vec2 origin, Stroke stroke);

struct Composition {
    CCursor start;
    CCursor end;
};
std::optional<double> paint_ime_preedit_text_visuals(
    ImDrawList& list, const Galley& galley, Composition composition,
    std::optional<std::pair<std::size_t, std::size_t>>& selection, Vec2 origin, float row_height,
    const CaretStyle& style, double seconds_since_interaction);

} // namespace quillery::gui_text
