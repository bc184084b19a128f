// Applies a look: stores its design tokens for the custom widgets and
// rewrites the toolkit's style so that its stock widgets match them. Also
// the hover and press feedback that buttons, rows and tiles share.
#pragma once

#include "widgets/tokens.hpp"

#include <imgui.h>

#include <utility>

namespace quillery::widgets {

// Installs the tokens and the toolkit style of the look in the current
// context. Cheap enough for a change of look, not meant for every frame.
void apply(ThemeKind kind);

// The toolkit style of a look (what apply installs).
ImGuiStyle style_of(const Tokens& t);

// Animated (hover, press) amounts of a widget, 0..1: hover follows "hovered
// or held", press follows "held"; 0.12 s and 0.06 s, eased out.
std::pair<float, float> press_track(ImGuiID id, bool hovered, bool held);

// Paints the feedback fill into the rectangle (nothing when transparent).
void wash(ImDrawList& list, ImVec2 min, ImVec2 max, float radius, bool selected, float hover,
          float press);

inline ImU32 col(Color32 c) { return to_imgui(c); }

} // namespace quillery::widgets
