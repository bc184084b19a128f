// The linearized ("fast web view") writer: a complete new file laid out so
// that a reader can show the first page before the rest has arrived, with a
// first-page cross-reference section, hint tables and a main table, never
// object streams or a cross-reference stream.
//
// It is a full rewrite: every object reachable from the trailer is
// classified (document-level, first page, each later page, shared, the
// rest), renumbered, encoded once and laid out; values known only after
// layout are written as ten-digit placeholders and patched in place. The
// caller's document is never changed. Encrypted and signed documents and a
// few structures the layout cannot express are refused ("fast web view: ...").
//
//   CosResult<ByteVector> bytes = write_linearized(doc, WriteOptions{});
//   if (bytes) QTRY(check_linearization(*bytes));   // what a save accepts
#pragma once

#include "cos/document.hpp"
#include "cos/error.hpp"
#include "cos/writer_full.hpp"

namespace quillery::cos {

// Reads `mod_date` (stamped into Info) and `id_seed` of the options.
CosResult<ByteVector> write_linearized(const Document& document, const WriteOptions& options);

namespace linearized {

// Limits of one write, each refused with its own message.
// Objects reachable from the trailer.
inline constexpr std::size_t max_reachable_objects = 1'000'000;
// Objects reached from /AcroForm.
inline constexpr std::size_t max_form_dependencies = 1'000'000;
// The page closures together: pages times the objects each needs.
inline constexpr std::size_t max_page_relationships = 1'000'000;

} // namespace linearized

} // namespace quillery::cos
