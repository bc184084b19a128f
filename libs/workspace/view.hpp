// Draws the application's workspace as the window's central content: the
// document view, the toolbox and the inspector in the dock area, kept in
// step with the application's state, with every change the user makes in
// the dock applied through the dock command.
#pragma once

#include "workspace/command.hpp"
#include "workspace/dock_area.hpp"

#include <functional>
#include <optional>
#include <string>

namespace quillery::workspace {

// What of the application's state the drawing reads besides DockState.
struct ViewState {
    bool document_open = false; // a document tab is active
    bool tool_active = false;
    bool nav_shell = false;      // the navigation shell is on
    bool on_document_page = false;
    float toolbox_width = default_tools_width;
    bool toolbox_rail = false;   // the compact icon rail
    std::optional<std::pair<bool, float>> applied_toolbox; // (rail, width) last written
};

// The panel bodies; an empty one draws an honest placeholder.
struct PanelBodies {
    std::function<void()> canvas, tools, inspector;
};

struct ViewFrame {
    Box2 area;   // the central area
    Box2 window; // the window's content rectangle
};

// One frame. Returns the notification to show, if any.
std::optional<std::string> show(DockState& app, ViewState& view, DockMemory<Panel>& memory,
                                const PanelBodies& bodies, const ViewFrame& frame);

// The path in the real tree of the split drawn at `path` in the drawn copy
// (which may lack the inspector); none when there is no such split.
std::optional<std::vector<bool>> saved_split_path(const Layout& drawn, const Layout& real,
                                                  const std::vector<bool>& path);

// Brings queued panels to the front.
void drain_reveals(Workspace& w, DockState& app);

} // namespace quillery::workspace
