#include "workspace/json.hpp"

#include <gtest/gtest.h>

namespace quillery::workspace {
namespace {

using docking::SplitSize;
using docking::Zone;
constexpr Panel C = Panel::canvas;
constexpr Panel T = Panel::tools;
constexpr Panel I = Panel::inspector;

TEST(DockingJson, DefaultWorkspaceIsWrittenInItsFixedForm) {
    EXPECT_EQ(
        to_json(Workspace::make_default()).dump(),
        R"({"hidden":[],"layout":{"floating":[],"root":{"Split":{"axis":"Horizontal","first":)"
        R"({"Tabs":{"active":0,"panels":["tools"]}},"second":{"Split":{"axis":"Horizontal",)"
        R"("first":{"Tabs":{"active":0,"panels":["canvas"]}},"second":{"Tabs":{"active":0,)"
        R"("panels":["inspector"]}},"size":{"FixedSecond":330.0}}},"size":{"FixedFirst":272.0}}}}})");
    EXPECT_EQ(to_json(DirectionState{}).dump(),
              R"({"customized":false,"rtl":false,"tools_side":null})");
    EXPECT_EQ(to_json(Action{Action::ResizeSplit{{true}, SplitSize::ratio(0.3F)}}).dump(),
              R"({"ResizeSplit":{"path":[true],"size":{"Ratio":0.30000001192092896}}})");
}

Workspace busy() {
    Workspace w;
    w.layout.root = Node::split(
        docking::SplitAxis::Vertical, SplitSize::ratio(0.3F), Node::tabs({C}),
        Node::stack({{I, false, 120.5F}}));
    w.layout.floating.push_back({{T}, 0, {1.5F, -2, 300, 400}});
    w.hidden.push_back({T, Location{docking::Rect{1, 2, 3, 4}, I, Placement::tab(C),
                                    SplitSize::fixed_second(12), Location::StackState{false, 3.0F},
                                    {C, I}}});
    return w;
}

TEST(DockingJson, RoundTrips) {
    for (const Workspace& w : {Workspace::make_default(), busy()}) {
        auto back = read_workspace(Json::parse(to_json(w).dump()));
        ASSERT_TRUE(back) << back.error().text();
        EXPECT_EQ(*back, w);
    }
    for (const DirectionState& d :
         {DirectionState{}, DirectionState{true, true, true}, DirectionState{false, true, false}}) {
        auto back = read_direction(Json::parse(to_json(d).dump()));
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, d);
    }
    std::vector<Action> actions{
        Action{Action::Move{T, C, Placement::split(Zone::Bottom)}},
        Action{Action::Float{I, {1, 2, 3, 4}}},
        Action{Action::Close{T}},
        Action{Action::Activate{I}},
        Action{Action::Open{T, std::nullopt}},
        Action{Action::OpenAt{T, I, Placement::tab(C)}},
        Action{Action::MoveFloating{T, {0.1F, 0.2F, 3, 4}}},
        Action{Action::ResizeSplit{{false, true}, SplitSize::fixed_first(99)}},
        Action{Action::SetStackOpen{I, true}},
        Action{Action::ResizeStack{I, 44.0F}},
    };
    for (auto& a : actions) {
        auto back = read_action(Json::parse(to_json(a).dump()));
        ASSERT_TRUE(back) << to_json(a).dump() << ": " << back.error().text();
        EXPECT_EQ(*back, a);
    }
}

TEST(DockingJson, NotFiniteHeightIsWrittenAsNullAndReadsAsAutomatic) {
    Workspace w;
    w.layout.root = Node::stack({{I, true, INFINITY}});
    Json j = to_json(w);
    EXPECT_TRUE(j["layout"]["root"]["Stack"]["entries"][0]["height"].is_null());
    auto back = read_workspace(j);
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->layout.root->as_stack()->entries[0].height);
}

struct ReadCase {
    const char* json;
    const char* error; // a fragment of the expected text; null when the read succeeds
};

template <class Reader>
void check_reads(const std::vector<ReadCase>& cases, Reader read) {
    for (auto& c : cases) {
        auto r = read(Json::parse(c.json));
        if (!c.error) {
            EXPECT_TRUE(r) << c.json << ": " << r.error().text();
        } else {
            ASSERT_FALSE(r) << c.json;
            EXPECT_NE(r.error().text().find(c.error), std::string::npos)
                << c.json << ": " << r.error().text();
        }
    }
}

