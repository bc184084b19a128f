// The keyboard of the page canvas: find steps, view rotation, zoom and fits,
// page history, page turning and scrolling. Only the view changes; scrolling
// is left as a nudge that the document area applies in its next pass.
#pragma once

#include <vector>

#include "canvas/doc_view.hpp"

namespace quillery::canvas {

enum class Key {
    F,
    G,
    Plus,
    Equals,
    Minus,
    Num0,
    Num1,
    Num2,
    BracketLeft,
    BracketRight,
    Escape,
    Home,
    End,
    Space,
    Enter,
    Backspace,
    ArrowLeft,
    ArrowRight,
    ArrowUp,
    ArrowDown,
    PageUp,
    PageDown
};

struct KeyPress {
    Key key;
    bool command = false; // Ctrl here
    bool shift = false;
    bool alt = false;
};

struct KeyInput {
    std::vector<KeyPress> pressed; // this frame, in order
    bool command_held = false;
    bool wants_text = false; // a text field has the keyboard
    bool popup_open = false;
};

enum class ScrollSpeed { Slow, Normal, Fast };
float arrow_step(ScrollSpeed speed);

void shortcuts(DocView& view, const KeyInput& in, ScrollSpeed speed);

} // namespace quillery::canvas
