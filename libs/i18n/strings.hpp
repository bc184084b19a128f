// Small text helpers shared by the catalogue reader, the search vocabulary
// and the rewrap step.
#pragma once

#include <string_view>
#include <vector>

namespace quillery::i18n {

// The pieces between separators; n separators give n + 1 pieces (empty ones kept).
std::vector<std::string_view> split(std::string_view text, char separator);
// Whether a line is empty or only Unicode White_Space.
bool is_blank(std::string_view line);

} // namespace quillery::i18n
