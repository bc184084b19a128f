#include "ui/preferences.hpp"

#include <algorithm>
#include <cmath>

namespace quillery::ui {

namespace {
using Json = nlohmann::json;

template <class F>
void member(const Json& j, const char* name, F&& apply) {
    auto it = j.find(name);
    if (it != j.end()) apply(*it);
}

void one_of(const Json& v, std::string& out, std::initializer_list<const char*> allowed) {
    if (!v.is_string()) return;
    for (const char* a : allowed)
        if (v.get_ref<const std::string&>() == a) out = a;
}

void files(const Json& v, std::vector<std::string>& out, std::size_t limit) {
    if (!v.is_array()) return;
    out.clear();
    for (const auto& e : v) {
        if (!e.is_string() || e.get_ref<const std::string&>().empty()) continue;
        if (std::find(out.begin(), out.end(), e.get<std::string>()) != out.end()) continue;
        out.push_back(e.get<std::string>());
        if (out.size() == limit) break;
    }
}
} // namespace

Preferences Preferences::restore(const std::string& text) {
    Preferences p;
    const Json j = Json::parse(text, nullptr, false);
    if (!j.is_object()) return p;
    member(j, "theme", [&](const Json& v) { one_of(v, p.theme, {"System", "Light", "Dark"}); });
    member(j, "language", [&](const Json& v) {
        if (v.is_string() && !v.get_ref<const std::string&>().empty() && v.get_ref<const std::string&>().size() <= 16)
            p.language = v.get<std::string>();
    });
    member(j, "default_mode",
           [&](const Json& v) { one_of(v, p.default_mode, {"all", "read", "edit", "convert", "sign"}); });
    member(j, "default_zoom", [&](const Json& v) {
        if (v.is_number() && std::isfinite(v.get<double>()))
            p.default_zoom = std::clamp(static_cast<float>(v.get<double>()), 0.1f, 64.0f);
    });
    member(j, "reopen_last_session", [&](const Json& v) {
        if (v.is_boolean()) p.reopen_last_session = v.get<bool>();
    });
    member(j, "animations", [&](const Json& v) {
        if (v.is_boolean()) p.animations = v.get<bool>();
    });
    member(j, "recent_files", [&](const Json& v) { files(v, p.recent_files, 20); });
    member(j, "last_session", [&](const Json& v) { files(v, p.last_session, 64); });
    return p;
}

std::string Preferences::persist() const {
    const Json j = {{"animations", animations},
                    {"default_mode", default_mode},
                    {"default_zoom", static_cast<double>(default_zoom)},
                    {"language", language},
                    {"last_session", last_session},
                    {"recent_files", recent_files},
                    {"reopen_last_session", reopen_last_session},
                    {"theme", theme}};
    return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

WindowGeometry WindowGeometry::restore(const std::string& text) {
    WindowGeometry g;
    const Json j = Json::parse(text, nullptr, false);
    if (!j.is_object()) return g;
    auto read = [&](const char* name, float& out) {
        auto it = j.find(name);
        if (it != j.end() && it->is_number() && std::isfinite(it->get<double>()))
            out = std::clamp(static_cast<float>(it->get<double>()), 320.0f, 8192.0f);
    };
    read("width", g.width);
    read("height", g.height);
    return g;
}

std::string WindowGeometry::persist() const {
    return Json{{"width", static_cast<double>(width)}, {"height", static_cast<double>(height)}}.dump();
}

} // namespace quillery::ui
