#include "workspace/json.hpp"

#include <cmath>
#include <functional>
#include <span>

namespace quillery::workspace {

using docking::SplitAxis;
using docking::SplitSize;
using docking::Zone;
using StackEntry = docking::StackEntry<Panel>;
using Floating = docking::Floating<Panel>;
using docking::Rect;

namespace {

// ---- writing -----------------------------------------------------------------

Json num(float v) { return std::isfinite(v) ? Json(static_cast<double>(v)) : Json(nullptr); }
Json opt_num(std::optional<float> v) { return v ? num(*v) : Json(nullptr); }
Json panel_json(Panel p) { return std::string(panel_name(p)); }
Json opt_panel(std::optional<Panel> p) { return p ? panel_json(*p) : Json(nullptr); }
Json tagged(std::string_view key, Json value) {
    Json o = Json::object();
    o[std::string(key)] = std::move(value);
    return o;
}
Json panels_json(const std::vector<Panel>& ps) {
    Json a = Json::array();
    for (Panel p : ps)
        a.push_back(panel_json(p));
    return a;
}
Json rect_json(const Rect& r) { return Json::array({num(r[0]), num(r[1]), num(r[2]), num(r[3])}); }

constexpr std::array<std::string_view, 3> size_names{"Ratio", "FixedFirst", "FixedSecond"};
constexpr std::array<std::string_view, 5> zone_names{"Center", "Left", "Right", "Top", "Bottom"};
constexpr std::array<std::string_view, 2> axis_names{"Horizontal", "Vertical"};
constexpr std::array<std::string_view, 3> panel_names{"canvas", "tools", "inspector"};

Json size_json(SplitSize s) { return tagged(size_names[static_cast<std::size_t>(s.kind)], num(s.value)); }

Json placement_json(const Placement& p) {
    if (p.kind == Placement::Kind::Tab)
        return tagged("Tab", Json{{"before", opt_panel(p.before)}});
    return tagged("Split", std::string(zone_names[static_cast<std::size_t>(p.zone)]));
}

Json node_json(const Node& n) {
    if (auto* s = n.as_split())
        return tagged("Split", Json{{"axis", std::string(axis_names[static_cast<std::size_t>(s->axis)])},
                                    {"size", size_json(s->size)},
                                    {"first", node_json(*s->first)},
                                    {"second", node_json(*s->second)}});
    if (auto* t = n.as_tabs())
        return tagged("Tabs", Json{{"panels", panels_json(t->panels)}, {"active", t->active}});
    Json entries = Json::array();
    for (auto& e : n.as_stack()->entries)
        entries.push_back(
            Json{{"panel", panel_json(e.panel)}, {"open", e.open}, {"height", opt_num(e.height)}});
    return tagged("Stack", Json{{"entries", std::move(entries)}});
}

Json layout_json(const Layout& l) {
    Json floating = Json::array();
    for (auto& f : l.floating)
        floating.push_back(
            Json{{"panels", panels_json(f.panels)}, {"active", f.active}, {"rect", rect_json(f.rect)}});
    return Json{{"root", l.root ? node_json(*l.root) : Json(nullptr)}, {"floating", floating}};
}

Json location_json(const Location& l) {
    Json stack = nullptr;
    if (l.stack)
        stack = Json::array({l.stack->open, opt_num(l.stack->height)});
    return Json{{"floating", l.floating ? rect_json(*l.floating) : Json(nullptr)},
                {"anchor", opt_panel(l.anchor)},
                {"placement", placement_json(l.placement)},
                {"size", l.size ? size_json(*l.size) : Json(nullptr)},
                {"stack", stack},
                {"sibling", panels_json(l.sibling)}};
}

// ---- reading -----------------------------------------------------------------

template <class T>
using R = Result<T, WorkspaceError>;
using Void = R<std::monostate>;

std::unexpected<WorkspaceError> fail(std::string text) {
    return std::unexpected(WorkspaceError{std::move(text)});
}

// How a found value is named in a text.
std::string found(const Json& v) {
    switch (v.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "integer `" + v.dump() + "`";
    case Json::value_t::number_float: return "floating point `" + v.dump() + "`";
    case Json::value_t::string: return "string " + v.dump();
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    default: return "value";
    }
}

std::unexpected<WorkspaceError> wrong_type(const Json& v, std::string_view expected) {
    return fail("invalid type: " + found(v) + ", expected " + std::string(expected));
}

std::string name_list(std::span<const std::string_view> names) {
    std::string out;
    if (names.size() == 2)
        return "`" + std::string(names[0]) + "` or `" + std::string(names[1]) + "`";
    out = "one of ";
    for (std::size_t i = 0; i < names.size(); ++i)
        out += (i ? ", `" : "`") + std::string(names[i]) + "`";
    return out;
}

std::unexpected<WorkspaceError> unknown_variant(std::string_view name,
                                                std::span<const std::string_view> names) {
    return fail("unknown variant `" + std::string(name) + "`, expected " + name_list(names));
}

// An enumeration value: its variant's index and the data it carries (null
// for a bare string).
struct Variant {
    std::size_t index;
    const Json* data;
    bool bare;
};

R<Variant> read_variant(const Json& v, std::span<const std::string_view> names,
                        std::string_view what) {
    std::string_view name;
    const Json* data = nullptr;
    bool bare = false;
    if (v.is_string()) {
        name = v.get_ref<const std::string&>();
        bare = true;
    } else if (v.is_object()) {
        if (v.size() != 1)
            return fail("invalid type: map with " + std::to_string(v.size()) +
                        " keys, expected map with a single key");
        name = v.begin().key();
        data = &v.begin().value();
    } else {
        return wrong_type(v, "string or map");
    }
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == name)
            return Variant{i, data, bare};
    (void)what;
    return unknown_variant(name, names);
}

// A variant without data: a bare string, or {"Name": null}.
R<std::size_t> read_unit(const Json& v, std::span<const std::string_view> names, std::string_view what) {
    auto var = QTRY(read_variant(v, names, what));
    if (!var.bare && !var.data->is_null())
        return wrong_type(*var.data, "unit variant");
    return var.index;
}

R<Panel> read_panel(const Json& v) { return static_cast<Panel>(QTRY(read_unit(v, panel_names, "Panel"))); }

R<std::optional<Panel>> read_opt_panel(const Json& v) {
    if (v.is_null())
        return std::optional<Panel>{};
    return std::optional<Panel>(QTRY(read_panel(v)));
}

R<float> read_f32(const Json& v) {
    if (!v.is_number())
        return wrong_type(v, "f32");
    return static_cast<float>(v.get<double>());
}

R<std::optional<float>> read_opt_f32(const Json& v) {
    if (v.is_null())
        return std::optional<float>{};
    return std::optional<float>(QTRY(read_f32(v)));
}

R<std::size_t> read_index(const Json& v) {
    if (v.is_number_unsigned())
        return static_cast<std::size_t>(v.get<std::uint64_t>());
    // a value built in code may hold a non-negative count as a signed integer
    if (v.is_number_integer() && v.get<std::int64_t>() >= 0)
        return static_cast<std::size_t>(v.get<std::int64_t>());
    if (v.is_number_integer())
        return fail("invalid value: integer `" + v.dump() + "`, expected usize");
    return wrong_type(v, "usize");
}

R<bool> read_bool(const Json& v) {
    if (!v.is_boolean())
        return wrong_type(v, "a boolean");
    return v.get<bool>();
}

R<std::vector<Panel>> read_panels(const Json& v) {
    if (!v.is_array())
        return wrong_type(v, "a sequence");
    std::vector<Panel> out;
    for (auto& e : v)
        out.push_back(QTRY(read_panel(e)));
    return out;
}

R<Rect> read_rect(const Json& v) {
    if (!v.is_array())
        return wrong_type(v, "an array of length 4");
    if (v.size() != 4)
        return fail("invalid length " + std::to_string(v.size()) + ", expected an array of length 4");
    Rect r{};
    for (std::size_t i = 0; i < 4; ++i)
        r[i] = QTRY(read_f32(v[i]));
    return r;
}

R<SplitSize> read_size(const Json& v) {
    auto var = QTRY(read_variant(v, size_names, "SplitSize"));
    if (var.bare)
        return wrong_type(v, "newtype variant");
    return SplitSize{static_cast<SplitSize::Kind>(var.index), QTRY(read_f32(*var.data))};
}

// One field of a record: its name, whether it must be given, and how its
// value is read into the record being built.
struct Field {
    std::string_view name;
    bool required;
    std::function<Void(const Json&)> read;
};

struct RecordShape {
    std::string_view name;      // "struct Location"
    std::size_t min_elements;   // of the array form
    bool object_only = false;   // enumeration variants
};

Void read_record(const Json& v, const RecordShape& shape, std::span<Field> fields) {
    if (v.is_array() && !shape.object_only) {
        if (v.size() < shape.min_elements || v.size() > fields.size())
            return fail("invalid length " + std::to_string(v.size()) + ", expected " +
                        std::string(shape.name) + " with " + std::to_string(fields.size()) +
                        " elements");
        for (std::size_t i = 0; i < v.size(); ++i)
            QTRY(fields[i].read(v[i]));
        return std::monostate{};
    }
    if (!v.is_object())
        return wrong_type(v, shape.name);
    std::vector<bool> seen(fields.size(), false);
    for (auto it = v.begin(); it != v.end(); ++it)
        for (std::size_t i = 0; i < fields.size(); ++i)
            if (fields[i].name == it.key()) {
                QTRY(fields[i].read(it.value()));
                seen[i] = true;
            }
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (fields[i].required && !seen[i])
            return fail("missing field `" + std::string(fields[i].name) + "`");
    return std::monostate{};
}

// Binds a reader to the place its value goes.
template <class T, class F>
std::function<Void(const Json&)> into(T& target, F reader) {
    return [&target, reader](const Json& j) -> Void {
        target = QTRY(reader(j));
        return std::monostate{};
    };
}

R<Placement> read_placement(const Json& v) {
    static constexpr std::array<std::string_view, 2> names{"Tab", "Split"};
    auto var = QTRY(read_variant(v, names, "Placement"));
    if (var.bare)
        return wrong_type(v, var.index == 0 ? "struct variant" : "newtype variant");
    if (var.index == 1)
        return Placement::split(static_cast<Zone>(QTRY(read_unit(*var.data, zone_names, "Zone"))));
    Placement p = Placement::tab();
    Field f[] = {{"before", false, into(p.before, read_opt_panel)}};
    QTRY(read_record(*var.data, {"struct variant Placement::Tab", 0, true}, f));
    return p;
}

R<StackEntry> read_entry(const Json& v) {
    StackEntry e{Panel::canvas, true, std::nullopt};
    Field f[] = {{"panel", true, into(e.panel, read_panel)},
                 {"open", true, into(e.open, read_bool)},
                 {"height", false, into(e.height, read_opt_f32)}};
    QTRY(read_record(v, {"struct StackEntry", 3}, f));
    return e;
}

// Nesting beyond the layout's depth limit is refused while reading: such a
// tree could never validate, and reading it recursively would let a hostile
// text exhaust the stack.
R<Node> read_node(const Json& v, std::size_t depth = 1) {
    if (depth > docking::max_depth)
        return fail(std::string(docking::DockError{docking::DockError::Kind::LimitExceeded}.message()));
    static constexpr std::array<std::string_view, 3> names{"Split", "Tabs", "Stack"};
    auto var = QTRY(read_variant(v, names, "Node"));
    if (var.bare)
        return wrong_type(v, "struct variant");
    if (var.index == 0) {
        SplitAxis axis{};
        SplitSize size;
        std::optional<Node> first, second;
        auto read_axis = [](const Json& j) -> R<SplitAxis> {
            return static_cast<SplitAxis>(QTRY(read_unit(j, axis_names, "SplitAxis")));
        };
        auto read_child = [depth](const Json& j) -> R<std::optional<Node>> {
            return std::optional<Node>(QTRY(read_node(j, depth + 1)));
        };
        Field f[] = {{"axis", true, into(axis, read_axis)},
                     {"size", true, into(size, read_size)},
                     {"first", true, into(first, read_child)},
                     {"second", true, into(second, read_child)}};
        QTRY(read_record(*var.data, {"struct variant Node::Split", 0, true}, f));
        return Node::split(axis, size, std::move(*first), std::move(*second));
    }
    if (var.index == 1) {
        docking::Tabs<Panel> t;
        Field f[] = {{"panels", true, into(t.panels, read_panels)},
                     {"active", true, into(t.active, read_index)}};
        QTRY(read_record(*var.data, {"struct variant Node::Tabs", 0, true}, f));
        return Node{std::move(t)};
    }
    docking::Stack<Panel> s;
    auto read_entries = [](const Json& j) -> R<std::vector<StackEntry>> {
        if (!j.is_array())
            return wrong_type(j, "a sequence");
        std::vector<StackEntry> out;
        for (auto& e : j)
            out.push_back(QTRY(read_entry(e)));
        return out;
    };
    Field f[] = {{"entries", true, into(s.entries, read_entries)}};
    QTRY(read_record(*var.data, {"struct variant Node::Stack", 0, true}, f));
    return Node{std::move(s)};
}

R<Floating> read_floating(const Json& v) {
    Floating w;
    Field f[] = {{"panels", true, into(w.panels, read_panels)},
                 {"active", true, into(w.active, read_index)},
                 {"rect", true, into(w.rect, read_rect)}};
    QTRY(read_record(v, {"struct Floating", 3}, f));
    return w;
}

R<Layout> read_layout(const Json& v) {
    Layout l;
    auto read_root = [](const Json& j) -> R<std::optional<Node>> {
        if (j.is_null())
            return std::optional<Node>{};
        return std::optional<Node>(QTRY(read_node(j)));
    };
    auto read_windows = [](const Json& j) -> R<std::vector<Floating>> {
        if (!j.is_array())
            return wrong_type(j, "a sequence");
        std::vector<Floating> out;
        for (auto& e : j)
            out.push_back(QTRY(read_floating(e)));
        return out;
    };
    Field f[] = {{"root", false, into(l.root, read_root)},
                 {"floating", true, into(l.floating, read_windows)}};
    QTRY(read_record(v, {"struct Layout", 2}, f));
    return l;
}

R<Location> read_location(const Json& v) {
    Location l;
    auto read_opt_rect = [](const Json& j) -> R<std::optional<Rect>> {
        if (j.is_null())
            return std::optional<Rect>{};
        return std::optional<Rect>(QTRY(read_rect(j)));
    };
    auto read_opt_size = [](const Json& j) -> R<std::optional<SplitSize>> {
        if (j.is_null())
            return std::optional<SplitSize>{};
        return std::optional<SplitSize>(QTRY(read_size(j)));
    };
    auto read_stack = [](const Json& j) -> R<std::optional<Location::StackState>> {
        if (j.is_null())
            return std::optional<Location::StackState>{};
        if (!j.is_array())
            return wrong_type(j, "a tuple of size 2");
        if (j.size() != 2)
            return fail("invalid length " + std::to_string(j.size()) + ", expected a tuple of size 2");
        return std::optional<Location::StackState>(
            Location::StackState{QTRY(read_bool(j[0])), QTRY(read_opt_f32(j[1]))});
    };
    Field f[] = {{"floating", false, into(l.floating, read_opt_rect)},
                 {"anchor", false, into(l.anchor, read_opt_panel)},
                 {"placement", true, into(l.placement, read_placement)},
                 {"size", false, into(l.size, read_opt_size)},
                 {"stack", false, into(l.stack, read_stack)},
                 {"sibling", false, into(l.sibling, read_panels)}};
    QTRY(read_record(v, {"struct Location", 5}, f));
    return l;
}

} // namespace

