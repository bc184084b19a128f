// The docking layout: a tree of two-way splits whose leaves are groups of
// panels (tab groups or stacks of collapsible sections), plus floating
// windows. Generic over the panel identifier P, a small value type that is
// copied, compared and hashed; the library knows nothing of what a panel shows.
//
// The model holds no drawing state. Layouts change only through the actions
// of actions.hpp, which apply to a copy, validate it and commit it whole.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace quillery::docking {

// Limits of a valid layout. They bound the cost of the copy and the two
// validations every action makes, and the recursion depth of the tree walks.
inline constexpr std::size_t max_depth = 64;        // root is depth 1
inline constexpr std::size_t max_nodes = 8192;      // tree nodes
inline constexpr std::size_t max_panels = 4096;     // distinct panels, and panels per group
inline constexpr std::size_t max_floating = 4096;   // floating windows
inline constexpr float max_extent = 1'000'000.0F;   // any length or coordinate, in points

enum class SplitAxis : std::uint8_t {
    Horizontal, // first left of second
    Vertical,   // first above second
};

struct SplitSize {
    enum class Kind : std::uint8_t { Ratio, FixedFirst, FixedSecond };
    Kind kind = Kind::Ratio;
    float value = 0.5F;

    static SplitSize ratio(float r) { return {Kind::Ratio, r}; }
    static SplitSize fixed_first(float v) { return {Kind::FixedFirst, v}; }
    static SplitSize fixed_second(float v) { return {Kind::FixedSecond, v}; }
    bool operator==(const SplitSize&) const = default;
};

// +0, -0 or a positive finite number not above `limit`.
inline bool valid_length(float v, float limit) {
    return std::isfinite(v) && (v == 0.0F || v > 0.0F) && v <= limit;
}
inline bool valid_size(SplitSize s) {
    return valid_length(s.value, s.kind == SplitSize::Kind::Ratio ? 1.0F : max_extent);
}
inline bool valid_height(std::optional<float> h) { return !h || valid_length(*h, max_extent); }

// [x, y, width, height] in logical pixels.
using Rect = std::array<float, 4>;

// Finite, within the extent limit, with a positive width and height.
inline bool valid_rect(const Rect& r) {
    for (float v : r)
        if (!std::isfinite(v) || std::fabs(v) > max_extent)
            return false;
    return r[2] > 0.0F && r[3] > 0.0F;
}

enum class Zone : std::uint8_t { Center, Left, Right, Top, Bottom };

template <class P>
struct Placement {
    enum class Kind : std::uint8_t { Tab, Split };
    Kind kind = Kind::Tab;
    std::optional<P> before; // Tab: insert before this panel when it is in the group
    Zone zone = Zone::Center; // Split

    static Placement tab(std::optional<P> before = std::nullopt) {
        return {Kind::Tab, std::move(before), Zone::Center};
    }
    static Placement split(Zone z) { return {Kind::Split, std::nullopt, z}; }
    // A split on a side (not Center) wraps the anchor's whole group.
    bool is_side_split() const { return kind == Kind::Split && zone != Zone::Center; }
    bool operator==(const Placement&) const = default;
};

template <class P>
struct StackEntry {
    P panel{};
    bool open = true;
    std::optional<float> height; // absent: automatic height
    bool operator==(const StackEntry&) const = default;
};

// An owned child that copies deeply, so a cloned layout shares nothing.
template <class T>
class Box {
  public:
    Box() = default;
    explicit Box(T v) : p_(std::make_unique<T>(std::move(v))) {}
    Box(const Box& o) : p_(o.p_ ? std::make_unique<T>(*o.p_) : nullptr) {}
    Box(Box&&) noexcept = default;
    Box& operator=(const Box& o) {
        if (this != &o)
            p_ = o.p_ ? std::make_unique<T>(*o.p_) : nullptr;
        return *this;
    }
    Box& operator=(Box&&) noexcept = default;
    ~Box() = default;
    T& operator*() { return *p_; }
    const T& operator*() const { return *p_; }
    T* operator->() { return p_.get(); }
    const T* operator->() const { return p_.get(); }
    bool operator==(const Box& o) const { return *p_ == *o.p_; }

  private:
    std::unique_ptr<T> p_;
};

template <class P>
struct Node;

template <class P>
struct Split {
    SplitAxis axis = SplitAxis::Horizontal;
    SplitSize size;
    Box<Node<P>> first;
    Box<Node<P>> second;
    bool operator==(const Split&) const = default;
};

