#include "ui_support/mirrored.hpp"

#include <algorithm>
#include <cmath>
#include <imgui_internal.h>
#include <unordered_map>

#include "i18n/display_registry.hpp"
#include "i18n/language.hpp"
#include "ui_support/rtl_wrap.hpp"

namespace quillery::ui_support {
namespace {

thread_local int t_right_columns = 0;

gui_text::FontId body_font() { return {current_ui_text().styles.body, gui_text::FontFamily::proportional()}; }

struct Subtitle {
    std::vector<std::shared_ptr<const gui_text::Galley>> galleys;
    float width = 0.0F;
    float pixels_per_point = 0.0F;
    gui_text::Color32 color;
    bool truncated = false;
};
std::unordered_map<ImGuiID, Subtitle>& subtitle_cache() {
    static std::unordered_map<ImGuiID, Subtitle> cache;
    return cache;
}

} // namespace

bool interface_rtl() { return i18n::current().rtl(); }
bool right_aligned_column() { return t_right_columns > 0; }
RightAlignedColumn::RightAlignedColumn() { ++t_right_columns; }
RightAlignedColumn::~RightAlignedColumn() { --t_right_columns; }

void scope(const std::function<void()>& contents) {
    if (!interface_rtl()) {
        contents();
        return;
    }
    ImGui::BeginGroup();
    {
        const RightAlignedColumn column;
        contents();
    }
    ImGui::EndGroup();
}

void grid(std::string_view id, int columns, const std::function<void()>& cells) {
    const std::string sid(id);
    auto show = [&] {
        if (ImGui::BeginTable(sid.c_str(), std::max(1, columns), ImGuiTableFlags_SizingFixedFit)) {
            cells();
            ImGui::EndTable();
        }
    };
    if (!interface_rtl()) {
        show();
        return;
    }
    ImGui::BeginGroup();
    show();
    ImGui::EndGroup();
}

bool reading_grid(std::string_view id, int columns, const std::function<void()>& rows) {
    const std::string key = "reading-grid-width" + std::string(id);
    const ImGuiID sid = ImGui::GetID(key.c_str());
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const float avail = std::max(1.0F, ImGui::GetContentRegionAvail().x);
    const float stored = storage->GetFloat(sid, -1.0F);
    const float width = stored < 0.0F ? avail : std::clamp(stored, 1.0F, avail);
    if (interface_rtl()) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + avail - width);
    ImGui::BeginGroup();
    const std::string tid(id);
    if (ImGui::BeginTable(tid.c_str(), std::max(1, columns), ImGuiTableFlags_SizingFixedFit)) {
        rows();
        ImGui::EndTable();
    }
    ImGui::EndGroup();
    const float measured = std::clamp(ImGui::GetItemRectSize().x, 1.0F, avail);
    storage->SetFloat(sid, measured);
    return std::fabs(measured - width) > 0.5F;
}

