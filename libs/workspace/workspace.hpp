// The application's workspace: the docking layout of the window's three
// panels (document view, toolbox, inspector) together with the panels the
// user closed and where each was. On top of the layout rules it keeps the
// application's own: the document view is always there, never floats, never
// shares a tab group and is never collapsed.
#pragma once

#include "base/result.hpp"
#include "docking/actions.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace quillery::workspace {

enum class Panel : std::uint8_t {
    canvas,    // the document view
    tools,     // the toolbox
    inspector, // the inspector
};

std::string_view panel_name(Panel p);

struct WorkspaceError {
    std::string message;
    std::string text() const { return message; }
    bool operator==(const WorkspaceError&) const = default;
};

using WsResult = std::expected<void, WorkspaceError>;

Result<Panel, WorkspaceError> parse_panel(std::string_view name);

using Layout = docking::Layout<Panel>;
using Node = docking::Node<Panel>;
using Location = docking::Location<Panel>;
using Placement = docking::Placement<Panel>;
using Action = docking::Action<Panel>;

// The most hidden panels a workspace remembers (one per closable panel).
inline constexpr std::size_t max_hidden = 3;

inline constexpr float default_tools_width = 272.0F;
inline constexpr float default_inspector_width = 330.0F;

// The application's permissions: the document view allows nothing; the
// toolbox and the inspector allow everything.
docking::Permissions permissions(const Panel& p);

struct HiddenPanel {
    Panel panel;
    Location location;
    bool operator==(const HiddenPanel&) const = default;
};

struct Workspace {
    Layout layout;
    std::vector<HiddenPanel> hidden; // oldest first, one entry per panel

    static Workspace make_default();

    WsResult validate() const;
    WsResult apply(Action action);
    WsResult set_visible(Panel panel, bool visible);
    bool tools_on_right() const;
    WsResult set_tools_on_right(bool right);

    bool operator==(const Workspace&) const = default;
};

// A horizontal split of two nodes.
Node split(docking::SplitSize size, Node first, Node second);

// Mirrors the tree for a right-to-left interface: horizontal splits swap
// their children and their size; vertical splits and groups keep their order.
void mirror(Node& node);

// Fixes the width of the toolbox's split (the toolbox alone in its tab group).
void visit(Node& node, float width);

// Kept beside the workspace: whether it is arranged for right-to-left,
// whether the user rearranged it, and the toolbox side the user chose.
struct DirectionState {
    bool rtl = false;
    bool customized = false;
    std::optional<bool> tools_side; // true: right
    bool operator==(const DirectionState&) const = default;
};

} // namespace quillery::workspace
