// The one entry through which the window's workspace is changed from outside
// the dock area: the dock area's own edits, the panel-layout reset and
// scripted requests of the control channel. A request names one layout
// action or an operation with friendlier keys; it is applied to a copy and
// committed only when it succeeds.
#pragma once

#include "workspace/json.hpp"

#include <string>

namespace quillery::workspace {

// What the dock command reads and writes of the application's state. The
// application object owns these; the command works on them through this
// record so that it needs no window.
struct DockState {
    Workspace workspace = Workspace::make_default();
    DirectionState direction;
    bool toolbox_open = true;
    // Whether the inspector shows a page; choosing one when the inspector
    // appears, and clearing it when it goes, is what the application's own
    // page chooser does.
    bool right_page_chosen = true;
    std::vector<Panel> reveal_queue; // panels to bring into view next frame
};

struct DockRequest {
    bool reset = false;
    Json request;        // ignored by a reset
    bool rtl_interface = false; // the interface language's direction, for a reset
};

// The reply {"docking": workspace} or a plain English failure text; on
// failure nothing changes (a failing reset has already reset the direction).
Result<Json, WorkspaceError> command(DockState& app, const DockRequest& request);

// Writes the workspace's panel visibility back into the application state.
void publish_visibility(DockState& app, const Workspace& w);

// Mirrors an uncustomised workspace once when the interface direction
// changes, then puts the toolbox back on the side the user chose.
void adapt_direction(Workspace& w, DirectionState& d, bool rtl);

} // namespace quillery::workspace
