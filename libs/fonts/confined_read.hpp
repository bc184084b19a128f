// Confined, bounded reading of the files of a font pack.
//
// Every file of a pack (its manifest, its licence notices, its font files) is
// read through read_bounded: the path the manifest writes is walked one
// component at a time from the pack's own directory with openat and
// O_NOFOLLOW, each component checked on the opened descriptor, so neither a
// symbolic link nor a swap of a component between a check and the open can lead
// the read outside the pack. Every read is charged to a byte budget that the
// caller shares between all packs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/bytes.hpp"
#include "fonts/error.hpp"

namespace quillery::fonts::installed {

// A manifest path is at most this long: deeper or longer paths serve no pack.
inline constexpr std::size_t MAX_PACK_PATH = 1024;

// An open pack directory: the descriptor every read starts from and the
// canonical path it was opened at.
class PackDir {
public:
    // Opens a directory without following a link at its last component.
    static FontResult<PackDir> open(const std::filesystem::path& canonical);

    PackDir(PackDir&& other) noexcept;
    PackDir& operator=(PackDir&& other) noexcept;
    PackDir(const PackDir&) = delete;
    PackDir& operator=(const PackDir&) = delete;
    ~PackDir();

    int fd() const { return fd_; }
    const std::filesystem::path& path() const { return path_; }

private:
    PackDir(int fd, std::filesystem::path path)
        : fd_(fd)
        , path_(std::move(path)) {}

    int fd_ = -1;
    std::filesystem::path path_;
};

// The canonical path of a file named by a relative manifest path, reached from
// the pack directory without links, "." or ".." segments; or why not.
FontResult<std::filesystem::path> confined(const PackDir& pack, std::string_view relative);

struct BoundedFile {
    std::filesystem::path path; // canonical
    base::ByteVector bytes;
};

// Reads a whole regular file of the pack of 1 to `limit` bytes that also fits
// the budget left. The budget drops by what was read (never below 0), also when
// the file is then refused because it changed while being read.
FontResult<BoundedFile> read_bounded(const PackDir& pack, std::string_view relative,
                                     std::uint64_t limit, std::uint64_t& budget);

} // namespace quillery::fonts::installed