// ---- public ----------------------------------------------------------------------

Json to_json(const Workspace& w) {
    Json hidden = Json::array();
    for (auto& h : w.hidden)
        hidden.push_back(Json::array({panel_json(h.panel), location_json(h.location)}));
    return Json{{"layout", layout_json(w.layout)}, {"hidden", hidden}};
}

Json to_json(const DirectionState& d) {
    return Json{{"rtl", d.rtl},
                {"customized", d.customized},
                {"tools_side", d.tools_side ? Json(*d.tools_side) : Json(nullptr)}};
}

Json to_json(const Action& a) {
    return std::visit(
        [](const auto& x) -> Json {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, Action::Move>)
                return tagged("Move", {{"panel", panel_json(x.panel)},
                                       {"anchor", panel_json(x.anchor)},
                                       {"placement", placement_json(x.placement)}});
            else if constexpr (std::is_same_v<T, Action::Float>)
                return tagged("Float", {{"panel", panel_json(x.panel)}, {"rect", rect_json(x.rect)}});
            else if constexpr (std::is_same_v<T, Action::Close>)
                return tagged("Close", {{"panel", panel_json(x.panel)}});
            else if constexpr (std::is_same_v<T, Action::Activate>)
                return tagged("Activate", {{"panel", panel_json(x.panel)}});
            else if constexpr (std::is_same_v<T, Action::Open>)
                return tagged("Open", {{"panel", panel_json(x.panel)}, {"anchor", opt_panel(x.anchor)}});
            else if constexpr (std::is_same_v<T, Action::OpenAt>)
                return tagged("OpenAt", {{"panel", panel_json(x.panel)},
                                         {"anchor", panel_json(x.anchor)},
                                         {"placement", placement_json(x.placement)}});
            else if constexpr (std::is_same_v<T, Action::MoveFloating>)
                return tagged("MoveFloating",
                              {{"panel", panel_json(x.panel)}, {"rect", rect_json(x.rect)}});
            else if constexpr (std::is_same_v<T, Action::ResizeSplit>) {
                Json path = Json::array();
                for (bool b : x.path)
                    path.push_back(b);
                return tagged("ResizeSplit", {{"path", path}, {"size", size_json(x.size)}});
            } else if constexpr (std::is_same_v<T, Action::SetStackOpen>)
                return tagged("SetStackOpen", {{"panel", panel_json(x.panel)}, {"open", x.open}});
            else
                return tagged("ResizeStack",
                              {{"panel", panel_json(x.panel)}, {"height", opt_num(x.height)}});
        },
        a.v);
}

