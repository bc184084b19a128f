#include "docking/actions.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace quillery::docking {
namespace {

using N = Node<char>;
using L = Layout<char>;
using A = Action<char>;
using Pl = Placement<char>;
using K = DockError::Kind;

N three_columns() {
    return N::split(SplitAxis::Horizontal, SplitSize::fixed_first(272), N::tabs({'t'}),
                    N::split(SplitAxis::Horizontal, SplitSize::fixed_second(330), N::tabs({'c'}),
                             N::tabs({'i'})));
}

// A tree with a tab group, a stack and a floating window.
L mixed() {
    return L{N::split(SplitAxis::Vertical, SplitSize::ratio(0.4F), N::tabs({'a', 'b', 'c'}, 1),
                      N::stack({{'s', false, 80.0F}, {'u', true, std::nullopt}})),
             {Floating<char>{{'f', 'g'}, 0, {10, 20, 300, 200}}}};
}

N deep(std::size_t depth) {
    N n = N::tabs({'z'});
    for (std::size_t d = 1; d < depth; ++d)
        n = N::split(SplitAxis::Horizontal, SplitSize::ratio(0.5F), std::move(n), N::stack({}));
    return n;
}

struct Refusal {
    const char* what;
    L layout;
    A action;
    K kind;
};

TEST(DockActions, RefusedActionsNameTheirFaultAndChangeNothing) {
    std::vector<Refusal> cases{
        {"move onto itself", mixed(), A{A::Move{'a', 'a', Pl::tab()}}, K::UnsupportedPlacement},
        {"move to an absent anchor", mixed(), A{A::Move{'a', 'q', Pl::tab()}},
         K::MissingDestination},
        {"move before itself into another group", mixed(), A{A::Move{'a', 's', Pl::tab('a')}},
         K::UnsupportedPlacement},
        {"move before a panel not beside the anchor", mixed(), A{A::Move{'a', 's', Pl::tab('b')}},
         K::MissingDestination},
        {"move of an absent panel", mixed(), A{A::Move{'q', 'a', Pl::tab()}}, K::MissingSource},
        {"split next to a floating panel", mixed(), A{A::Move{'a', 'f', Pl::split(Zone::Left)}},
         K::UnsupportedPlacement},
        {"float with no width", mixed(), A{A::Float{'a', {0, 0, 0, 10}}}, K::InvalidGeometry},
        {"float far away", mixed(), A{A::Float{'a', {1'000'001, 0, 10, 10}}}, K::InvalidGeometry},
        {"float not finite", mixed(), A{A::Float{'a', {0, 0, NAN, 10}}}, K::InvalidGeometry},
        {"float of an absent panel", mixed(), A{A::Float{'q', {0, 0, 10, 10}}}, K::MissingSource},
        {"close of an absent panel", mixed(), A{A::Close{'q'}}, K::MissingSource},
        {"activate of an absent panel", mixed(), A{A::Activate{'q'}}, K::MissingSource},
        {"open without anchor into a tree", mixed(), A{A::Open{'q', std::nullopt}},
         K::MissingDestination},
        {"open next to an absent anchor", mixed(), A{A::Open{'q', 'r'}}, K::MissingDestination},
        {"open-at before a panel not beside the anchor", mixed(),
         A{A::OpenAt{'q', 'a', Pl::tab('s')}}, K::MissingDestination},
        {"open-at split next to a floating panel", mixed(),
         A{A::OpenAt{'q', 'g', Pl::split(Zone::Top)}}, K::UnsupportedPlacement},
        {"move a docked panel", mixed(), A{A::MoveFloating{'a', {0, 0, 10, 10}}}, K::MissingSource},
        {"move a window to a bad rectangle", mixed(), A{A::MoveFloating{'f', {0, 0, 10, -1}}},
         K::InvalidGeometry},
        {"resize with a path of 64 steps", mixed(), A{A::ResizeSplit{std::vector<bool>(64), {}}},
         K::LimitExceeded},
        {"resize to a ratio above one", mixed(), A{A::ResizeSplit{{}, SplitSize::ratio(1.5F)}},
         K::InvalidGeometry},
        {"resize to a negative width", mixed(),
         A{A::ResizeSplit{{}, SplitSize::fixed_first(-1)}}, K::InvalidGeometry},
        {"resize a group", mixed(), A{A::ResizeSplit{{false}, SplitSize::ratio(0.2F)}},
         K::MissingDestination},
        {"resize past a group", mixed(), A{A::ResizeSplit{{true, false}, SplitSize::ratio(0.2F)}},
         K::MissingDestination},
        {"resize without a tree", L{std::nullopt, {}}, A{A::ResizeSplit{{}, SplitSize::ratio(0.2F)}},
         K::MissingDestination},
        {"open a section of a tab", mixed(), A{A::SetStackOpen{'a', true}}, K::MissingSource},
        {"open a section of a floating panel", mixed(), A{A::SetStackOpen{'f', true}},
         K::MissingSource},
        {"stack height not finite", mixed(), A{A::ResizeStack{'s', INFINITY}}, K::InvalidGeometry},
        {"stack height of a tab", mixed(), A{A::ResizeStack{'a', 10.0F}}, K::MissingSource},
        {"any action on a layout with a duplicate", L{N::tabs({'a', 'a'}), {}},
         A{A::Activate{'a'}}, K::DuplicatePanel},
    };
    for (auto& c : cases) {
        L before = c.layout;
        auto r = apply(c.layout, c.action);
        ASSERT_FALSE(r) << c.what;
        EXPECT_EQ(r.error().kind, c.kind) << c.what;
        EXPECT_EQ(c.layout, before) << c.what;
    }
    EXPECT_EQ(DockError{K::NotPermitted}.text(),
              "this panel does not allow the requested docking operation");
    EXPECT_EQ(DockError{K::LimitExceeded}.text(), "docking layout exceeds its size or depth limit");
}

TEST(DockActions, AcceptedActionsGiveTheirExactResult) {
    struct Case {
        const char* what;
        L layout;
        A action;
        L want;
    };
    std::vector<Case> cases{
        {"move before itself in its own group is a no-op", mixed(),
         A{A::Move{'a', 'b', Pl::tab('a')}}, mixed()},
        {"split left wraps the anchor's group", L{three_columns(), {}},
         A{A::Move{'i', 'c', Pl::split(Zone::Bottom)}},
         L{N::split(SplitAxis::Horizontal, SplitSize::fixed_first(272), N::tabs({'t'}),
                    N::split(SplitAxis::Vertical, SplitSize::ratio(0.5F), N::tabs({'c'}),
                             N::tabs({'i'}))),
           {}}},
        {"center split joins a floating window after the anchor", mixed(),
         A{A::Move{'a', 'f', Pl::split(Zone::Center)}},
         L{N::split(SplitAxis::Vertical, SplitSize::ratio(0.4F), N::tabs({'b', 'c'}, 0),
                    N::stack({{'s', false, 80.0F}, {'u', true, std::nullopt}})),
           {Floating<char>{{'f', 'a', 'g'}, 1, {10, 20, 300, 200}}}}},
        {"moving a section keeps its state", mixed(), A{A::Move{'s', 'u', Pl::tab()}},
         L{N::split(SplitAxis::Vertical, SplitSize::ratio(0.4F), N::tabs({'a', 'b', 'c'}, 1),
                    N::stack({{'u', true, std::nullopt}, {'s', false, 80.0F}})),
           {Floating<char>{{'f', 'g'}, 0, {10, 20, 300, 200}}}}},
        {"float appends a window", L{three_columns(), {}}, A{A::Float{'t', {1, 2, 3, 4}}},
         L{N::split(SplitAxis::Horizontal, SplitSize::fixed_second(330), N::tabs({'c'}),
                    N::tabs({'i'})),
           {Floating<char>{{'t'}, 0, {1, 2, 3, 4}}}}},
        {"closing the last panel of a window removes it",
         L{N::tabs({'a'}), {Floating<char>{{'f'}, 0, {0, 0, 5, 5}}}}, A{A::Close{'f'}},
         L{N::tabs({'a'}), {}}},
        {"open of a present panel activates it", mixed(), A{A::Open{'a', std::nullopt}},
         [] {
             L l = mixed();
             l.root->as_split()->first->as_tabs()->active = 0;
             return l;
         }()},
        {"open into an empty layout makes the root group", L{}, A{A::Open{'a', std::nullopt}},
         L{N::tabs({'a'}), {}}},
        {"open into a stack adds an open section", mixed(), A{A::Open{'q', 's'}},
         L{N::split(SplitAxis::Vertical, SplitSize::ratio(0.4F), N::tabs({'a', 'b', 'c'}, 1),
                    N::stack({{'s', false, 80.0F}, {'u', true, std::nullopt}, {'q', true, std::nullopt}})),
           {Floating<char>{{'f', 'g'}, 0, {10, 20, 300, 200}}}}},
        {"open next to a floating panel appends and activates", mixed(), A{A::Open{'q', 'f'}},
         L{mixed().root, {Floating<char>{{'f', 'g', 'q'}, 2, {10, 20, 300, 200}}}}},
        {"open-at of a present panel moves it", L{three_columns(), {}},
         A{A::OpenAt{'t', 'i', Pl::split(Zone::Right)}},
         L{N::split(SplitAxis::Horizontal, SplitSize::fixed_second(330), N::tabs({'c'}),
                    N::split(SplitAxis::Horizontal, SplitSize::ratio(0.5F), N::tabs({'i'}),
                             N::tabs({'t'}))),
           {}}},
        {"resize with an empty path resizes the root", mixed(),
         A{A::ResizeSplit{{}, SplitSize::fixed_second(-0.0F)}},
         [] {
             L l = mixed();
             l.root->as_split()->size = SplitSize::fixed_second(0);
             return l;
         }()},
        {"stack section opens and sizes", mixed(), A{A::ResizeStack{'s', std::nullopt}},
         [] {
             L l = mixed();
             l.root->as_split()->second->as_stack()->entries[0].height.reset();
             return l;
         }()},
    };
    for (auto& c : cases) {
        auto r = apply(c.layout, c.action);
        ASSERT_TRUE(r) << c.what << ": " << r.error().text();
        EXPECT_EQ(c.layout, c.want) << c.what;
    }
}

TEST(DockActions, PermissionsAreAskedOfTheNamedPanels) {
    auto no_close = [](const char&) { return Permissions{true, true, false, true}; };
    L layout = mixed();
    // refused even for an absent panel, as the check comes before the lookup
    EXPECT_EQ(apply_with_permissions(layout, A{A::Close{'q'}}, no_close).error().kind,
              K::NotPermitted);
    auto fixed_c = [](const char& p) {
        return p == 'c' ? Permissions{false, false, false, false} : Permissions{};
    };
    L cols{three_columns(), {}};
    L before = cols;
    EXPECT_EQ(apply_with_permissions(cols, A{A::Move{'t', 'c', Pl::tab()}}, fixed_c).error().kind,
              K::NotPermitted);
    EXPECT_EQ(apply_with_permissions(cols, A{A::Float{'c', {0, 0, 1, 1}}}, fixed_c).error().kind,
              K::NotPermitted);
    EXPECT_EQ(cols, before);
    EXPECT_TRUE(apply_with_permissions(cols, A{A::Move{'t', 'c', Pl::split(Zone::Top)}}, fixed_c));
    // a layout that is already invalid refuses with its own fault first
    L dup{N::tabs({'a', 'a'}), {}};
    EXPECT_EQ(apply_with_permissions(dup, A{A::Close{'a'}}, no_close).error().kind,
              K::DuplicatePanel);
}

TEST(DockValidate, LimitsAndBoundsAtTheirEdges) {
    EXPECT_TRUE(validate(L{}));
    EXPECT_TRUE(validate(L{deep(64), {}}));
    EXPECT_EQ(validate(L{deep(65), {}}).error().kind, K::LimitExceeded);
    EXPECT_TRUE(validate(L{N::tabs({}, 0), {}}));
    EXPECT_EQ(validate(L{N::tabs({'a'}, 1), {}}).error().kind, K::ActiveOutOfBounds);
    EXPECT_EQ(validate(L{N::tabs({}, 1), {}}).error().kind, K::ActiveOutOfBounds);
    EXPECT_EQ(validate(L{N::stack({{'a', true, -1.0F}}), {}}).error().kind, K::InvalidGeometry);
    EXPECT_TRUE(validate(L{N::stack({{'a', true, -0.0F}}), {}}));
    EXPECT_EQ(validate(L{std::nullopt, {Floating<char>{{}, 0, {0, 0, 1, 1}}}}).error().kind,
              K::InvalidGeometry);
    EXPECT_EQ(validate(L{std::nullopt, {Floating<char>{{'a'}, 1, {0, 0, 1, 1}}}}).error().kind,
              K::ActiveOutOfBounds);
    EXPECT_EQ(validate(L{N::tabs({'a'}), {Floating<char>{{'a'}, 0, {0, 0, 1, 1}}}}).error().kind,
              K::DuplicatePanel);

    // distinct panels and windows, with a wide panel type
    std::vector<int> many(4096);
    for (int i = 0; i < 4096; ++i)
        many[static_cast<std::size_t>(i)] = i;
    Layout<int> wide{Node<int>::tabs(many), {}};
    EXPECT_TRUE(validate(wide));
    wide.floating.push_back(Floating<int>{{5000}, 0, {0, 0, 1, 1}});
    EXPECT_EQ(validate(wide).error().kind, K::LimitExceeded);
    Layout<int> windows;
    for (int i = 0; i < 4097; ++i)
        windows.floating.push_back(Floating<int>{{i}, 0, {0, 0, 1, 1}});
    EXPECT_EQ(validate(windows).error().kind, K::LimitExceeded);
}

TEST(DockRestore, PutsAPanelBackWhereItWas) {
    // a lone panel beside a subtree comes back on the same side with its size
    L cols{three_columns(), {}};
    for (char p : {'t', 'i'}) {
        L l = cols;
        auto loc = location(l, p);
        ASSERT_TRUE(loc);
        ASSERT_TRUE(apply(l, A{A::Close{p}}));
        ASSERT_TRUE(restore(l, p, *loc)) << p;
        EXPECT_EQ(l, cols) << p;
        EXPECT_EQ(restore(l, p, *loc).error().kind, K::DuplicatePanel);
    }
    // siblings spread differently: refused, nothing changes
    L l = cols;
    auto loc = *location(l, 't');
    ASSERT_TRUE(apply(l, A{A::Close{'t'}}));
    ASSERT_TRUE(apply(l, A{A::Float{'i', {0, 0, 100, 100}}}));
    L before = l;
    EXPECT_EQ(restore(l, 't', loc).error().kind, K::MissingDestination);
    EXPECT_EQ(l, before);

    // a stack section lands alone as a one-entry stack with its state
    L stacked{N::split(SplitAxis::Horizontal, SplitSize::ratio(0.25F),
                       N::stack({{'s', false, 120.0F}}), N::tabs({'c'})),
              {}};
    L orig = stacked;
    auto sloc = *location(stacked, 's');
    ASSERT_TRUE(apply(stacked, A{A::Close{'s'}}));
    ASSERT_TRUE(restore(stacked, 's', sloc));
    EXPECT_EQ(stacked, orig);

    // a floating window with its rectangle
    L floaty{N::tabs({'c'}), {Floating<char>{{'f', 'g'}, 1, {3, 4, 50, 60}}}};
    L fl_orig = floaty;
    auto floc = *location(floaty, 'g');
    ASSERT_TRUE(apply(floaty, A{A::Close{'g'}}));
    ASSERT_TRUE(restore(floaty, 'g', floc));
    EXPECT_EQ(floaty, fl_orig);

    // a bad remembered size or rectangle is refused
    Location<char> bad = loc;
    bad.size = SplitSize::ratio(2.0F);
    L c2 = cols;
    ASSERT_TRUE(apply(c2, A{A::Close{'t'}}));
    EXPECT_EQ(restore(c2, 't', bad).error().kind, K::InvalidGeometry);
    Location<char> wrong_sib = loc;
    wrong_sib.sibling = {'i'}; // does not hold the anchor
    EXPECT_EQ(restore(c2, 't', wrong_sib).error().kind, K::UnsupportedPlacement);
}

// ---- generated layouts ------------------------------------------------------

class Generator {
  public:
    explicit Generator(unsigned seed) : rng_(seed) {}

