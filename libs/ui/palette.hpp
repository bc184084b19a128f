// The command palette's list: every command of the table scored against what
// the user typed, best first, at most twelve.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/commands.hpp"

namespace quillery::ui {

struct PaletteHit {
    std::uint32_t score = 0; // lower is better
    std::string label;
    std::string secondary; // the shortcut, else the command's menu, else "Command"
    std::string id;
    bool available = true;
};

inline constexpr std::size_t kPaletteHits = 12;
// A match found only through the command id ranks after the same match through a label.
inline constexpr std::uint32_t kIdPenalty = 50;

std::vector<PaletteHit> palette_hits(std::string_view query,
                                     const std::function<bool(const engine::commands::CommandSpec&)>& enabled);

} // namespace quillery::ui
