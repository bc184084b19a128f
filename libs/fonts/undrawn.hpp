// Marks of text that the standard fonts could not draw: an annotation or form
// field dictionary records the first undrawable character under /QLUndrawn
// so that later readers can tell which objects show incomplete text and why.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "cos/object.hpp"

namespace quillery::fonts {

// The private key of the mark.
inline constexpr std::string_view UNDRAWN_KEY = "QLUndrawn";

// Sets the mark to the character (written afresh, in place when present), or
// removes it when given nothing.
void set_undrawn_mark(cos::Dict& dict, std::optional<char32_t> c);

// The marked character: the first character of a direct string value; nothing
// for an absent key, any other value (references are not followed) or an
// empty string.
std::optional<char32_t> undrawn_mark(const cos::Dict& dict);

// The first character (UTF-8 text) other than tab, line feed and carriage
// return that has no WinAnsiEncoding code.
std::optional<char32_t> first_undrawable(std::string_view text);

// The message shown to the user; `place` says where the text is.
std::string undrawable_message(std::string_view place, char32_t c);

} // namespace quillery::fonts
