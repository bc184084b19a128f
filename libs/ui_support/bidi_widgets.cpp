#include "ui_support/bidi_widgets.hpp"

#include <algorithm>
#include <cmath>
#include <imgui_internal.h>

#include <unicode/uchar.h>

#include "fonts/utf.hpp"
#include "i18n/bidi_display.hpp"
#include "ui_support/mirrored.hpp"

namespace quillery::ui_support::bidi {
namespace {

enum class Class { Ltr, Rtl, Neutral };

bool in_arabic_ranges(char32_t c) {
    return (c >= 0x0600 && c <= 0x06FF) || (c >= 0x0750 && c <= 0x077F) || (c >= 0x08A0 && c <= 0x08FF) ||
           (c >= 0xFB50 && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF);
}

Class classify(char32_t c) {
    if ((c >= U'0' && c <= U'9') || (c >= 0x0660 && c <= 0x0669) || (c >= 0x06F0 && c <= 0x06F9))
        return Class::Ltr;
    const bool arabic = in_arabic_ranges(c) && c != 0x066B && c != 0x066C;
    if (!arabic) {
        if ((c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z')) return Class::Ltr;
        if (c > 0xA9 && u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC)) return Class::Ltr;
        return Class::Neutral;
    }
    return Class::Rtl;
}


bool has_arabic(std::string_view s) {
    bool any = false;
    fonts::utf::for_each(s, [&](char32_t c) { any = any || is_arabic_script(c); });
    return any;
}

std::shared_ptr<const gui_text::Galley> galley_of(gui_text::TextSystem& text, std::string_view s,
                                                  const gui_text::FontId& font) {
    // The placeholder colour is replaced by the paint colour.
    return text.layout_text(s, font, gui_text::Color32::rgba(64, 254, 0, 128));
}

struct PieceGalleys {
    std::vector<std::shared_ptr<const gui_text::Galley>> galleys;
    float width = 0.0F;
};

} // namespace

bool is_arabic_script(char32_t c) { return in_arabic_ranges(c); }

std::vector<Piece> pieces(std::string_view text, bool rtl) {
    std::vector<char32_t> chars;
    fonts::utf::for_each(text, [&](char32_t c) { chars.push_back(c); });
    std::vector<Class> cls;
    for (char32_t c : chars) cls.push_back(classify(c));
    const Class base = rtl ? Class::Rtl : Class::Ltr;
    for (std::size_t i = 0; i < cls.size();) {
        if (cls[i] != Class::Neutral) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < cls.size() && cls[j] == Class::Neutral) ++j;
        const Class before = i == 0 ? base : cls[i - 1];
        const Class after = j == cls.size() ? base : cls[j];
        const Class r = before == after ? before : base;
        for (std::size_t k = i; k < j; ++k) cls[k] = r;
        i = j;
    }
    std::vector<Piece> out;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        const bool r = cls[i] == Class::Rtl;
        const bool space = chars[i] == U' ';
        const bool script_change = r && i > 0 && is_arabic_script(chars[i]) != is_arabic_script(chars[i - 1]);
        if (out.empty() || out.back().rtl != r || space || out.back().space || script_change)
            out.push_back(Piece{{}, r, space});
        fonts::utf::append(out.back().text, chars[i]);
    }
    return out;
}

