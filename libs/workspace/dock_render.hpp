// The per-frame renderer behind DockArea (included by dock_area.hpp).
#pragma once

#include "widgets/context.hpp"
#include "widgets/theme.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace quillery::workspace {

namespace dock_detail {

inline ImRect im(const Box2& b) { return ImRect(b.x0, b.y0, b.x1, b.y1); }
inline Box2 box(const ImRect& r) { return {r.Min.x, r.Min.y, r.Max.x, r.Max.y}; }
inline ImU32 col(widgets::Color32 c) { return widgets::to_imgui(c); }

template <class P>
ImGuiID derive(ImGuiID base, const char* key, const P& panel) {
    std::size_t h = std::hash<P>{}(panel);
    return ImHashData(&h, sizeof h, ImHashStr(key, 0, base));
}

} // namespace dock_detail

template <class P>
class DockRenderer {
  public:
    using Layout = docking::Layout<P>;
    using Node = docking::Node<P>;
    using Action = docking::Action<P>;

    DockRenderer(ImGuiID id, const DockStyle& style, const DockCallbacks<P>& cb,
                 DockContent<P>& content, const Layout& layout, DockMemory<P>& memory)
        : id_(id), style_(style), cb_(cb), content_(content), layout_(layout), memory_(memory) {}

    // One frame: the tree into `area`, the floating windows inside
    // `window_area`, then the drags.
    DockOutput<P> run(const Box2& area, const Box2& window_area) {
        if (auto v = docking::validate(layout_); !v)
            return refuse(v.error().kind);
        if (!style_.usable() || !docking::usable(area))
            return refuse(docking::DockError::Kind::InvalidGeometry);
        for (const P& p : docking::panels(layout_)) {
            PanelLimits l = cb_.limits(p);
            if (!(l.min.w >= 0) || !(l.min.h >= 0) || !std::isfinite(l.min.w) ||
                !std::isfinite(l.min.h) || !(l.max.w >= l.min.w) || !(l.max.h >= l.min.h))
                return refuse(docking::DockError::Kind::InvalidGeometry);
        }
        window_area_ = window_area;
        if (layout_.root) {
            std::vector<bool> path;
            node(*layout_.root, area, path);
        }
        if (docking::usable(window_area))
            floating_windows();
        finish_group_drag();
        tab_drag();
        memory_.owned = owned_;
        return std::move(out_);
    }

    const std::vector<docking::DropTarget<P>>& targets() const { return targets_; }

    docking::Limits node_limits(const Node& n) const {
        constexpr float big = docking::max_extent;
        docking::Limits l;
        if (auto* t = n.as_tabs()) {
            if (t->panels.empty())
                return {{0, style_.tab_height}, {big, big}};
            l.min = {style_.min_size, style_.min_size};
            for (const P& p : t->panels) {
                PanelLimits pl = cb_.limits(p);
                l.min = {std::max(l.min.w, pl.min.w), std::max(l.min.h, pl.min.h)};
                l.max = {std::min(l.max.w, pl.max.w), std::min(l.max.h, pl.max.h)};
            }
            if (!headerless(t->panels)) {
                l.min.h += style_.tab_height;
                l.max.h += style_.tab_height;
            }
        } else if (auto* s = n.as_split()) {
            docking::Limits a = node_limits(*s->first);
            docking::Limits b = node_limits(*s->second);
            float hw = style_.handle_width;
            if (s->axis == docking::SplitAxis::Horizontal) {
                l.min = {a.min.w + b.min.w + hw, std::max(a.min.h, b.min.h)};
                l.max = {a.max.w + b.max.w + hw, std::min(a.max.h, b.max.h)};
            } else {
                l.min = {std::max(a.min.w, b.min.w), a.min.h + b.min.h + hw};
                l.max = {std::min(a.max.w, b.max.w), a.max.h + b.max.h + hw};
            }
        } else {
            auto& e = n.as_stack()->entries;
            if (e.empty())
                return {{0, 0}, {big, big}};
            l.min = {style_.min_size, 0};
            l.max = {big, big};
            for (auto& entry : e) {
                PanelLimits pl = cb_.limits(entry.panel);
                l.min.w = std::max(l.min.w, pl.min.w);
                l.max.w = std::min(l.max.w, pl.max.w);
                l.min.h += style_.tab_height + (entry.open ? std::max(pl.min.h, style_.min_size) : 0);
            }
        }
        l.min = {std::min(l.min.w, big), std::min(l.min.h, big)};
        l.max = {std::clamp(l.max.w, l.min.w, big), std::clamp(l.max.h, l.min.h, big)};
        return l;
    }

