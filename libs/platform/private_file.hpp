// Files that only this user may read (the control file with its token, the
// settings store), written whole or not at all.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace quillery::platform {

struct PlatformError {
    std::string message;
    std::string text() const { return message; }
};

template <class T>
using PlatformResult = Result<T, PlatformError>;

// Writes `bytes` to a new temporary file beside `path` (created with O_EXCL
// and O_NOFOLLOW, mode 0600), syncs it and renames it over `path`. A reader
// sees the old file or the whole new one, never a part; a link planted at the
// temporary name is refused, not followed.
PlatformResult<void> write_private_file(const std::filesystem::path& path, std::string_view bytes);

// Reads a whole file (at most `limit` bytes).
PlatformResult<std::string> read_file(const std::filesystem::path& path,
                                      std::size_t limit = 64u << 20);

// `count` bytes from the system's cryptographic source, as lower-case
// hexadecimal digits (two per byte).
PlatformResult<std::string> random_hex(std::size_t count);

// Equality of two texts in time that depends only on their lengths.
bool equal_constant_time(std::string_view a, std::string_view b);

} // namespace quillery::platform
