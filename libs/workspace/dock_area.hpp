// Draws a docking layout each frame over Dear ImGui: the tree of splits with
// their resize handles, tab groups with fitted tabs, overflow lists and tab
// menus, stacks of collapsible sections, floating windows with their grips,
// and tab drags with drop previews. It never changes the layout: everything
// the user asks for comes back as actions, which the caller applies after
// the frame. Generic over the panel type; the application fills it through
// DockContent.
#pragma once

#include "docking/actions.hpp"
#include "docking/tab_fit.hpp"
#include "docking/targets.hpp"
#include "widgets/tokens.hpp"

#include <imgui.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quillery::workspace {

using docking::Box2;
using docking::Point;

struct DockStyle {
    float font_size = 12.0F;
    std::string float_label = "Float panel";
    std::string close_label = "Close panel";
    std::string move_label = "Move to group";
    std::string panels_label = "Panels";
    std::string resize_label = "Resize panels";
    std::string resize_window_label = "Resize panel window";
    float stroke_width = 1.0F;
    widgets::Color32 stroke;
    float tab_height = 26.0F;
    float handle_width = 4.0F;
    float min_size = 40.0F;
    widgets::Color32 background, tab_fill, tab_fill_active, text, text_weak, focus;

    // The defaults, coloured from design tokens.
    static DockStyle from_tokens(const widgets::Tokens& t);
    // Refused styles make the frame draw nothing.
    bool usable() const;
};

// How the application fills the dock.
template <class P>
struct DockContent {
    virtual ~DockContent() = default;
    // Draws the panel's body into the current child area.
    virtual void body(const P& panel) = 0;
    // The width of the panel's tab label, and drawing it centred on `centre`.
    virtual float label_width(const P& panel, const std::string& title, const DockStyle& s) = 0;
    virtual void draw_label(ImDrawList& list, const P& panel, const std::string& title,
                            ImVec2 centre, widgets::Color32 color, const DockStyle& s) = 0;
    // A menu row with the given text; true when chosen.
    virtual bool menu_row(const std::string& text, const DockStyle& s) = 0;
    // The content's own entries at the top of a tab menu.
    virtual void panel_menu(const P&) {}
    virtual float group_header_width(const std::vector<P>&, const P&, bool) { return 0; }
    virtual void group_header(const std::vector<P>&, const P&, bool) {}
};

struct PanelLimits {
    docking::Size2 min;
    docking::Size2 max{docking::max_extent, docking::max_extent};
};

template <class P>
struct DockCallbacks {
    std::function<std::string(const P&)> title;
    std::function<docking::Permissions(const P&)> permissions;
    std::function<PanelLimits(const P&)> limits;
};

template <class P>
struct DockOutput {
    std::vector<docking::Action<P>> actions;
    std::optional<std::pair<P, Point>> group_drop;
    std::optional<P> focused;
    std::optional<P> group_hover;
    std::optional<docking::DockError::Kind> error;
};

// A tab being dragged.
template <class P>
struct Drag {
    Point origin;
    Box2 source;
    Point grab_offset;
    P panel;
};

// A floating window being dragged by its grip.
template <class P>
struct GroupDrag {
    docking::Rect rect;
    P panel;
};

// The dock's memory between frames (the toolkit keeps none of this for us):
// the drag records and the dock's own widget ids.
template <class P>
struct DockMemory {
    std::optional<Drag<P>> drag;
    std::optional<GroupDrag<P>> group_drag;
    std::vector<ImGuiID> owned;
};

} // namespace quillery::workspace

#include "workspace/dock_render.hpp"