void disclosure(std::string_view title, const std::function<void()>& body) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return;
    UiText& ui = current_ui_text();
    const ImGuiID id = window->GetID(title.data(), title.data() + title.size());
    ImGuiStorage* storage = ImGui::GetStateStorage();
    bool open = storage->GetBool(id, false);
    const float width = std::max(1.0F, ImGui::GetContentRegionAvail().x);
    const ImVec2 pos = window->DC.CursorPos;
    const ImRect bb(pos, ImVec2(pos.x + width, pos.y + 30.0F));
    ImGui::ItemSize(bb.GetSize());
    if (ImGui::ItemAdd(bb, id)) {
        bool hovered = false, held = false;
        if (ImGui::ButtonBehavior(bb, id, &hovered, &held)) {
            open = !open;
            storage->SetBool(id, open);
        }
        const bool rtl = interface_rtl();
        // The chevron (16 points) at the reading start of the row.
        const float cx = rtl ? bb.Max.x - 12.0F : bb.Min.x + 12.0F, cy = bb.GetCenter().y;
        const ImU32 col = ImGui::GetColorU32(ImGuiCol_Text);
        if (open)
            window->DrawList->AddTriangleFilled(ImVec2(cx - 5, cy - 3), ImVec2(cx + 5, cy - 3), ImVec2(cx, cy + 4), col);
        else if (rtl)
            window->DrawList->AddTriangleFilled(ImVec2(cx + 3, cy - 5), ImVec2(cx + 3, cy + 5), ImVec2(cx - 4, cy), col);
        else
            window->DrawList->AddTriangleFilled(ImVec2(cx - 3, cy - 5), ImVec2(cx - 3, cy + 5), ImVec2(cx + 4, cy), col);
        const auto g = ui.system->layout_text(title, {13.0F, gui_text::FontFamily::proportional()},
                                              from_imgui(ImGui::GetStyle().Colors[ImGuiCol_Text]));
        const float tx = rtl ? bb.Max.x - 24.0F - g->rect.width() : bb.Min.x + 24.0F;
        paint_text(*window->DrawList, {tx, cy - g->rect.height() / 2.0F}, g);
    }
    // Openness eases in with a cubic-out curve.
    const ImGuiID anim = id + 1;
    float t = storage->GetFloat(anim, open ? 1.0F : 0.0F);
    t = std::clamp(t + (open ? 1.0F : -1.0F) * ImGui::GetIO().DeltaTime / 0.1F, 0.0F, 1.0F);
    storage->SetFloat(anim, t);
    if (open) scope(body);
}

bool menu_button(std::string_view label, const std::function<void()>& contents) {
    const std::string text(label);
    if (!ImGui::BeginMenu(text.c_str())) return false;
    scope(contents);
    ImGui::EndMenu();
    return true;
}

SubtitleLines subtitle_lines(const std::vector<std::string>& pieces, float width,
                             const std::function<float(std::string_view)>& measure) {
    std::vector<std::string> finished;
    std::string current;
    const std::size_t n = std::min<std::size_t>(pieces.size(), 3);
    for (std::size_t i = 0; i < n; ++i) {
        const std::string& piece = pieces[i];
        const std::string candidate = current.empty() ? piece : piece + " \u00B7 " + current;
        if (measure(candidate) <= width) {
            current = candidate;
            continue;
        }
        if (!current.empty()) finished.push_back(current);
        current.clear();
        const auto us = units(piece, width, measure);
        const float space = measure(" ");
        std::vector<std::string> lines, line;
        float running = 0.0F;
        auto close = [&] {
            std::string joined;
            for (auto it = line.rbegin(); it != line.rend(); ++it) {
                if (!joined.empty()) joined += ' ';
                joined += *it;
            }
            lines.push_back(std::move(joined));
            line.clear();
            running = 0.0F;
        };
        for (auto it = us.rbegin(); it != us.rend(); ++it) {
            const float w = measure(*it);
            if (!line.empty()) {
                running += space;
                if (running + w > width + 0.5F) close();
            }
            line.push_back(*it);
            running += w;
        }
        close();
        current = lines.back();
        lines.pop_back();
        finished.insert(finished.end(), lines.begin(), lines.end());
    }
    if (!current.empty()) finished.push_back(current);
    SubtitleLines out;
    out.truncated = finished.size() >= 3;
    if (!finished.empty()) out.lines.push_back(finished[0]);
    if (finished.size() >= 2) out.lines.push_back(out.truncated ? "\u2026 " + finished[1] : finished[1]);
    return out;
}