template <class P>
struct Tabs {
    std::vector<P> panels;
    std::size_t active = 0;
    bool operator==(const Tabs&) const = default;
};

template <class P>
struct Stack {
    std::vector<StackEntry<P>> entries;
    bool operator==(const Stack&) const = default;
};

template <class P>
struct Node {
    std::variant<Split<P>, Tabs<P>, Stack<P>> v;

    static Node split(SplitAxis axis, SplitSize size, Node first, Node second) {
        return {Split<P>{axis, size, Box<Node>(std::move(first)), Box<Node>(std::move(second))}};
    }
    static Node tabs(std::vector<P> panels, std::size_t active = 0) {
        return {Tabs<P>{std::move(panels), active}};
    }
    static Node stack(std::vector<StackEntry<P>> entries) { return {Stack<P>{std::move(entries)}}; }

    Split<P>* as_split() { return std::get_if<Split<P>>(&v); }
    const Split<P>* as_split() const { return std::get_if<Split<P>>(&v); }
    Tabs<P>* as_tabs() { return std::get_if<Tabs<P>>(&v); }
    const Tabs<P>* as_tabs() const { return std::get_if<Tabs<P>>(&v); }
    Stack<P>* as_stack() { return std::get_if<Stack<P>>(&v); }
    const Stack<P>* as_stack() const { return std::get_if<Stack<P>>(&v); }
    bool operator==(const Node&) const = default;
};

template <class P>
struct Floating {
    std::vector<P> panels;
    std::size_t active = 0;
    Rect rect{};
    bool operator==(const Floating&) const = default;
};

template <class P>
struct Layout {
    std::optional<Node<P>> root;
    std::vector<Floating<P>> floating; // creation order
    bool operator==(const Layout&) const = default;
};

// The remembered place of a panel, from which it can be put back.
template <class P>
struct Location {
    std::optional<Rect> floating;    // the floating window's rectangle
    std::optional<P> anchor;         // restore next to this panel
    Placement<P> placement;          // how, relative to the anchor
    std::optional<SplitSize> size;   // the split that held the panel's lone group
    struct StackState {
        bool open = true;
        std::optional<float> height;
        bool operator==(const StackState&) const = default;
    };
    std::optional<StackState> stack; // the section state when in a stack
    std::vector<P> sibling;          // panels on the other side of that split
    bool operator==(const Location&) const = default;
};

// ---- subtree functions ----------------------------------------------------

namespace detail {
template <class P>
const std::vector<P>* group_panels_of(const Tabs<P>& t) {
    return &t.panels;
}
template <class P>
std::optional<std::size_t> index_in(const std::vector<P>& v, const P& p) {
    for (std::size_t i = 0; i < v.size(); ++i)
        if (v[i] == p)
            return i;
    return std::nullopt;
}
template <class P>
std::optional<std::size_t> entry_index(const std::vector<StackEntry<P>>& v, const P& p) {
    for (std::size_t i = 0; i < v.size(); ++i)
        if (v[i].panel == p)
            return i;
    return std::nullopt;
}
} // namespace detail

template <class P>
const P* first_panel(const Node<P>& node) {
    if (auto* s = node.as_split()) {
        if (auto* p = first_panel(*s->first))
            return p;
        return first_panel(*s->second);
    }
    if (auto* t = node.as_tabs())
        return t->panels.empty() ? nullptr : &t->panels.front();
    auto& e = node.as_stack()->entries;
    return e.empty() ? nullptr : &e.front().panel;
}

template <class P>
void node_members(const Node<P>& node, std::vector<P>& out) {
    if (auto* s = node.as_split()) {
        node_members(*s->first, out);
        node_members(*s->second, out);
    } else if (auto* t = node.as_tabs()) {
        out.insert(out.end(), t->panels.begin(), t->panels.end());
    } else {
        for (auto& e : node.as_stack()->entries)
            out.push_back(e.panel);
    }
}

template <class P>
bool node_contains(const Node<P>& node, const P& p) {
    if (auto* s = node.as_split())
        return node_contains(*s->first, p) || node_contains(*s->second, p);
    if (auto* t = node.as_tabs())
        return detail::index_in(t->panels, p).has_value();
    return detail::entry_index(node.as_stack()->entries, p).has_value();
}

// The location of `p` inside a group's ordered panel list.
template <class P>
Location<P> group_location(const std::vector<P>& panels, std::size_t i) {
    Location<P> loc;
    for (std::size_t k = 0; k < panels.size(); ++k)
        if (k != i) {
            loc.anchor = panels[k];
            break;
        }
    loc.placement = Placement<P>::tab(i + 1 < panels.size() ? std::optional<P>(panels[i + 1])
                                                            : std::nullopt);
    return loc;
}

