// The incremental update: the bytes of the file a document was opened from,
// unchanged, followed by the objects of its pending edits, one
// cross-reference section for them and a trailer chained to the file's newest
// section with /Prev. Earlier revisions stay readable and signed byte ranges
// stay untouched. A document that no update can express (made from scratch,
// encryption set or removed, or marked for a full rewrite) is written as a
// full rewrite instead. The document is only read.
//
//   WriteOptions options;
//   options.mod_date = pdf_date(now);
//   options.free_unlinked = true;
//   CosResult<ByteVector> bytes = write_incremental(doc, options);
#pragma once

#include "cos/document.hpp"
#include "cos/error.hpp"
#include "cos/write_security.hpp"
#include "cos/writer_full.hpp"

namespace quillery::cos {

CosResult<ByteVector> write_incremental(const Document& document, const WriteOptions& options);

namespace detail {
// The update with the encryption state given explicitly instead of taken from
// the document's active writing slot.
CosResult<ByteVector> write_incremental(const Document& document, const WriteOptions& options,
                                        const WriteSecurity& security);
} // namespace detail

} // namespace quillery::cos
