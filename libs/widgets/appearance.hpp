// The appearance section of the preferences: an "Appearance mode" drop-down
// and two theme cards with a miniature of the window in each look. Neither
// changes the theme itself: a choice runs a theme command.
#pragma once

#include "widgets/tokens.hpp"

#include <imgui.h>

#include <functional>
#include <string_view>
#include <utility>
#include <vector>

namespace quillery::widgets {

struct CardVariant {
    ThemeKind kind;
    std::string_view label; // English
};

// One theme card; true when the card or one of its variant rows was clicked.
bool card(std::string_view title, bool selected, const std::vector<CardVariant>& variants);

// Paints the miniature of the window in the look of `t` into (x, y, w, 118).
void paint_miniature(ImDrawList& list, float x, float y, float w, const Tokens& t);

// Runs a command id ("view.theme.system", "view.theme.light", "view.theme.dark").
using RunCommand = std::function<void(std::string_view command_id)>;

void appearance_mode_row(ThemePreference current, const RunCommand& run);
void theme_cards_row(ThemeKind current, const RunCommand& run);

} // namespace quillery::widgets
