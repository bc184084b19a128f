// write_atomically: the one way the program replaces or creates a file.
//
// The bytes go to a new temporary file in the target's folder, which is
// flushed to storage and then renamed over the target; the folder is flushed
// too, so that the new name survives a crash. Until the rename the target is
// untouched: a full disk, a file-size limit, a crash or a kill during the
// write leaves the old file as it was, and every failure removes the
// temporary file. An existing target's group, permission mode and extended
// attributes pass to the new file; a read-only target is refused.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "base/bytes.hpp"
#include "base/result.hpp"

namespace quillery::base {

// An input/output failure: the system error number (0 when none applies) and
// the text the user reads.
struct FileError {
    int code = 0;
    std::string message;
    std::string text() const { return message; }
    bool operator==(const FileError&) const = default;
};

// Where a producer writes the file's bytes, piece by piece.
class FileSink {
public:
    virtual ~FileSink() = default;
    virtual Result<void, FileError> write(ByteSpan bytes) = 0;
    Result<void, FileError> write(std::string_view text) { return write(as_span(text)); }
};

// Writes `bytes` over `target`.
Result<void, FileError> write_atomically(const std::filesystem::path& target, ByteSpan bytes);

// Writes what `produce` hands to the sink over `target`. When `produce`
// returns an error, nothing is published and that error is returned.
Result<void, FileError>
write_atomically(const std::filesystem::path& target,
                 const std::function<Result<void, FileError>(FileSink&)>& produce);

// The temporary name used beside `target` for the random number `key`:
// "." + file name + ".quillery-" + 16 hexadecimal digits + ".tmp". Exposed so
// that tests can recognise leftovers.
std::string temporary_name_for(const std::filesystem::path& target, std::uint64_t key);

} // namespace quillery::base
