// The full rewrite: a complete new file of the objects reachable from the
// trailer, renumbered from 1 in the order they are reached, every object at
// generation 0, optionally packed into object streams and ended with a
// cross-reference stream, otherwise ended with a classic table. The source
// document is only read.
//
//   WriteOptions options;                  // object streams, fresh /ID
//   options.mod_date = pdf_date(now);
//   CosResult<ByteVector> bytes = write_full_with_flate_level(doc, options, 6);
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "cos/document.hpp"
#include "cos/error.hpp"
#include "cos/object.hpp"
#include "cos/object_refs.hpp"
#include "cos/write_security.hpp"

namespace quillery::cos {

// The options shared by the full rewrite, the incremental update and the
// linearized writer.
struct WriteOptions {
    // A PDF date written as the Info dictionary's /ModDate.
    std::optional<std::string> mod_date;
    // When given, a new file identifier is a function of this seed and the
    // document's content, so that equal inputs give equal bytes (tests, and
    // reproducible output on purpose). When absent, fresh entropy from the
    // operating system is mixed in as well: two documents never share an
    // identifier, which RC4 encryption keyed through it relies on.
    std::optional<std::uint64_t> id_seed;
    // Pack objects into object streams and end with a cross-reference
    // stream; otherwise write every object directly and end with a table.
    bool object_streams = true;
    // Incremental update only: objects added by edits that nothing links to
    // are left out and their numbers marked free.
    bool free_unlinked = false;
};

// The Flate level of the object and cross-reference streams callers pass
// unless the user chose another.
inline constexpr std::uint8_t default_flate_level = 6;

// The whole document as a new file; `level` (at most 9) compresses only the
// object streams and the cross-reference stream made here.
CosResult<ByteVector> write_full_with_flate_level(const Document& document,
                                                  const WriteOptions& options, std::uint8_t level);

// Sets /ModDate in the Info dictionary (a pending edit of `document`), or adds
// a new Info dictionary holding only /ModDate when there is no indirect one.
// Nothing when the options carry no date.
void stamp_mod_date(Document& document, const WriteOptions& options);

// Gives the trailer a new /ID (two equal 16-byte hexadecimal strings) unless
// its /ID is already an array of two elements. The identifier hashes a sample
// of `file` (the bytes the document was opened from) and of `content` (what
// is being written), with the seed or, without one, fresh entropy.
void ensure_id(Dict& trailer, std::optional<std::uint64_t> seed, ByteSpan file, ByteSpan content);

// ensure_id for a file written under `security`. Certificate protection and
// AES-256 passwords derive no key from the identifier: a missing one is made
// as for a file in clear. RC4 and AES-128 passwords derived the file key from
// the identifier's first element as the reader takes it (document_id, empty
// when there is none): that identifier stays, written as two equal strings
// when the trailer's /ID is not an array of two strings.
void ensure_id_under(Dict& trailer, const WriteSecurity& security,
                     std::optional<std::uint64_t> seed, ByteSpan file, ByteSpan content);

namespace detail {
// The full rewrite with the encryption state given explicitly instead of
// taken from the document's active writing slot.
CosResult<ByteVector> write_full(const Document& document, const WriteOptions& options,
                                 std::uint8_t level, const WriteSecurity& security);
} // namespace detail

} // namespace quillery::cos
