#include "workspace/workspace.hpp"

#include <algorithm>

namespace quillery::workspace {

using docking::SplitAxis;
using docking::SplitSize;
using docking::Zone;

namespace {

WorkspaceError err(std::string_view text) { return WorkspaceError{std::string(text)}; }
std::unexpected<WorkspaceError> fail(std::string_view text) { return std::unexpected(err(text)); }
std::unexpected<WorkspaceError> fail(const docking::DockError& e) { return fail(e.message()); }

constexpr std::string_view bounded_text =
    "The panel layout must contain its document view and bounded hidden panels";

// The application's own rule on a group of the tree.
WsResult check_canvas_groups(const Node& node) {
    if (auto* s = node.as_split()) {
        if (auto r = check_canvas_groups(*s->first); !r)
            return r;
        return check_canvas_groups(*s->second);
    }
    if (auto* t = node.as_tabs()) {
        if (std::ranges::find(t->panels, Panel::canvas) != t->panels.end() && t->panels.size() > 1)
            return fail("The document view cannot share a tab group");
        return {};
    }
    for (auto& e : node.as_stack()->entries)
        if (e.panel == Panel::canvas)
            return fail("The document view cannot be collapsed");
    return {};
}

void erase_hidden(std::vector<HiddenPanel>& hidden, Panel p) {
    std::erase_if(hidden, [&](const HiddenPanel& h) { return h.panel == p; });
}

Panel action_panel(const Action& a) {
    return std::visit(
        [](const auto& v) -> Panel {
            if constexpr (requires { v.panel; })
                return v.panel;
            else
                return Panel::canvas;
        },
        a.v);
}

bool lone_tools(const Node& n) {
    auto* t = n.as_tabs();
    return t && t->panels.size() == 1 && t->panels[0] == Panel::tools;
}

} // namespace

std::string_view panel_name(Panel p) {
    switch (p) {
    case Panel::canvas: return "canvas";
    case Panel::tools: return "tools";
    case Panel::inspector: return "inspector";
    }
    return "canvas";
}

Result<Panel, WorkspaceError> parse_panel(std::string_view name) {
    for (Panel p : {Panel::canvas, Panel::tools, Panel::inspector})
        if (panel_name(p) == name)
            return p;
    return std::unexpected(err("Unknown panel: " + std::string(name)));
}

docking::Permissions permissions(const Panel& p) {
    if (p == Panel::canvas)
        return {false, false, false, false};
    return {};
}

Node split(SplitSize size, Node first, Node second) {
    return Node::split(SplitAxis::Horizontal, size, std::move(first), std::move(second));
}

Workspace Workspace::make_default() {
    Workspace w;
    w.layout.root = split(SplitSize::fixed_first(default_tools_width), Node::tabs({Panel::tools}),
                          split(SplitSize::fixed_second(default_inspector_width),
                                Node::tabs({Panel::canvas}), Node::tabs({Panel::inspector})));
    return w;
}

WsResult Workspace::validate() const {
    if (auto r = docking::validate(layout); !r)
        return fail(r.error());
    if (!docking::contains(layout, Panel::canvas) || hidden.size() > max_hidden)
        return fail(bounded_text);
    for (auto& f : layout.floating)
        if (std::ranges::find(f.panels, Panel::canvas) != f.panels.end())
            return fail("The document view cannot float");
    if (layout.root)
        if (auto r = check_canvas_groups(*layout.root); !r)
            return r;
    std::vector<Panel> listed;
    for (auto& h : hidden) {
        if (h.panel == Panel::canvas || docking::contains(layout, h.panel) ||
            std::ranges::find(listed, h.panel) != listed.end())
            return fail("A hidden panel has an invalid or duplicate identity");
        listed.push_back(h.panel);
        const Placement& pl = h.location.placement;
        if (h.location.anchor == Panel::canvas &&
            (pl.kind == Placement::Kind::Tab || pl.zone == Zone::Center))
            return fail("A hidden panel cannot restore over the document view");
        Layout trial = layout;
        if (auto r = docking::restore(trial, h.panel, h.location);
            !r && r.error().kind != docking::DockError::Kind::MissingDestination)
            return fail(r.error());
    }
    return {};
}

WsResult Workspace::apply(Action action) {
    if (auto r = validate(); !r)
        return r;
    Workspace copy = *this;
    Panel p = action_panel(action);
    if (std::holds_alternative<Action::Open>(action.v) ||
        std::holds_alternative<Action::OpenAt>(action.v)) {
        erase_hidden(copy.hidden, p);
    } else if (std::holds_alternative<Action::Close>(action.v)) {
        auto loc = docking::location(copy.layout, p);
        if (!loc)
            return fail(loc.error());
        erase_hidden(copy.hidden, p);
        copy.hidden.push_back({p, std::move(*loc)});
    }
    if (auto r = docking::apply_with_permissions(copy.layout, std::move(action), permissions); !r)
        return fail(r.error());
    if (auto r = copy.validate(); !r)
        return r;
    *this = std::move(copy);
    return {};
}

WsResult Workspace::set_visible(Panel panel, bool visible) {
    if (docking::contains(layout, panel) == visible)
        return {};
    if (!visible)
        return apply(Action{Action::Close{panel}});
    if (auto r = validate(); !r)
        return r;
    Workspace copy = *this;
    std::optional<Location> loc;
    for (auto& h : copy.hidden)
        if (h.panel == panel) {
            loc = h.location;
            break;
        }
    erase_hidden(copy.hidden, panel);

    if (loc && loc->floating && loc->anchor) {
        bool held = false;
        for (auto& f : copy.layout.floating)
            held = held || std::ranges::find(f.panels, *loc->anchor) != f.panels.end();
        if (!held) {
            // reopen alone in a new window at the remembered rectangle
            loc->anchor.reset();
            loc->placement = Placement::tab();
        }
    } else if (loc && !loc->floating && loc->placement.is_side_split()) {
        std::vector<Panel> kept;
        for (Panel s : loc->sibling)
            if (docking::contains(copy.layout, s))
                kept.push_back(s);
        loc->sibling = kept;
        if (!loc->anchor || !docking::contains(copy.layout, *loc->anchor)) {
            if (!kept.empty()) {
                loc->anchor = kept.front();
            } else {
                loc->anchor = Panel::canvas;
                loc->sibling = {Panel::canvas};
            }
        }
    }
    if (!loc || !docking::restore(copy.layout, panel, *loc)) {
        Zone side = panel == Panel::tools ? Zone::Left : Zone::Right;
        Action fallback{Action::OpenAt{panel, Panel::canvas, Placement::split(side)}};
        if (auto r = docking::apply_with_permissions(copy.layout, fallback, permissions); !r)
            return fail(r.error());
    }
    if (auto r = copy.validate(); !r)
        return r;
    *this = std::move(copy);
    return {};
}

bool Workspace::tools_on_right() const {
    if (docking::validate(layout)) {
        for (auto& f : layout.floating)
            if (std::ranges::find(f.panels, Panel::tools) != f.panels.end())
                return false;
        if (layout.root)
            if (auto loc = docking::node_location(*layout.root, Panel::tools))
                return loc->placement == Placement::split(Zone::Right);
    }
    for (auto& h : hidden)
        if (h.panel == Panel::tools)
            return h.location.placement == Placement::split(Zone::Right);
    return false;
}

WsResult Workspace::set_tools_on_right(bool right) {
    bool was_hidden = !docking::contains(layout, Panel::tools);
    if (auto r = set_visible(Panel::tools, true); !r)
        return r;
    Action move{Action::Move{Panel::tools, Panel::canvas, Placement::split(Zone::Left)}};
    if (right) {
        Panel anchor =
            docking::contains(layout, Panel::inspector) ? Panel::inspector : Panel::canvas;
        move = Action{Action::Move{Panel::tools, anchor, Placement::split(Zone::Right)}};
    }
    if (auto r = apply(move); !r)
        return r;
    if (was_hidden && docking::contains(layout, Panel::tools))
        return apply(Action{Action::Close{Panel::tools}});
    return {};
}

void mirror(Node& node) {
    auto* s = node.as_split();
    if (!s)
        return;
    mirror(*s->first);
    mirror(*s->second);
    if (s->axis != SplitAxis::Horizontal)
        return;
    std::swap(s->first, s->second);
    switch (s->size.kind) {
    case SplitSize::Kind::Ratio: s->size.value = 1.0F - s->size.value; break;
    case SplitSize::Kind::FixedFirst: s->size.kind = SplitSize::Kind::FixedSecond; break;
    case SplitSize::Kind::FixedSecond: s->size.kind = SplitSize::Kind::FixedFirst; break;
    }
}

void visit(Node& node, float width) {
    auto* s = node.as_split();
    if (!s)
        return;
    if (s->axis == SplitAxis::Horizontal) {
        if (lone_tools(*s->first)) {
            s->size = SplitSize::fixed_first(width);
            return;
        }
        if (lone_tools(*s->second)) {
            s->size = SplitSize::fixed_second(width);
            return;
        }
    }
    visit(*s->first, width);
    visit(*s->second, width);
}

} // namespace quillery::workspace
