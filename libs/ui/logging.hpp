// The application's logger: every record on standard error and in the log
// file of this run (the two runs before keep theirs), with lines buffered
// until the file's folder is known.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/log.hpp"

namespace quillery::ui::logging {

// Installs the logger with the filter from QUILLERY_LOG (default
// "warn,quillery*=info").
void install();
// Opens logs/lumvo.log under `base`, keeping the two previous runs; writes
// what waited. Returns the file's path, or nothing (with a warning logged).
std::optional<std::filesystem::path> open_file(const std::filesystem::path& base);

// One line as the logger writes it (exposed for tests).
std::string format_line(std::string_view time, base::log::Level level, std::string_view thread,
                        std::string_view target, std::string_view message);
std::string shown_target(std::string_view target);

} // namespace quillery::ui::logging
