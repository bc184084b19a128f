// The static table of the built-in icon set: 350 names with their SVG
// sources (24-unit view box, colour "currentColor"), generated at build time
// from the icon packages the set-up installs.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace quillery::widgets {

struct IconSource {
    std::string_view name;
    std::string_view svg; // empty when the packages could not be installed
};

inline constexpr std::size_t icon_count = 350;

extern const std::array<IconSource, icon_count> icon_table;
// How many entries have no source (0 in a build that could install the packages).
extern const std::size_t icon_sources_missing;

} // namespace quillery::widgets