  private:
    DockOutput<P> refuse(docking::DockError::Kind kind) {
        cancel_drag();
        DockOutput<P> o;
        o.error = kind;
        return o;
    }

    void cancel_drag() {
        memory_.drag.reset();
        memory_.group_drag.reset();
        ImGuiContext& g = *ImGui::GetCurrentContext();
        if (g.ActiveId && std::ranges::find(memory_.owned, g.ActiveId) != memory_.owned.end())
            ImGui::ClearActiveID();
    }

    void own(ImGuiID id) {
        if (owned_.size() <= 32767 && std::ranges::find(owned_, id) == owned_.end())
            owned_.push_back(id);
    }

    bool headerless(const std::vector<P>& panels) const {
        if (panels.size() != 1)
            return false;
        docking::Permissions p = cb_.permissions(panels[0]);
        return !p.movable && !p.floatable && !p.closable && !p.accepts;
    }

    // A toolkit item for a dock widget; false when it is inert.
    bool item(ImGuiID id, const Box2& rect, bool* hovered, bool* held) {
        *hovered = *held = false;
        if (!docking::usable(rect)) {
            ImGui::ItemAdd(ImRect(), id);
            return false;
        }
        ImRect bb = dock_detail::im(rect);
        // A widget held by the pointer stays active while the pointer is
        // over a body drawn before it (the toolkit only keeps hovered ones).
        if (ImGui::GetActiveID() == id)
            ImGui::KeepAliveID(id);
        return ImGui::ItemAdd(bb, id);
    }

    // ---- tree ---------------------------------------------------------------

    void node(const Node& n, const Box2& rect, std::vector<bool>& path) {
        if (!docking::usable(rect))
            return;
        if (auto* t = n.as_tabs()) {
            group(t->panels, t->active, rect, false);
        } else if (auto* s = n.as_split()) {
            split(*s, rect, path);
        } else {
            stack(n.as_stack()->entries, rect);
        }
    }

    void split(const docking::Split<P>& s, const Box2& rect, std::vector<bool>& path) {
        auto l0 = docking::split_rect(rect, s.axis, s.size, style_.handle_width, 0);
        if (!l0)
            return;
        bool horizontal = s.axis == docking::SplitAxis::Horizontal;
        docking::Limits a = node_limits(*s.first);
        docking::Limits b = node_limits(*s.second);
        auto [lo, hi] = docking::split_range(l0->available, horizontal ? a.min.w : a.min.h,
                                             horizontal ? a.max.w : a.max.h,
                                             horizontal ? b.min.w : b.min.h,
                                             horizontal ? b.max.w : b.max.h);
        float f = std::clamp(l0->first_extent, lo, hi);
        auto l = docking::split_rect(rect, s.axis, docking::SplitSize::fixed_first(f),
                                     style_.handle_width, 0);
        path.push_back(false);
        node(*s.first, l->first, path);
        path.back() = true;
        node(*s.second, l->second, path);
        path.pop_back();
        ImGuiID hid = ImHashStr("split-handle", 0, id_);
        for (bool step : path)
            hid = ImHashData(&step, 1, hid);
        float d = handle(hid, l->handle, s.axis, {f, lo, hi}, style_.resize_label);
        if (d != 0) {
            float d2 = std::clamp(f + d, lo, hi) - f;
            if (auto size = l->resized(s.size, d2, 0))
                out_.actions.push_back(Action{typename Action::ResizeSplit{path, *size}});
        }
    }