    L layout() {
        std::vector<char> pool;
        for (char c = 'a'; c <= 'p'; ++c)
            pool.push_back(c);
        std::shuffle(pool.begin(), pool.end(), rng_);
        std::size_t used = 0;
        L l;
        if (pick(5) != 0)
            l.root = node(pool, used, 1);
        std::size_t windows = pick(3);
        for (std::size_t w = 0; w < windows && used < pool.size(); ++w) {
            Floating<char> f;
            std::size_t n = 1 + pick(2);
            for (std::size_t k = 0; k < n && used < pool.size(); ++k)
                f.panels.push_back(pool[used++]);
            f.active = pick(f.panels.size());
            f.rect = {float(pick(500)), float(pick(500)), float(50 + pick(300)),
                      float(50 + pick(300))};
            l.floating.push_back(f);
        }
        return l;
    }

    A action(const L& l) {
        std::vector<char> present = panels(l);
        auto panel = [&]() -> char {
            if (present.empty() || pick(6) == 0)
                return static_cast<char>('a' + pick(17)); // sometimes absent
            return present[pick(present.size())];
        };
        auto placement = [&]() -> Pl {
            if (pick(2) == 0)
                return pick(2) == 0 ? Pl::tab() : Pl::tab(panel());
            return Pl::split(static_cast<Zone>(pick(5)));
        };
        auto rect = [&]() -> Rect {
            if (pick(8) == 0)
                return {0, 0, -5, 10};
            return {float(pick(900)), float(pick(900)), float(1 + pick(400)), float(1 + pick(400))};
        };
        switch (pick(10)) {
        case 0: return A{A::Move{panel(), panel(), placement()}};
        case 1: return A{A::Float{panel(), rect()}};
        case 2: return A{A::Close{panel()}};
        case 3: return A{A::Activate{panel()}};
        case 4: return A{A::Open{panel(), pick(2) ? std::optional<char>(panel()) : std::nullopt}};
        case 5: return A{A::OpenAt{panel(), panel(), placement()}};
        case 6: return A{A::MoveFloating{panel(), rect()}};
        case 7: {
            std::vector<bool> path(pick(4));
            for (std::size_t i = 0; i < path.size(); ++i)
                path[i] = pick(2) != 0;
            return A{A::ResizeSplit{path, pick(2) ? SplitSize::ratio(float(pick(12)) / 10.0F)
                                                  : SplitSize::fixed_first(float(pick(400)))}};
        }
        case 8: return A{A::SetStackOpen{panel(), pick(2) != 0}};
        default:
            return A{A::ResizeStack{panel(), pick(2) ? std::optional<float>(float(pick(300)) - 20)
                                                     : std::nullopt}};
        }
    }

