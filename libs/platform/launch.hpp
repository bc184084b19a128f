// Opening files, folders and links with the desktop's own opener.
#pragma once

#include <string>
#include <vector>

#include "platform/private_file.hpp"

namespace quillery::platform {

// Starts `argv[0]` (looked up in PATH) with exactly these arguments, never
// through a shell, and does not wait for it.
PlatformResult<void> spawn_detached(const std::vector<std::string>& argv);

// xdg-open on a file, folder or link.
PlatformResult<void> open_external(const std::string& target);

// Shows a file in the desktop's file manager: its folder opened with
// xdg-open (the file itself is not selected on every desktop).
PlatformResult<void> reveal(const std::string& file);

} // namespace quillery::platform
