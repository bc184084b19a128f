// The written form of the workspace, its direction state and single layout
// actions, as kept in the preferences under "docking" and "rtl_docking" and
// sent by the dock requests.
//
// Objects come out with their keys in ascending byte order and every optional
// value written (null when absent). The reader is lenient where the form
// allows it (unknown members are skipped, records may come as arrays) and
// otherwise stops at the first fault with a one-line text. What it returns is
// not yet validated: callers validate the workspace or apply the action.
#pragma once

#include "workspace/workspace.hpp"

#include <nlohmann/json.hpp>

namespace quillery::workspace {

using Json = nlohmann::json;

Json to_json(const Workspace& w);
Json to_json(const DirectionState& d);
Json to_json(const Action& a);

Result<Workspace, WorkspaceError> read_workspace(const Json& v);
Result<DirectionState, WorkspaceError> read_direction(const Json& v);
Result<Action, WorkspaceError> read_action(const Json& v);

// Pieces of an action, for requests that give them as separate members.
Result<docking::SplitSize, WorkspaceError> read_split_size(const Json& v);
Result<std::vector<bool>, WorkspaceError> read_split_path(const Json& v);

struct StoredDocking {
    Workspace workspace = Workspace::make_default();
    DirectionState direction;
};

// The workspace and direction state kept in a preferences object. A stored
// workspace that cannot be read or does not validate is dropped quietly and
// the default stays; a readable one without a readable direction state counts
// as customised, so it is not mirrored behind the user's back.
StoredDocking read_stored(const Json& preferences);

} // namespace quillery::workspace
