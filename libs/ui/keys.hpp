// Key names as scripts and the command table write them ("A", "Enter",
// "ArrowDown", "F5", "Plus"), and the keyboard's scan codes they stand for.
#pragma once

#include <optional>
#include <string_view>

namespace quillery::ui::keys {

std::optional<int> scancode_named(std::string_view name);
// The name of a scan code; empty for keys without one.
std::string_view name_of(int scancode);

} // namespace quillery::ui::keys
