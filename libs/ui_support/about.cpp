#include "ui_support/about.hpp"

#include <algorithm>
#include <imgui_internal.h>

namespace quillery::ui_support {
namespace {

gui_text::FontId font(float size) { return {size, gui_text::FontFamily::proportional()}; }

struct Icon {
    ImTextureID texture{};
    gui_text::Vec2 size;
};
Icon& icon() {
    static Icon i;
    return i;
}

} // namespace

MenuItem menu_item_of(std::string_view label) {
    MenuItem m;
    m.parts.push_back({MenuPart::Kind::Text, std::string(label), false, {}, {}});
    return m;
}

MenuItem rtl_menu_item(MenuItem item, std::optional<std::string_view> shortcut, bool rtl) {
    if (rtl) {
        const MenuPart text{MenuPart::Kind::Text, std::string(shortcut.value_or("")), true, {}, {}};
        const MenuPart spacer{MenuPart::Kind::Spacer, {}, false, {}, {}};
        item.parts.insert(item.parts.begin(), {text, spacer});
    } else if (shortcut) {
        item.parts.push_back({MenuPart::Kind::Spacer, {}, false, {}, {}});
        item.parts.push_back({MenuPart::Kind::Text, std::string(*shortcut), true, {}, {}});
    }
    return item;
}

bool show_menu_item(const MenuItem& item, std::string_view id_text) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return false;
    UiText& ui = current_ui_text();
    const ImGuiStyle& st = ImGui::GetStyle();
    const float height = ImGui::GetFrameHeight();
    const float width = std::max(1.0F, ImGui::GetContentRegionAvail().x);
    const ImVec2 pos = window->DC.CursorPos;
    const ImRect bb(pos, ImVec2(pos.x + width, pos.y + height));
    ImGui::ItemSize(bb.GetSize());
    const ImGuiID id = window->GetID(id_text.data(), id_text.data() + id_text.size());
    if (!ImGui::ItemAdd(bb, id)) return false;
    bool hovered = false, held = false;
    const bool pressed = item.enabled && ImGui::ButtonBehavior(bb, id, &hovered, &held);
    if ((hovered && item.enabled) || item.selected)
        window->DrawList->AddRectFilled(bb.Min, bb.Max, ImGui::GetColorU32(ImGuiCol_HeaderHovered), st.FrameRounding);
    // Parts left to right; spacers share the width left over.
    std::vector<float> widths;
    std::vector<std::shared_ptr<const gui_text::Galley>> galleys;
    float fixed = 0.0F;
    std::size_t spacers = 0;
    for (const MenuPart& p : item.parts) {
        std::shared_ptr<const gui_text::Galley> g;
        float w = 0.0F;
        if (p.kind == MenuPart::Kind::Text) {
            g = ui.system->layout_text(p.text, font(ui.styles.body), gui_text::Color32::rgba(0, 0, 0));
            w = g->rect.width();
        } else if (p.kind == MenuPart::Kind::Image) {
            w = p.image_size.x;
        } else {
            ++spacers;
        }
        galleys.push_back(g);
        widths.push_back(w);
        fixed += w;
    }
    const float inner = width - 2.0F * st.FramePadding.x;
    const float gap = st.ItemInnerSpacing.x;
    const float spare = std::max(0.0F, inner - fixed - gap * static_cast<float>(item.parts.size() ? item.parts.size() - 1 : 0));
    float x = bb.Min.x + st.FramePadding.x;
    const gui_text::Color32 normal = from_imgui(st.Colors[item.enabled ? ImGuiCol_Text : ImGuiCol_TextDisabled]);
    const gui_text::Color32 weak = from_imgui(st.Colors[ImGuiCol_TextDisabled]);
    for (std::size_t i = 0; i < item.parts.size(); ++i) {
        const MenuPart& p = item.parts[i];
        if (p.kind == MenuPart::Kind::Spacer) {
            x += spare / static_cast<float>(spacers);
        } else if (p.kind == MenuPart::Kind::Image) {
            const float y = bb.Min.y + (height - p.image_size.y) / 2.0F;
            window->DrawList->AddImage(p.image, ImVec2(x, y), ImVec2(x + p.image_size.x, y + p.image_size.y));
        } else {
            gui_text::PaintOptions o;
            o.override_color = p.weak ? weak : normal;
            paint_text(*window->DrawList, {x, bb.Min.y + (height - galleys[i]->rect.height()) / 2.0F}, galleys[i], o);
        }
        x += widths[i] + gap;
    }
    return pressed;
}

std::string licences_copy_text(const std::vector<Licence>& licences) {
    std::string out;
    for (std::size_t i = 0; i < licences.size(); ++i) {
        if (i) out += "\n\n";
        out += licences[i].title;
        out += "\n\n";
        out += licences[i].text;
    }
    return out;
}

float licences_list_height(float screen_height) { return std::clamp(screen_height - 240.0F, 120.0F, 480.0F); }