    void stack(const std::vector<docking::StackEntry<P>>& entries, const Box2& r) {
        std::size_t n = entries.size();
        if (n == 0)
            return;
        float height = r.height();
        float h = std::min(style_.tab_height, height / float(n));
        float headers = std::min(float(n) * style_.tab_height, height);
        float bodies = std::max(height - headers, 0.0F);
        float weights = 0;
        auto weight = [&](const docking::StackEntry<P>& e) {
            return std::max(e.height.value_or(style_.min_size), 1.0F);
        };
        for (auto& e : entries)
            if (e.open)
                weights += weight(e);
        float y = r.y0;
        std::vector<std::pair<std::size_t, Box2>> boundaries;
        for (auto& e : entries) {
            float b = e.open && weights > 0 ? weight(e) * bodies / weights : 0;
            float bottom = std::min(y + h + b, r.y1);
            float hb = std::min(y + h, bottom);
            Box2 header{r.x0, y, r.x1, hb};
            Box2 section{r.x0, y, r.x1, bottom};
            tab(e.panel, header, e.open, section);
            Box2 button{std::max(r.x1 - 18.0F, r.x0), y, r.x1, hb};
            ImGuiID bid = dock_detail::derive(id_, "collapse", e.panel);
            bool hov, held;
            if (item(bid, button, &hov, &held)) {
                bool clicked = ImGui::ButtonBehavior(dock_detail::im(button), bid, &hov, &held);
                widgets::report(widgets::Role::Button, cb_.title(e.panel));
                ImVec2 c{(button.x0 + button.x1) / 2, (button.y0 + button.y1) / 2};
                content_.draw_label(*ImGui::GetWindowDrawList(), e.panel,
                                    e.open ? "\xE2\x88\x92" : "+", c, style_.text, style_);
                if (clicked)
                    out_.actions.push_back(Action{typename Action::SetStackOpen{e.panel, !e.open}});
            }
            if (e.open)
                contents(e.panel, {r.x0, hb, r.x1, bottom});
            targets_.push_back({{{e.panel, header}}, section, header, true,
                                cb_.permissions(e.panel).accepts, e.panel});
            if (bodies > 0 && e.open)
                boundaries.push_back({std::size_t(&e - entries.data()),
                                      Box2{r.x0, std::max(bottom - 1.0F, r.y0), r.x1, std::min(bottom + 1.0F, r.y1)}});
            y = bottom;
        }
        // Section handles: between an open section and the next open one
        // below it; the two weights keep their sum, so nothing else moves.
        float per_weight = weights > 0 ? bodies / weights : 0;
        for (auto& [i, line] : boundaries) {
            std::size_t j = i + 1;
            while (j < n && !entries[j].open)
                ++j;
            if (j >= n)
                continue;
            float a = weight(entries[i]), b = weight(entries[j]);
            float w = a + b, extent = per_weight * w;
            auto bounds = [&](const P& p) {
                PanelLimits pl = cb_.limits(p);
                float lo = std::max(pl.min.h, style_.min_size);
                return std::pair<float, float>{lo, std::max(pl.max.h, lo)};
            };
            auto [lo_i, hi_i] = bounds(entries[i].panel);
            auto [lo_j, hi_j] = bounds(entries[j].panel);
            auto [lo, hi] = docking::split_range(extent, lo_i, hi_i, lo_j, hi_j);
            ImGuiID hid = dock_detail::derive(id_, "stack-resize", entries[i].panel);
            float d = handle(hid, line, docking::SplitAxis::Vertical, {a * per_weight, lo, hi},
                             style_.resize_label);
            if (d == 0 || !(per_weight > 0))
                continue;
            float e2 = std::clamp(a * per_weight + d, lo, hi);
            float a2 = std::clamp((e2 - a * per_weight) / per_weight + a,
                                  std::max(w - docking::max_extent, 1.0F),
                                  std::min(w - 1.0F, docking::max_extent));
            out_.actions.push_back(Action{typename Action::ResizeStack{entries[i].panel, a2}});
            out_.actions.push_back(Action{typename Action::ResizeStack{entries[j].panel, w - a2}});
        }
    }

    struct Range {
        float value, lo, hi;
    };

