// Check boxes and radio rows with the application's own look, mirrored
// (box at the right, label to its left) in a right-to-left interface. The
// caller owns the flag or value.
#pragma once

#include "widgets/buttons.hpp"

namespace quillery::widgets {

// Flips `value` when clicked.
Response checkbox(std::string_view label, bool& value);
// A radio button; never writes anything itself.
Response radio(std::string_view label, bool selected);

// The radio row of one value of a set: writes `mine` into `current` when
// clicked.
template <class T>
Response radio_value(T& current, const T& mine, std::string_view label) {
    Response r = radio(label, current == mine);
    if (r.clicked)
        current = mine;
    return r;
}

} // namespace quillery::widgets
