// The accessibility tree of one frame: every widget the interface draws
// records a node (role, label, value, bounds, what it can do). The toolkit we
// draw with has no such tree, so we keep our own; the control channel lists
// and drives widgets through it, and a screen-reader bridge could read it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quillery::ui::a11y {

using NodeId = std::uint64_t;

enum class Role : std::uint8_t {
    Window,
    MenuBar,
    Menu,
    MenuItem,
    Button,
    CheckBox,
    Tab,
    TabList,
    TextInput,
    PasswordInput,
    Label,
    TextRun,
    Image,
    Group,
    Dialog,
    Canvas,
};
std::string_view role_name(Role role);

enum class Toggled : std::uint8_t { False, True, Mixed };

struct Rect {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

struct Node {
    NodeId id = 0;
    Role role = Role::Group;
    std::string label;
    std::optional<std::string> value;
    std::optional<std::string> description;
    std::optional<Rect> bounds;
    std::vector<NodeId> children;
    std::vector<NodeId> labelled_by;
    bool click = false;
    bool focus = false;
    bool disabled = false;
    std::optional<Toggled> toggled;
    std::optional<bool> selected;
};

struct Tree {
    std::optional<NodeId> root;
    std::optional<NodeId> focus;
    std::unordered_map<NodeId, Node> nodes;
};

enum class Action : std::uint8_t { Click, Focus };

// Builds the tree while a frame draws. Widgets add nodes under the group that
// is open; actions requested by the control channel wait here until the
// widget with that id draws and takes them.
class Builder {
public:
    static constexpr NodeId kRoot = 1;
    void begin_frame(Rect window);
    // Adds a node under the open group and returns its id.
    NodeId add(Node node);
    // Adds a group node and makes it the parent of the nodes that follow.
    void push_group(Node node);
    void pop_group();
    void set_focus(NodeId id) { tree_.focus = id; }
    // The tree of the finished frame; the builder starts empty again.
    Tree end_frame();

    void request(Action action, NodeId target) { requests_.push_back({action, target}); }
    // True once when an action for `id` is waiting (it is consumed).
    bool take(Action action, NodeId id);
    // Actions no widget took during a frame are dropped at its end.

private:
    Tree tree_;
    std::vector<NodeId> stack_;
    std::vector<std::pair<Action, NodeId>> requests_;
};

// The label a screen reader would announce: the label, the value of a text
// node, or the names of the nodes that label it (bounded and cycle-safe).
std::optional<std::string> accessible_label(const Node& node,
                                            const std::unordered_map<NodeId, Node>& nodes);

// Masks a password field's text for every listing.
std::string masked(std::string_view text);

} // namespace quillery::ui::a11y
