#include "workspace/json.hpp"
#include "workspace/workspace.hpp"

#include <gtest/gtest.h>

namespace quillery::workspace {

static void PrintTo(const Workspace& w, std::ostream* os) { *os << to_json(w).dump(); }
namespace {

using docking::SplitSize;
using docking::Zone;
constexpr Panel C = Panel::canvas;
constexpr Panel T = Panel::tools;
constexpr Panel I = Panel::inspector;

const char* not_permitted = "this panel does not allow the requested docking operation";

TEST(Workspace, DefaultIsValidWithTheToolboxOnTheLeft) {
    Workspace w = Workspace::make_default();
    EXPECT_TRUE(w.validate());
    EXPECT_FALSE(w.tools_on_right());
    EXPECT_EQ(docking::panels(w.layout), (std::vector<Panel>{T, C, I}));
}

TEST(Workspace, MirrorSwapsHorizontalSplitsAndTheirSizes) {
    Workspace w = Workspace::make_default();
    mirror(*w.layout.root);
    Node want = split(SplitSize::fixed_second(272),
                      split(SplitSize::fixed_first(330), Node::tabs({I}), Node::tabs({C})),
                      Node::tabs({T}));
    EXPECT_EQ(*w.layout.root, want);
    EXPECT_TRUE(w.tools_on_right());
    mirror(*w.layout.root);
    EXPECT_EQ(w, Workspace::make_default());

    Node ratio = Node::split(docking::SplitAxis::Vertical, SplitSize::ratio(0.25F),
                             split(SplitSize::ratio(0.25F), Node::tabs({T}), Node::tabs({C})),
                             Node::tabs({I}));
    mirror(ratio);
    auto& top = *ratio.as_split();
    EXPECT_EQ(top.size, SplitSize::ratio(0.25F)); // vertical: kept
    EXPECT_EQ(top.first->as_split()->size, SplitSize::ratio(0.75F));
    EXPECT_EQ(*top.first->as_split()->first, Node::tabs({C}));
}

TEST(Workspace, HidingAndShowingComesBackToTheSamePlace) {
    Workspace w = Workspace::make_default();
    ASSERT_TRUE(w.set_visible(T, false));
    ASSERT_EQ(w.hidden.size(), 1U);
    const Location& loc = w.hidden[0].location;
    EXPECT_EQ(loc.anchor, C);
    EXPECT_EQ(loc.placement, Placement::split(Zone::Left));
    EXPECT_EQ(loc.size, SplitSize::fixed_first(272));
    EXPECT_EQ(loc.sibling, (std::vector<Panel>{C, I}));
    ASSERT_TRUE(w.set_visible(T, true));
    EXPECT_EQ(w, Workspace::make_default());

    // the inspector comes back right of the document view at 330 even after
    // the toolbox went away too
    ASSERT_TRUE(w.set_visible(I, false));
    ASSERT_TRUE(w.set_visible(T, false));
    ASSERT_TRUE(w.set_visible(I, true));
    EXPECT_EQ(*w.layout.root, split(SplitSize::fixed_second(330), Node::tabs({C}), Node::tabs({I})));
    // the toolbox, hidden beside the document view alone, comes back beside it
    ASSERT_TRUE(w.set_visible(T, true));
    EXPECT_EQ(*w.layout.root,
              split(SplitSize::fixed_second(330),
                    split(SplitSize::fixed_first(272), Node::tabs({T}), Node::tabs({C})),
                    Node::tabs({I})));
    EXPECT_TRUE(w.hidden.empty());

    // showing a present panel changes nothing
    Workspace same = w;
    ASSERT_TRUE(w.set_visible(T, true));
    EXPECT_EQ(w, same);
}

TEST(Workspace, TheDocumentViewStaysWhereItIs) {
    Workspace w = Workspace::make_default();
    const Workspace before = w;
    EXPECT_EQ(w.set_visible(C, false).error().text(), not_permitted);
    EXPECT_EQ(w.apply(Action{Action::Move{T, C, Placement::tab()}}).error().text(), not_permitted);
    EXPECT_EQ(w.apply(Action{Action::Float{C, {0, 0, 10, 10}}}).error().text(), not_permitted);
    EXPECT_EQ(w, before);
    EXPECT_TRUE(w.apply(Action{Action::Move{T, C, Placement::split(Zone::Left)}}));
}

TEST(Workspace, ValidationNamesTheBrokenRule) {
    struct Case {
        const char* what;
        Workspace w;
        const char* text;
    };
    auto with = [](auto change) {
        Workspace w = Workspace::make_default();
        change(w);
        return w;
    };
    Location left{std::nullopt, C, Placement::split(Zone::Left), std::nullopt, std::nullopt, {C}};
    std::vector<Case> cases{
        {"hidden panel also docked", with([&](Workspace& w) { w.hidden.push_back({T, left}); }),
         "A hidden panel has an invalid or duplicate identity"},
        {"four hidden entries", with([&](Workspace& w) { w.hidden.assign(4, {T, left}); }),
         "The panel layout must contain its document view and bounded hidden panels"},
        {"no document view", Workspace{Layout{Node::tabs({T}), {}}, {}},
         "The panel layout must contain its document view and bounded hidden panels"},
        {"floating document view",
         Workspace{Layout{Node::tabs({T}), {docking::Floating<Panel>{{C}, 0, {0, 0, 9, 9}}}}, {}},
         "The document view cannot float"},
        {"document view sharing a group", Workspace{Layout{Node::tabs({C, T}), {}}, {}},
         "The document view cannot share a tab group"},
        {"document view in a stack",
         Workspace{Layout{Node::stack({{C, true, std::nullopt}}), {}}, {}},
         "The document view cannot be collapsed"},
        {"hidden panel restoring over the document view",
         Workspace{Layout{Node::tabs({C}), {}},
                   {{T, Location{std::nullopt, C, Placement::tab(), std::nullopt, std::nullopt, {}}}}},
         "A hidden panel cannot restore over the document view"},
        {"hidden panel with a bad size",
         Workspace{Layout{Node::tabs({C}), {}},
                   {{T, Location{std::nullopt, C, Placement::split(Zone::Left),
                                 SplitSize::ratio(3.0F), std::nullopt, {C}}}}},
         "docking geometry is not finite and bounded"},
        {"duplicate panel", Workspace{Layout{Node::tabs({T, T}), {}}, {}},
         "panel occurs in more than one docking location"},
    };
    for (auto& c : cases) {
        auto r = c.w.validate();
        ASSERT_FALSE(r) << c.what;
        EXPECT_EQ(r.error().text(), c.text) << c.what;
        // and no operation goes through on it
        Workspace copy = c.w;
        EXPECT_FALSE(copy.apply(Action{Action::Activate{C}})) << c.what;
        EXPECT_EQ(copy, c.w) << c.what;
    }
}

TEST(Workspace, PanelNamesAreExact) {
    EXPECT_EQ(parse_panel("tools"), T);
    EXPECT_EQ(parse_panel("Canvas").error().text(), "Unknown panel: Canvas");
}

TEST(Workspace, ToolboxSide) {
    Workspace w = Workspace::make_default();
    ASSERT_TRUE(w.set_tools_on_right(true));
    EXPECT_TRUE(w.tools_on_right());
    auto loc = docking::node_location(*w.layout.root, T);
    EXPECT_EQ(loc->anchor, I); // right of the inspector
    ASSERT_TRUE(w.set_tools_on_right(false));
    EXPECT_FALSE(w.tools_on_right());

    // with the toolbox hidden it stays hidden but remembers the new side
    Workspace h = Workspace::make_default();
    ASSERT_TRUE(h.set_visible(T, false));
    ASSERT_TRUE(h.set_tools_on_right(true));
    EXPECT_FALSE(docking::contains(h.layout, T));
    EXPECT_TRUE(h.tools_on_right());
    ASSERT_TRUE(h.set_visible(T, true));
    auto shown = docking::node_location(*h.layout.root, T);
    EXPECT_EQ(shown->placement, Placement::split(Zone::Right));
    EXPECT_EQ(shown->anchor, I);

    // a floating toolbox is on neither side
    Workspace f = Workspace::make_default();
    ASSERT_TRUE(f.apply(Action{Action::Float{T, {5, 5, 200, 300}}}));
    EXPECT_FALSE(f.tools_on_right());
}

TEST(Workspace, FloatingPanelComesBackInItsOwnWindow) {
    Workspace w = Workspace::make_default();
    ASSERT_TRUE(w.apply(Action{Action::Float{I, {5, 6, 200, 300}}}));
    ASSERT_TRUE(w.set_visible(I, false));
    ASSERT_TRUE(w.set_visible(I, true));
    ASSERT_EQ(w.layout.floating.size(), 1U);
    EXPECT_EQ(w.layout.floating[0].rect, (docking::Rect{5, 6, 200, 300}));
}

TEST(Workspace, ToolboxWidth) {
    Workspace w = Workspace::make_default();
    visit(*w.layout.root, 300);
    EXPECT_EQ(w.layout.root->as_split()->size, SplitSize::fixed_first(300));
    mirror(*w.layout.root);
    visit(*w.layout.root, 250);
    EXPECT_EQ(w.layout.root->as_split()->size, SplitSize::fixed_second(250));

    Node shared = split(SplitSize::fixed_first(272), Node::tabs({T, I}), Node::tabs({C}));
    Node before = shared;
    visit(shared, 400);
    EXPECT_EQ(shared, before);
}

} // namespace
} // namespace quillery::workspace
