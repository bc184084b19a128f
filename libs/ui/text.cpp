#include "ui/text.hpp"

#include <memory>

#include "base/log.hpp"
#include "gui_text/atlas_gl.hpp"
#include "gui_text/imgui_paint.hpp"
#include "gui_text/text_system.hpp"

namespace quillery::ui::text {

namespace {
std::unique_ptr<gui_text::TextSystem> g_text;
std::unique_ptr<gui_text::AtlasTexture> g_atlas;

gui_text::FontId font(float size) { return gui_text::FontId{size, gui_text::FontFamily::proportional()}; }

gui_text::Color32 colour_of(ImU32 c) {
    return gui_text::Color32::rgba(static_cast<std::uint8_t>(c & 0xFF), static_cast<std::uint8_t>((c >> 8) & 0xFF),
                                   static_cast<std::uint8_t>((c >> 16) & 0xFF),
                                   static_cast<std::uint8_t>((c >> 24) & 0xFF));
}
} // namespace

bool install() {
    auto system = gui_text::TextSystem::create();
    if (!system) {
        base::log::warn("quillery::ui", "interface fonts unavailable, using the built-in font: {}",
                        system.error().text());
        return false;
    }
    g_text = std::move(*system);
    g_atlas = std::make_unique<gui_text::AtlasTexture>();
    return true;
}

void begin_frame(float pixels_per_point) {
    if (g_text) g_text->begin_frame(pixels_per_point > 0 ? pixels_per_point : 1.0f);
}

void sync_atlas() {
    if (g_text) g_atlas->sync(g_text->atlas());
}

void shutdown() {
    g_atlas.reset();
    g_text.reset();
}

float line_height() { return g_text ? g_text->row_height(font(kBodySize)) : ImGui::GetFontSize(); }

ImVec2 measure(std::string_view s, float size) {
    if (!g_text) return ImGui::CalcTextSize(s.data(), s.data() + s.size());
    const auto galley = g_text->layout_text(s, font(size), gui_text::Color32::rgba(0, 0, 0));
    const auto sz = galley->size();
    return ImVec2(sz.x, sz.y);
}

void draw(ImDrawList* list, ImVec2 pos, ImU32 colour, std::string_view s, float size) {
    if (!g_text) {
        list->AddText(pos, colour, s.data(), s.data() + s.size());
        return;
    }
    const auto galley = g_text->layout_text(s, font(size), colour_of(colour));
    gui_text::paint_galley(*list, *galley, gui_text::Vec2{pos.x, pos.y}, g_atlas->id(), g_text->atlas());
}

} // namespace quillery::ui::text
