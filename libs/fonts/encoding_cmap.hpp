// Encoding CMaps of composite fonts: the CMap text of a font's /Encoding
// stream, and the predefined CMaps (90ms-RKSJ-H, UniJIS-UCS2-H, ...) that
// fonts name instead, read from the CMap files of the poppler-data package
// with their usecmap chains. Also the Unicode text of the CIDs of the Adobe
// character collections, from the same package.
//
// Predefined data is read once per process and shared, behind a mutex.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.hpp"
#include "fonts/pdf.hpp"

namespace quillery::fonts {

// A usecmap chain is at most this deep (the predefined CMaps use one or two).
inline constexpr unsigned MAX_USECMAP_DEPTH = 8;
// A predefined CMap or CID text file is at most this long (the largest is about 300 KiB).
inline constexpr std::uintmax_t MAX_PREDEFINED_FILE = std::uintmax_t{4} << 20;
// A character collection names at most this many CIDs (Adobe-Japan1 has 23,058).
inline constexpr std::size_t MAX_COLLECTION_CIDS = 65'536;
// At most this many predefined CMaps and collections are kept per process.
inline constexpr std::size_t MAX_CACHED_PREDEFINED = 256;

// What an Encoding CMap says: its codespace ranges in the order read and its
// cidrange and cidchar entries in lookup order (the first covering entry
// decides; a usecmap parent's entries come after the CMap's own).
struct EncodingCMap {
    std::vector<CodeRange> codespace;
    std::vector<Spans<std::uint32_t>::Entry> cids;
    std::string collection; // "Adobe-Japan1" for predefined CMaps, else empty
};

// Sorts codespace ranges by byte length, keeping the order of equal lengths.
void sort_by_length(std::vector<CodeRange>& ranges);

// Reads Encoding CMap text; `depth` counts the usecmap levels above it.
void read_encoding_cmap(base::ByteSpan text, EncodingCMap& out, unsigned depth = 0);

// The predefined CMap of that name; nothing when the name is not a plain
// CMap name or no CMap file of that name exists. Identity-H and Identity-V
// are built in.
std::shared_ptr<const EncodingCMap> predefined_cmap(std::string_view name);

// The text of each CID of a character collection ("Adobe-Japan1"); nothing
// when the collection is unknown.
std::shared_ptr<const CidCollectionText> collection_text(std::string_view collection);

// Where the predefined files are looked for.
std::vector<std::filesystem::path> cmap_folders();
std::vector<std::filesystem::path> cid_text_folders();

} // namespace quillery::fonts