template <class P>
std::optional<Location<P>> node_location(const Node<P>& node, const P& p) {
    if (auto* t = node.as_tabs()) {
        auto i = detail::index_in(t->panels, p);
        if (!i)
            return std::nullopt;
        return group_location(t->panels, *i);
    }
    if (auto* st = node.as_stack()) {
        auto i = detail::entry_index(st->entries, p);
        if (!i)
            return std::nullopt;
        std::vector<P> panels;
        for (auto& e : st->entries)
            panels.push_back(e.panel);
        auto loc = group_location(panels, *i);
        loc.stack = typename Location<P>::StackState{st->entries[*i].open, st->entries[*i].height};
        return loc;
    }
    auto& s = *node.as_split();
    bool in_second = false;
    auto inner = node_location(*s.first, p);
    if (!inner) {
        inner = node_location(*s.second, p);
        in_second = true;
    }
    if (!inner || inner->anchor)
        return inner; // the innermost enclosing split wins
    const Node<P>& other = in_second ? *s.first : *s.second;
    const P* anchor = first_panel(other);
    if (!anchor)
        return inner;
    inner->anchor = *anchor;
    bool horizontal = s.axis == SplitAxis::Horizontal;
    inner->placement = Placement<P>::split(horizontal ? (in_second ? Zone::Right : Zone::Left)
                                                      : (in_second ? Zone::Bottom : Zone::Top));
    inner->size = s.size;
    inner->sibling.clear();
    node_members(other, inner->sibling);
    return inner;
}

template <class P>
StackEntry<P>* stack_entry_mut(Node<P>& node, const P& p) {
    if (auto* s = node.as_split()) {
        if (auto* e = stack_entry_mut(*s->first, p))
            return e;
        return stack_entry_mut(*s->second, p);
    }
    if (auto* st = node.as_stack())
        if (auto i = detail::entry_index(st->entries, p))
            return &st->entries[*i];
    return nullptr;
}

template <class P>
bool activate(Node<P>& node, const P& p) {
    if (auto* s = node.as_split())
        return activate(*s->first, p) || activate(*s->second, p);
    if (auto* t = node.as_tabs()) {
        if (auto i = detail::index_in(t->panels, p)) {
            t->active = *i;
            return true;
        }
        return false;
    }
    auto& e = node.as_stack()->entries;
    if (auto i = detail::entry_index(e, p)) {
        e[*i].open = true;
        return true;
    }
    return false;
}

// Inserts `entry` next to `anchor`; false when no group holds the anchor.
template <class P>
bool insert_node(Node<P>& node, const StackEntry<P>& entry, const P& anchor,
                 const Placement<P>& placement) {
    if (auto* s = node.as_split())
        return insert_node(*s->first, entry, anchor, placement) ||
               insert_node(*s->second, entry, anchor, placement);
    std::vector<P> members;
    node_members(node, members);
    auto anchor_at = detail::index_in(members, anchor);
    if (!anchor_at)
        return false;
    if (placement.is_side_split()) {
        Zone z = placement.zone;
        SplitAxis axis =
            (z == Zone::Top || z == Zone::Bottom) ? SplitAxis::Vertical : SplitAxis::Horizontal;
        Node<P> fresh = Node<P>::tabs({entry.panel}, 0);
        Node<P> group = std::move(node);
        bool fresh_first = z == Zone::Left || z == Zone::Top;
        node = fresh_first ? Node<P>::split(axis, SplitSize::ratio(0.5F), std::move(fresh),
                                            std::move(group))
                           : Node<P>::split(axis, SplitSize::ratio(0.5F), std::move(group),
                                            std::move(fresh));
        return true;
    }
    std::size_t at = members.size();
    if (placement.kind == Placement<P>::Kind::Split) {
        at = *anchor_at + 1;
    } else if (placement.before) {
        if (auto b = detail::index_in(members, *placement.before))
            at = *b;
    }
    if (auto* t = node.as_tabs()) {
        t->panels.insert(t->panels.begin() + static_cast<std::ptrdiff_t>(at), entry.panel);
        t->active = at;
    } else {
        auto& e = node.as_stack()->entries;
        e.insert(e.begin() + static_cast<std::ptrdiff_t>(at), entry);
    }
    return true;
}

