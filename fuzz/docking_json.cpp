// The docking forms read from outside: a stored workspace with its direction
// state (preferences file) and a dock request (control channel). Whatever
// reads must write back as itself and validate or be refused with a text.
#include <cmath>
#include <cstdint>
#include <vector>
#include <string_view>

#include "workspace/command.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quillery::workspace;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    Json v = Json::parse(text, nullptr, false);
    if (v.is_discarded())
        return 0;
    // Numbers beyond the float range read as infinities, which are written
    // as null and so cannot read back: not a fault of the form.
    std::vector<const Json*> todo{&v};
    while (!todo.empty()) {
        const Json* j = todo.back();
        todo.pop_back();
        if (j->is_number_float() && std::fabs(j->get<double>()) > 3.0e38)
            return 0;
        if (j->is_structured())
            for (auto& e : *j)
                todo.push_back(&e);
    }
    if (auto w = read_workspace(v)) {
        (void)w->validate();
        auto again = read_workspace(to_json(*w));
        if (!again)
            __builtin_trap(); // what was read must read back
        if (to_json(*again) != to_json(*w))
            __builtin_trap();
    }
    if (auto a = read_action(v)) {
        auto again = read_action(to_json(*a));
        if (!again || to_json(*again) != to_json(*a))
            __builtin_trap();
    }
    StoredDocking stored = read_stored(Json{{"docking", v}, {"rtl_docking", v}});
    if (!stored.workspace.validate())
        __builtin_trap(); // the start-up fallback always gives a valid workspace
    DockState app;
    auto r = command(app, DockRequest{false, v, false});
    if (!app.workspace.validate())
        __builtin_trap(); // a command commits a valid workspace or nothing
    (void)r;
    return 0;
}