  private:
    std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }

    N node(const std::vector<char>& pool, std::size_t& used, std::size_t depth) {
        if (depth < 4 && pick(2) == 0)
            return N::split(static_cast<SplitAxis>(pick(2)),
                            pick(2) ? SplitSize::ratio(0.3F) : SplitSize::fixed_second(200),
                            node(pool, used, depth + 1), node(pool, used, depth + 1));
        std::size_t n = 1 + pick(3);
        if (pick(4) == 0) {
            std::vector<StackEntry<char>> e;
            for (std::size_t k = 0; k < n && used < pool.size(); ++k)
                e.push_back({pool[used++], pick(2) != 0,
                             pick(2) ? std::optional<float>(float(pick(200))) : std::nullopt});
            return N::stack(e);
        }
        std::vector<char> p;
        for (std::size_t k = 0; k < n && used < pool.size(); ++k)
            p.push_back(pool[used++]);
        return N::tabs(p, p.empty() ? 0 : pick(p.size()));
    }

    std::mt19937 rng_;
};

bool visible(const L& l, char p) {
    if (l.root) {
        std::vector<const N*> todo{&*l.root};
        while (!todo.empty()) {
            const N* n = todo.back();
            todo.pop_back();
            if (auto* s = n->as_split()) {
                todo.push_back(&*s->first);
                todo.push_back(&*s->second);
            } else if (auto* t = n->as_tabs()) {
                if (!t->panels.empty() && t->panels[t->active] == p)
                    return true;
            } else {
                for (auto& e : n->as_stack()->entries)
                    if (e.panel == p && e.open)
                        return true;
            }
        }
    }
    for (auto& w : l.floating)
        if (w.panels[w.active] == p)
            return true;
    return false;
}

