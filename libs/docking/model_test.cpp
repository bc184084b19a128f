#include "docking/actions.hpp"

#include <gtest/gtest.h>

namespace quillery::docking {
namespace {

using N = Node<char>;
using L = Layout<char>;
using Pl = Placement<char>;

// tools | (canvas | inspector), the application's default shape, with one
// letter per panel.
N three_columns() {
    return N::split(SplitAxis::Horizontal, SplitSize::fixed_first(272), N::tabs({'t'}),
                    N::split(SplitAxis::Horizontal, SplitSize::fixed_second(330), N::tabs({'c'}),
                             N::tabs({'i'})));
}

TEST(DockModel, LocationOfLonePanelsNamesTheSplitSideSizeAndSiblings) {
    N root = three_columns();
    auto t = node_location(root, 't');
    ASSERT_TRUE(t);
    EXPECT_EQ(t->anchor, 'c');
    EXPECT_EQ(t->placement, Pl::split(Zone::Left));
    EXPECT_EQ(t->size, SplitSize::fixed_first(272));
    EXPECT_EQ(t->sibling, (std::vector<char>{'c', 'i'}));

    auto i = node_location(root, 'i');
    ASSERT_TRUE(i);
    EXPECT_EQ(i->anchor, 'c');
    EXPECT_EQ(i->placement, Pl::split(Zone::Right));
    EXPECT_EQ(i->size, SplitSize::fixed_second(330));
    EXPECT_EQ(i->sibling, (std::vector<char>{'c'}));

    N vertical = N::split(SplitAxis::Vertical, SplitSize::ratio(0.3F), N::tabs({'a'}),
                          N::tabs({'b'}));
    EXPECT_EQ(node_location(vertical, 'a')->placement, Pl::split(Zone::Top));
    EXPECT_EQ(node_location(vertical, 'b')->placement, Pl::split(Zone::Bottom));
    EXPECT_FALSE(node_location(vertical, 'z'));
}

TEST(DockModel, LocationInsideAGroupIsATabBeforeTheNextPanel) {
    struct Case {
        std::vector<char> group;
        char p;
        std::optional<char> anchor;
        std::optional<char> before;
    };
    for (const Case& c : std::vector<Case>{
             {{'p'}, 'p', std::nullopt, std::nullopt},
             {{'a', 'p', 'b'}, 'p', 'a', 'b'},
             {{'p', 'a'}, 'p', 'a', 'a'},
             {{'a', 'b', 'p'}, 'p', 'a', std::nullopt},
         }) {
        auto loc = node_location(N::tabs(c.group), c.p);
        ASSERT_TRUE(loc);
        EXPECT_EQ(loc->anchor, c.anchor);
        EXPECT_EQ(loc->placement, Pl::tab(c.before));
        EXPECT_FALSE(loc->size);
        EXPECT_FALSE(loc->stack);
        EXPECT_TRUE(loc->sibling.empty());
    }
    // A panel sharing its group keeps the group's answer, not the split's.
    N root = N::split(SplitAxis::Horizontal, SplitSize::ratio(0.5F), N::tabs({'a', 'p'}),
                      N::tabs({'b'}));
    EXPECT_EQ(node_location(root, 'p')->placement, Pl::tab());
    EXPECT_EQ(node_location(root, 'p')->anchor, 'a');

    N stack = N::stack({{'a', false, 40.0F}, {'p', false, 90.0F}});
    auto loc = node_location(stack, 'p');
    ASSERT_TRUE(loc && loc->stack);
    EXPECT_FALSE(loc->stack->open);
    EXPECT_EQ(loc->stack->height, 90.0F);
}

TEST(DockModel, InsertSplitWrapsTheWholeGroupAtHalf) {
    N root = N::split(SplitAxis::Horizontal, SplitSize::fixed_first(100), N::tabs({'a', 'b'}),
                      N::tabs({'c'}));
    ASSERT_TRUE(insert_node(root, StackEntry<char>{'x', false, 5.0F}, 'b', Pl::split(Zone::Left)));
    N want = N::split(SplitAxis::Horizontal, SplitSize::fixed_first(100),
                      N::split(SplitAxis::Horizontal, SplitSize::ratio(0.5F), N::tabs({'x'}),
                               N::tabs({'a', 'b'})),
                      N::tabs({'c'}));
    EXPECT_EQ(root, want);

    N bottom = N::tabs({'a'});
    ASSERT_TRUE(insert_node(bottom, StackEntry<char>{'x', true, std::nullopt}, 'a', Pl::split(Zone::Bottom)));
    EXPECT_EQ(bottom, N::split(SplitAxis::Vertical, SplitSize::ratio(0.5F), N::tabs({'a'}),
                               N::tabs({'x'})));
    EXPECT_FALSE(insert_node(bottom, StackEntry<char>{'y', true, std::nullopt}, 'z', Pl::tab()));
}

TEST(DockModel, InsertIntoGroupsPlacesAndActivates) {
    struct Case {
        Pl placement;
        std::vector<char> want;
    };
    for (const Case& c : std::vector<Case>{
             {Pl::tab(), {'a', 'b', 'c', 'x'}},
             {Pl::tab('b'), {'a', 'x', 'b', 'c'}},
             {Pl::tab('z'), {'a', 'b', 'c', 'x'}}, // before a panel not in the group: end
             {Pl::split(Zone::Center), {'a', 'b', 'x', 'c'}},
         }) {
        N group = N::tabs({'a', 'b', 'c'}, 0);
        ASSERT_TRUE(insert_node(group, StackEntry<char>{'x', true, std::nullopt}, 'b', c.placement));
        EXPECT_EQ(group.as_tabs()->panels, c.want);
        EXPECT_EQ(c.want[group.as_tabs()->active], 'x');
    }
    N stack = N::stack({{'a', true, std::nullopt}});
    ASSERT_TRUE(insert_node(stack, StackEntry<char>{'x', false, 55.0F}, 'a', Pl::tab()));
    EXPECT_EQ(stack.as_stack()->entries[1], (StackEntry<char>{'x', false, 55.0F}));
}

TEST(DockModel, RemoveFixesActiveAndCollapsesEmptiedNodes) {
    struct Case {
        std::size_t active;
        char removed;
        char want_active;
    };
    for (const Case& c : std::vector<Case>{
             {0, 'a', 'b'}, {1, 'b', 'c'}, {2, 'c', 'b'}, // active removed: min(i, len-1)
             {2, 'a', 'c'}, {0, 'c', 'a'},                // other removed: same panel stays
         }) {
        auto r = remove_node(N::tabs({'a', 'b', 'c'}, c.active), c.removed);
        ASSERT_TRUE(r.rest && r.removed);
        auto& t = *r.rest->as_tabs();
        EXPECT_EQ(t.panels[t.active], c.want_active) << c.active << c.removed;
    }
    auto r = remove_node(three_columns(), 'c');
    ASSERT_TRUE(r.rest);
    EXPECT_EQ(*r.rest, N::split(SplitAxis::Horizontal, SplitSize::fixed_first(272), N::tabs({'t'}),
                                N::tabs({'i'})));
    EXPECT_EQ(r.removed, (StackEntry<char>{'c', true, std::nullopt}));

    auto gone = remove_node(N::tabs({'a'}), 'a');
    EXPECT_FALSE(gone.rest);
    auto kept = remove_node(N::stack({{'a', false, 3.0F}, {'b', true, std::nullopt}}), 'a');
    EXPECT_EQ(kept.removed, (StackEntry<char>{'a', false, 3.0F}));
    EXPECT_EQ(*kept.rest, N::stack({{'b', true, std::nullopt}}));
}

TEST(DockModel, PanelsAndSameGroup) {
    L layout{N::split(SplitAxis::Vertical, SplitSize::ratio(0.5F), N::tabs({'a', 'b'}),
                      N::stack({{'c', true, std::nullopt}})),
             {Floating<char>{{'d'}, 0, {0, 0, 10, 10}}, Floating<char>{{'e', 'f'}, 1, {0, 0, 5, 5}}}};
    EXPECT_EQ(panels(layout), (std::vector<char>{'a', 'b', 'c', 'd', 'e', 'f'}));
    EXPECT_TRUE(same_group(layout, 'a', 'b'));
    EXPECT_TRUE(same_group(layout, 'e', 'f'));
    EXPECT_FALSE(same_group(layout, 'd', 'e'));
    EXPECT_FALSE(same_group(layout, 'a', 'c'));
    EXPECT_TRUE(same_group(layout, 'c', 'c'));
    EXPECT_FALSE(same_group(layout, 'z', 'z'));

    auto loc = location(layout, 'f');
    ASSERT_TRUE(loc);
    EXPECT_EQ(loc->floating, (Rect{0, 0, 5, 5}));
    EXPECT_EQ(loc->anchor, 'e');
    EXPECT_EQ(location(layout, 'z').error().kind, DockError::Kind::MissingSource);
}

TEST(DockModel, CloneIsDeep) {
    L a{three_columns(), {}};
    L b = a;
    b.root->as_split()->second->as_split()->size = SplitSize::ratio(0.1F);
    EXPECT_NE(a, b);
    EXPECT_EQ(a.root->as_split()->second->as_split()->size, SplitSize::fixed_second(330));
}

} // namespace
} // namespace quillery::docking
