#include "workspace/view.hpp"

#include "widgets/offscreen.hpp"

#include <gtest/gtest.h>

namespace quillery::workspace {
namespace {

using docking::SplitSize;
using docking::Zone;
using widgets::Color32;

constexpr float W = 1200, H = 800;

class View : public ::testing::Test {
  protected:
    void SetUp() override {
        ui = widgets::Offscreen::create(int(W), int(H));
        ASSERT_TRUE(ui) << "the interface fonts could not be loaded";
        view.document_open = true;
    }
    // One frame of the workspace filling the window.
    void frame() {
        ui->frame([&] {
            note = show(app, view, memory, bodies, ViewFrame{{0, 0, W, H}, {0, 0, W, H}});
        });
    }
    const widgets::AccessNode* find(widgets::Role role, std::string_view label) const {
        for (auto& n : ui->widgets().access)
            if (n.role == role && n.label == label)
                return &n;
        return nullptr;
    }
    // Presses at `from`, moves to `to` over a few frames and releases there.
    void drag(ImVec2 from, ImVec2 to) {
        ui->mouse(from.x, from.y, false);
        frame();
        ui->mouse(from.x, from.y, true);
        frame();
        for (int i = 1; i <= 6; ++i) {
            float k = float(i) / 6;
            ui->mouse(from.x + (to.x - from.x) * k, from.y + (to.y - from.y) * k, true);
            frame();
        }
        ui->mouse(to.x, to.y, false);
        frame();
        frame();
    }