// The active index after removing index `i` from a list whose active index
// was `active` and whose new length is `len`.
inline std::size_t active_after_removal(std::size_t active, std::size_t old_len, std::size_t i,
                                        std::size_t len) {
    if (len == 0)
        return 0;
    if (active < old_len && active != i)
        return active > i ? active - 1 : active;
    return std::min(i, len - 1);
}

template <class P>
struct Removal {
    std::optional<Node<P>> rest;
    std::optional<StackEntry<P>> removed;
};

// Consumes the subtree; emptied groups and splits collapse away.
template <class P>
Removal<P> remove_node(Node<P> node, const P& p) {
    if (auto* t = node.as_tabs()) {
        if (t->panels.empty())
            return {std::nullopt, std::nullopt}; // an empty group goes as well
        std::optional<StackEntry<P>> removed;
        if (auto i = detail::index_in(t->panels, p)) {
            std::size_t old_len = t->panels.size();
            t->panels.erase(t->panels.begin() + static_cast<std::ptrdiff_t>(*i));
            t->active = active_after_removal(t->active, old_len, *i, t->panels.size());
            removed = StackEntry<P>{p, true, std::nullopt};
        } else {
            return {std::move(node), std::nullopt};
        }
        if (t->panels.empty())
            return {std::nullopt, removed};
        return {std::move(node), removed};
    }
    if (auto* st = node.as_stack()) {
        if (st->entries.empty())
            return {std::nullopt, std::nullopt};
        std::optional<StackEntry<P>> removed;
        if (auto i = detail::entry_index(st->entries, p)) {
            removed = st->entries[*i];
            st->entries.erase(st->entries.begin() + static_cast<std::ptrdiff_t>(*i));
        }
        if (st->entries.empty())
            return {std::nullopt, removed};
        return {std::move(node), removed};
    }
    auto& s = *node.as_split();
    auto a = remove_node(std::move(*s.first), p);
    auto b = remove_node(std::move(*s.second), p);
    std::optional<StackEntry<P>> removed = a.removed ? a.removed : b.removed;
    if (a.rest && b.rest)
        return {Node<P>::split(s.axis, s.size, std::move(*a.rest), std::move(*b.rest)), removed};
    if (a.rest)
        return {std::move(a.rest), removed};
    return {std::move(b.rest), removed};
}

// Whether the first group (tree order) holding `a` also holds `b`; nullopt
// when no group of the subtree holds `a`.
template <class P>
std::optional<bool> in_node(const Node<P>& node, const P& a, const P& b) {
    if (auto* s = node.as_split()) {
        if (auto r = in_node(*s->first, a, b))
            return r;
        return in_node(*s->second, a, b);
    }
    std::vector<P> members;
    node_members(node, members);
    if (!detail::index_in(members, a))
        return std::nullopt;
    return detail::index_in(members, b).has_value();
}

// ---- layout queries -------------------------------------------------------

// All panels: the tree's in tree order, then each window's. Bounded by the
// limits so that even an invalid layout is listed in bounded time.
template <class P>
std::vector<P> panels(const Layout<P>& layout) {
    std::vector<P> out;
    std::size_t visited = 0;
    if (layout.root) {
        std::vector<const Node<P>*> todo{&*layout.root};
        while (!todo.empty() && visited < max_nodes && out.size() < max_panels) {
            const Node<P>* n = todo.back();
            todo.pop_back();
            ++visited;
            if (auto* s = n->as_split()) {
                todo.push_back(&*s->second);
                todo.push_back(&*s->first);
            } else if (auto* t = n->as_tabs()) {
                for (auto& p : t->panels)
                    if (out.size() < max_panels)
                        out.push_back(p);
            } else {
                for (auto& e : n->as_stack()->entries)
                    if (out.size() < max_panels)
                        out.push_back(e.panel);
            }
        }
    }
    std::size_t windows = 0;
    for (auto& w : layout.floating) {
        if (windows++ >= max_floating)
            break;
        for (auto& p : w.panels)
            if (out.size() < max_panels)
                out.push_back(p);
    }
    return out;
}

template <class P>
bool contains(const Layout<P>& layout, const P& p) {
    auto all = panels(layout);
    return detail::index_in(all, p).has_value();
}

template <class P>
bool same_group(const Layout<P>& layout, const P& a, const P& b) {
    if (layout.root)
        if (auto r = in_node(*layout.root, a, b); r && *r)
            return true;
    for (auto& w : layout.floating)
        if (detail::index_in(w.panels, a) && detail::index_in(w.panels, b))
            return true;
    return false;
}

} // namespace quillery::docking