Result<Workspace, WorkspaceError> read_workspace(const Json& v) {
    Workspace w = Workspace::make_default();
    auto read_hidden = [](const Json& j) -> R<std::vector<HiddenPanel>> {
        if (!j.is_array())
            return wrong_type(j, "a sequence");
        std::vector<HiddenPanel> out;
        for (auto& e : j) {
            if (!e.is_array())
                return wrong_type(e, "a tuple of size 2");
            if (e.size() != 2)
                return fail("invalid length " + std::to_string(e.size()) +
                            ", expected a tuple of size 2");
            out.push_back({QTRY(read_panel(e[0])), QTRY(read_location(e[1]))});
        }
        return out;
    };
    Field f[] = {{"layout", false, into(w.layout, read_layout)},
                 {"hidden", false, into(w.hidden, read_hidden)}};
    QTRY(read_record(v, {"struct Workspace", 0}, f));
    return w;
}

Result<DirectionState, WorkspaceError> read_direction(const Json& v) {
    DirectionState d;
    auto read_side = [](const Json& j) -> R<std::optional<bool>> {
        if (j.is_null())
            return std::optional<bool>{};
        return std::optional<bool>(QTRY(read_bool(j)));
    };
    Field f[] = {{"rtl", false, into(d.rtl, read_bool)},
                 {"tools_side", false, into(d.tools_side, read_side)},
                 {"customized", false, into(d.customized, read_bool)}};
    QTRY(read_record(v, {"struct DirectionState", 0}, f));
    return d;
}