    std::unique_ptr<widgets::Offscreen> ui;
    DockState app;
    ViewState view;
    DockMemory<Panel> memory;
    PanelBodies bodies;
    std::optional<std::string> note;
};

TEST_F(View, DefaultWorkspaceDrawsThreeColumns) {
    frame();
    frame();
    EXPECT_FALSE(note);
    // the document view allows nothing and the toolbox beside it is locked:
    // both are drawn without a tab strip; the inspector has its tab
    EXPECT_EQ(find(widgets::Role::Tab, "Toolbox"), nullptr);
    EXPECT_EQ(find(widgets::Role::Tab, "Document"), nullptr);
    auto* insp = find(widgets::Role::Tab, "Inspector");
    ASSERT_TRUE(insp);
    EXPECT_FLOAT_EQ(insp->min.x, 870); // 1200 - 330
    EXPECT_EQ(insp->selected, true);
    std::vector<std::string> handles;
    for (auto& n : ui->widgets().access)
        if (n.role == widgets::Role::Splitter)
            handles.push_back(*n.value);
    EXPECT_EQ(handles, (std::vector<std::string>{"590", "272"})); // inner split first

    widgets::Tokens t = widgets::Tokens::light();
    widgets::SoftCanvas c = ui->render(t.bg);
    auto opaque = [](Color32 k) { return Color32{k.r, k.g, k.b, 255}; };
    EXPECT_EQ(c.at(1190, 13), opaque(t.surface));         // the inspector's strip, right of its tab
    EXPECT_EQ(c.at(600, 400), opaque(t.bg));              // the document body
    EXPECT_EQ(c.at(100, 400), opaque(t.chrome));          // the toolbox body
    EXPECT_EQ(c.at(600, 13), opaque(t.bg));               // no strip over the document
    EXPECT_EQ(c.at(int(insp->min.x) + 3, 13), opaque(t.selected_pressed)); // the active tab
}

TEST_F(View, WithoutADocumentTheInspectorIsNotDrawn) {
    view.document_open = false;
    frame();
    EXPECT_EQ(find(widgets::Role::Tab, "Inspector"), nullptr);
    EXPECT_TRUE(docking::contains(app.workspace.layout, Panel::inspector)); // still in the workspace
    // the toolbox split resized in the drawing resizes the real one
    drag({273.5F, 400}, {303.5F, 400});
    EXPECT_FALSE(note) << *note;
    EXPECT_EQ(app.workspace.layout.root->as_split()->size, SplitSize::fixed_first(302));
    EXPECT_TRUE(app.direction.customized);
}

TEST_F(View, DraggingATabOntoAnEdgeSplitsThere) {
    frame();
    auto* insp = find(widgets::Role::Tab, "Inspector");
    ASSERT_TRUE(insp);
    ImVec2 tab{(insp->min.x + insp->max.x) / 2, (insp->min.y + insp->max.y) / 2};
    drag(tab, {570, 760}); // the bottom quarter of the document view
    EXPECT_FALSE(note) << *note;
    auto loc = docking::location(app.workspace.layout, Panel::inspector);
    ASSERT_TRUE(loc);
    EXPECT_EQ(loc->placement, Placement::split(Zone::Bottom));
    EXPECT_EQ(loc->anchor, Panel::canvas);
}

TEST_F(View, DroppingWhereNoGroupTakesItFloatsThePanel) {
    frame();
    auto* insp = find(widgets::Role::Tab, "Inspector");
    ASSERT_TRUE(insp);
    // inside its own group nothing happens
    drag({insp->min.x + 20, 13}, {1000, 300});
    EXPECT_TRUE(app.workspace.layout.floating.empty());
    EXPECT_EQ(app.workspace, Workspace::make_default());
    // the middle of the document view takes no tabs: the panel floats there
    drag({insp->min.x + 20, 13}, {600, 400});
    ASSERT_EQ(app.workspace.layout.floating.size(), 1U);
    EXPECT_EQ(app.workspace.layout.floating[0].panels, std::vector<Panel>{Panel::inspector});
    docking::Rect r = app.workspace.layout.floating[0].rect;
    EXPECT_FLOAT_EQ(r[2], 330); // the group's size, the grab point under the pointer
    EXPECT_FLOAT_EQ(r[3], 800);
    // drawn as a floating window with its grip
    frame();
    EXPECT_NE(find(widgets::Role::Button, "Move to group"), nullptr);
    EXPECT_NE(find(widgets::Role::Button, "Resize panel window"), nullptr);
}

TEST_F(View, RightToLeftMirrorsTheDefault) {
    adapt_direction(app.workspace, app.direction, true);
    frame();
    auto* insp = find(widgets::Role::Tab, "Inspector");
    ASSERT_TRUE(insp);
    EXPECT_FLOAT_EQ(insp->min.x, 0); // the inspector on the left
    widgets::SoftCanvas c = ui->render(widgets::Tokens::light().bg);
    widgets::Color32 chrome = widgets::Tokens::light().chrome;
    EXPECT_EQ(c.at(1100, 400), (widgets::Color32{chrome.r, chrome.g, chrome.b, 255})); // toolbox right
}

TEST_F(View, BrokenWorkspaceIsReplacedWithANotification) {
    app.workspace.hidden.push_back(
        {Panel::tools, Location{std::nullopt, Panel::canvas, Placement::split(Zone::Left),
                                std::nullopt, std::nullopt, {Panel::canvas}}});
    frame();
    ASSERT_TRUE(note);
    EXPECT_EQ(*note, "Panel layout could not be restored: A hidden panel has an invalid or duplicate "
                     "identity");
    EXPECT_EQ(app.workspace, Workspace::make_default());
}

TEST_F(View, StackSectionsCollapseAndResizeInPairs) {
    // the toolbox and the inspector stacked right of the document view
    app.workspace.layout.root = split(SplitSize::fixed_second(330), Node::tabs({Panel::canvas}),
                                      Node::stack({{Panel::tools, true, 100.0F},
                                                   {Panel::inspector, true, 100.0F}}));
    ASSERT_TRUE(app.workspace.validate());
    frame();
    auto* tools = find(widgets::Role::Tab, "Toolbox");
    auto* insp = find(widgets::Role::Tab, "Inspector");
    ASSERT_TRUE(tools && insp);
    // two open sections of equal weight share the 800 - 52 body height
    EXPECT_FLOAT_EQ(insp->min.y, 26 + 374);
    // the handle between them: dragging it down 20 grows the first by 20/374 of the pair
    drag({1000, 400}, {1000, 420});
    EXPECT_FALSE(note) << *note;
    auto& entries = app.workspace.layout.root->as_split()->second->as_stack()->entries;
    ASSERT_TRUE(entries[0].height && entries[1].height);
    EXPECT_GT(*entries[0].height, 100.0F);
    EXPECT_FLOAT_EQ(*entries[0].height + *entries[1].height, 200.0F);
    // the collapse button closes a section
    frame();
    auto* collapse = find(widgets::Role::Button, "Toolbox");
    ASSERT_TRUE(collapse);
    ImVec2 c{(collapse->min.x + collapse->max.x) / 2, (collapse->min.y + collapse->max.y) / 2};
    ui->mouse(c.x, c.y, true);
    frame();
    ui->mouse(c.x, c.y, false);
    frame();
    EXPECT_FALSE(app.workspace.layout.root->as_split()->second->as_stack()->entries[0].open);
}

TEST(SavedSplitPath, FindsTheSplitWithoutTheInspector) {
    Workspace w = Workspace::make_default();
    Layout drawn = w.layout;
    ASSERT_TRUE(docking::apply(drawn, Action{Action::Close{Panel::inspector}}));
    EXPECT_EQ(saved_split_path(drawn, w.layout, {}), std::vector<bool>{});
    EXPECT_FALSE(saved_split_path(drawn, w.layout, {true}));
}

} // namespace
} // namespace quillery::workspace
