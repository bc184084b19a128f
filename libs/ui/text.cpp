#include "ui/text.hpp"

namespace quillery::ui::text {

// Until the shaped text layer is in this build, the toolkit's built-in font
// draws the strings.
void install(float) {}

float line_height() { return ImGui::GetFontSize(); }

ImVec2 measure(std::string_view s) { return ImGui::CalcTextSize(s.data(), s.data() + s.size()); }

void draw(ImDrawList* list, ImVec2 pos, ImU32 colour, std::string_view s) {
    list->AddText(pos, colour, s.data(), s.data() + s.size());
}

} // namespace quillery::ui::text