Result<SplitSize, WorkspaceError> read_split_size(const Json& v) { return read_size(v); }

Result<std::vector<bool>, WorkspaceError> read_split_path(const Json& v) {
    if (!v.is_array())
        return wrong_type(v, "a sequence");
    std::vector<bool> out;
    for (auto& e : v)
        out.push_back(QTRY(read_bool(e)));
    return out;
}

Result<Action, WorkspaceError> read_action(const Json& v) {
    static constexpr std::array<std::string_view, 10> names{
        "Move",         "Float",       "Close",        "Activate",    "Open",
        "OpenAt",       "MoveFloating", "ResizeSplit", "SetStackOpen", "ResizeStack"};
    auto var = QTRY(read_variant(v, names, "Action"));
    if (var.bare)
        return wrong_type(v, "struct variant");
    const Json& d = *var.data;
    std::string shape_name = "struct variant Action::" + std::string(names[var.index]);
    RecordShape shape{shape_name, 0, true};
    Panel panel = Panel::canvas;
    Panel anchor = Panel::canvas;
    std::optional<Panel> opt_anchor;
    Placement placement;
    Rect rect{};
    bool open = false;
    std::optional<float> height;
    std::vector<bool> path;
    SplitSize size;
    Field f_panel{"panel", true, into(panel, read_panel)};
    switch (var.index) {
    case 0:
    case 5: {
        Field f[] = {f_panel, {"anchor", true, into(anchor, read_panel)},
                     {"placement", true, into(placement, read_placement)}};
        QTRY(read_record(d, shape, f));
        if (var.index == 0)
            return Action{Action::Move{panel, anchor, placement}};
        return Action{Action::OpenAt{panel, anchor, placement}};
    }
    case 1:
    case 6: {
        Field f[] = {f_panel, {"rect", true, into(rect, read_rect)}};
        QTRY(read_record(d, shape, f));
        if (var.index == 1)
            return Action{Action::Float{panel, rect}};
        return Action{Action::MoveFloating{panel, rect}};
    }
    case 2:
    case 3: {
        Field f[] = {f_panel};
        QTRY(read_record(d, shape, f));
        if (var.index == 2)
            return Action{Action::Close{panel}};
        return Action{Action::Activate{panel}};
    }
    case 4: {
        Field f[] = {f_panel, {"anchor", false, into(opt_anchor, read_opt_panel)}};
        QTRY(read_record(d, shape, f));
        return Action{Action::Open{panel, opt_anchor}};
    }
    case 7: {
        Field f[] = {{"path", true, into(path, read_split_path)}, {"size", true, into(size, read_size)}};
        QTRY(read_record(d, shape, f));
        return Action{Action::ResizeSplit{path, size}};
    }
    case 8: {
        Field f[] = {f_panel, {"open", true, into(open, read_bool)}};
        QTRY(read_record(d, shape, f));
        return Action{Action::SetStackOpen{panel, open}};
    }
    default: {
        Field f[] = {f_panel, {"height", false, into(height, read_opt_f32)}};
        QTRY(read_record(d, shape, f));
        return Action{Action::ResizeStack{panel, height}};
    }
    }
}

StoredDocking read_stored(const Json& preferences) {
    StoredDocking out;
    if (!preferences.is_object() || !preferences.contains("docking"))
        return out;
    auto w = read_workspace(preferences["docking"]);
    if (!w || !w->validate())
        return out; // the default stays, and the direction keys are not read
    out.workspace = std::move(*w);
    out.direction = DirectionState{false, true, std::nullopt};
    if (preferences.contains("rtl_docking"))
        if (auto d = read_direction(preferences["rtl_docking"]))
            out.direction = *d;
    return out;
}

} // namespace quillery::workspace
