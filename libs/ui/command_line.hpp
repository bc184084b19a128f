// The command line of the application: options, the control file, view
// options and the files to open.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quillery::ui {

struct CommandLine {
    std::vector<std::string> files;
    std::vector<std::pair<std::string, std::string>> options;
    std::optional<std::string> control_path;
    bool new_window = false;
    bool create_images = false;
    // Set when -h/--help or --version asked for text to print and nothing else.
    std::optional<std::string> print;
};

inline constexpr std::string_view kReleaseLabel = "0.8.0 r18";

std::string usage_text();
// Reads the arguments after the program path. "--" alone ends option
// reading: every later argument is a file, even one that starts with "--".
CommandLine parse_command_line(const std::vector<std::string>& args);
// A file:// URL as a path; anything else unchanged.
std::string file_url_to_path(const std::string& arg);
// Joins paths that were split at spaces when the joined path names a file.
std::vector<std::string> rejoin_split_paths(const std::vector<std::string>& files);
// Absolute paths against `cwd`, without resolving links or "..".
std::vector<std::string> absolute_paths(const std::vector<std::string>& files,
                                        const std::filesystem::path& cwd);

} // namespace quillery::ui