    // A resize handle: the requested change along the axis this frame.
    float handle(ImGuiID hid, const Box2& rect, docking::SplitAxis axis, Range range,
                 const std::string& label) {
        bool horizontal = axis == docking::SplitAxis::Horizontal;
        constexpr float grab = 3.0F;
        Box2 hit = horizontal ? Box2{rect.x0 - grab, rect.y0, rect.x1 + grab, rect.y1}
                              : Box2{rect.x0, rect.y0 - grab, rect.x1, rect.y1 + grab};
        own(hid);
        bool hov, held;
        if (!item(hid, hit, &hov, &held))
            return 0;
        // Handles lie on the edges of panel bodies (child areas) and of
        // section headers: they take the pointer from both.
        ImGui::ButtonBehavior(dock_detail::im(hit), hid, &hov, &held, ImGuiButtonFlags_FlattenChildren);
        ImGuiIO& io = ImGui::GetIO();
        float delta = 0;
        if (ImGui::IsItemActivated())
            ImGui::SetFocusID(hid, ImGui::GetCurrentWindow());
        if (held)
            delta = horizontal ? io.MouseDelta.x : io.MouseDelta.y;
        bool focused = ImGui::GetFocusID() == hid;
        if (focused) {
            auto pressed = [](ImGuiKey k) { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(k), false); };
            constexpr float step = 8.0F;
            if (pressed(horizontal ? ImGuiKey_LeftArrow : ImGuiKey_UpArrow))
                delta -= step;
            if (pressed(horizontal ? ImGuiKey_RightArrow : ImGuiKey_DownArrow))
                delta += step;
        }
        if (!std::isfinite(delta))
            delta = 0;
        widgets::report(widgets::Role::Splitter, label, std::nullopt,
                        std::to_string(static_cast<int>(std::lround(range.value))));
        if (held || focused || hov)
            ImGui::GetWindowDrawList()->AddRectFilled({rect.x0, rect.y0}, {rect.x1, rect.y1},
                                                      dock_detail::col(style_.focus));
        if (hov || held)
            ImGui::SetMouseCursor(horizontal ? ImGuiMouseCursor_ResizeEW : ImGuiMouseCursor_ResizeNS);
        return delta;
    }

    // ---- groups and tabs ----------------------------------------------------------

    void group(const std::vector<P>& panels, std::size_t active, const Box2& r, bool floating) {
        if (active >= panels.size())
            return;
        ImDrawList& dl = *ImGui::GetWindowDrawList();
        if (headerless(panels)) {
            contents(panels[0], r);
            targets_.push_back({{}, r, std::nullopt, !floating, false, panels[0]});
            return;
        }
        Box2 strip{r.x0, r.y0, r.x1, std::min(r.y0 + style_.tab_height, r.y1)};
        dl.AddRectFilled({strip.x0, strip.y0}, {strip.x1, strip.y1}, dock_detail::col(style_.tab_fill));
        float tabs_left = r.x0;
        if (floating) {
            Box2 grip{r.x0, r.y0, std::min(r.x0 + 12.0F, r.x1), strip.y1};
            grip_widget(panels, grip, r);
            tabs_left = grip.x1;
        }
        const P& shown = panels[active];
        float hw = content_.group_header_width(panels, shown, floating);
        float header_w = 0;
        if (std::isfinite(hw)) {
            header_w = std::min(std::max(hw, 0.0F), r.x1 - tabs_left);
            if (header_w > 0) {
                ImGui::SetCursorScreenPos({r.x1 - header_w, r.y0});
                ImGui::BeginChild(dock_detail::derive(id_, "header", shown), {header_w, strip.height()},
                                  false, ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoBackground);
                content_.group_header(panels, shown, floating);
                ImGui::EndChild();
            }
        }
        std::vector<float> widths;
        for (const P& p : panels)
            widths.push_back(content_.label_width(p, cb_.title(p), style_) + docking::tab_padding);
        float avail = std::max(r.x1 - tabs_left - header_w, 0.0F);
        docking::TabFit fit = docking::fit(widths, active, avail, docking::tab_min_width,
                                           docking::tab_overflow_width);
        std::vector<std::pair<P, Box2>> recorded;
        float x = tabs_left;
        for (auto [i, w] : fit.visible) {
            if (i >= panels.size())
                continue;
            Box2 tr{x, r.y0, x + w, strip.y1};
            tab(panels[i], tr, i == active, r);
            recorded.push_back({panels[i], tr});
            x += w;
        }
        if (!fit.overflow.empty() && fit.overflow_width > 0)
            overflow_button(panels, fit.overflow, Box2{x, r.y0, x + fit.overflow_width, strip.y1}, shown);
        for (const P& p : panels)
            if (std::ranges::find_if(recorded, [&](auto& t) { return t.first == p; }) == recorded.end())
                recorded.push_back({p, Box2{}});
        targets_.push_back({recorded, r, Box2{tabs_left, r.y0, r.x1, strip.y1}, !floating,
                            cb_.permissions(shown).accepts, shown});
        contents(shown, {r.x0, strip.y1, r.x1, r.y1});
        float sw = style_.stroke_width;
        if (sw > 0)
            ImGui::GetWindowDrawList()->AddRect({r.x0 + sw / 2, r.y0 + sw / 2}, {r.x1 - sw / 2, r.y1 - sw / 2},
                                                dock_detail::col(style_.stroke), 0, 0, sw);
    }

    void tab(const P& panel, const Box2& rect, bool active, const Box2& source) {
        docking::Permissions perms = cb_.permissions(panel);
        std::string title = cb_.title(panel);
        ImGuiID tid = dock_detail::derive(id_, "tab", panel);
        own(tid);
        bool hov, held;
        if (!item(tid, rect, &hov, &held)) {
            widgets::report(widgets::Role::Tab, title, active);
            return;
        }
        // A section's collapse button and a handle drawn later over a tab win.
        bool clicked = ImGui::ButtonBehavior(dock_detail::im(rect), tid, &hov, &held,
                                             ImGuiButtonFlags_AllowItemOverlap);
        ImGui::SetItemAllowOverlap();
        widgets::report(widgets::Role::Tab, title, active);
        ImDrawList& dl = *ImGui::GetWindowDrawList();
        dl.PushClipRect({rect.x0, rect.y0}, {rect.x1, rect.y1}, true);
        dl.AddRectFilled({rect.x0, rect.y0}, {rect.x1, rect.y1},
                         dock_detail::col(active || hov ? style_.tab_fill_active : style_.tab_fill));
        content_.draw_label(dl, panel, title, {(rect.x0 + rect.x1) / 2, (rect.y0 + rect.y1) / 2},
                            active ? style_.text : style_.text_weak, style_);
        dl.PopClipRect();
        if (ImGui::GetFocusID() == tid && rect.width() > 4 && rect.height() > 4) {
            float w = std::min(std::min(rect.width() - 4, rect.height() - 4) * 0.5F, 1.0F);
            dl.AddRect({rect.x0 + 2 + w / 2, rect.y0 + 2 + w / 2}, {rect.x1 - 2 - w / 2, rect.y1 - 2 - w / 2},
                       dock_detail::col(style_.focus), 0, 0, w);
        }
        if (clicked) {
            out_.actions.push_back(Action{typename Action::Activate{panel}});
            out_.focused = panel;
        }
        ImGuiIO& io = ImGui::GetIO();
        if (perms.movable && held && !memory_.drag && ImGui::IsMouseDragging(0) &&
            std::isfinite(io.MousePos.x) && std::isfinite(io.MousePos.y) && docking::usable(source)) {
            Point start{io.MouseClickedPos[0].x, io.MouseClickedPos[0].y};
            Point off{std::clamp(start.x - source.x0, 0.0F, source.width()),
                      std::clamp(start.y - source.y0, 0.0F, source.height())};
            memory_.drag = Drag<P>{start, source, off, panel};
        }
        tab_menu(panel, tid, hov, perms, source);
    }

    void tab_menu(const P& panel, ImGuiID tid, bool hovered, docking::Permissions perms,
                  const Box2& source) {
        ImGuiID menu = ImHashStr("menu", 0, tid);
        if (hovered && ImGui::IsMouseReleased(1))
            ImGui::OpenPopupEx(menu);
        if (!ImGui::BeginPopupEx(menu, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar |
                                           ImGuiWindowFlags_NoSavedSettings))
            return;
        content_.panel_menu(panel);
        if (perms.movable && perms.floatable && content_.menu_row(style_.float_label, style_)) {
            Box2 content{window_area_};
            out_.actions.push_back(Action{typename Action::Float{panel, docking::float_rect(source, content)}});
            ImGui::CloseCurrentPopup();
        }
        if (perms.movable) {
            ImGuiID moves = ImHashStr("moves", 0, tid);
            if (content_.menu_row(style_.move_label + "  \xE2\x8F\xB5", style_))
                ImGui::OpenPopupEx(moves);
            if (ImGui::BeginPopupEx(moves, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar |
                                               ImGuiWindowFlags_NoSavedSettings)) {
                for (const P& target : docking::panels(layout_)) {
                    if (target == panel || !cb_.permissions(target).accepts)
                        continue;
                    if (content_.menu_row(cb_.title(target), style_)) {
                        out_.actions.push_back(
                            Action{typename Action::Move{panel, target, docking::Placement<P>::tab()}});
                        ImGui::CloseCurrentPopup();
                    }
                }
                ImGui::EndPopup();
            }
        }
        if (perms.closable && content_.menu_row(style_.close_label, style_)) {
            out_.actions.push_back(Action{typename Action::Close{panel}});
            ImGui::CloseCurrentPopup();
        }
        ImGui::EndPopup();
    }

    void overflow_button(const std::vector<P>& panels, const std::vector<std::size_t>& hidden,
                         const Box2& rect, const P& active) {
        ImGuiID oid = dock_detail::derive(id_, "overflow", active);
        own(oid);
        bool hov, held;
        if (!item(oid, rect, &hov, &held))
            return;
        bool clicked = ImGui::ButtonBehavior(dock_detail::im(rect), oid, &hov, &held);
        widgets::report(widgets::Role::Button, style_.panels_label);
        ImDrawList& dl = *ImGui::GetWindowDrawList();
        dl.PushClipRect({rect.x0, rect.y0}, {rect.x1, rect.y1}, true);
        content_.draw_label(dl, active, "\xE2\x80\xA6", {(rect.x0 + rect.x1) / 2, (rect.y0 + rect.y1) / 2},
                            style_.text, style_);
        dl.PopClipRect();
        ImGuiID menu = ImHashStr("list", 0, oid);
        if (clicked)
            ImGui::OpenPopupEx(menu);
        ImGui::SetNextWindowPos({rect.x0, rect.y1});
        ImGui::SetNextWindowSizeConstraints({0, 0}, {FLT_MAX, 360.0F});
        if (ImGui::BeginPopupEx(menu, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar |
                                          ImGuiWindowFlags_NoSavedSettings)) {
            for (std::size_t i : hidden)
                if (i < panels.size() && content_.menu_row(cb_.title(panels[i]), style_)) {
                    out_.actions.push_back(Action{typename Action::Activate{panels[i]}});
                    out_.focused = panels[i];
                    ImGui::CloseCurrentPopup();
                }
            ImGui::EndPopup();
        }
    }

    void contents(const P& panel, const Box2& r) {
        if (!docking::usable(r))
            return;
        ImDrawList& dl = *ImGui::GetWindowDrawList();
        dl.AddRectFilled({r.x0, r.y0}, {r.x1, r.y1}, dock_detail::col(style_.background));
        ImGui::SetCursorScreenPos({r.x0, r.y0});
        ImGui::PushStyleColor(ImGuiCol_ChildBg, 0);
        ImGui::BeginChild(dock_detail::derive(id_, "body", panel), {r.width(), r.height()}, false);
        content_.body(panel);
        ImGuiIO& io = ImGui::GetIO();
        if (io.MouseClicked[0] && ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows))
            out_.focused = panel;
        ImGui::EndChild();
        ImGui::PopStyleColor();
    }

    // ---- floating windows and drags -------------------------------------------

    void grip_widget(const std::vector<P>& panels, const Box2& grip, const Box2& group_rect) {
        ImGuiID gid = dock_detail::derive(id_, "grip", panels[0]);
        own(gid);
        ImDrawList& dl = *ImGui::GetWindowDrawList();
        float cx = (grip.x0 + grip.x1) / 2, cy = (grip.y0 + grip.y1) / 2;
        dl.AddLine({cx, cy - 5}, {cx, cy + 5}, dock_detail::col(style_.stroke), std::max(style_.stroke_width, 1.0F));
        bool hov, held;
        if (!item(gid, grip, &hov, &held))
            return;
        ImGui::ButtonBehavior(dock_detail::im(grip), gid, &hov, &held);
        widgets::report(widgets::Role::Button, style_.move_label);
        if (hov)
            ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        bool all_movable = std::ranges::all_of(panels, [&](const P& p) { return cb_.permissions(p).movable; });
        if (!all_movable)
            return;
        ImGuiIO& io = ImGui::GetIO();
        if (ImGui::IsItemActivated())
            memory_.group_drag = GroupDrag<P>{docking::rect_of(group_rect), panels[0]};
        bool escape = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false);
        if (held && memory_.group_drag && !escape && (io.MouseDelta.x != 0 || io.MouseDelta.y != 0)) {
            Box2 moved{group_rect.x0 + io.MouseDelta.x, group_rect.y0 + io.MouseDelta.y,
                       group_rect.x1 + io.MouseDelta.x, group_rect.y1 + io.MouseDelta.y};
            Box2 c = docking::clamp_float(moved, window_area_);
            out_.actions.push_back(Action{typename Action::MoveFloating{panels[0], docking::rect_of(c)}});
        }
    }

    void floating_windows() {
        // Back to front by the toolkit's window order, new windows in front.
        ImGuiContext& g = *ImGui::GetCurrentContext();
        std::vector<std::pair<int, std::size_t>> order;
        for (std::size_t i = 0; i < layout_.floating.size(); ++i) {
            ImGuiWindow* w = ImGui::FindWindowByID(window_id(layout_.floating[i]));
            int at = w ? g.Windows.index_from_ptr(std::find(g.Windows.begin(), g.Windows.end(), w))
                       : g.Windows.Size + int(i);
            order.push_back({at, i});
        }
        std::sort(order.begin(), order.end());
        for (auto [at, i] : order)
            floating_window(layout_.floating[i]);
    }

    ImGuiID window_id(const docking::Floating<P>& f) const {
        return ImHashStr(window_name(f).c_str());
    }
    std::string window_name(const docking::Floating<P>& f) const {
        return "##dock-floating-" + std::to_string(dock_detail::derive(id_, "floating", f.panels[0]));
    }

    void floating_window(const docking::Floating<P>& f) {
        if (f.panels.empty())
            return;
        Node tabs = Node::tabs(f.panels, f.active);
        docking::Limits lim = node_limits(tabs);
        float w = std::min(std::max(f.rect[2], lim.min.w), lim.max.w);
        float h = std::min(std::max(f.rect[3], lim.min.h), lim.max.h);
        Box2 r = docking::clamp_float(Box2{f.rect[0], f.rect[1], f.rect[0] + w, f.rect[1] + h}, window_area_);
        ImGui::SetNextWindowPos({r.x0, r.y0});
        ImGui::SetNextWindowSize({r.width(), r.height()});
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
        ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0);
        std::string name = window_name(f);
        bool open = ImGui::Begin(name.c_str(), nullptr,
                                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoScrollWithMouse);
        ImGui::PopStyleVar(2);
        if (open) {
            group(f.panels, f.active, r, true);
            resize_grip(f, r, lim);
        }
        ImGui::End();
    }

    void resize_grip(const docking::Floating<P>& f, const Box2& r, const docking::Limits& lim) {
        Box2 g{std::max(r.x1 - 12.0F, r.x0), std::max(r.y1 - 12.0F, r.y0), r.x1, r.y1};
        ImGuiID gid = ImHashStr("resize", 0, window_id(f));
        own(gid);
        bool hov, held;
        if (!item(gid, g, &hov, &held))
            return;
        ImGui::ButtonBehavior(dock_detail::im(g), gid, &hov, &held);
        widgets::report(widgets::Role::Button, style_.resize_window_label);
        if (ImGui::IsItemActivated())
            ImGui::SetFocusID(gid, ImGui::GetCurrentWindow());
        ImGuiIO& io = ImGui::GetIO();
        float dx = held ? io.MouseDelta.x : 0, dy = held ? io.MouseDelta.y : 0;
        bool focused = ImGui::GetFocusID() == gid;
        if (focused) {
            auto pressed = [](ImGuiKey k) { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(k), false); };
            dx += (pressed(ImGuiKey_RightArrow) ? 8.0F : 0) - (pressed(ImGuiKey_LeftArrow) ? 8.0F : 0);
            dy += (pressed(ImGuiKey_DownArrow) ? 8.0F : 0) - (pressed(ImGuiKey_UpArrow) ? 8.0F : 0);
        }
        if (hov)
            ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeNWSE);
        if (dx != 0 || dy != 0) {
            float nw = std::min(std::min(std::max(r.width() + dx, std::max(lim.min.w, 40.0F)), lim.max.w),
                                window_area_.width());
            float nh = std::min(std::min(std::max(r.height() + dy, std::max(lim.min.h, style_.tab_height + 20)),
                                         lim.max.h),
                                window_area_.height());
            out_.actions.push_back(Action{typename Action::MoveFloating{f.panels[0], {r.x0, r.y0, nw, nh}}});
        }
        if (hov || held || focused)
            ImGui::GetWindowDrawList()->AddLine({g.x0, r.y1}, {r.x1, g.y0}, dock_detail::col(style_.focus), 2.0F);
    }

    bool excluded(Point) const { return false; } // the application excludes nothing

    void finish_group_drag() {
        if (!memory_.group_drag)
            return;
        GroupDrag<P> gd = *memory_.group_drag;
        const docking::Floating<P>* win = nullptr;
        for (auto& f : layout_.floating)
            if (std::ranges::find(f.panels, gd.panel) != f.panels.end())
                win = &f;
        if (!win || !std::ranges::all_of(win->panels, [&](const P& p) { return cb_.permissions(p).movable; })) {
            memory_.group_drag.reset();
            return;
        }
        ImGuiIO& io = ImGui::GetIO();
        bool escape = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false);
        if (escape) {
            memory_.group_drag.reset();
            out_.actions.push_back(Action{typename Action::MoveFloating{gd.panel, gd.rect}});
            return;
        }
        Point pos{io.MousePos.x, io.MousePos.y};
        bool known = std::isfinite(pos.x) && std::isfinite(pos.y) && ImGui::IsMousePosValid();
        if (io.MouseDown[0]) {
            if (known && !excluded(pos))
                out_.group_hover = gd.panel;
            return;
        }
        memory_.group_drag.reset();
        if (io.MouseReleased[0] && known && !excluded(pos))
            out_.group_drop = std::pair<P, Point>{gd.panel, pos};
    }

    void tab_drag() {
        if (!memory_.drag)
            return;
        Drag<P> d = *memory_.drag;
        ImGuiIO& io = ImGui::GetIO();
        bool released = io.MouseReleased[0];
        if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false) ||
            !docking::contains(layout_, d.panel) || (!io.MouseDown[0] && !released)) {
            cancel_drag();
            return;
        }
        Point pos{io.MousePos.x, io.MousePos.y};
        if (!std::isfinite(pos.x) || !std::isfinite(pos.y) || !ImGui::IsMousePosValid() || excluded(pos)) {
            if (released)
                cancel_drag();
            return;
        }
        auto choice = docking::resolve_drop(targets_, d.panel, pos);
        Box2 float_box = docking::clamp_float(
            Box2{pos.x - d.grab_offset.x, pos.y - d.grab_offset.y,
                 pos.x - d.grab_offset.x + d.source.width(), pos.y - d.grab_offset.y + d.source.height()},
            window_area_);
        docking::Permissions perms = cb_.permissions(d.panel);
        if (!released) {
            ImDrawList& fg = *ImGui::GetForegroundDrawList();
            if (choice) {
                Box2 hl = choice->highlight;
                fg.AddRectFilled({hl.x0 + 1, hl.y0 + 1}, {hl.x1 - 1, hl.y1 - 1},
                                 dock_detail::col(widgets::scale(style_.focus, 0.15F)));
                fg.AddRect({hl.x0 + 2, hl.y0 + 2}, {hl.x1 - 2, hl.y1 - 2}, dock_detail::col(style_.focus), 0, 0, 2.0F);
                if (choice->bar_x) {
                    const auto* t = target_at(pos);
                    if (t && t->header)
                        fg.AddRectFilled({std::max(*choice->bar_x - 1, t->header->x0), t->header->y0},
                                         {std::min(*choice->bar_x + 1, t->header->x1), t->header->y1},
                                         dock_detail::col(style_.focus));
                }
            } else if (perms.floatable) {
                fg.AddRect({float_box.x0 + 1, float_box.y0 + 1}, {float_box.x1 - 1, float_box.y1 - 1},
                           dock_detail::col(style_.focus), 0, 0, 2.0F);
            }
            return;
        }
        cancel_drag();
        if (std::hypot(pos.x - d.origin.x, pos.y - d.origin.y) < 2.0F)
            return;
        std::optional<Action> candidate;
        if (choice) {
            candidate = Action{typename Action::Move{d.panel, choice->anchor, choice->placement}};
        } else if (perms.floatable) {
            bool in_window = false;
            for (auto& f : layout_.floating)
                in_window = in_window || std::ranges::find(f.panels, d.panel) != f.panels.end();
            if (!docking::contains(d.source, pos) || in_window)
                candidate = Action{typename Action::Float{d.panel, docking::rect_of(float_box)}};
        }
        if (!candidate)
            return;
        Layout trial = layout_;
        if (docking::apply_with_permissions(trial, *candidate, cb_.permissions)) {
            out_.actions.push_back(*candidate);
            out_.focused = d.panel;
        }
    }

    const docking::DropTarget<P>* target_at(Point p) const {
        for (auto it = targets_.rbegin(); it != targets_.rend(); ++it)
            if (docking::usable(it->rect) && docking::contains(it->rect, p))
                return &*it;
        return nullptr;
    }

    ImGuiID id_;
    const DockStyle& style_;
    const DockCallbacks<P>& cb_;
    DockContent<P>& content_;
    const Layout& layout_;
    DockMemory<P>& memory_;
    Box2 window_area_;
    std::vector<docking::DropTarget<P>> targets_;
    std::vector<ImGuiID> owned_;
    DockOutput<P> out_;
};

} // namespace quillery::workspace
