#include "platform/paths.hpp"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <system_error>

#include "base/log.hpp"

namespace quillery::platform {

namespace {
constexpr std::string_view kTarget = "quillery::platform";

std::optional<fs::path> absolute_env(const char* name) {
    const char* v = std::getenv(name);
    if (!v || !*v) return std::nullopt;
    fs::path p(v);
    if (!p.is_absolute()) return std::nullopt;
    return p;
}

bool regular_file(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec) && !ec;
}

std::optional<fs::path> exe_folder() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec || !exe.has_parent_path()) return std::nullopt;
    return exe.parent_path();
}
} // namespace

std::optional<fs::path> user_data_dir(std::string_view name) {
    std::string folder(name);
    for (char& c : folder)
        if (c == ' ' || c == '\t' || c == '\n') c = '-';
    if (auto data = absolute_env("XDG_DATA_HOME")) return *data / folder;
    if (auto home = absolute_env("HOME")) return *home / ".local" / "share" / folder;
    return std::nullopt;
}

std::optional<fs::path> runtime_dir() {
    if (auto dir = absolute_env("XDG_RUNTIME_DIR")) return dir;
    std::error_code ec;
    fs::path tmp = fs::temp_directory_path(ec);
    if (ec) tmp = "/tmp";
    return tmp / ("quillery-" + std::to_string(::getuid()));
}

std::string Unwritable::text() const {
    return "portable mode is off: " + marker.string() + " was found, but " + folder.string() +
           " can't be written (" + error + "); settings are kept in the user folder instead";
}

namespace portable {

std::optional<fs::path> find_marker(const fs::path& folder) {
    for (const char* name : {"portable.txt", "VelqoPDF.portable"})
        if (regular_file(folder / name)) return folder / name;
    return std::nullopt;
}

Portable resolve(const std::optional<fs::path>& exe_folder) {
    if (!exe_folder) return {};
    const auto marker = find_marker(*exe_folder);
    if (!marker) return {};
    const fs::path data = *exe_folder / "VelqoPDFData";
    std::error_code ec;
    fs::create_directories(data, ec);
    if (!ec) {
        const fs::path probe = data / ".write-test";
        std::ofstream out(probe, std::ios::trunc);
        if (!out) {
            ec = std::error_code(errno ? errno : EACCES, std::generic_category());
        } else {
            out.close();
            std::error_code ignored;
            fs::remove(probe, ignored);
        }
    }
    if (ec) {
        Unwritable refusal{*marker, data, ec.message()};
        base::log::warn(kTarget, "{}", refusal.text());
        return Portable{std::nullopt, std::move(refusal)};
    }
    base::log::info(kTarget, "portable mode: settings are kept in {}", data.string());
    return Portable{data, std::nullopt};
}

const Portable& current() {
    static const Portable decision = resolve(exe_folder());
    return decision;
}

} // namespace portable

std::optional<fs::path> settings_dir() {
    const Portable& p = portable::current();
    if (p.data_folder) return p.data_folder;
    return user_data_dir("VelqoPDF");
}

std::optional<std::string> move_legacy_settings() {
    const auto old_dir = user_data_dir("PrintDorix");
    const auto new_dir = user_data_dir("VelqoPDF");
    if (!old_dir || !new_dir) return std::nullopt;
    std::error_code ec;
    if (!fs::is_directory(*old_dir, ec) || fs::exists(*new_dir, ec)) return std::nullopt;
    fs::create_directories(new_dir->parent_path(), ec);
    ec.clear();
    fs::rename(*old_dir, *new_dir, ec);
    std::string text = ec ? "moving " + old_dir->string() + " to " + new_dir->string() + ": " +
                                ec.message()
                          : "moved " + old_dir->string() + " to " + new_dir->string();
    if (ec)
        base::log::warn(kTarget, "{}", text);
    else
        base::log::info(kTarget, "{}", text);
    return text;
}

} // namespace quillery::platform
