// The application's stored settings: one JSON object under the store key
// "quillery". Reading never fails: a missing, mistyped or out-of-range member
// keeps its default or a repaired value.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace quillery::ui {

struct Preferences {
    std::string theme = "System";      // "System", "Light" or "Dark"
    std::string language = "auto";    // "auto" or an interface language code
    std::string default_mode = "all";  // "all", "read", "edit", "convert", "sign"
    float default_zoom = 1.0f;         // factor, 0.1 to 64
    bool reopen_last_session = false;
    bool animations = true;
    std::vector<std::string> recent_files; // newest first, at most 20
    std::vector<std::string> last_session;  // files open at the last quit

    static Preferences restore(const std::string& text);
    // Compact JSON, members in ascending order of their names.
    std::string persist() const;
};

// The window's stored geometry: inner size in points, repaired to what a
// screen can show.
struct WindowGeometry {
    float width = 1280, height = 800;
    static WindowGeometry restore(const std::string& text);
    std::string persist() const;
};

} // namespace quillery::ui
