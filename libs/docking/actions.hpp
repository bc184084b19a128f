// The ten layout actions, their validation and the per-panel permissions.
//
// Every change is applied to a copy of the layout, the copy is validated, and
// only a valid result replaces the layout: a refused action changes nothing.
#pragma once

#include "base/result.hpp"
#include "docking/error.hpp"
#include "docking/model.hpp"

#include <functional>
#include <unordered_set>

namespace quillery::docking {

struct Permissions {
    bool movable = true;
    bool floatable = true;
    bool closable = true;
    bool accepts = true; // other panels may join this panel's group as tabs
    bool operator==(const Permissions&) const = default;
};

template <class P>
struct Action {
    struct Move {
        P panel;
        P anchor;
        Placement<P> placement;
        bool operator==(const Move&) const = default;
    };
    struct Float {
        P panel;
        Rect rect;
        bool operator==(const Float&) const = default;
    };
    struct Close {
        P panel;
        bool operator==(const Close&) const = default;
    };
    struct Activate {
        P panel;
        bool operator==(const Activate&) const = default;
    };
    struct Open {
        P panel;
        std::optional<P> anchor;
        bool operator==(const Open&) const = default;
    };
    struct OpenAt {
        P panel;
        P anchor;
        Placement<P> placement;
        bool operator==(const OpenAt&) const = default;
    };
    struct MoveFloating {
        P panel;
        Rect rect;
        bool operator==(const MoveFloating&) const = default;
    };
    struct ResizeSplit {
        std::vector<bool> path; // from the root: false = first, true = second
        SplitSize size;
        bool operator==(const ResizeSplit&) const = default;
    };
    struct SetStackOpen {
        P panel;
        bool open;
        bool operator==(const SetStackOpen&) const = default;
    };
    struct ResizeStack {
        P panel;
        std::optional<float> height;
        bool operator==(const ResizeStack&) const = default;
    };
    std::variant<Move, Float, Close, Activate, Open, OpenAt, MoveFloating, ResizeSplit,
                 SetStackOpen, ResizeStack>
        v;
    bool operator==(const Action&) const = default;
};

// ---- validation -----------------------------------------------------------

template <class P>
DockResult validate(const Layout<P>& layout) {
    using K = DockError::Kind;
    if (layout.floating.size() > max_floating)
        return fail(K::LimitExceeded);
    std::unordered_set<P> seen;
    auto see = [&](const P& p) -> DockResult {
        if (seen.size() >= max_panels)
            return fail(K::LimitExceeded);
        if (!seen.insert(p).second)
            return fail(K::DuplicatePanel);
        return {};
    };
    if (layout.root) {
        std::vector<std::pair<const Node<P>*, std::size_t>> todo{{&*layout.root, 1}};
        std::size_t visited = 0;
        while (!todo.empty()) {
            auto [n, depth] = todo.back();
            todo.pop_back();
            if (depth > max_depth || ++visited > max_nodes)
                return fail(K::LimitExceeded);
            if (auto* s = n->as_split()) {
                if (!valid_size(s->size))
                    return fail(K::InvalidGeometry);
                todo.push_back({&*s->second, depth + 1});
                todo.push_back({&*s->first, depth + 1});
            } else if (auto* t = n->as_tabs()) {
                if (t->panels.size() > max_panels)
                    return fail(K::LimitExceeded);
                if (t->active >= t->panels.size() && !(t->active == 0 && t->panels.empty()))
                    return fail(K::ActiveOutOfBounds);
                for (auto& p : t->panels)
                    if (auto r = see(p); !r)
                        return r;
            } else {
                auto& entries = n->as_stack()->entries;
                if (entries.size() > max_panels)
                    return fail(K::LimitExceeded);
                for (auto& e : entries) {
                    if (!valid_height(e.height))
                        return fail(K::InvalidGeometry);
                    if (auto r = see(e.panel); !r)
                        return r;
                }
            }
        }
    }
    for (auto& w : layout.floating) {
        if (!valid_rect(w.rect) || w.panels.empty())
            return fail(K::InvalidGeometry);
        if (w.panels.size() > max_panels)
            return fail(K::LimitExceeded);
        if (w.active >= w.panels.size())
            return fail(K::ActiveOutOfBounds);
        for (auto& p : w.panels)
            if (auto r = see(p); !r)
                return r;
    }
    return {};
}

template <class P>
Result<Location<P>, DockError> location(const Layout<P>& layout, const P& p) {
    if (auto r = validate(layout); !r)
        return std::unexpected(r.error());
    for (auto& w : layout.floating)
        if (auto i = detail::index_in(w.panels, p)) {
            Location<P> loc = group_location(w.panels, *i);
            loc.floating = w.rect;
            return loc;
        }
    if (layout.root)
        if (auto loc = node_location(*layout.root, p))
            return *loc;
    return fail(DockError::Kind::MissingSource);
}

// ---- primitives -----------------------------------------------------------

// Removes the panel wherever it is; its stack entry, or none when absent.
template <class P>
std::optional<StackEntry<P>> take(Layout<P>& layout, const P& p) {
    if (layout.root) {
        auto r = remove_node(std::move(*layout.root), p);
        layout.root = std::move(r.rest);
        if (r.removed)
            return r.removed;
    }
    std::optional<StackEntry<P>> removed;
    for (auto& w : layout.floating)
        if (auto i = detail::index_in(w.panels, p)) {
            std::size_t old_len = w.panels.size();
            w.panels.erase(w.panels.begin() + static_cast<std::ptrdiff_t>(*i));
            w.active = active_after_removal(w.active, old_len, *i, w.panels.size());
            removed = StackEntry<P>{p, true, std::nullopt};
            break;
        }
    std::erase_if(layout.floating, [](const Floating<P>& w) { return w.panels.empty(); });
    return removed;
}

template <class P>
DockResult insert(Layout<P>& layout, const StackEntry<P>& entry, const P& anchor,
                  const Placement<P>& placement) {
    using K = DockError::Kind;
    for (auto& w : layout.floating) {
        auto a = detail::index_in(w.panels, anchor);
        if (!a)
            continue;
        if (placement.is_side_split())
            return fail(K::UnsupportedPlacement); // a floating window cannot be split
        std::size_t at = w.panels.size();
        if (placement.kind == Placement<P>::Kind::Split)
            at = *a + 1;
        else if (placement.before)
            if (auto b = detail::index_in(w.panels, *placement.before))
                at = *b;
        w.panels.insert(w.panels.begin() + static_cast<std::ptrdiff_t>(at), entry.panel);
        w.active = at;
        return {};
    }
    if (!layout.root || !insert_node(*layout.root, entry, anchor, placement))
        return fail(K::MissingDestination);
    return {};
}

// ---- applying -------------------------------------------------------------

// Applies in place with no permission check and no validation. A failure may
// leave the layout half changed: only ever called on a copy.
template <class P>
DockResult apply_inner(Layout<P>& layout, Action<P> action) {
    using K = DockError::Kind;
    using A = Action<P>;
    return std::visit(
        [&](auto& a) -> DockResult {
            using T = std::decay_t<decltype(a)>;
            if constexpr (std::is_same_v<T, typename A::Move>) {
                if (a.panel == a.anchor)
                    return fail(K::UnsupportedPlacement);
                if (!contains(layout, a.anchor))
                    return fail(K::MissingDestination);
                if (a.placement.kind == Placement<P>::Kind::Tab && a.placement.before) {
                    const P& b = *a.placement.before;
                    if (b == a.panel) {
                        if (same_group(layout, a.panel, a.anchor))
                            return {}; // already just there
                        return fail(K::UnsupportedPlacement);
                    }
                    if (!same_group(layout, b, a.anchor))
                        return fail(K::MissingDestination);
                }
                auto entry = take(layout, a.panel);
                if (!entry)
                    return fail(K::MissingSource);
                return insert(layout, *entry, a.anchor, a.placement);
            } else if constexpr (std::is_same_v<T, typename A::Float>) {
                if (!valid_rect(a.rect))
                    return fail(K::InvalidGeometry);
                if (!take(layout, a.panel))
                    return fail(K::MissingSource);
                layout.floating.push_back(Floating<P>{{a.panel}, 0, a.rect});
                return {};
            } else if constexpr (std::is_same_v<T, typename A::Close>) {
                if (!take(layout, a.panel))
                    return fail(K::MissingSource);
                return {};
            } else if constexpr (std::is_same_v<T, typename A::Activate>) {
                if (layout.root && activate(*layout.root, a.panel))
                    return {};
                for (auto& w : layout.floating)
                    if (auto i = detail::index_in(w.panels, a.panel)) {
                        w.active = *i;
                        return {};
                    }
                return fail(K::MissingSource);
            } else if constexpr (std::is_same_v<T, typename A::Open>) {
                if (contains(layout, a.panel))
                    return apply_inner(layout, A{typename A::Activate{a.panel}});
                if (a.anchor) {
                    for (auto& w : layout.floating)
                        if (detail::index_in(w.panels, *a.anchor)) {
                            w.panels.push_back(a.panel);
                            w.active = w.panels.size() - 1;
                            return {};
                        }
                    StackEntry<P> entry{a.panel, true, std::nullopt};
                    if (!layout.root ||
                        !insert_node(*layout.root, entry, *a.anchor, Placement<P>::tab()))
                        return fail(K::MissingDestination);
                    return {};
                }
                if (layout.root)
                    return fail(K::MissingDestination);
                layout.root = Node<P>::tabs({a.panel}, 0);
                return {};
            } else if constexpr (std::is_same_v<T, typename A::OpenAt>) {
                if (contains(layout, a.panel))
                    return apply_inner(
                        layout, A{typename A::Move{a.panel, a.anchor, a.placement}});
                if (a.placement.kind == Placement<P>::Kind::Tab && a.placement.before &&
                    !same_group(layout, a.anchor, *a.placement.before))
                    return fail(K::MissingDestination);
                return insert(layout, StackEntry<P>{a.panel, true, std::nullopt}, a.anchor,
                              a.placement);
            } else if constexpr (std::is_same_v<T, typename A::MoveFloating>) {
                if (!valid_rect(a.rect))
                    return fail(K::InvalidGeometry);
                for (auto& w : layout.floating)
                    if (detail::index_in(w.panels, a.panel)) {
                        w.rect = a.rect;
                        return {};
                    }
                return fail(K::MissingSource);
            } else if constexpr (std::is_same_v<T, typename A::ResizeSplit>) {
                if (a.path.size() >= max_depth)
                    return fail(K::LimitExceeded);
                if (!valid_size(a.size))
                    return fail(K::InvalidGeometry);
                if (!layout.root)
                    return fail(K::MissingDestination);
                Node<P>* n = &*layout.root;
                for (bool second : a.path) {
                    auto* s = n->as_split();
                    if (!s)
                        return fail(K::MissingDestination);
                    n = second ? &*s->second : &*s->first;
                }
                auto* s = n->as_split();
                if (!s)
                    return fail(K::MissingDestination);
                s->size = a.size;
                return {};
            } else if constexpr (std::is_same_v<T, typename A::SetStackOpen>) {
                StackEntry<P>* e = layout.root ? stack_entry_mut(*layout.root, a.panel) : nullptr;
                if (!e)
                    return fail(K::MissingSource);
                e->open = a.open;
                return {};
            } else {
                static_assert(std::is_same_v<T, typename A::ResizeStack>);
                if (!valid_height(a.height))
                    return fail(K::InvalidGeometry);
                StackEntry<P>* e = layout.root ? stack_entry_mut(*layout.root, a.panel) : nullptr;
                if (!e)
                    return fail(K::MissingSource);
                e->height = a.height;
                return {};
            }
        },
        action.v);
}

// The permission asked of the panels an action names; true when allowed.
template <class P, class F>
bool permitted(const Action<P>& action, F&& perms) {
    using A = Action<P>;
    return std::visit(
        [&](const auto& a) -> bool {
            using T = std::decay_t<decltype(a)>;
            if constexpr (std::is_same_v<T, typename A::Move> ||
                          std::is_same_v<T, typename A::OpenAt>) {
                if (!perms(a.panel).movable)
                    return false;
                return a.placement.is_side_split() || perms(a.anchor).accepts;
            } else if constexpr (std::is_same_v<T, typename A::Float>) {
                Permissions p = perms(a.panel);
                return p.floatable && p.movable;
            } else if constexpr (std::is_same_v<T, typename A::MoveFloating>) {
                return perms(a.panel).movable;
            } else if constexpr (std::is_same_v<T, typename A::Close>) {
                return perms(a.panel).closable;
            } else if constexpr (std::is_same_v<T, typename A::Open>) {
                return !a.anchor || perms(*a.anchor).accepts;
            } else {
                return true;
            }
        },
        action.v);
}

// Validates, checks permissions, applies to a copy, validates the copy and
// commits it; on error the layout is unchanged.
template <class P, class F>
DockResult apply_with_permissions(Layout<P>& layout, Action<P> action, F&& perms) {
    if (auto r = validate(layout); !r)
        return r;
    if (!permitted(action, perms))
        return fail(DockError::Kind::NotPermitted);
    Layout<P> copy = layout;
    if (auto r = apply_inner(copy, std::move(action)); !r)
        return r;
    if (auto r = validate(copy); !r)
        return r;
    layout = std::move(copy);
    return {};
}

// Every permission granted.
template <class P>
DockResult apply(Layout<P>& layout, Action<P> action) {
    return apply_with_permissions(layout, std::move(action), [](const P&) { return Permissions{}; });
}

// ---- restoring a remembered place ------------------------------------------

template <class P>
bool restore_around_subtree(Node<P>& node, const P& panel, const std::unordered_set<P>& siblings,
                            Zone zone, SplitSize size) {
    std::vector<P> members;
    node_members(node, members);
    bool all_in = members.size() == siblings.size();
    for (std::size_t i = 0; all_in && i < members.size(); ++i)
        all_in = siblings.contains(members[i]);
    if (all_in) {
        SplitAxis axis = (zone == Zone::Top || zone == Zone::Bottom) ? SplitAxis::Vertical
                                                                     : SplitAxis::Horizontal;
        Node<P> fresh = Node<P>::tabs({panel}, 0);
        Node<P> old = std::move(node);
        node = (zone == Zone::Left || zone == Zone::Top)
                   ? Node<P>::split(axis, size, std::move(fresh), std::move(old))
                   : Node<P>::split(axis, size, std::move(old), std::move(fresh));
        return true;
    }
    if (auto* s = node.as_split())
        return restore_around_subtree(*s->first, panel, siblings, zone, size) ||
               restore_around_subtree(*s->second, panel, siblings, zone, size);
    return false;
}

template <class P>
bool restore_parent_size(Node<P>& node, const P& panel, SplitSize size) {
    auto* s = node.as_split();
    if (!s)
        return false;
    auto lone = [&](const Node<P>& n) {
        auto* t = n.as_tabs();
        return t && t->panels.size() == 1 && t->panels[0] == panel;
    };
    if (lone(*s->first) || lone(*s->second)) {
        s->size = size;
        return true;
    }
    return restore_parent_size(*s->first, panel, size) ||
           restore_parent_size(*s->second, panel, size);
}

template <class P>
void restore_stack_kind(Node<P>& node, const P& panel) {
    if (auto* s = node.as_split()) {
        restore_stack_kind(*s->first, panel);
        restore_stack_kind(*s->second, panel);
    } else if (auto* t = node.as_tabs(); t && t->panels.size() == 1 && t->panels[0] == panel) {
        node = Node<P>::stack({StackEntry<P>{panel, true, std::nullopt}});
    }
}

// Puts an absent panel back at a remembered location; on error the layout is
// unchanged.
template <class P>
DockResult restore(Layout<P>& layout, const P& panel, const Location<P>& loc) {
    using K = DockError::Kind;
    using A = Action<P>;
    if (auto r = validate(layout); !r)
        return r;
    if (contains(layout, panel))
        return fail(K::DuplicatePanel);
    if ((loc.size && !valid_size(*loc.size)) || (loc.stack && !valid_height(loc.stack->height)))
        return fail(K::InvalidGeometry);
    Layout<P> copy = layout;
    if (loc.floating) {
        if (!valid_rect(*loc.floating))
            return fail(K::InvalidGeometry);
        if (!loc.anchor) {
            copy.floating.push_back(Floating<P>{{panel}, 0, *loc.floating});
        } else {
            bool held = false;
            for (auto& w : copy.floating)
                held = held || detail::index_in(w.panels, *loc.anchor).has_value();
            if (!held)
                return fail(K::MissingDestination);
            if (auto r = apply_inner(copy, A{typename A::OpenAt{panel, *loc.anchor, loc.placement}});
                !r)
                return r;
        }
    } else if (!loc.anchor) {
        if (copy.root)
            return fail(K::MissingDestination);
        copy.root = Node<P>::tabs({panel}, 0);
    } else {
        if (!contains(copy, *loc.anchor))
            return fail(K::MissingDestination);
        if (loc.placement.is_side_split() && !loc.sibling.empty()) {
            if (loc.sibling.size() > max_panels)
                return fail(K::LimitExceeded);
            std::unordered_set<P> set(loc.sibling.begin(), loc.sibling.end());
            if (set.size() != loc.sibling.size() || !set.contains(*loc.anchor))
                return fail(K::UnsupportedPlacement);
            if (!copy.root)
                return fail(K::MissingDestination);
            if (!restore_around_subtree(*copy.root, panel, set, loc.placement.zone,
                                        loc.size.value_or(SplitSize::ratio(0.5F))))
                return fail(K::MissingDestination);
        } else {
            if (auto r = apply_inner(copy, A{typename A::OpenAt{panel, *loc.anchor, loc.placement}});
                !r)
                return r;
            if (loc.size && copy.root)
                restore_parent_size(*copy.root, panel, *loc.size);
        }
    }
    if (loc.stack && copy.root) {
        restore_stack_kind(*copy.root, panel);
        if (auto* e = stack_entry_mut(*copy.root, panel)) {
            e->open = loc.stack->open;
            e->height = loc.stack->height;
        }
    }
    if (auto r = validate(copy); !r)
        return r;
    layout = std::move(copy);
    return {};
}

} // namespace quillery::docking