void licences_view(const std::vector<Licence>& licences, bool english) {
    using namespace bidi;
    UiText& ui = current_ui_text();
    label(english ? LICENCES_EN : LICENCES_AR, !english, font(18.0F), LabelTone::Strong,
          english ? Align::Left : Align::Right);
    // The hint at one end of the row, "Copy all" at the other.
    const float row_height = ImGui::GetFrameHeight();
    ImGui::BeginChild("licences-hint", ImVec2(ImGui::GetContentRegionAvail().x, row_height + 8.0F), false,
                      ImGuiWindowFlags_NoScrollbar);
    const float full = ImGui::GetContentRegionAvail().x;
    const ImVec2 start = ImGui::GetCursorPos();
    const std::string_view hint = english ? "Select text to copy." : "حدّد النص لنسخه.";
    const std::string_view copy = english ? "Copy all" : "نسخ الكل";
    const BidiLayout hint_layout = BidiLayout::create(*ui.system, hint, !english, font(ui.styles.small), full);
    const float button_width = std::max(84.0F, BidiLayout::create(*ui.system, copy, !english, font(ui.styles.button), INFINITY).size.x +
                                                   2.0F * ImGui::GetStyle().FramePadding.x);
    // English: hint at the left, button at the right; Arabic: mirrored.
    ImGui::SetCursorPos(ImVec2(english ? start.x : start.x + full - hint_layout.size.x, start.y + 6.0F));
    label(hint, !english, font(ui.styles.small), LabelTone::Weak, english ? Align::Left : Align::Right);
    ImGui::SetCursorPos(ImVec2(english ? start.x + full - button_width : start.x, start.y));
    if (button(copy, !english, {ButtonKind::Look::Standard, false}, {84.0F, 28.0F}).clicked)
        ImGui::SetClipboardText(licences_copy_text(licences).c_str());
    ImGui::EndChild();
    const float height = licences_list_height(ImGui::GetIO().DisplaySize.y);
    ImGui::BeginChild("licences-list", ImVec2(0, height), false);
    for (std::size_t i = 0; i < licences.size(); ++i) {
        ImGui::PushID(static_cast<int>(i));
        ImGui::Dummy(ImVec2(1, 8));
        label(licences[i].title, false, font(ui.styles.body), LabelTone::Strong, Align::Left);
        label(licences[i].text, false, font(ui.styles.small), LabelTone::Normal, Align::Left);
        ImGui::Separator();
        ImGui::PopID();
    }
    ImGui::EndChild();
}

std::string website_label(std::string_view website) {
    while (website.starts_with("https://")) website.remove_prefix(8);
    return std::string(website);
}

bool link(std::string_view shown, std::string_view hover) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return false;
    UiText& ui = current_ui_text();
    gui_text::LayoutJob job = gui_text::LayoutJob::simple(std::string(shown), font(ui.styles.body),
                                                          from_imgui(ImGui::GetStyle().Colors[ImGuiCol_ButtonActive]),
                                                          INFINITY);
    const auto g = ui.system->layout(job);
    const float avail = ImGui::GetContentRegionAvail().x;
    ImVec2 pos = window->DC.CursorPos;
    pos.x += std::max(0.0F, (avail - g->rect.width()) / 2.0F); // centred in the About column
    const ImRect bb(pos, ImVec2(pos.x + g->rect.width(), pos.y + g->rect.height()));
    ImGui::ItemSize(ImVec2(avail, bb.GetHeight()));
    const ImGuiID id = window->GetID(hover.data(), hover.data() + hover.size());
    if (!ImGui::ItemAdd(bb, id)) return false;
    bool hovered = false, held = false;
    const bool pressed = ImGui::ButtonBehavior(bb, id, &hovered, &held);
    paint_text(*window->DrawList, {bb.Min.x, bb.Min.y}, g);
    if (hovered) {
        window->DrawList->AddLine(ImVec2(bb.Min.x, bb.Max.y), ImVec2(bb.Max.x, bb.Max.y),
                                  ImGui::GetColorU32(ImGuiCol_ButtonActive));
        ImGui::SetTooltip("%.*s", static_cast<int>(hover.size()), hover.data());
    }
    return pressed;
}

AboutAction branded_about_contents(const About& about, bool english) {
    using namespace bidi;
    UiText& ui = current_ui_text();
    AboutAction action = AboutAction::None;
    brand::about_icon();
    ImGui::Dummy(ImVec2(1, 6));
    label(about.name, false, font(24.0F), LabelTone::Strong, Align::Center);
    label(about.version + " \u00B7 " + about.edition, false, font(ui.styles.body), LabelTone::Normal, Align::Center);
    ImGui::Dummy(ImVec2(1, 10));
    label(about.tagline, !english, font(ui.styles.body), LabelTone::Normal, Align::Center);
    if (!about.website.empty() && link(website_label(about.website), about.website))
        action = AboutAction::OpenWebsite;
    ImGui::Dummy(ImVec2(1, 8));
    label(about.legal, !english, font(ui.styles.small), LabelTone::Weak, Align::Center);
    ImGui::Dummy(ImVec2(1, 10));
    const float avail = ImGui::GetContentRegionAvail().x;
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0F, (avail - 220.0F) / 2.0F));
    if (button(english ? LICENCES_EN : LICENCES_AR, !english, {ButtonKind::Look::Standard, false}, {220.0F, 30.0F})
            .clicked)
        action = AboutAction::OpenLicences;
    return action;
}

namespace brand {
void set_about_icon(ImTextureID texture, gui_text::Vec2 size) { icon() = {texture, size}; }
void about_icon() {
    const Icon& i = icon();
    if (!i.texture) return;
    const float avail = ImGui::GetContentRegionAvail().x;
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0F, (avail - i.size.x) / 2.0F));
    ImGui::Image(i.texture, ImVec2(i.size.x, i.size.y));
}
} // namespace brand

} // namespace quillery::ui_support
