#include "fonts/font_file.hpp"

#include <fstream>
#include <system_error>

#include <fmt/format.h>

namespace quillery::fonts {
namespace {

bool font_signature(const base::ByteVector& bytes) {
    if (bytes.size() < 4) return false;
    const std::string_view magic(reinterpret_cast<const char*>(bytes.data()), 4);
    return magic == std::string_view("\0\1\0\0", 4) || magic == "OTTO" || magic == "true" ||
           magic == "ttcf";
}

} // namespace

FontFile::FontFile(std::string label, std::string file_name,
                   std::vector<std::filesystem::path> folders, std::string remedy)
    : label_(std::move(label))
    , file_name_(std::move(file_name))
    , folders_(std::move(folders))
    , remedy_(std::move(remedy)) {}

FontFile::FontFile(std::string label, base::SharedBuffer bytes)
    : label_(std::move(label)) {
    std::call_once(once_, [&] { bytes_ = std::move(bytes); });
}

FontResult<base::ByteSpan> FontFile::bytes() const {
    std::call_once(once_, [this] { load(); });
    if (error_) return std::unexpected(*error_);
    if (!bytes_) return std::unexpected(FontError(fmt::format("the font {} has no data", label_)));
    return base::ByteSpan(*bytes_);
}

std::optional<std::filesystem::path> FontFile::path() const {
    std::call_once(once_, [this] { load(); });
    return path_;
}

void FontFile::load() const {
    std::error_code ec;
    for (const std::filesystem::path& folder : folders_) {
        const std::filesystem::path candidate = folder / file_name_;
        if (!std::filesystem::is_regular_file(candidate, ec)) continue;
        const auto size = std::filesystem::file_size(candidate, ec);
        if (ec) continue;
        if (size > MAX_BYTES) {
            error_ = FontError(fmt::format("the font file {} of {} is larger than {} MiB",
                                           candidate.string(), label_, MAX_BYTES >> 20));
            return;
        }
        std::ifstream in(candidate, std::ios::binary);
        base::ByteVector bytes(static_cast<std::size_t>(size));
        if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size))) {
            error_ = FontError(fmt::format("the font file {} of {} could not be read",
                                           candidate.string(), label_));
            return;
        }
        if (!font_signature(bytes)) {
            error_ = FontError(fmt::format("the font file {} of {} is not an OpenType font",
                                           candidate.string(), label_));
            return;
        }
        bytes_ = base::share(std::move(bytes));
        path_ = candidate;
        return;
    }
    std::string places;
    for (const std::filesystem::path& folder : folders_)
        places += (places.empty() ? "" : ", ") + folder.string();
    error_ = FontError(fmt::format("the font {} is not available: {} was not found in {}{}{}",
                                   label_, file_name_, places.empty() ? "no folder" : places,
                                   remedy_.empty() ? "" : "; ", remedy_));
}

std::optional<std::filesystem::path> program_font_folder() {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || self.empty()) return std::nullopt;
    return self.parent_path().parent_path() / "share" / "quillery" / "fonts";
}

} // namespace quillery::fonts
