#include "widgets/appearance.hpp"

#include "widgets/buttons.hpp"
#include "widgets/context.hpp"
#include "widgets/theme.hpp"
#include "widgets/toggles.hpp"

#include "i18n/translate.hpp"

#include <imgui_internal.h>

#include <cmath>

namespace quillery::widgets {

namespace {

void fill(ImDrawList& dl, float x0, float y0, float x1, float y1, Color32 c, float r) {
    dl.AddRectFilled({x0, y0}, {x1, y1}, col(c), r);
}

constexpr float miniature_height = 118.0F;

} // namespace

void paint_miniature(ImDrawList& dl, float x, float y, float w, const Tokens& t) {
    const Color32 white = Color32::rgb(255, 255, 255);
    float L = std::round(0.16F * w);
    float R = std::round(0.22F * w);
    fill(dl, x, y, x + w, y + miniature_height, t.surface, 3);
    fill(dl, x, y, x + w, y + 12, t.bg, 0);
    fill(dl, x + 6, y + 3, x + 42, y + 12, t.bg, 2);
    fill(dl, x + 9, y + 6, x + 29, y + 8, t.text, 1);
    dl.AddCircleFilled({x + w - 7, y + 6}, 2.5F, col(t.icon));
    fill(dl, x, y + 12, x + w, y + 24, t.bg, 0);
    for (int k = 0; k < 8; ++k)
        fill(dl, x + 8 + 9.0F * k, y + 15.5F, x + 13 + 9.0F * k, y + 20.5F, k == 0 ? t.accent : t.icon, 1);
    fill(dl, x, y + 25, x + L, y + miniature_height, t.bg, 0);
    for (int i = 0; i < 3; ++i) {
        float ty = y + 31 + 26.0F * i;
        float tx = x + L / 4;
        if (i == 1)
            fill(dl, tx - 2, ty - 2, tx + L / 2 + 2, ty + 22, t.selection, 2);
        fill(dl, tx, ty, tx + L / 2, ty + 20, white, 1);
        dl.AddRect({tx, ty}, {tx + L / 2, ty + 20}, col(Color32::rgb(220, 226, 238)), 1, 0, 0.5F);
    }
    float rx = x + w - R;
    fill(dl, rx, y + 25, x + w, y + miniature_height, t.bg, 0);
    fill(dl, rx + 5, y + 30, rx + 5 + R / 2, y + 32.5F, t.text, 1);
    for (float ly : {39.0F, 47.0F, 55.0F, 63.0F})
        fill(dl, rx + 5, y + ly, rx + 5 + 0.7F * R, y + ly + 2, t.text_muted, 1);
    fill(dl, x + L, y + 25, rx, y + miniature_height, t.surface_muted, 0);
    float pw = 0.77F * 83;
    float px = x + L + ((rx - (x + L)) - pw) / 2;
    float py = y + 30;
    fill(dl, px + 1, py + 1, px + pw + 1, py + 84, t.shadow, 1);
    fill(dl, px, py, px + pw, py + 83, white, 1);
    fill(dl, px + 6, py + 7, px + 6 + pw / 2, py + 10, Color32::rgb(48, 48, 48), 1);
    for (int k = 0; k < 8; ++k) {
        float end = (k == 3 || k == 7) ? 0.45F : 0.8F;
        fill(dl, px + 6, py + 15 + 6.0F * k, px + end * pw, py + 16.5F + 6.0F * k, Color32::rgb(96, 96, 96), 1);
    }
}

bool card(std::string_view title, bool selected, const std::vector<CardVariant>& variants) {
    Tokens t = current_tokens();
    Tokens preview = Tokens::of(variants.empty() ? ThemeKind::Light : variants.front().kind);
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    ImVec2 at = window->DC.CursorPos;
    float width = std::max(ImGui::GetContentRegionAvail().x, 40.0F);
    ImDrawList& dl = *window->DrawList;
    dl.ChannelsSplit(2);
    dl.ChannelsSetCurrent(1);
    bool clicked = false;
    ImGui::BeginGroup();
    ImGui::SetCursorScreenPos({at.x + 8, at.y + 8});
    float inner = width - 16;
    // title row
    TextStyle title_style{12.5F, Weight::Semibold};
    ImVec2 ts = text_size(title, title_style);
    bool rtl = widget_context().rtl;
    ImVec2 row = ImGui::GetCursorScreenPos();
    draw_text(dl, rtl ? ImVec2{row.x + inner - ts.x, row.y} : row, title, title_style, t.text);
    if (selected) {
        std::string_view active = i18n::t("Active");
        ImVec2 as = text_size(active, {13.0F});
        float ax = rtl ? row.x + inner - ts.x - 8 - as.x : row.x + ts.x + 8;
        draw_text(dl, {ax, row.y}, active, {13.0F}, t.accent_strong);
    }
    ImGui::Dummy({inner, ts.y + 4});
    ImVec2 mini = ImGui::GetCursorScreenPos();
    paint_miniature(dl, mini.x, mini.y, inner, preview);
    ImGui::Dummy({inner, miniature_height + 4});
    for (const CardVariant& v : variants)
        clicked = radio(i18n::t(v.label), v.kind == preview.kind).clicked || clicked;
    ImGui::Dummy({inner, 8});
    ImGui::EndGroup();
    ImVec2 end{at.x + width, ImGui::GetItemRectMax().y};
    ImGuiID id = window->GetID(title.data(), title.data() + title.size());
    ImRect bb(at, end);
    ImGui::SetCursorScreenPos(at);
    ImGui::ItemSize(bb.GetSize());
    bool hovered = false, held = false;
    if (ImGui::ItemAdd(bb, id)) {
        clicked = ImGui::ButtonBehavior(bb, id, &hovered, &held, ImGuiButtonFlags_AllowItemOverlap) || clicked;
        report(Role::Button, title, selected);
    }
    if (hovered)
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    dl.ChannelsSetCurrent(0);
    dl.AddRectFilled(at, end, col(t.card), 6);
    dl.AddRect({at.x + 0.5F, at.y + 0.5F}, {end.x - 0.5F, end.y - 0.5F}, col(selected ? t.accent : t.border), 6, 0,
               1.0F);
    dl.ChannelsMerge();
    return clicked;
}

void appearance_mode_row(ThemePreference current, const RunCommand& run) {
    static constexpr std::pair<std::string_view, std::string_view> rows[] = {
        {"Use system setting", "view.theme.system"},
        {"Light", "view.theme.light"},
        {"Dark", "view.theme.dark"},
    };
    Tokens t = current_tokens();
    ImVec2 at = ImGui::GetCursorScreenPos();
    std::string_view label = i18n::t("Appearance mode");
    ImVec2 ls = text_size(label, {13.0F});
    draw_text(*ImGui::GetWindowDrawList(), {at.x, at.y + 14}, label, {13.0F}, t.text, Align::LeftCenter);
    ImGui::SetCursorScreenPos({at.x + ls.x + 12, at.y});
    std::string_view shown = i18n::t(rows[static_cast<std::size_t>(current)].first);
    Response r = pill_button(shown, false);
    ImGuiID popup = ImHashStr("appearance-mode", 0, r.id);
    if (r.clicked)
        ImGui::OpenPopupEx(popup);
    ImGui::SetNextWindowPos({r.min.x, r.max.y});
    if (ImGui::BeginPopupEx(popup, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar |
                                       ImGuiWindowFlags_NoSavedSettings)) {
        for (std::size_t i = 0; i < 3; ++i) {
            if (i == static_cast<std::size_t>(current)) {
                ImVec2 p = ImGui::GetCursorScreenPos();
                ImGui::GetWindowDrawList()->AddRectFilled(p, {p.x + 180, p.y + 26}, col(t.selection), 4);
            }
            if (menu_item(i18n::t(rows[i].first), "").clicked) {
                run(rows[i].second);
                ImGui::CloseCurrentPopup();
            }
        }
        ImGui::EndPopup();
    }
}

void theme_cards_row(ThemeKind current, const RunCommand& run) {
    float avail = ImGui::GetContentRegionAvail().x;
    float gap = 12;
    float w = (avail - gap) / 2;
    bool rtl = widget_context().rtl;
    ImVec2 at = ImGui::GetCursorScreenPos();
    auto draw = [&](bool dark, float x) {
        ImGui::SetCursorScreenPos({x, at.y});
        ImGui::BeginChild(dark ? "dark-card" : "light-card", {w, 200}, false,
                          ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoBackground);
        bool clicked = dark ? card(i18n::t("Dark theme"), current == ThemeKind::Dark,
                                   {{ThemeKind::Dark, "Dark gray"}})
                            : card(i18n::t("Light theme"), current == ThemeKind::Light,
                                   {{ThemeKind::Light, "Light gray"}});
        ImGui::EndChild();
        if (clicked)
            run(dark ? "view.theme.dark" : "view.theme.light");
    };
    draw(false, rtl ? at.x + w + gap : at.x);
    draw(true, rtl ? at.x : at.x + w + gap);
    ImGui::SetCursorScreenPos({at.x, at.y + 200});
    ImGui::Dummy({avail, 0});
}

} // namespace quillery::widgets