TEST(DockingJson, ReaderAcceptsAndRefusesAsTheFormSays) {
    std::vector<ReadCase> workspaces{
        {R"({})", nullptr},
        {R"({"color": 3, "hidden": []})", nullptr},
        {R"([])", nullptr},
        {R"({"layout": {"floating": []}})", nullptr},
        {R"({"layout": [null, []]})", nullptr},
        {R"({"layout": [null]})", "invalid length 1, expected struct Layout with 2 elements"},
        {R"({"layout": {"root": {"Tabs": {"panels": ["canvas"], "active": 1.0}}, "floating": []}})",
         "invalid type: floating point"},
        {R"({"layout": {"root": {"Tabs": {"panels": ["canvas"], "active": -1}}, "floating": []}})",
         "invalid value: integer `-1`"},
        {R"({"layout": {"root": {"Tabs": {"panels": ["Canvas"], "active": 0}}, "floating": []}})",
         "unknown variant `Canvas`, expected one of `canvas`, `tools`, `inspector`"},
        {R"({"layout": {"root": {"Tabs": {"panels": [{"canvas": null}], "active": 0}}, "floating": []}})",
         nullptr},
        {R"({"layout": {"root": "Stack", "floating": []}})", "invalid type: string \"Stack\""},
        {R"({"layout": {"root": {"Split": {"axis": "Vertical", "size": "Ratio", "first": {"Stack": {"entries": []}}, "second": {"Stack": {"entries": []}}}}, "floating": []}})",
         "invalid type: string \"Ratio\""},
        {R"({"layout": {"root": {"Split": {"axis": "Vertical", "size": {"Ratio": 0.5}, "first": {"Stack": {"entries": []}}}}, "floating": []}})",
         "missing field `second`"},
        {R"({"layout": {"root": {"Split": {"axis": "Vertical", "first": {"Stack": {"entries": []}}}}, "floating": []}})",
         "missing field `size`"},
        {R"({"layout": {"root": {"Split": {"axis": "Diagonal"}}, "floating": []}})",
         "unknown variant `Diagonal`, expected `Horizontal` or `Vertical`"},
        {R"({"layout": {"root": {"Tabs": {}, "Stack": {}}, "floating": []}})",
         "expected map with a single key"},
        {R"({"layout": {"root": 4, "floating": []}})", "expected string or map"},
        {R"({"layout": {"root": {"Stack": {"entries": [{"panel": "tools", "open": true}]}}, "floating": []}})",
         nullptr},
        {R"({"layout": {"root": {"Stack": {"entries": [["tools", true]]}}, "floating": []}})",
         "invalid length 2, expected struct StackEntry with 3 elements"},
        {R"({"layout": {"root": null, "floating": [{"panels": ["tools"], "active": 0, "rect": [1, 2, 3]}]}})",
         "invalid length 3"},
        {R"({"hidden": [["tools", [null, "canvas", {"Split": "Left"}, null, null]]]})", nullptr},
        {R"({"hidden": [["tools", [null, "canvas", {"Split": "Left"}, null]]]})",
         "invalid length 4, expected struct Location with 6 elements"},
        {R"({"hidden": [["tools", {"anchor": "canvas", "placement": {"Tab": {}}}]]})", nullptr},
        {R"({"hidden": [["tools", {"anchor": "canvas"}]]})", "missing field `placement`"},
        {R"({"hidden": [["tools", {"placement": {"Split": "Left"}, "stack": [true]}]]})",
         "invalid length 1"},
        {R"({"hidden": [["tools"]]})", "invalid length 1"},
        {R"({"layout": true})", "invalid type: boolean `true`"},
    };
    check_reads(workspaces, read_workspace);

    std::vector<ReadCase> actions{
        {R"({"Open": {"panel": "tools"}})", nullptr},
        {R"({"Move": {"panel": "tools", "anchor": null, "placement": {"Tab": {}}}})",
         "invalid type: null"},
        {R"({"Close": {}})", "missing field `panel`"},
        {R"("Close")", "invalid type"},
        {R"({"Shrink": {}})", "unknown variant `Shrink`"},
        {R"({"Float": {"panel": "tools", "rect": [1, 2, 3, 4, 5]}})", "invalid length 5"},
        {R"({"ResizeStack": {"panel": "inspector"}})", nullptr},
        {R"({"SetStackOpen": {"panel": "inspector", "open": 1}})", "invalid type: integer `1`"},
        {R"({"Close": ["tools"]})", "invalid type: sequence"},
    };
    check_reads(actions, read_action);
}

