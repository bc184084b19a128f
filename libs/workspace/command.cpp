#include "workspace/command.hpp"

#include <cmath>

namespace quillery::workspace {

using docking::SplitSize;
using docking::Zone;

namespace {

std::unexpected<WorkspaceError> fail(std::string text) {
    return std::unexpected(WorkspaceError{std::move(text)});
}

const Json* member(const Json& obj, const char* key) {
    auto it = obj.find(key);
    return it == obj.end() ? nullptr : &*it;
}

Result<Panel, WorkspaceError> panel_member(const Json& obj, const char* key,
                                           const char* missing) {
    const Json* v = member(obj, key);
    if (!v || !v->is_string())
        return fail(missing);
    return parse_panel(v->get_ref<const std::string&>());
}

Result<docking::Rect, WorkspaceError> rect_member(const Json& obj) {
    const Json* v = member(obj, "rect");
    if (!v || !v->is_array() || v->size() != 4)
        return fail("rect must be [x,y,width,height]");
    docking::Rect r{};
    for (std::size_t i = 0; i < 4; ++i) {
        const Json& e = (*v)[i];
        double d = e.is_number() ? e.get<double>() : NAN;
        if (!std::isfinite(d) || std::fabs(d) > 1'000'000.0)
            return fail("rect values must be finite and bounded");
        r[i] = static_cast<float>(d);
    }
    return r;
}

Result<Placement, WorkspaceError> move_placement(const Json& obj) {
    static constexpr std::pair<const char*, Zone> zones[] = {{"center", Zone::Center},
                                                             {"left", Zone::Left},
                                                             {"right", Zone::Right},
                                                             {"top", Zone::Top},
                                                             {"bottom", Zone::Bottom}};
    Zone zone = Zone::Center;
    if (const Json* z = member(obj, "zone"); z && z->is_string()) {
        bool known = false;
        for (auto& [name, value] : zones)
            if (z->get_ref<const std::string&>() == name) {
                zone = value;
                known = true;
            }
        if (!known)
            return fail("zone must be center, left, right, top or bottom");
    }
    const Json* before = member(obj, "before");
    if (zone != Zone::Center) {
        if (before)
            return fail("before only applies to center move");
        return Placement::split(zone);
    }
    if (!before)
        return Placement::split(Zone::Center);
    if (before->is_null())
        return Placement::tab();
    if (!before->is_string())
        return fail("before must be a panel ID or null");
    return Placement::tab(QTRY(parse_panel(before->get_ref<const std::string&>())));
}

// The operation a request describes, applied to the copy.
WsResult apply_operation(Workspace& w, const Json& req) {
    if (const Json* action = member(req, "action")) {
        Action a = QTRY(read_action(*action));
        return w.apply(std::move(a));
    }
    const std::string& op = member(req, "operation")->get_ref<const std::string&>();
    if (op == "resizeSplit") {
        const Json* path = member(req, "path");
        if (!path)
            return fail("path is required");
        std::vector<bool> steps = QTRY(read_split_path(*path));
        const Json* size = member(req, "size");
        if (!size)
            return fail("size is required");
        return w.apply(Action{Action::ResizeSplit{std::move(steps), QTRY(read_split_size(*size))}});
    }
    Panel panel = QTRY(panel_member(req, "panel", "panel is required"));
    if (op == "open") {
        QTRY(w.set_visible(panel, true));
        return w.apply(Action{Action::Activate{panel}});
    }
    if (op == "close")
        return w.apply(Action{Action::Close{panel}});
    if (op == "activate")
        return w.apply(Action{Action::Activate{panel}});
    if (op == "float" || op == "moveFloating") {
        docking::Rect r = QTRY(rect_member(req));
        if (op == "float")
            return w.apply(Action{Action::Float{panel, r}});
        return w.apply(Action{Action::MoveFloating{panel, r}});
    }
    if (op == "move") {
        Panel target = QTRY(panel_member(req, "target", "target is required"));
        Placement placement = QTRY(move_placement(req));
        return w.apply(Action{Action::Move{panel, target, placement}});
    }
    if (op == "setStackOpen") {
        const Json* open = member(req, "open");
        if (!open || !open->is_boolean())
            return fail("open must be a boolean");
        return w.apply(Action{Action::SetStackOpen{panel, open->get<bool>()}});
    }
    if (op == "resizeStack") {
        const Json* h = member(req, "height");
        if (!h)
            return fail("height is required");
        std::optional<float> height;
        if (!h->is_null()) {
            double d = h->is_number() ? h->get<double>() : NAN;
            if (!std::isfinite(d) || d < 0.0 || d > 1'000'000.0)
                return fail("height must be finite and bounded");
            height = static_cast<float>(d);
        }
        return w.apply(Action{Action::ResizeStack{panel, height}});
    }
    return fail("operation must be open, close, activate, float, move, moveFloating, resizeSplit, "
                "setStackOpen or resizeStack");
}

SplitSize mirrored(SplitSize s) {
    switch (s.kind) {
    case SplitSize::Kind::Ratio: return SplitSize::ratio(1.0F - s.value);
    case SplitSize::Kind::FixedFirst: return SplitSize::fixed_second(s.value);
    case SplitSize::Kind::FixedSecond: return SplitSize::fixed_first(s.value);
    }
    return s;
}

Json reply(const Workspace& w) { return Json{{"docking", to_json(w)}}; }

} // namespace

void publish_visibility(DockState& app, const Workspace& w) {
    app.toolbox_open = docking::contains(w.layout, Panel::tools);
    bool inspector = docking::contains(w.layout, Panel::inspector);
    if (!inspector && app.right_page_chosen) {
        app.right_page_chosen = false;
    } else if (inspector && !app.right_page_chosen) {
        app.right_page_chosen = true;
        app.reveal_queue.push_back(Panel::inspector);
    }
}

void adapt_direction(Workspace& w, DirectionState& d, bool rtl) {
    if (d.rtl == rtl || d.customized)
        return;
    if (w.layout.root)
        mirror(*w.layout.root);
    for (HiddenPanel& h : w.hidden) {
        Placement& p = h.location.placement;
        if (p.kind != Placement::Kind::Split || (p.zone != Zone::Left && p.zone != Zone::Right))
            continue;
        p.zone = p.zone == Zone::Left ? Zone::Right : Zone::Left;
        if (h.location.size)
            h.location.size = mirrored(*h.location.size);
    }
    d.rtl = rtl;
    if (d.tools_side)
        (void)w.set_tools_on_right(*d.tools_side);
}

Result<Json, WorkspaceError> command(DockState& app, const DockRequest& request) {
    if (request.reset) {
        app.direction = DirectionState{};
        Workspace w = Workspace::make_default();
        adapt_direction(w, app.direction, request.rtl_interface);
        QTRY(w.set_visible(Panel::inspector, app.right_page_chosen));
        publish_visibility(app, w);
        app.workspace = std::move(w);
        return reply(app.workspace);
    }
    Workspace w = app.workspace;
    QTRY(w.set_visible(Panel::tools, app.toolbox_open));
    QTRY(w.set_visible(Panel::inspector, app.right_page_chosen));
    QTRY(w.validate());
    const Json& req = request.request;
    const Json* op = req.is_object() ? member(req, "operation") : nullptr;
    if (!req.is_object() || (!member(req, "action") && !(op && op->is_string())))
        return fail("operation is required");
    QTRY(apply_operation(w, req));
    app.direction.customized = true;
    publish_visibility(app, w);
    app.workspace = std::move(w);
    return reply(app.workspace);
}

} // namespace quillery::workspace
