// Clicking, focusing and dragging widgets, and listing them, for the control
// channel.
#include <cmath>

#include "ui/control.hpp"

namespace quillery::ui::control {

namespace {
bool clickable(const a11y::Node& n) { return n.click && !n.disabled; }
bool focusable(const a11y::Node& n) { return n.focus && !n.disabled; }

std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::optional<std::array<float, 2>> point(const Json& params, const char* key, std::string* error) {
    if (!params.is_object() || !params.contains(key) || !params[key].is_array()) {
        *error = std::string("ui.drag: ") + key + " must be [x, y] in points";
        return std::nullopt;
    }
    std::vector<float> v;
    for (const auto& e : params[key])
        if (e.is_number()) v.push_back(static_cast<float>(e.get<double>()));
    if (v.size() != 2) {
        *error = std::string("ui.drag: ") + key + " must be [x, y] in points";
        return std::nullopt;
    }
    if (!std::isfinite(v[0]) || !std::isfinite(v[1])) {
        *error = std::string("ui.drag: ") + key + " must be [x, y], finite coordinates in points";
        return std::nullopt;
    }
    return std::array<float, 2>{v[0], v[1]};
}

Json wide(float v) { return widened(v); }
} // namespace

Control::Outcome Control::click(const Json& params) {
    if (params.is_object() && params.contains("x") && params.contains("y") && params["x"].is_number() &&
        params["y"].is_number()) {
        const float x = static_cast<float>(params["x"].get<double>());
        const float y = static_cast<float>(params["y"].get<double>());
        if (!std::isfinite(x)) return failed("ui.click: x must be a finite coordinate in points");
        if (!std::isfinite(y)) return failed("ui.click: y must be a finite coordinate in points");
        auto b = pointer_button(params, "ui.click");
        if (!b) return failed(b.error());
        InputEvent move;
        move.kind = InputEvent::Kind::PointerMoved;
        move.x = x, move.y = y;
        InputEvent press = move;
        press.kind = InputEvent::Kind::PointerButton;
        press.button = *b;
        press.pressed = true;
        InputEvent release = press;
        release.pressed = false;
        const auto n = inject({{move}, {press, release}});
        return after(n, Json{{"clicked", {params["x"].get<double>(), params["y"].get<double>()}}});
    }
    a11y::NodeId id = 0;
    std::string label;
    {
        std::lock_guard lock(shared_->mutex);
        const auto& nodes = shared_->tree.nodes;
        const bool has_id = params.is_object() && params.contains("id");
        if (!has_id && params.is_object() && params.contains("label") && params["label"].is_string()) {
            const std::string wanted = params["label"].get<std::string>();
            const std::string wanted_lower = lower(wanted);
            std::vector<const a11y::Node*> candidates;
            for (const auto& [nid, node] : nodes) {
                if (!clickable(node)) continue;
                auto name = a11y::accessible_label(node, nodes);
                if (name && lower(*name) == wanted_lower) candidates.push_back(&node);
            }
            if (params.contains("role") && params["role"].is_string()) {
                const std::string role = ascii_lower(params["role"].get<std::string>());
                std::erase_if(candidates, [&](const a11y::Node* n) {
                    return ascii_lower(a11y::role_name(n->role)) != role;
                });
            } else if (candidates.size() > 1) {
                // A menu entry and a button with the same name: the button is meant.
                std::vector<const a11y::Node*> rest;
                for (auto* c : candidates)
                    if (c->role != a11y::Role::MenuItem) rest.push_back(c);
                if (!rest.empty()) candidates = std::move(rest);
            }
            if (candidates.empty())
                return failed("ui.click: no enabled clickable widget labelled " + json_quoted(wanted) +
                              " (try ui.inspect with query)");
            if (candidates.size() > 1)
                return failed("ui.click: " + std::to_string(candidates.size()) +
                              " widgets are labelled " + json_quoted(wanted) + "; click one by id");
            id = candidates.front()->id;
        } else if (has_id) {
            auto parsed = widget_id(params["id"]);
            if (!parsed) return failed("ui.click: id must be a widget id from ui.inspect");
            id = *parsed;
        } else {
            return failed("ui.click: pass id, label, or x and y");
        }
        auto it = nodes.find(id);
        if (it == nodes.end())
            return failed("ui.click: no widget with id " + std::to_string(id) +
                          " on screen (run ui.inspect again)");
        if (it->second.disabled)
            return failed("ui.click: widget " + std::to_string(id) + " (" +
                          (it->second.label.empty() ? std::string("unlabelled") : it->second.label) +
                          ") is disabled");
        label = it->second.label;
    }
    InputEvent e;
    e.kind = InputEvent::Kind::Action;
    e.action = a11y::Action::Click;
    e.target = id;
    const auto n = inject({{e}});
    return after(n, Json{{"clicked", std::to_string(id)}, {"label", label.empty() ? Json(nullptr) : Json(label)}});
}

Control::Outcome Control::focus(const Json& params) {
    if (auto ok = only_params(params, "ui.focus", {"id", "label"}); !ok) return failed(ok.error());
    a11y::NodeId id = 0;
    {
        std::lock_guard lock(shared_->mutex);
        const auto& nodes = shared_->tree.nodes;
        const bool has_id = params.contains("id"), has_label = params.contains("label");
        if (has_id == has_label || (has_label && !params["label"].is_string()))
            return failed("ui.focus: pass exactly one widget id or label");
        if (has_label) {
            const std::string wanted = params["label"].get<std::string>();
            const std::string w = ascii_lower(wanted);
            std::vector<a11y::NodeId> candidates;
            for (const auto& [nid, node] : nodes) {
                if (!focusable(node)) continue;
                auto name = a11y::accessible_label(node, nodes);
                if (name && ascii_lower(*name) == w) candidates.push_back(nid);
            }
            if (candidates.empty())
                return failed("ui.focus: no enabled focusable widget labelled " + json_quoted(wanted));
            if (candidates.size() > 1)
                return failed("ui.focus: " + std::to_string(candidates.size()) +
                              " widgets are labelled " + json_quoted(wanted) + "; use a widget id");
            id = candidates.front();
        } else {
            auto parsed = widget_id(params["id"]);
            if (!parsed) return failed("ui.focus: id must be a widget id from ui.inspect");
            id = *parsed;
        }
        auto it = nodes.find(id);
        if (it == nodes.end())
            return failed("ui.focus: no widget with id " + std::to_string(id) +
                          " on screen (run ui.inspect again)");
        if (!focusable(it->second))
            return failed("ui.focus: widget " + std::to_string(id) + " is disabled or not focusable");
    }
    InputEvent e;
    e.kind = InputEvent::Kind::Action;
    e.action = a11y::Action::Focus;
    e.target = id;
    const auto n = inject({{e}});
    return after(n, Json{{"focus_requested", std::to_string(id)}});
}

Control::Outcome Control::drag(const Json& params) {
    std::string error;
    auto from = point(params, "from", &error);
    if (!from) return failed(error);
    auto to = point(params, "to", &error);
    if (!to) return failed(error);
    const float dx = (*to)[0] - (*from)[0], dy = (*to)[1] - (*from)[1];
    if (!std::isfinite(dx) || !std::isfinite(dy))
        return failed("ui.drag: from and to must be a finite distance apart, in points");
    int steps = 8;
    if (params.contains("steps") && params["steps"].is_number_integer()) {
        const auto s = params["steps"].get<std::int64_t>();
        if (s >= 0) steps = static_cast<int>(std::clamp<std::int64_t>(s, 1, 200));
    }
    auto mods = modifiers(params.contains("modifiers") ? &params["modifiers"] : nullptr);
    if (!mods) return failed(mods.error());
    auto b = pointer_button(params, "ui.drag");
    if (!b) return failed(b.error());
    std::vector<Batch> batches;
    auto with_mods = [&](InputEvent e) {
        Batch batch;
        if (mods->any()) {
            InputEvent m;
            m.kind = InputEvent::Kind::ModifiersChanged;
            m.modifiers = *mods;
            batch.push_back(m);
        }
        batch.push_back(std::move(e));
        batches.push_back(std::move(batch));
    };
    InputEvent e;
    e.kind = InputEvent::Kind::PointerMoved;
    e.x = (*from)[0], e.y = (*from)[1];
    with_mods(e);
    InputEvent press = e;
    press.kind = InputEvent::Kind::PointerButton;
    press.button = *b;
    press.pressed = true;
    press.modifiers = *mods;
    with_mods(press);
    for (int i = 1; i <= steps; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(steps);
        InputEvent m;
        m.kind = InputEvent::Kind::PointerMoved;
        m.x = (*from)[0] + dx * t, m.y = (*from)[1] + dy * t;
        with_mods(m);
    }
    InputEvent release = press;
    release.pressed = false;
    release.x = (*to)[0], release.y = (*to)[1];
    with_mods(release);
    if (mods->any()) {
        InputEvent clear;
        clear.kind = InputEvent::Kind::ModifiersChanged;
        batches.push_back({clear});
    }
    const auto n = inject(std::move(batches));
    return after(n, Json{{"dragged", {{wide((*from)[0]), wide((*from)[1])}, {wide((*to)[0]), wide((*to)[1])}}}});
}

std::expected<Json, std::string> Control::inspect(const Json& params) {
    std::optional<std::string> query, role;
    std::optional<bool> focused;
    std::size_t limit = 500;
    if (params.is_object()) {
        if (auto it = params.find("query"); it != params.end() && it->is_string()) query = lower(it->get<std::string>());
        if (auto it = params.find("role"); it != params.end() && it->is_string()) role = lower(it->get<std::string>());
        if (auto it = params.find("focused"); it != params.end() && it->is_boolean()) focused = it->get<bool>();
        if (auto it = params.find("limit"); it != params.end() && it->is_number_integer() && it->get<std::int64_t>() >= 0)
            limit = static_cast<std::size_t>(it->get<std::int64_t>());
    }
    std::lock_guard lock(shared_->mutex);
    const auto& tree = shared_->tree;
    std::size_t count = 0;
    Json widgets = Json::array();
    if (tree.root) {
        std::vector<std::pair<a11y::NodeId, std::size_t>> stack{{*tree.root, 0}};
        while (!stack.empty()) {
            const auto [id, depth] = stack.back();
            stack.pop_back();
            auto it = tree.nodes.find(id);
            if (it == tree.nodes.end()) continue;
            const a11y::Node& node = it->second;
            for (auto c = node.children.rbegin(); c != node.children.rend(); ++c) stack.push_back({*c, depth + 1});
            if (id == *tree.root) continue;
            Json entry{{"clickable", node.click}, {"depth", depth}, {"enabled", !node.disabled},
                       {"focusable", node.focus}, {"id", std::to_string(id)},
                       {"role", std::string(a11y::role_name(node.role))}};
            const auto name = a11y::accessible_label(node, tree.nodes);
            std::string label_text;
            if (name)
                label_text = *name;
            else
                label_text = node.label;
            // A node always has a label property in this tree (possibly empty).
            entry["label"] = label_text;
            if (node.description) entry["description"] = *node.description;
            if (tree.focus == id) entry["focused"] = true;
            if (node.bounds)
                entry["rect"] = {node.bounds->x0, node.bounds->y0, node.bounds->x1, node.bounds->y1};
            if (node.selected) entry["selected"] = *node.selected;
            if (node.toggled)
                entry["toggled"] = *node.toggled == a11y::Toggled::True    ? "true"
                                   : *node.toggled == a11y::Toggled::Mixed ? "mixed"
                                                                           : "false";
            if (node.value) entry["value"] = *node.value;
            const std::string search = lower(label_text + " " + node.value.value_or("") + " " +
                                             node.description.value_or(""));
            if (role && lower(a11y::role_name(node.role)) != *role) continue;
            if (query && search.find(*query) == std::string::npos) continue;
            if (focused && *focused != (tree.focus == id)) continue;
            ++count;
            if (widgets.size() < limit) widgets.push_back(std::move(entry));
        }
    }
    return Json{{"count", count}, {"truncated", widgets.size() < count}, {"widgets", widgets}};
}

} // namespace quillery::ui::control
