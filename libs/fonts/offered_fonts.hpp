// The stricter gate for font files the user brings for document text: on top
// of the embedding gate it refuses some families and any font whose name table
// names a barred provenance, and it requires an open licence declared in the
// name table. Faces of the installed font packs pass without the name checks.
#pragma once

#include <span>

#include "base/bytes.hpp"
#include "fonts/dorix.hpp"
#include "fonts/error.hpp"

namespace quillery::fonts {

FontResult<void> validate_document_input(base::ByteSpan program);
// The same against a given list of installed faces.
FontResult<void> validate_document_input(base::ByteSpan program,
                                         std::span<const DorixFont> installed);

} // namespace quillery::fonts
