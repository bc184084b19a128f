#include "widgets/help_links.hpp"

#include "widgets/context.hpp"

#include "i18n/translate.hpp"

#include <imgui_internal.h>

#include <cmath>

namespace quillery::widgets {

namespace {

// The mark: a rounded-square tile (1,024 units, corner 224) with a quill
// crossing a page.
constexpr std::string_view mark_svg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 1024 1024">)"
    R"(<rect width="1024" height="1024" rx="224" fill="#1b63e0"/>)"
    R"(<rect x="272" y="224" width="400" height="560" rx="40" fill="#ffffff"/>)"
    R"(<rect x="336" y="320" width="240" height="32" rx="16" fill="#9bb8f0"/>)"
    R"(<rect x="336" y="400" width="200" height="32" rx="16" fill="#9bb8f0"/>)"
    R"(<path d="M792 176 C600 256 480 448 432 704 L480 720 C560 512 664 352 816 224 Z" fill="#0f3d8c"/>)"
    R"(</svg>)";

} // namespace

std::optional<std::string_view> community_links() {
    std::optional<std::string_view> chosen;
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {8, 8});
    bool rtl = widget_context().rtl;
    float avail = ImGui::GetContentRegionAvail().x;
    ImVec2 start = ImGui::GetCursorScreenPos();
    float x = 0;
    float row_y = start.y;
    for (std::size_t k = 0; k < help_links.size(); ++k) {
        std::size_t i = rtl ? help_links.size() - 1 - k : k;
        const HelpLink& link = help_links[i];
        std::string_view label = i18n::t(link.label);
        float w = text_size(label, {12.5F, Weight::Medium}).x + 46;
        if (x > 0 && x + w > avail) { // wrap
            x = 0;
            row_y += 30 + 8;
        }
        float px = rtl ? start.x + avail - x - w : start.x + x;
        ImGui::SetCursorScreenPos({px, row_y});
        if (icon_pill(link.icon, label, link.primary).clicked)
            chosen = link.command;
        x += w + 8;
    }
    ImGui::SetCursorScreenPos({start.x, row_y + 30});
    ImGui::Dummy({avail, 0});
    ImGui::PopStyleVar();
    return chosen;
}

Response product_mark(float side) {
    Response r;
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems || !(side > 0) || !std::isfinite(side) || side > 4096)
        return r;
    r.min = window->DC.CursorPos;
    r.max = {r.min.x + side, r.min.y + side};
    r.id = window->GetID("##quillery-mark");
    ImGui::ItemSize({side, side});
    if (!ImGui::ItemAdd(ImRect(r.min, r.max), r.id))
        return r;
    r.hovered = ImGui::IsItemHovered();
    report(Role::Label, "Quillery");
    float ppp = ImGui::GetIO().DisplayFramebufferScale.x > 0 ? ImGui::GetIO().DisplayFramebufferScale.x : 1.0F;
    IconAtlas* atlas = widget_context().icons;
    if (!atlas)
        return r;
    auto e = atlas->get_image("quillery-mark", mark_svg, static_cast<int>(std::lround(side * ppp)));
    if (!e)
        return r;
    auto& page = atlas->pages()[e->page];
    window->DrawList->AddImage(page.texture ? page.texture : static_cast<void*>(&page), r.min, r.max,
                               {e->u0, e->v0}, {e->u1, e->v1});
    return r;
}

} // namespace quillery::widgets