bool card_subtitle(const std::vector<std::string>& pieces, gui_text::Rect rect, const gui_text::FontId& font,
                   gui_text::Color32 color) {
    if (pieces.empty()) return false;
    UiText& ui = current_ui_text();
    std::string key;
    for (const std::string& p : pieces) key += p + '\x1f';
    key += std::to_string(font.size);
    const ImGuiID id = ImHashStr(key.c_str(), key.size());
    const float w = rect.width();
    const float ppp = ui.system->pixels_per_point();
    Subtitle& s = subtitle_cache()[id];
    if (!(s.width == w && s.pixels_per_point == ppp && s.color == color && !s.galleys.empty())) {
        auto measure = [&](std::string_view t) { return ui.system->layout_text(t, font, color)->rect.width(); };
        const SubtitleLines lines = subtitle_lines(pieces, w, measure);
        s = Subtitle{{}, w, ppp, color, lines.truncated};
        for (const std::string& l : lines.lines) s.galleys.push_back(ui.system->layout_text(l, font, color));
    }
    ImDrawList& list = *ImGui::GetWindowDrawList();
    list.PushClipRect(ImVec2(rect.min.x, rect.min.y), ImVec2(rect.max.x, rect.max.y), true);
    float y = rect.min.y;
    for (const auto& g : s.galleys) {
        if (g->rows.empty() || g->rect.width() == 0.0F) continue;
        paint_text(list, {rect.max.x - g->rect.width(), y}, g);
        y += g->rect.height();
    }
    list.PopClipRect();
    return s.truncated;
}

bool toggle(bool& value, std::string_view label, bool radio) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return false;
    UiText& ui = current_ui_text();
    const ImGuiStyle& st = ImGui::GetStyle();
    const float icon = ImGui::GetFontSize();
    const float box_h = std::max(icon, ImGui::GetFrameHeight());
    const auto g = ui.system->layout_text(label, body_font(), from_imgui(st.Colors[ImGuiCol_Text]));
    const float w = g->rect.width() + st.ItemInnerSpacing.x + icon;
    const float h = std::max(box_h, g->rect.height());
    ImVec2 pos = window->DC.CursorPos;
    const float avail = ImGui::GetContentRegionAvail().x;
    if (right_aligned_column() && avail > w) pos.x += avail - w;
    const ImRect bb(pos, ImVec2(pos.x + w, pos.y + h));
    ImGui::ItemSize(ImVec2(bb.Max.x - window->DC.CursorPos.x, h));
    const ImGuiID id = window->GetID(label.data(), label.data() + label.size());
    if (!ImGui::ItemAdd(bb, id)) return false;
    bool hovered = false, held = false;
    bool changed = false;
    if (ImGui::ButtonBehavior(bb, id, &hovered, &held)) {
        if (!radio) {
            value = !value;
            changed = true;
        } else if (!value) {
            value = true;
            changed = true;
        }
    }
    if (changed) ImGui::MarkItemEdited(id);
    paint_text(*window->DrawList, {bb.Min.x, bb.Min.y + (h - g->rect.height()) / 2.0F}, g);
    // The box after the label, at the row's right end.
    const ImVec2 c(bb.Max.x - icon / 2.0F, bb.GetCenter().y);
    const ImU32 bg = ImGui::GetColorU32(hovered ? ImGuiCol_FrameBgHovered : ImGuiCol_FrameBg);
    const ImU32 border = ImGui::GetColorU32(ImGuiCol_Border);
    const ImU32 mark = ImGui::GetColorU32(ImGuiCol_CheckMark);
    if (radio) {
        window->DrawList->AddCircleFilled(c, icon / 2.0F, bg);
        window->DrawList->AddCircle(c, icon / 2.0F, border);
        if (value) window->DrawList->AddCircleFilled(c, icon / 3.0F, mark);
    } else {
        const ImVec2 a(c.x - icon / 2.0F, c.y - icon / 2.0F), b(c.x + icon / 2.0F, c.y + icon / 2.0F);
        window->DrawList->AddRectFilled(a, b, bg, 3.0F);
        window->DrawList->AddRect(a, b, border, 3.0F);
        if (value) {
            const ImVec2 pts[3] = {ImVec2(a.x + 3, c.y), ImVec2(c.x, b.y - 3), ImVec2(b.x - 3, a.y + 3)};
            window->DrawList->AddPolyline(pts, 3, mark, 0, 2.0F);
        }
    }
    return changed;
}

AboutAction branded_about(const About& about, bool english) {
    if (!interface_rtl()) {
        ImGui::BeginGroup();
        const AboutAction a = branded_about_contents(about, english);
        ImGui::EndGroup();
        return a;
    }
    // Right to left: the same contents with right-to-left paragraphs, each
    // piece centred.
    return branded_about_contents(about, false);
}

} // namespace quillery::ui_support
