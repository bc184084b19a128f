// FontFile: the bytes of one font file, read once on first use and then kept
// for the rest of the process.
//
// The built-in faces are font files of Debian font packages (or made from them
// at build time); they are looked up by name in a fixed list of folders. A file
// that cannot be read gives a clear error each time it is asked for.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/bytes.hpp"
#include "fonts/error.hpp"

namespace quillery::fonts {

class FontFile {
public:
    // Font programs are at most 16 MiB; the largest built-in face (BIZ UDMincho) is about 6 MiB.
    static constexpr std::size_t MAX_BYTES = std::size_t{16} << 20;

    // A file looked up as `file_name` in each folder in turn. `label` names the
    // face in messages ("Inter Regular"); `remedy` tells how to get the file.
    FontFile(std::string label, std::string file_name, std::vector<std::filesystem::path> folders,
             std::string remedy);
    // A file whose bytes are already in memory (a font pack read earlier).
    FontFile(std::string label, base::SharedBuffer bytes);

    FontFile(const FontFile&) = delete;
    FontFile& operator=(const FontFile&) = delete;

    const std::string& label() const { return label_; }
    const std::string& file_name() const { return file_name_; }

    // The complete font file. The bytes stay valid until the process ends.
    FontResult<base::ByteSpan> bytes() const;
    // The path the bytes were read from, once bytes() has found the file.
    std::optional<std::filesystem::path> path() const;

private:
    void load() const;

    std::string label_;
    std::string file_name_;
    std::vector<std::filesystem::path> folders_;
    std::string remedy_;

    mutable std::once_flag once_;
    mutable base::SharedBuffer bytes_;
    mutable std::optional<std::filesystem::path> path_;
    mutable std::optional<FontError> error_;
};

// The folder beside the running program that may carry font files
// (<program folder>/../share/quillery/fonts); nothing when the program's own
// path is unknown.
std::optional<std::filesystem::path> program_font_folder();

} // namespace quillery::fonts
