// The text layer of one page in the page pass: the highlights it paints
// (area selection, find matches, Select All, the selection) and the pointer
// input that makes and extends the view's text selection: a press anchors,
// a drag extends, double, triple and further presses select a word, a line
// or a block, Shift extends, Alt selects a column, a plain click clears.
#pragma once

#include <optional>
#include <vector>

#include "canvas/doc_view.hpp"
#include "canvas/xform.hpp"

namespace quillery::canvas {

// Premultiplied fill colours of the highlights.
inline constexpr Rgba SELECTION_FILL{16, 34, 66, 70};
inline constexpr Rgba FIND_FILL{90, 76, 0, 90};
inline constexpr Rgba FIND_CURRENT_FILL{110, 60, 0, 110};
inline constexpr Rgba COLUMN_OUTLINE{58, 123, 240, 255};

struct Highlight {
    Rect rect; // screen
    Rgba fill;
    float rounding = 1;
    bool outline = false;
};

// The highlights of a page whose text is cached, in painting order.
std::vector<Highlight> page_highlights(const DocView& view, std::size_t page, const PageText& text,
                                       const PageXform& xform, bool area_dragged);

// The frame's pointer on the page area, as the toolkit reports it.
struct TextPointer {
    std::optional<Point> hover;       // screen
    std::optional<Point> press_origin; // screen
    bool pressed = false;              // a primary press this frame
    bool drag_started = false;
    bool dragged = false;
    bool drag_stopped = false;
    bool clicked = false;              // a primary click (release) this frame
    bool double_clicked = false;
    bool triple_clicked = false;
    bool shift = false;
    bool alt = false;
    double time = 0;
    double double_click_delay = 0.3;
    float max_click_distance = 6;
    bool default_family = true;
    bool column_tool = false;
};

enum class TextCursor { None, Beam, Crosshair };

// Runs the text selection input of one page; the pointer shape to show.
TextCursor page_text_input(DocView& view, std::size_t page, const PageText& text,
                           const PageXform& xform, const TextPointer& in);

} // namespace quillery::canvas
