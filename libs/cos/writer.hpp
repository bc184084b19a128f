// The object syntax writer: PDF syntax of objects, and PDF date strings.
#pragma once

#include <cstdint>
#include <string>

#include "cos/object.hpp"

namespace quillery::cos {

// Appends the object's PDF syntax to `out`; never fails.
void serialize(const Object& object, ByteVector& out);
// Convenience: the syntax as a string.
std::string serialized(const Object& object);

} // namespace quillery::cos
