#include "ui/a11y.hpp"

#include <set>

namespace quillery::ui::a11y {

std::string_view role_name(Role role) {
    switch (role) {
    case Role::Window: return "Window";
    case Role::MenuBar: return "MenuBar";
    case Role::Menu: return "Menu";
    case Role::MenuItem: return "MenuItem";
    case Role::Button: return "Button";
    case Role::CheckBox: return "CheckBox";
    case Role::Tab: return "Tab";
    case Role::TabList: return "TabList";
    case Role::TextInput: return "TextInput";
    case Role::PasswordInput: return "PasswordInput";
    case Role::Label: return "Label";
    case Role::TextRun: return "TextRun";
    case Role::Image: return "Image";
    case Role::Group: return "Group";
    case Role::Dialog: return "Dialog";
    case Role::Canvas: return "Canvas";
    }
    return "Unknown";
}

void Builder::begin_frame(Rect window) {
    tree_ = {};
    stack_.clear();
    Node root;
    root.id = kRoot;
    root.role = Role::Window;
    root.label = "Velqo PDF";
    root.bounds = window;
    tree_.root = kRoot;
    tree_.nodes.emplace(kRoot, std::move(root));
    stack_.push_back(kRoot);
}

NodeId Builder::add(Node node) {
    const NodeId id = node.id;
    if (id == kRoot || tree_.nodes.contains(id)) return id; // an id drawn twice keeps its first node
    const NodeId parent = stack_.empty() ? kRoot : stack_.back();
    if (auto it = tree_.nodes.find(parent); it != tree_.nodes.end()) it->second.children.push_back(id);
    tree_.nodes.emplace(id, std::move(node));
    return id;
}

void Builder::push_group(Node node) {
    const NodeId id = add(std::move(node));
    stack_.push_back(id);
}

void Builder::pop_group() {
    if (stack_.size() > 1) stack_.pop_back();
}

Tree Builder::end_frame() {
    requests_.clear();
    Tree out = std::move(tree_);
    tree_ = {};
    stack_.clear();
    return out;
}

bool Builder::take(Action action, NodeId id) {
    for (auto it = requests_.begin(); it != requests_.end(); ++it)
        if (it->first == action && it->second == id) {
            requests_.erase(it);
            return true;
        }
    return false;
}

namespace {
std::optional<std::string> name(const Node& node, const std::unordered_map<NodeId, Node>& nodes,
                                std::set<NodeId>& visited, int depth) {
    if (!node.label.empty()) return node.label;
    if ((node.role == Role::TextRun || node.role == Role::Label) && node.value && !node.value->empty())
        return node.value;
    if (depth > 7) return std::nullopt;
    if (node.labelled_by.empty() || nodes.empty()) return std::nullopt;
    std::string joined;
    bool any = false;
    std::size_t n = 0;
    for (NodeId id : node.labelled_by) {
        if (n++ == 32) break;
        if (!visited.insert(id).second) continue;
        auto it = nodes.find(id);
        if (it == nodes.end()) continue;
        if (auto part = name(it->second, nodes, visited, depth + 1)) {
            if (any) joined += ' ';
            joined += *part;
            any = true;
        }
    }
    if (!any) return std::nullopt;
    return joined;
}
} // namespace

std::optional<std::string> accessible_label(const Node& node,
                                            const std::unordered_map<NodeId, Node>& nodes) {
    std::set<NodeId> visited;
    return name(node, nodes, visited, 0);
}

std::string masked(std::string_view text) {
    std::size_t chars = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++chars;
    std::string out;
    for (std::size_t i = 0; i < chars; ++i) out += "\xE2\x80\xA2";
    return out;
}

} // namespace quillery::ui::a11y
