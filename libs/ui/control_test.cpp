// The dispatcher and the widget operations without a window: parameter
// errors, outcomes and the passes after which input requests are answered.
#include "ui/control.hpp"

#include <gtest/gtest.h>

namespace quillery::ui::control {
namespace {

using namespace std::chrono_literals;

class FakeHost final : public Host {
public:
    Json state() override { return {{"home", true}}; }
    Answer command(const std::string& id) override { return Json{{"command", id}}; }
    Json commands() override { return {{"commands", Json::array()}}; }
    Answer set(const std::string& key, const std::string& value) override {
        return Json{{"set", key}, {"value", value}};
    }
    Answer open(const std::string& path) override { return Json{{"opening", path}}; }
    Answer drop_files(const Json&) override { return Json{{"dropped", 0}}; }
    Answer dock(const Json& params, bool reset) override { return Json{{"dock", params}, {"reset", reset}}; }
    Answer import(const Json&) override { return ErrorText{"no import"}; }
    bool request_quit() override { return quit_ok; }
    bool quit_ok = true;
};

class FakeToolkit final : public Toolkit {
public:
    WindowFacts window() override { return {800, 600, 2}; }
    void request_frame() override { ++frames; }
    void request_inner_size(float w, float h) override { size = {w, h}; }
    void request_screenshot(std::uint64_t n) override { shots.push_back(n); }
    std::optional<int> key_named(std::string_view name) override {
        if (name == "Enter") return 40;
        if (name == "A") return 4;
        return std::nullopt;
    }
    int frames = 0;
    std::pair<float, float> size;
    std::vector<std::uint64_t> shots;
};

struct Fixture {
    Fixture() {
        channel = std::make_shared<RequestChannel>();
        shared = std::make_shared<Shared>();
        control = std::make_unique<Control>(channel, shared);
    }
    Control::Outcome run(const std::string& method, const Json& params) {
        return control->dispatch(method, params, host, toolkit);
    }
    std::string error(const std::string& method, const Json& params) {
        auto o = run(method, params);
        return o.kind == Control::Outcome::Kind::Failed ? o.error : "(no error: " + o.value.dump() + ")";
    }
    // One frame: input taken, tree replaced, count raised.
    void frame() {
        take_batch(*shared, nullptr);
        frame_done(*shared, tree);
    }
    std::shared_ptr<RequestChannel> channel;
    std::shared_ptr<Shared> shared;
    std::unique_ptr<Control> control;
    FakeHost host;
    FakeToolkit toolkit;
    a11y::Tree tree;
};

a11y::Node node(a11y::NodeId id, a11y::Role role, std::string label, bool click = true) {
    a11y::Node n;
    n.id = id;
    n.role = role;
    n.label = std::move(label);
    n.click = click;
    n.focus = click;
    return n;
}

TEST(ControlDispatch, ParameterErrors) {
    Fixture f;
    const struct {
        const char* method;
        Json params;
        std::string error;
    } cases[] = {
        {"ui.stat", nullptr, "unknown method \"ui.stat\" (ui.state, ui.inspect, ui.click, ui.focus, ui.resize, ui.quit, ui.move, ui.drag, ui.scroll, ui.type, ui.key, ui.command, ui.commands, ui.set, ui.open, ui.import, ui.screenshot)"},
        {"UI.STATE", nullptr, "unknown method \"UI.STATE\" (ui.state, ui.inspect, ui.click, ui.focus, ui.resize, ui.quit, ui.move, ui.drag, ui.scroll, ui.type, ui.key, ui.command, ui.commands, ui.set, ui.open, ui.import, ui.screenshot)"},
        {"ui.move", {{"x", 100.5}, {"y", "20"}}, "ui.move: y must be a finite coordinate in points"},
        {"ui.move", {{"x", 1e39}, {"y", 1}}, "ui.move: x must be a finite coordinate in points"},
        {"ui.scroll", {{"x", 1}}, "ui.scroll: missing y"},
        {"ui.scroll", {{"x", 1}, {"y", 1}, {"delta_y", 2000.5}}, "ui.scroll: delta_y must be finite and within 2000 points"},
        {"ui.scroll", {{"x", 1}, {"y", 1}, {"speed", 1}}, "ui.scroll: unknown parameter \"speed\""},
        {"ui.resize", {{"width", 319.9}, {"height", 500}}, "ui.resize: width must be between 320 and 8192 logical points"},
        {"ui.key", {{"key", "enter"}}, "ui.key: unknown key \"enter\" (key names such as A, Enter, Escape, ArrowDown, F5, …)"},
        {"ui.key", {{"key", "A"}, {"modifiers", {"hyper"}}}, "ui.key: unknown modifier \"hyper\" (command, shift, alt, ctrl)"},
        {"ui.set", {{"key", "zoom"}}, "ui.set: missing parameter value"},
        {"ui.set", {{"value", 1}}, "ui.set: missing string parameter key"},
        {"ui.quit", {{"force", true}}, "ui.quit: unknown parameter \"force\""},
        {"ui.open", {{"path", 3}}, "ui.open: missing string parameter path"},
        {"ui.type", nullptr, "ui.type: missing string parameter text"},
        {"ui.command", Json::object(), "ui.command: missing string parameter id"},
        {"ui.screenshot", {{"region", {0, 0, 10}}}, "region must be [x0, y0, x1, y1] in points"},
        {"ui.screenshot", {{"region", {10, 0, 0, 10}}}, "region must be [x0, y0, x1, y1] in points"},
        {"ui.click", {{"x", 5}}, "ui.click: pass id, label, or x and y"},
        {"ui.click", {{"x", 1e39}, {"y", 5}}, "ui.click: x must be a finite coordinate in points"},
        {"ui.click", {{"id", -1}}, "ui.click: id must be a widget id from ui.inspect"},
        {"ui.click", {{"id", "+"}}, "ui.click: id must be a widget id from ui.inspect"},
        {"ui.click", {{"id", 4.2}}, "ui.click: id must be a widget id from ui.inspect"},
        {"ui.click", {{"id", "0042"}}, "ui.click: no widget with id 42 on screen (run ui.inspect again)"},
        {"ui.focus", {{"id", 1}, {"label", "x"}}, "ui.focus: pass exactly one widget id or label"},
        {"ui.focus", Json::object(), "ui.focus: pass exactly one widget id or label"},
        {"ui.focus", {{"x", 1}}, "ui.focus: unknown parameter \"x\""},
        {"ui.drag", {{"from", {1}}, {"to", {2, 2}}}, "ui.drag: from must be [x, y] in points"},
        {"ui.drag", {{"from", {1, 1}}, {"to", {2, 2}}, {"button", "Left"}}, "ui.drag: unknown button \"Left\" (primary, secondary, middle)"},
        {"auth", nullptr, "unknown method \"auth\" (ui.state, ui.inspect, ui.click, ui.focus, ui.resize, ui.quit, ui.move, ui.drag, ui.scroll, ui.type, ui.key, ui.command, ui.commands, ui.set, ui.open, ui.import, ui.screenshot)"},
    };
    for (const auto& c : cases) EXPECT_EQ(f.error(c.method, c.params), c.error) << c.method << " " << c.params.dump();
    // A failed check injects nothing.
    EXPECT_TRUE(f.shared->queue.empty());
}

TEST(ControlDispatch, AnswersAndPassCounts) {
    Fixture f;
    auto o = f.run("ui.move", {{"x", 100.5}, {"y", 20}});
    EXPECT_EQ(o.passes, 2u);
    EXPECT_EQ(o.value.dump(), R"({"moved":[100.5,20.0]})");
    EXPECT_EQ(f.run("ui.click", {{"x", 100.5}, {"y", 20}}).passes, 3u);
    EXPECT_EQ(f.run("ui.click", {{"x", 100.5}, {"y", 20}}).value.dump(), R"({"clicked":[100.5,20.0]})");
    EXPECT_EQ(f.run("ui.key", {{"key", "Enter"}, {"modifiers", {"cmd"}}}).passes, 3u);
    EXPECT_EQ(f.run("ui.drag", {{"from", {10, 10}}, {"to", {10, 10}}}).passes, 12u);
    EXPECT_EQ(f.run("ui.drag", {{"from", {0, 0}}, {"to", {10, 10}}, {"modifiers", {"shift"}}}).passes, 13u);
    EXPECT_EQ(f.run("ui.drag", {{"from", {0, 0}}, {"to", {10, 10}}, {"steps", 0}}).passes, 5u);
    EXPECT_EQ(f.run("ui.drag", {{"from", {0, 0}}, {"to", {10, 10}}, {"steps", 1000}}).passes, 204u);
    EXPECT_EQ(f.run("ui.drag", {{"from", {0, 0}}, {"to", {10, 10}}, {"steps", "5"}}).passes, 12u);
    EXPECT_EQ(f.run("ui.set", {{"key", "zoom"}, {"value", 150}}).value["value"], "150");
    EXPECT_EQ(f.run("ui.resize", {{"width", 320}, {"height", 8192}}).value.dump(), R"({"requested":[320.0,8192.0]})");
    EXPECT_EQ(f.run("ui.quit", Json::object()).value.dump(), R"({"needs_confirmation":false,"quitting":true})");
    f.host.quit_ok = false;
    EXPECT_EQ(f.run("ui.quit", nullptr).value.dump(), R"({"needs_confirmation":true,"quitting":false})");
    EXPECT_EQ(f.run("ui.command", {{"id", "ui.dock"}, {"params", {{"operation", "close"}}}}).value["dock"],
              Json({{"operation", "close"}}));
    Json state = f.run("ui.state", nullptr).value;
    EXPECT_EQ(state["window"].dump(), R"({"height":600.0,"pixels_per_point":2.0,"width":800.0})");
}

TEST(ControlDispatch, ClickAndFocusByLabel) {
    Fixture f;
    a11y::Tree& t = f.tree;
    t.root = 1;
    t.nodes[1] = node(1, a11y::Role::Window, "w");
    t.nodes[1].children = {2, 3, 4, 5, 6};
    t.nodes[2] = node(2, a11y::Role::Button, "ok");
    t.nodes[3] = node(3, a11y::Role::MenuItem, "Open");
    t.nodes[4] = node(4, a11y::Role::Button, "Open");
    t.nodes[5] = node(5, a11y::Role::Button, "ä");
    t.nodes[6] = node(6, a11y::Role::Button, "Save");
    t.nodes[6].disabled = true;
    f.frame();
    EXPECT_EQ(f.run("ui.click", {{"label", "OK"}}).value.dump(), R"({"clicked":"2","label":"ok"})");
    EXPECT_EQ(f.run("ui.focus", {{"label", "ok"}}).value.dump(), R"({"focus_requested":"2"})");
    EXPECT_EQ(f.run("ui.click", {{"label", "Open"}}).value["clicked"], "4");
    EXPECT_EQ(f.run("ui.click", {{"label", "Open"}, {"role", "menuitem"}}).value["clicked"], "3");
    EXPECT_EQ(f.run("ui.click", {{"label", "Ä"}}).value["clicked"], "5");
    EXPECT_EQ(f.error("ui.focus", {{"label", "Ä"}}), "ui.focus: no enabled focusable widget labelled \"Ä\"");
    EXPECT_EQ(f.error("ui.click", {{"label", " OK"}}),
              "ui.click: no enabled clickable widget labelled \" OK\" (try ui.inspect with query)");
    EXPECT_EQ(f.error("ui.click", {{"id", 6}}), "ui.click: widget 6 (Save) is disabled");
    EXPECT_EQ(f.error("ui.focus", {{"id", "6"}}), "ui.focus: widget 6 is disabled or not focusable");
    t.nodes[7] = node(7, a11y::Role::Button, "Open");
    t.nodes[1].children.push_back(7);
    f.frame();
    EXPECT_EQ(f.error("ui.click", {{"label", "Open"}}), "ui.click: 2 widgets are labelled \"Open\"; click one by id");
}

TEST(ControlDispatch, LabelsFromLabellingNodesWithoutLooping) {
    std::unordered_map<a11y::NodeId, a11y::Node> nodes;
    nodes[1] = node(1, a11y::Role::Button, "");
    nodes[1].labelled_by = {2, 3};
    nodes[2] = node(2, a11y::Role::Label, "");
    nodes[2].value = "First";
    nodes[3] = node(3, a11y::Role::TextRun, "");
    nodes[3].value = "name";
    nodes[4] = node(4, a11y::Role::Button, "");
    nodes[4].labelled_by = {5};
    nodes[5] = node(5, a11y::Role::Button, "");
    nodes[5].labelled_by = {4};
    EXPECT_EQ(a11y::accessible_label(nodes[1], nodes), "First name");
    EXPECT_EQ(a11y::accessible_label(nodes[4], nodes), std::nullopt);
}

TEST(ControlDispatch, InspectFiltersAndCounts) {
    Fixture f;
    EXPECT_EQ(f.control->inspect(nullptr)->dump(), R"({"count":0,"truncated":false,"widgets":[]})");
    a11y::Tree& t = f.tree;
    t.root = 1;
    t.nodes[1] = node(1, a11y::Role::Window, "w");
    t.nodes[1].children = {2, 3, 9};
    t.nodes[2] = node(2, a11y::Role::Button, "Save As…");
    t.nodes[2].bounds = a11y::Rect{1, 2, 3, 4};
    t.nodes[2].children = {4};
    t.nodes[3] = node(3, a11y::Role::TextInput, "x as");
    t.nodes[3].value = "1 pt";
    t.nodes[4] = node(4, a11y::Role::Label, "", false);
    t.nodes[4].value = "inner";
    t.focus = 3;
    f.frame();
    auto r = *f.control->inspect({{"query", "SAVE"}});
    EXPECT_EQ(r["count"], 1);
    EXPECT_EQ(r["widgets"][0].dump(),
              R"({"clickable":true,"depth":1,"enabled":true,"focusable":true,"id":"2","label":"Save As…","rect":[1.0,2.0,3.0,4.0],"role":"Button"})");
    EXPECT_EQ((*f.control->inspect({{"query", "as 1"}}))["count"], 1);
    EXPECT_EQ((*f.control->inspect({{"role", "BUTTON"}}))["count"], 1);
    EXPECT_EQ((*f.control->inspect({{"role", "butt"}}))["count"], 0);
    EXPECT_EQ((*f.control->inspect({{"focused", true}}))["widgets"][0]["id"], "3");
    EXPECT_EQ((*f.control->inspect({{"focused", false}}))["count"], 2);
    auto limited = *f.control->inspect({{"limit", 0}});
    EXPECT_EQ(limited["count"], 3);
    EXPECT_EQ(limited["truncated"], true);
    EXPECT_EQ((*f.control->inspect({{"limit", -1}}))["widgets"].size(), 3u);
    EXPECT_EQ((*f.control->inspect({{"query", "inner"}}))["widgets"][0]["depth"], 2);
}

TEST(ControlDispatch, RequestsWaitForTheirFrames) {
    Fixture f;
    ControlClient client(f.channel, [] {});
    auto moved = client.send("ui.move", {{"x", 1}, {"y", 2}});
    auto state = client.send("ui.state", nullptr);
    f.control->handle(f.host, f.toolkit);
    // The state answers at once; the move after two frames.
    EXPECT_TRUE(state.wait_for(0ms).has_value());
    EXPECT_GT(f.toolkit.frames, 0);
    EXPECT_EQ(f.control->pending_count(), 1u);
    f.frame();
    f.control->handle(f.host, f.toolkit);
    EXPECT_EQ(f.control->pending_count(), 1u);
    f.frame();
    f.control->handle(f.host, f.toolkit);
    EXPECT_EQ(f.control->pending_count(), 0u);
    auto answer = moved.wait_for(0ms);
    ASSERT_TRUE(answer);
    EXPECT_EQ(std::get<Json>(*answer).dump(), R"({"moved":[1.0,2.0]})");
}

TEST(ControlDispatch, ScreenshotsByNumberAndRegion) {
    Fixture f;
    ControlClient client(f.channel, [] {});
    auto shot = client.send("ui.screenshot", {{"region", {0, 0, 2, 1}}});
    f.control->handle(f.host, f.toolkit);
    ASSERT_EQ(f.toolkit.shots, std::vector<std::uint64_t>{1});
    Image image;
    image.width = 8;
    image.height = 4;
    image.rgba.assign(8 * 4 * 4, 0);
    image.rgba[0] = 128, image.rgba[1] = 64, image.rgba[2] = 0, image.rgba[3] = 128;
    f.control->handle(f.host, f.toolkit, {{1, image}});
    auto answer = shot.wait_for(0ms);
    ASSERT_TRUE(answer);
    const Json& j = std::get<Json>(*answer);
    EXPECT_EQ(j["width"], 4); // 2 points at 2 pixels per point
    EXPECT_EQ(j["height"], 2);
    EXPECT_EQ(j["pixels_per_point"], 2.0);
    auto outside = screenshot_answer(image, Region{100000, 0, 100010, 10}, 2);
    EXPECT_EQ(std::get<ErrorText>(outside).text, "the region is outside the window");
    auto corner = screenshot_answer(image, Region{-10, -10, 1, 1}, 2);
    EXPECT_EQ(std::get<Json>(corner)["width"], 2);
}

TEST(ControlDispatch, Base64) {
    const std::uint8_t data[] = {'f', 'o', 'o', 'b', 'a', 'r'};
    EXPECT_EQ(base64(data, 0), "");
    EXPECT_EQ(base64(data, 1), "Zg==");
    EXPECT_EQ(base64(data, 2), "Zm8=");
    EXPECT_EQ(base64(data, 6), "Zm9vYmFy");
}

} // namespace
} // namespace quillery::ui::control