std::vector<char> sorted(std::vector<char> v) {
    std::sort(v.begin(), v.end());
    return v;
}

// What an accepted action must have done, beside keeping every other panel.
void check_effect(const L& before, const L& after, const A& action) {
    auto old_set = sorted(panels(before));
    auto new_set = sorted(panels(after));
    std::visit(
        [&](const auto& a) {
            using T = std::decay_t<decltype(a)>;
            if constexpr (std::is_same_v<T, A::Move> || std::is_same_v<T, A::OpenAt>) {
                auto want = old_set;
                if (!contains(before, a.panel))
                    want = sorted([&] { auto v = old_set; v.push_back(a.panel); return v; }());
                EXPECT_EQ(new_set, want);
                if (a.placement.is_side_split()) {
                    auto loc = location(after, a.panel);
                    ASSERT_TRUE(loc);
                    EXPECT_EQ(loc->placement, a.placement);
                    EXPECT_NE(std::find(loc->sibling.begin(), loc->sibling.end(), a.anchor),
                              loc->sibling.end());
                } else {
                    EXPECT_TRUE(same_group(after, a.panel, a.anchor));
                }
            } else if constexpr (std::is_same_v<T, A::Float>) {
                EXPECT_EQ(new_set, old_set);
                EXPECT_EQ(after.floating.back(), (Floating<char>{{a.panel}, 0, a.rect}));
            } else if constexpr (std::is_same_v<T, A::Close>) {
                auto want = old_set;
                std::erase(want, a.panel);
                EXPECT_EQ(new_set, want);
                EXPECT_NE(old_set, new_set);
            } else if constexpr (std::is_same_v<T, A::Activate>) {
                EXPECT_EQ(new_set, old_set);
                EXPECT_TRUE(visible(after, a.panel));
            } else if constexpr (std::is_same_v<T, A::Open>) {
                EXPECT_TRUE(contains(after, a.panel));
                EXPECT_TRUE(visible(after, a.panel));
            } else if constexpr (std::is_same_v<T, A::MoveFloating>) {
                EXPECT_EQ(new_set, old_set);
                L undo = after;
                for (std::size_t w = 0; w < undo.floating.size(); ++w)
                    if (std::find(undo.floating[w].panels.begin(), undo.floating[w].panels.end(),
                                  a.panel) != undo.floating[w].panels.end()) {
                        EXPECT_EQ(undo.floating[w].rect, a.rect);
                        undo.floating[w].rect = before.floating[w].rect;
                    }
                EXPECT_EQ(undo, before);
            } else if constexpr (std::is_same_v<T, A::ResizeSplit>) {
                L undo = after;
                N* n = &*undo.root;
                const N* o = &*before.root;
                for (bool second : a.path) {
                    n = second ? &*n->as_split()->second : &*n->as_split()->first;
                    o = second ? &*o->as_split()->second : &*o->as_split()->first;
                }
                EXPECT_EQ(n->as_split()->size, a.size);
                n->as_split()->size = o->as_split()->size;
                EXPECT_EQ(undo, before);
            } else if constexpr (std::is_same_v<T, A::SetStackOpen> ||
                                 std::is_same_v<T, A::ResizeStack>) {
                L undo = after;
                StackEntry<char>* e = stack_entry_mut(*undo.root, a.panel);
                ASSERT_TRUE(e);
                L b2 = before;
                StackEntry<char>* o = stack_entry_mut(*b2.root, a.panel);
                if constexpr (std::is_same_v<T, A::SetStackOpen>) {
                    EXPECT_EQ(e->open, a.open);
                    e->open = o->open;
                } else {
                    EXPECT_EQ(e->height, a.height);
                    e->height = o->height;
                }
                EXPECT_EQ(undo, before);
            }
        },
        action.v);
}

