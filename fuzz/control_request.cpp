// Request lines of the UI control channel as a script sends them: each line
// is read by the wire-format reader and, when it is JSON, dispatched against
// a stand-in application and window over a small widget tree, then the frames
// that answer waiting requests are run.
#include <cstdint>
#include <string_view>

#include "ui/control.hpp"

namespace {
using namespace quillery::ui;
using namespace quillery::ui::control;

class FakeHost final : public control::Host {
public:
    Json state() override { return {{"home", true}}; }
    Answer command(const std::string& id) override {
        if (id.empty()) return ErrorText{"unknown command"};
        return Json{{"ran", id}};
    }
    Json commands() override { return {{"commands", Json::array()}}; }
    Answer set(const std::string& key, const std::string& value) override { return Json{{"set", key}, {"value", value}}; }
    Answer open(const std::string& path) override { return ErrorText{"couldn't open " + path}; }
    Answer drop_files(const Json& params) override { return Json{{"params", params}}; }
    Answer dock(const Json& params, bool reset) override { return Json{{"dock", params}, {"reset", reset}}; }
    Answer import(const Json&) override { return ErrorText{"no import"}; }
    bool request_quit() override { return false; }
};

class FakeToolkit final : public control::Toolkit {
public:
    WindowFacts window() override { return {640, 480, 1.5f}; }
    void request_frame() override {}
    void request_inner_size(float, float) override {}
    void request_screenshot(std::uint64_t n) override { shots.push_back(n); }
    std::optional<int> key_named(std::string_view name) override {
        if (name == "Enter") return 40;
        return std::nullopt;
    }
    std::vector<std::uint64_t> shots;
};

a11y::Tree sample_tree() {
    a11y::Tree t;
    t.root = 1;
    auto add = [&](a11y::NodeId id, a11y::Role role, const char* label, std::vector<a11y::NodeId> children = {}) {
        a11y::Node n;
        n.id = id;
        n.role = role;
        n.label = label;
        n.click = n.focus = id != 1;
        n.children = std::move(children);
        n.bounds = a11y::Rect{0, 0, 10, 10};
        t.nodes[id] = n;
    };
    add(1, a11y::Role::Window, "w", {2, 3, 4});
    add(2, a11y::Role::Button, "Open");
    add(3, a11y::Role::MenuItem, "Open");
    add(4, a11y::Role::Label, "", {5, 99});
    t.nodes[4].labelled_by = {2, 4, 5};
    add(5, a11y::Role::TextInput, "");
    t.nodes[5].labelled_by = {4};
    return t;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    auto channel = std::make_shared<RequestChannel>();
    auto shared = std::make_shared<Shared>();
    Control control(channel, shared);
    FakeHost host;
    FakeToolkit toolkit;
    frame_done(*shared, sample_tree());
    std::size_t start = 0;
    int lines = 0;
    while (start <= input.size() && lines++ < 64) {
        const std::size_t end = std::min(input.find('\n', start), input.size());
        const std::string_view line = input.substr(start, end - start);
        start = end + 1;
        std::string error;
        auto request = parse_request(line, &error);
        if (!request) continue;
        (void)wire_text(rpc_result(request->id, request->params));
        ControlClient(channel, [] {}).send(request->method, request->params);
        control.handle(host, toolkit);
        // A few frames so that waiting requests are answered; screenshots get an image.
        for (int frame = 0; frame < 4; ++frame) {
            take_batch(*shared, nullptr);
            frame_done(*shared, sample_tree());
            std::vector<std::pair<std::uint64_t, Image>> images;
            for (auto n : toolkit.shots) images.push_back({n, Image{4, 3, std::vector<std::uint8_t>(48, 128)}});
            toolkit.shots.clear();
            control.handle(host, toolkit, std::move(images));
        }
        if (end == input.size()) break;
    }
    return 0;
}