TEST(DockingJson, DeepNestingIsRefusedWhileReading) {
    auto nested = [](int depth) {
        Json node = Json{{"Tabs", {{"panels", Json::array({"canvas"})}, {"active", 0}}}};
        for (int d = 1; d < depth; ++d) {
            // moved in, not copied: the value's own copy is recursive
            Json split = Json{{"axis", "Vertical"}, {"size", {{"Ratio", 0.5}}},
                              {"second", {{"Stack", {{"entries", Json::array()}}}}}};
            split["first"] = std::move(node);
            node = Json::object();
            node["Split"] = std::move(split);
        }
        Json layout = Json{{"floating", Json::array()}};
        layout["root"] = std::move(node);
        Json w = Json::object();
        w["layout"] = std::move(layout);
        return w;
    };
    auto ok = read_workspace(nested(64));
    ASSERT_TRUE(ok) << ok.error().text();
    EXPECT_TRUE(ok->validate());
    auto deep = read_workspace(nested(65));
    ASSERT_FALSE(deep);
    EXPECT_EQ(deep.error().text(), "docking layout exceeds its size or depth limit");
    EXPECT_FALSE(read_workspace(nested(20000))); // refused before the reader recurses deep
}

TEST(DockingJson, EmptyObjectIsTheDefaultAndTabBeforeIsWrittenNull) {
    EXPECT_EQ(*read_workspace(Json::object()), Workspace::make_default());
    auto w = read_workspace(
        Json::parse(R"({"hidden": [["tools", {"anchor": "canvas", "placement": {"Tab": {}}}]]})"));
    ASSERT_TRUE(w);
    EXPECT_TRUE(to_json(*w)["hidden"][0][1]["placement"]["Tab"]["before"].is_null());
    EXPECT_EQ(to_json(*w)["hidden"][0][1]["sibling"], Json::array());
}

TEST(DockingJson, StoredWorkspaceFallsBackToTheDefault) {
    Json stored_default = to_json(Workspace::make_default());
    Workspace mirrored = Workspace::make_default();
    mirror(*mirrored.layout.root);
    struct Case {
        const char* what;
        Json prefs;
        Workspace want_ws;
        DirectionState want_dir;
    };
    std::vector<Case> cases{
        {"nothing stored", Json::object(), Workspace::make_default(), {}},
        {"stored without direction", Json{{"docking", to_json(mirrored)}}, mirrored,
         {false, true, std::nullopt}},
        {"stored with an empty direction",
         Json{{"docking", to_json(mirrored)}, {"rtl_docking", Json::object()}}, mirrored, {}},
        {"stored with an unreadable direction",
         Json{{"docking", to_json(mirrored)}, {"rtl_docking", 5}}, mirrored,
         {false, true, std::nullopt}},
        {"stored with a direction",
         Json{{"docking", to_json(mirrored)}, {"rtl_docking", {{"rtl", true}}}}, mirrored,
         {true, false, std::nullopt}},
        {"unreadable workspace",
         Json{{"docking", {{"layout", 7}}}, {"rtl_docking", {{"rtl", true}}}},
         Workspace::make_default(), {}},
        {"workspace without the document view",
         Json{{"docking", {{"layout", {{"root", nullptr}, {"floating", Json::array()}}}}},
              {"rtl_docking", {{"rtl", true}}}},
         Workspace::make_default(), {}},
    };
    for (auto& c : cases) {
        StoredDocking s = read_stored(c.prefs);
        EXPECT_EQ(s.workspace, c.want_ws) << c.what;
        EXPECT_EQ(s.direction, c.want_dir) << c.what;
    }
}

} // namespace
} // namespace quillery::workspace
