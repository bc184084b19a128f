// The text-entry field: single- and multi-line, with a hint, password
// masking (on screen and in the accessibility record) and right-to-left
// alignment, its text laid out and drawn by the interface text layer.
#pragma once

#include "widgets/buttons.hpp"

#include <limits>
#include <string>

namespace quillery::widgets {

struct Field {
    explicit Field(std::string& b) : buffer(b) {}
    std::string& buffer;
    std::string_view hint;
    bool multiline = false;
    bool password = false;
    std::size_t rows = 0;                  // 0: 1 single-line, 4 multi-line
    float width = 200.0F;                  // infinity fills the available width
    std::size_t char_limit = std::numeric_limits<std::size_t>::max();
    std::string_view label;                // accessible name
    std::string_view id_salt;              // identity; the label when empty

    static Field single(std::string& b) { return Field(b); }
    static Field multi(std::string& b) {
        Field f(b);
        f.multiline = true;
        return f;
    }
};

struct FieldResponse : Response {
    bool changed = false;
};

FieldResponse show(const Field& field);

// The text as shown: one "•" per character when masked.
std::string masked(std::string_view utf8);

inline constexpr std::string_view mask_char = "\xE2\x80\xA2";

} // namespace quillery::widgets