std::vector<std::size_t> visual_order(const std::vector<Piece>& ps, bool rtl) {
    std::vector<int> levels;
    for (const Piece& p : ps) levels.push_back(p.rtl ? 1 : (rtl ? 2 : 0));
    std::vector<std::size_t> order(ps.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    const int top = levels.empty() ? 0 : *std::max_element(levels.begin(), levels.end());
    for (int level = top; level >= 1; --level) {
        for (std::size_t i = 0; i < order.size();) {
            if (levels[order[i]] < level) {
                ++i;
                continue;
            }
            std::size_t j = i;
            while (j < order.size() && levels[order[j]] >= level) ++j;
            std::reverse(order.begin() + static_cast<std::ptrdiff_t>(i), order.begin() + static_cast<std::ptrdiff_t>(j));
            i = j;
        }
    }
    return order;
}

std::string visual_string(std::string_view text, bool rtl) {
    const auto ps = pieces(text, rtl);
    std::string out;
    for (std::size_t i : visual_order(ps, rtl)) out += ps[i].text;
    return out;
}

BidiLayout BidiLayout::create(gui_text::TextSystem& text, std::string_view s, bool rtl,
                              const gui_text::FontId& font, float max_width) {
    BidiLayout layout;
    const float space_height = galley_of(text, " ", font)->rect.height();
    const float space_width =
        std::max(1.0F, galley_of(text, "a a", font)->rect.width() - galley_of(text, "aa", font)->rect.width());
    std::size_t start = 0;
    while (true) {
        const std::size_t nl = s.find('\n', start);
        const std::string_view para = s.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
        const auto ps = pieces(para, rtl);
        std::vector<PieceGalleys> pg;
        for (const Piece& p : ps) {
            PieceGalleys g;
            if (p.space) {
                std::size_t n = 0;
                fonts::utf::for_each(p.text, [&](char32_t) { ++n; });
                g.width = static_cast<float>(n) * space_width;
            } else if (p.rtl && !has_arabic(p.text)) {
                std::vector<char32_t> cs;
                fonts::utf::for_each(p.text, [&](char32_t c) { cs.push_back(i18n::mirror_char(c)); });
                std::string rev;
                for (auto it = cs.rbegin(); it != cs.rend(); ++it) fonts::utf::append(rev, *it);
                g.galleys.push_back(galley_of(text, rev, font));
            } else if (p.rtl) {
                std::string m;
                fonts::utf::for_each(p.text, [&](char32_t c) { fonts::utf::append(m, i18n::mirror_char(c)); });
                g.galleys.push_back(galley_of(text, m, font));
            } else if (!has_arabic(p.text)) {
                g.galleys.push_back(galley_of(text, p.text, font));
            } else {
                fonts::utf::for_each(p.text, [&](char32_t c) {
                    std::string one;
                    fonts::utf::append(one, c);
                    g.galleys.push_back(galley_of(text, one, font));
                });
            }
            for (const auto& gl : g.galleys) g.width += gl->rect.width();
            pg.push_back(std::move(g));
        }
        auto build = [&](std::size_t o, std::size_t e) {
            while (o < e && ps[o].space) ++o;
            while (e > o && ps[e - 1].space) --e;
            std::vector<Piece> sub(ps.begin() + static_cast<std::ptrdiff_t>(o), ps.begin() + static_cast<std::ptrdiff_t>(e));
            Line line;
            float x = 0.0F, h = space_height;
            for (std::size_t vi : visual_order(sub, rtl)) {
                const std::size_t i = o + vi;
                if (ps[i].space) {
                    x += pg[i].width;
                    continue;
                }
                for (const auto& gl : pg[i].galleys) {
                    h = std::max(h, gl->rect.height());
                    line.items.emplace_back(gl, x);
                    x += gl->rect.width();
                }
            }
            line.width = x;
            line.height = h + 2.0F;
            layout.lines.push_back(std::move(line));
        };
        const std::size_t n = ps.size();
        if (n == 0) {
            build(0, 0);
        } else {
            std::size_t o = 0, u = 0;
            float w = 0.0F;
            bool stopped = false;
            while (u < n) {
                std::size_t i = u;
                while (ps[i].space && ps[i].rtl == rtl) {
                    w += pg[i].width;
                    ++i;
                    if (i == n) {
                        stopped = true;
                        break;
                    }
                }
                if (stopped) break;
                std::size_t end = i;
                float c = 0.0F;
                while (end < n && !(end > i && ps[end].space && ps[end].rtl == rtl)) c += pg[end++].width;
                u = end;
                bool has_content = false;
                for (std::size_t k = o; k < i; ++k) has_content = has_content || !ps[k].space;
                if (w + c > max_width && has_content) {
                    build(o, i);
                    w = 0.0F;
                    o = i;
                }
                w += c;
            }
            build(o, n);
        }
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    for (const Line& l : layout.lines) {
        layout.size.x = std::max(layout.size.x, l.width);
        layout.size.y += l.height;
    }
    return layout;
}

void BidiLayout::paint(ImDrawList& list, gui_text::Rect rect, Align align, gui_text::Color32 color) const {
    float y = rect.min.y;
    for (const Line& line : lines) {
        float x = rect.min.x;
        if (align == Align::Center) x = (rect.min.x + rect.max.x) / 2.0F - line.width / 2.0F;
        if (align == Align::Right) x = rect.max.x - line.width;
        for (const auto& [g, off] : line.items) {
            gui_text::PaintOptions o;
            o.override_color = color;
            paint_text(list, {x + off, y + (line.height - 2.0F - g->rect.height()) / 2.0F}, g, o);
        }
        y += line.height;
    }
}

void paint_centered(ImDrawList& list, std::string_view text, bool rtl, const gui_text::FontId& font,
                    gui_text::Color32 color, gui_text::Vec2 centre) {
    const BidiLayout l = BidiLayout::create(*current_ui_text().system, text, rtl, font, INFINITY);
    const gui_text::Vec2 min{centre.x - l.size.x / 2.0F, centre.y - l.size.y / 2.0F};
    l.paint(list, {min, {min.x + l.size.x, min.y + l.size.y}}, Align::Center, color);
}

gui_text::Color32 tone_color(LabelTone tone) {
    const ImGuiStyle& st = ImGui::GetStyle();
    switch (tone) {
    case LabelTone::Strong: {
        ImVec4 c = st.Colors[ImGuiCol_Text];
        c.w = 1.0F;
        return from_imgui(c);
    }
    case LabelTone::Weak: return from_imgui(st.Colors[ImGuiCol_TextDisabled]);
    case LabelTone::Normal:
    default: return from_imgui(st.Colors[ImGuiCol_Text]);
    }
}

Response label(std::string_view text, bool rtl, const gui_text::FontId& font, LabelTone tone, Align align) {
    Response r;
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return r;
    float w = ImGui::GetContentRegionAvail().x;
    if (!(w >= 10.0F)) w = 10.0F;
    const BidiLayout layout = BidiLayout::create(*current_ui_text().system, text, rtl, font, w);
    // In a right-aligned column a left-aligned label stands at the right edge.
    if (align == Align::Left && right_aligned_column()) align = Align::Right;
    const float width = align == Align::Center ? w : std::min(layout.size.x, w);
    ImVec2 pos = window->DC.CursorPos;
    if (align == Align::Right) pos.x += w - width;
    const ImRect bb(pos, ImVec2(pos.x + width, pos.y + layout.size.y));
    ImGui::ItemSize(ImVec2(bb.GetWidth() + (bb.Min.x - window->DC.CursorPos.x), bb.GetHeight()));
    const ImGuiID id = window->GetID(text.data(), text.data() + text.size());
    if (!ImGui::ItemAdd(bb, id)) return r;
    r.rect = {{bb.Min.x, bb.Min.y}, {bb.Max.x, bb.Max.y}};
    r.hovered = ImGui::ItemHoverable(bb, id);
    layout.paint(*window->DrawList, {{bb.Min.x, bb.Min.y}, {bb.Max.x, bb.Max.y}}, align, tone_color(tone));
    return r;
}

Response button(std::string_view text, bool rtl, ButtonKind kind, gui_text::Vec2 min_size) {
    Response r;
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return r;
    UiText& ui = current_ui_text();
    const ImGuiStyle& st = ImGui::GetStyle();
    const BidiLayout layout =
        BidiLayout::create(*ui.system, text, rtl, {ui.styles.button, gui_text::FontFamily::proportional()}, INFINITY);
    const float w = std::max(0.0F, std::max(layout.size.x + 2.0F * st.FramePadding.x, min_size.x));
    const float h = std::max(std::max(layout.size.y + 2.0F * st.FramePadding.y, min_size.y),
                             ImGui::GetFrameHeight());
    ImVec2 pos = window->DC.CursorPos;
    const float avail = ImGui::GetContentRegionAvail().x;
    if (right_aligned_column() && avail > w) pos.x += avail - w;
    const ImRect bb(pos, ImVec2(pos.x + w, pos.y + h));
    ImGui::ItemSize(ImVec2(bb.Max.x - window->DC.CursorPos.x, h));
    const ImGuiID id = window->GetID(text.data(), text.data() + text.size());
    if (!ImGui::ItemAdd(bb, id)) return r;
    r.rect = {{bb.Min.x, bb.Min.y}, {bb.Max.x, bb.Max.y}};
    r.clicked = ImGui::ButtonBehavior(bb, id, &r.hovered, &r.held);
    ImDrawList& list = *window->DrawList;
    ImU32 fill = 0, stroke = 0;
    gui_text::Color32 text_color = from_imgui(st.Colors[ImGuiCol_Text]);
    const ImU32 weak_fill = ImGui::GetColorU32(r.held ? ImGuiCol_ButtonActive : r.hovered ? ImGuiCol_ButtonHovered : ImGuiCol_Button);
    switch (kind.look) {
    case ButtonKind::Look::Toggle:
        if (kind.selected) {
            fill = ImGui::GetColorU32(ImGuiCol_Header);
            stroke = ImGui::GetColorU32(ImGuiCol_Border);
        } else if (r.hovered) {
            fill = weak_fill;
            stroke = ImGui::GetColorU32(ImGuiCol_Border);
        }
        break;
    case ButtonKind::Look::Standard:
        fill = weak_fill;
        stroke = ImGui::GetColorU32(ImGuiCol_Border);
        break;
    case ButtonKind::Look::Accent:
        fill = r.held ? IM_COL32(2, 132, 199, 217) : r.hovered ? IM_COL32(14, 154, 223, 255) : IM_COL32(2, 132, 199, 255);
        text_color = gui_text::Color32::rgba(255, 255, 255);
        break;
    }
    if (fill) list.AddRectFilled(bb.Min, bb.Max, fill, st.FrameRounding);
    if (stroke) list.AddRect(bb.Min, bb.Max, stroke, st.FrameRounding);
    const ImVec2 c = bb.GetCenter();
    const gui_text::Vec2 min{c.x - layout.size.x / 2.0F, c.y - layout.size.y / 2.0F};
    layout.paint(list, {min, {min.x + layout.size.x, min.y + layout.size.y}}, Align::Center, text_color);
    return r;
}

} // namespace quillery::ui_support::bidi
