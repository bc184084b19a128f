// Where the application keeps its per-user data, and the portable-mode rule
// that moves it beside the executable.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace quillery::platform {

namespace fs = std::filesystem;

// The per-user data location for `name`: $XDG_DATA_HOME/name, or
// ~/.local/share/name; white space in the name becomes "-". Absent when
// neither variable gives an absolute folder.
std::optional<fs::path> user_data_dir(std::string_view name);

// The folder for sockets and other per-session files: $XDG_RUNTIME_DIR when
// it is absolute, otherwise a private folder under the temporary folder.
std::optional<fs::path> runtime_dir();

// The portable-mode refusal: a marker was found but its data folder could not
// be written.
struct Unwritable {
    fs::path marker;
    fs::path folder;
    std::string error;
    std::string text() const;
};

struct Portable {
    std::optional<fs::path> data_folder;
    std::optional<Unwritable> refusal;
    bool on() const { return data_folder.has_value(); }
};

namespace portable {
// The marker beside the executable: "portable.txt", then "VelqoPDF.portable";
// only regular files count.
std::optional<fs::path> find_marker(const fs::path& folder);
// The decision for an executable folder (absent: off).
Portable resolve(const std::optional<fs::path>& exe_folder);
// The decision for this process, computed once.
const Portable& current();
} // namespace portable

// The settings folder: the portable data folder, else the per-user "VelqoPDF".
std::optional<fs::path> settings_dir();

// Moves the per-user folder of the earlier name to the current one when only
// the old one exists. Returns the text of what was done, or nothing.
std::optional<std::string> move_legacy_settings();

} // namespace quillery::platform
