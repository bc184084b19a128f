// The checks a face of a font pack must pass before it is installed: its
// licence notice is the SIL Open Font License 1.1 (and, where the manifest pins
// it, exactly the expected file), its font file is exactly the one the manifest
// names by SHA-256, and the font is a usable standalone font of an allowed
// family and maker whose name table declares the OFL.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.hpp"
#include "fonts/confined_read.hpp"
#include "fonts/error.hpp"
#include "fonts/opentype.hpp"

namespace quillery::fonts::installed {

// An OFL notice is plain text; 128 KiB is many times the licence's length.
inline constexpr std::uint64_t MAX_NOTICE_BYTES = 131072;
// Font programs are at most 16 MiB.
inline constexpr std::uint64_t MAX_FONT_FILE_BYTES = 16777216;
// What one pack may read in all before it is refused.
inline constexpr std::uint64_t MAX_PACK_READ = 67108864;
// Name-table texts: at most this many records of one ID ...
inline constexpr std::size_t MAX_METADATA_RECORDS = 64;
// ... and at most this many bytes together.
inline constexpr std::size_t MAX_METADATA_BYTES = 65536;

struct InstalledFontFile {
    std::filesystem::path path; // canonical
    std::string family;         // as the manifest writes it
    std::string postscript_name;
};

struct ValidatedFont {
    std::string family;
    std::string style;
    std::vector<std::string> scripts;
    base::ByteVector data;
    InstalledFontFile file;
};

struct InstalledLicense {
    std::string pack;
    std::string family;
    std::string notice_text;
    std::string source_url;
    std::filesystem::path notice_path; // canonical
    std::string license;               // "OFL-1.1"
};

// One well-formed face line of a manifest.
struct FaceLine {
    std::string family;
    std::string style;
    std::string font_path;
    std::vector<std::string> scripts;
    std::string notice_path;
    std::string checksum; // 64 hexadecimal digits, either case
    std::string source;   // https:// address
};

// What a pack remembers while its face lines are validated.
struct PackState {
    std::string pack;
    std::map<std::string, std::string> pins; // notice path -> lowercase SHA-256
    struct Notice {
        std::filesystem::path path;
        std::string text;
    };
    std::map<std::string, Notice> notices;   // by notice path as written
    std::set<std::string> licensed_families; // families that have their licence record
    std::uint64_t start_budget = 0;          // the shared budget when the pack began
};

struct AcceptedFace {
    ValidatedFont font;
    std::optional<InstalledLicense> license; // for the first face of a family in the pack
};

// Validates one face line of a pack, reading its notice and font file through
// the budget.
FontResult<AcceptedFace> validate_face(const PackDir& dir, std::uint64_t& budget, PackState& state,
                                       const FaceLine& line);

std::string sha256_hex(base::ByteSpan bytes);

// The texts of every name record with the ID, in table order, ASCII-lowercased
// and joined without separator; the scan ends at a record whose text cannot
// be decoded.
FontResult<std::string> metadata_text(const OpenTypeFace& face, std::uint16_t name_id);

// Whether the name's face key begins with a barred family prefix.
bool barred_family(std::string_view name);

// Noto families whose Monotype-made files are accepted.
bool requested_noto(std::string_view family);

// The one release of Frank Ruhl Libre whose font declares no licence in its
// name table but whose notice is pinned here.
struct LicenceException {
    std::string_view family;
    std::string_view source;        // 133-byte https:// address of the regular font file
    std::string_view notice_sha256; // of its OFL notice
    std::string_view author;        // what its copyright text must contain
};
extern const LicenceException FRANK_RUHL_LIBRE;

// Whether a face without a licence description falls under the exception.
bool licence_exception_holds(const LicenceException& exception, std::string_view family,
                             std::string_view source, std::string_view notice_sha256,
                             std::string_view copyright);

} // namespace quillery::fonts::installed