TEST(DockActions, GeneratedLayoutsChangeExactlyWhatTheActionSays) {
    std::size_t accepted = 0;
    std::size_t refused = 0;
    for (unsigned seed = 1; seed <= 300; ++seed) {
        Generator g(seed);
        L layout = g.layout();
        ASSERT_TRUE(validate(layout)) << seed;
        for (int step = 0; step < 30; ++step) {
            A action = g.action(layout);
            L before = layout;
            auto r = apply(layout, action);
            if (!r) {
                ++refused;
                EXPECT_EQ(layout, before) << seed << "/" << step;
                EXPECT_FALSE(r.error().text().empty());
                continue;
            }
            ++accepted;
            ASSERT_TRUE(validate(layout)) << seed << "/" << step;
            check_effect(before, layout, action);
            if (HasFailure())
                FAIL() << "seed " << seed << " step " << step << " action " << action.v.index();
            // a closed panel can be put back where it was
            if (std::holds_alternative<A::Close>(action.v)) {
                char p = std::get<A::Close>(action.v).panel;
                auto loc = location(before, p);
                ASSERT_TRUE(loc);
                L back = layout;
                if (restore(back, p, *loc)) {
                    EXPECT_TRUE(contains(back, p));
                    EXPECT_TRUE(validate(back));
                }
            }
        }
    }
    EXPECT_GT(accepted, 2000U);
    EXPECT_GT(refused, 1000U);
}

} // namespace
} // namespace quillery::docking
