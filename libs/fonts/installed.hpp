// The installed font-pack catalogue.
//
// Optional font packs are folders inside the folder "fonts" beside the program.
// Each pack holds font files, the SIL Open Font License notices covering them,
// and "manifest.txt", which lists every face with the SHA-256 of its file and
// the address it was obtained from. Once per process, on first demand, the
// packs are read, and the faces of every pack that passes all checks are kept;
// a pack loads whole or not at all, and a refused pack is logged as a warning
// under "quillery_fonts::installed" with its reason. Nothing in a pack is ever
// written, moved or deleted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fonts/dorix.hpp"
#include "fonts/pack_validation.hpp"

namespace quillery::fonts {

// The faces of the installed font packs, in catalogue order; they live until
// the process ends.
std::span<const DorixFont> installed_faces();

namespace installed {

// The fonts folder holds at most this many entries: packs are few and large.
inline constexpr std::size_t MAX_PACK_ENTRIES = 32;
// All packs together read at most 256 MiB.
inline constexpr std::uint64_t MAX_TOTAL_READ = 268435456;
// A manifest is at most 256 KiB.
inline constexpr std::uint64_t MAX_MANIFEST_BYTES = 262144;
// One face line, trimmed, is at most 8 KiB.
inline constexpr std::size_t MAX_FACE_LINE = 8192;
// One pack lists at most 128 faces ...
inline constexpr std::size_t MAX_PACK_FACES = 128;
// ... and all packs together at most 512.
inline constexpr std::size_t MAX_INSTALLED_FACES = 512;
// At most 128 notice checksums per pack.
inline constexpr std::size_t MAX_NOTICE_PINS = 128;
// Pack names are at most 80 bytes.
inline constexpr std::size_t MAX_PACK_NAME = 80;
// Family and style names are at most 128 bytes each.
inline constexpr std::size_t MAX_FAMILY_BYTES = 128;
// A face lists 1 to 16 script codes.
inline constexpr std::size_t MAX_FACE_SCRIPTS = 16;
// A source address is 8 to 2,048 bytes.
inline constexpr std::size_t MIN_SOURCE_BYTES = 8;
inline constexpr std::size_t MAX_SOURCE_BYTES = 2048;

// The log target of refused packs.
inline constexpr std::string_view LOG_TARGET = "quillery_fonts::installed";

struct Catalog {
    std::vector<DorixFont> faces;
    std::vector<InstalledLicense> licenses;
    std::vector<InstalledFontFile> files;
};

struct DirectoryReport {
    std::vector<ValidatedFont> fonts;
    std::vector<InstalledLicense> licenses;
    std::vector<std::string> skipped; // "installed font pack {} skipped: {}"
};

// This process's catalogue: built from <program folder>/fonts on the first
// call, the same for every later call.
const Catalog& catalog();

// Reads every pack of a fonts folder. Never fails: refusals are in `skipped`.
DirectoryReport inspect_directory(const std::filesystem::path& folder);

// Reads one pack: all of its faces, or the first reason to refuse it.
FontResult<DirectoryReport> load_pack(const std::filesystem::path& pack, std::string_view name,
                                      std::uint64_t& budget);

// Adds the skip message of a refused pack (or of the folder, "root") to the
// report and logs it.
void reject(DirectoryReport& report, std::string_view name, std::string_view message);

// Turns a report into a catalogue whose faces live until the process ends.
Catalog into_catalog(DirectoryReport report);

// The notice checksums of a manifest, by notice path; or the reason to refuse.
FontResult<std::map<std::string, std::string>> read_pins(std::string_view manifest);

// One face line, trimmed, with its fields checked (not its files); or the
// reason to refuse. `faces_so_far` is the number of faces before it in the pack.
FontResult<FaceLine> parse_face_line(std::string_view line, std::size_t faces_so_far);

// The text of a line without Unicode white space at either end.
std::string_view trim_white(std::string_view text);

} // namespace installed
} // namespace quillery::fonts
