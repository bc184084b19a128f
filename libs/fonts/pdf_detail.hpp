// Helpers shared by the sources of the font reader; not for other components.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cos/document.hpp"
#include "fonts/utf.hpp"

namespace quillery::fonts::detail {

// The value of a key as written (references not followed); nullptr when absent.
const cos::Object* raw_entry(const cos::Dict& d, std::string_view key);
// The object resolved through the document; nullptr for an absent object.
cos::SharedObject resolved(const cos::Document& doc, const cos::Object* object);
cos::SharedObject resolved(const cos::Document& doc, const cos::Dict& d, std::string_view key);
// A direct object as it stands, a reference through the document (which
// shares what it loaded instead of copying).
const cos::Object& direct(const cos::Document& doc, const cos::Object& object,
                          cos::SharedObject& holder);
// A resolved number (an integer converted).
std::optional<double> number_in(const cos::SharedObject& object);
// Clamped to 0..4,294,967,295 and cut to an integer; NaN gives 0.
std::uint32_t clamp_u32(double v);
// Bytes read as UTF-8, each invalid sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

} // namespace quillery::fonts::detail
