#include "ui_support/ui_text.hpp"

#include <cassert>

#include "ui_support/rtl_wrap.hpp"

namespace quillery::ui_support {
namespace {
thread_local UiText* t_current = nullptr;
} // namespace

void set_current_ui_text(UiText* ui) { t_current = ui; }
bool has_ui_text() { return t_current && t_current->system; }
UiText& current_ui_text() {
    assert(has_ui_text() && "the shell sets the UiText before widgets run");
    return *t_current;
}

void paint_text(ImDrawList& list, const TextShape& shape) {
    if (!shape.galley || !has_ui_text()) return;
    UiText& ui = current_ui_text();
    const gui_text::TextureAtlas& atlas = ui.system->atlas();
    if (ui.rtl_wrap) {
        for (const TextShape& s : rewrite(*ui.system, shape))
            gui_text::paint_galley(list, *s.galley, s.pos, ui.atlas_texture, atlas, s.options);
        return;
    }
    gui_text::paint_galley(list, *shape.galley, shape.pos, ui.atlas_texture, atlas, shape.options);
}

void paint_text(ImDrawList& list, gui_text::Vec2 pos, std::shared_ptr<const gui_text::Galley> galley,
                gui_text::PaintOptions options) {
    paint_text(list, TextShape{pos, std::move(galley), options, 0.0F});
}

} // namespace quillery::ui_support
