#include "workspace/command.hpp"

#include <gtest/gtest.h>

namespace quillery::workspace {
namespace {

using docking::SplitSize;
using docking::Zone;
constexpr Panel C = Panel::canvas;
constexpr Panel T = Panel::tools;
constexpr Panel I = Panel::inspector;

Result<Json, WorkspaceError> run(DockState& app, const char* json) {
    return command(app, DockRequest{false, Json::parse(json), false});
}

TEST(DockCommand, RefusalsNameTheFaultAndChangeNothing) {
    struct Case {
        const char* request;
        const char* text;
    };
    std::vector<Case> cases{
        {R"({"operation":"move","panel":"tools","target":"canvas"})",
         "this panel does not allow the requested docking operation"},
        {R"({"operation":"move","panel":"tools","target":"canvas","zone":"left","before":null})",
         "before only applies to center move"},
        {R"({"operation":"move","panel":"tools","target":"canvas","zone":"up"})",
         "zone must be center, left, right, top or bottom"},
        {R"({"operation":"move","panel":"tools","target":"inspector","before":3})",
         "before must be a panel ID or null"},
        {R"({"operation":"move","panel":"tools"})", "target is required"},
        {R"({"operation":"move","panel":"tools","target":"Inspector"})", "Unknown panel: Inspector"},
        {R"({"operation":"float","panel":"tools","rect":[10,10,300]})",
         "rect must be [x,y,width,height]"},
        {R"({"operation":"float","panel":"tools","rect":[10,10,300,2000000]})",
         "rect values must be finite and bounded"},
        {R"({"operation":"float","panel":"tools","rect":[10,10,"a",5]})",
         "rect values must be finite and bounded"},
        {R"({"operation":"float","panel":"tools","rect":[10,10,0,5]})",
         "docking geometry is not finite and bounded"},
        {R"({"operation":"hide","panel":"tools"})",
         "operation must be open, close, activate, float, move, moveFloating, resizeSplit, "
         "setStackOpen or resizeStack"},
        {R"({"operation":"hide"})", "panel is required"},
        {R"({"operation":"close","panel":"canvas"})",
         "this panel does not allow the requested docking operation"},
        {R"({"operation":"resizeSplit","size":{"Ratio":0.3}})", "path is required"},
        {R"({"operation":"resizeSplit","path":[]})", "size is required"},
        {R"({"operation":"resizeSplit","path":[1],"size":{"Ratio":0.3}})", "invalid type: integer"},
        {R"({"operation":"setStackOpen","panel":"tools"})", "open must be a boolean"},
        {R"({"operation":"setStackOpen","panel":"tools","open":true})",
         "source panel is not present in the docking layout"},
        {R"({"operation":"resizeStack","panel":"tools"})", "height is required"},
        {R"({"operation":"resizeStack","panel":"tools","height":-1})",
         "height must be finite and bounded"},
        {R"({"action":{"Close":{}}})", "missing field `panel`"},
        {R"({"panel":"tools"})", "operation is required"},
        {R"([1])", "operation is required"},
        {R"({"operation":4})", "operation is required"},
    };
    for (auto& c : cases) {
        DockState app;
        DockState before = app;
        auto r = run(app, c.request);
        ASSERT_FALSE(r) << c.request;
        EXPECT_NE(r.error().text().find(c.text), std::string::npos)
            << c.request << ": " << r.error().text();
        EXPECT_EQ(app.workspace, before.workspace) << c.request;
        EXPECT_EQ(app.direction, before.direction) << c.request;
    }
}

TEST(DockCommand, OperationsApplyAndMarkTheLayoutCustomised) {
    DockState app;
    auto r = run(app, R"({"operation":"move","panel":"tools","target":"inspector","zone":"right"})");
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_TRUE(app.direction.customized);
    EXPECT_TRUE(app.workspace.tools_on_right());
    EXPECT_EQ((*r)["docking"], to_json(app.workspace));
    // customised: a language change no longer mirrors it
    Workspace before = app.workspace;
    adapt_direction(app.workspace, app.direction, true);
    EXPECT_EQ(app.workspace, before);

    DockState split;
    ASSERT_TRUE(run(split, R"({"operation":"resizeSplit","path":[],"size":{"Ratio":0.3}})"));
    EXPECT_EQ(split.workspace.layout.root->as_split()->size, SplitSize::ratio(0.3F));

    // "action" wins over every other member
    DockState act;
    ASSERT_TRUE(run(act, R"({"action":{"Activate":{"panel":"inspector"}},"operation":"bogus"})"));

    // the dock area's toolbox lock does not apply here
    DockState fl;
    ASSERT_TRUE(run(fl, R"({"operation":"float","panel":"tools","rect":[100,100,300,400]})"));
    EXPECT_EQ(fl.workspace.layout.floating.size(), 1U);

    // closing and opening write the visibility back
    DockState vis;
    ASSERT_TRUE(run(vis, R"({"operation":"close","panel":"inspector"})"));
    EXPECT_FALSE(vis.right_page_chosen);
    ASSERT_TRUE(run(vis, R"({"operation":"close","panel":"tools"})"));
    EXPECT_FALSE(vis.toolbox_open);
    ASSERT_TRUE(run(vis, R"({"operation":"open","panel":"inspector"})"));
    EXPECT_TRUE(vis.right_page_chosen);
    EXPECT_EQ(vis.reveal_queue, (std::vector<Panel>{I}));
    // the application's flags win over the workspace before a request
    vis.toolbox_open = true;
    ASSERT_TRUE(run(vis, R"({"operation":"activate","panel":"canvas"})"));
    EXPECT_TRUE(docking::contains(vis.workspace.layout, T));

    DockState center;
    ASSERT_TRUE(run(center, R"({"operation":"move","panel":"tools","target":"inspector","before":"inspector"})"));
    EXPECT_TRUE(docking::same_group(center.workspace.layout, T, I));
    EXPECT_EQ(docking::panels(center.workspace.layout), (std::vector<Panel>{C, T, I}));
}

TEST(DockCommand, ResetGivesTheDefaultForTheInterfaceDirection) {
    DockState app;
    ASSERT_TRUE(run(app, R"({"operation":"float","panel":"inspector","rect":[1,1,100,100]})"));
    app.direction.tools_side = true;
    auto r = command(app, DockRequest{true, nullptr, true});
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_FALSE(app.direction.customized);
    EXPECT_TRUE(app.direction.rtl);
    EXPECT_FALSE(app.direction.tools_side);
    Workspace want = Workspace::make_default();
    mirror(*want.layout.root);
    EXPECT_EQ(app.workspace, want);
    EXPECT_TRUE(app.workspace.tools_on_right());
    EXPECT_TRUE(app.toolbox_open);

    // no inspector page chosen: the reset leaves the inspector out
    DockState no_page;
    no_page.right_page_chosen = false;
    ASSERT_TRUE(command(no_page, DockRequest{true, nullptr, false}));
    EXPECT_FALSE(docking::contains(no_page.workspace.layout, I));
}

TEST(DockCommand, DirectionChangeMirrorsOnceAndKeepsTheChosenSide) {
    Workspace w = Workspace::make_default();
    DirectionState d;
    adapt_direction(w, d, true);
    EXPECT_TRUE(w.tools_on_right());
    EXPECT_TRUE(d.rtl);
    Workspace once = w;
    adapt_direction(w, d, true);
    EXPECT_EQ(w, once);
    adapt_direction(w, d, false);
    EXPECT_EQ(w, Workspace::make_default());

    // a hidden toolbox swaps its remembered side and size; above/below stays
    Workspace h = Workspace::make_default();
    ASSERT_TRUE(h.set_visible(T, false));
    DirectionState hd;
    adapt_direction(h, hd, true);
    ASSERT_EQ(h.hidden.size(), 1U);
    EXPECT_EQ(h.hidden[0].location.placement, Placement::split(Zone::Right));
    EXPECT_EQ(h.hidden[0].location.size, SplitSize::fixed_second(272));
    ASSERT_TRUE(h.set_visible(T, true));
    EXPECT_TRUE(h.tools_on_right());

    Workspace v = Workspace::make_default();
    ASSERT_TRUE(v.apply(Action{Action::Move{I, C, Placement::split(Zone::Bottom)}}));
    ASSERT_TRUE(v.set_visible(I, false));
    DirectionState vd;
    adapt_direction(v, vd, true);
    EXPECT_EQ(v.hidden[0].location.placement, Placement::split(Zone::Bottom));

    // the side the user chose wins after the mirror
    Workspace s = Workspace::make_default();
    DirectionState sd{false, false, false};
    adapt_direction(s, sd, true);
    EXPECT_FALSE(s.tools_on_right());
}

} // namespace
} // namespace quillery::workspace
