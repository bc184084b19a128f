// The object syntax writer: PDF syntax of objects, and PDF date strings.
//
// Every object the writers put in a file goes through these functions, and
// other components use them to turn single objects into bytes. They append to
// the caller's buffer, add no separators around the object, write single line
// feeds as line ends (never carriage returns) and never fail.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "cos/object.hpp"

namespace quillery::cos {

// Appends the object's PDF syntax to `out`; never fails.
void serialize(const Object& object, ByteVector& out);
// Convenience: the syntax as a string.
std::string serialized(const Object& object);

// Appends "<<", each entry as name, space and value, then ">>".
void write_dict(const Dict& dict, ByteVector& out);
// Appends "/" and the name's bytes, delimiters and bytes outside 0x21..0x7E
// written as "#" and two upper-case hexadecimal digits.
void write_name(std::string_view name, ByteVector& out);
// Appends "num gen obj\n", the object, "\nendobj\n".
void write_indirect(std::uint32_t num, std::uint16_t generation, const Object& object,
                    ByteVector& out);

// A PDF date "D:YYYYMMDDHHmmSSZ" in UTC for seconds since 1970-01-01T00:00:00Z.
// Every 64-bit count gives a date (proleptic Gregorian calendar).
std::string pdf_date(std::int64_t seconds);

} // namespace quillery::cos
