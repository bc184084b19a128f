// The start-up splash: the brand screen over the window for the first moments
// after it opens, with a live report of the start-up work. It fades out on its
// own 1.4 s after the first paint (over 0.35 s), or at once on a click or a key
// press; once finished it paints nothing and costs nothing.
//
// Instants are seconds on a monotonic clock (the caller's).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <imgui.h>

#include "ui_support/ui_text.hpp"

namespace quillery::ui_support::splash {

struct LiveStepState {
    enum class Kind { Pending, Running, Done, Failed, Skipped };
    Kind kind = Kind::Pending;
    std::string message; // Failed and Skipped
};

struct LiveStep {
    std::optional<std::pair<std::uint64_t, std::uint64_t>> counts; // done, total
    LiveStepState state;
    std::string label;
};

struct LiveProgress {
    std::vector<LiveStep> steps;
    std::string status;
    std::optional<std::string> pending_status;
    std::optional<double> status_since;
    bool rtl = false;
    bool reduce_motion = false;
    bool paused = false;

    // Status lines change at most every 0.1 s; newer requests wait.
    void set_status_at(std::string text, double now);
    // Steps in state Done, Failed or Skipped over all steps (0 without steps).
    float finished_fraction() const;
};

struct Splash {
    ImTextureID icon{};
    std::string name;
    std::string tagline;
    std::optional<std::string> version_text;
    std::string version;
    std::optional<LiveProgress> live;
    std::optional<double> first_paint;
    std::optional<double> fade_at;
    bool finished = false;
    bool bidi_text = false;

    float opacity(double now);
    // Paints one frame over the whole display; returns (visible, opacity).
    std::pair<bool, float> paint_at(double now);
    void set_live_progress(std::optional<LiveProgress> live_progress) { live = std::move(live_progress); }
    std::string version_line() const;
};

// A start-up task as the start-up code reports it.
struct StartupTask {
    std::string name;
    enum class State { Waiting, Running, Finished, Problem } state = State::Waiting;
};
// The live progress of the start-up tasks (the row label names the task in
// progress; Arabic texts for the language code "ar").
LiveProgress splash_progress(const std::vector<StartupTask>& tasks, std::string_view language_code,
                             bool reduce_motion);

// The splash as the brand builder makes it: translated texts, three done
// steps, finished at once when QUILLERY_NO_SPLASH holds a value other than
// empty or "0". `getenv` is injectable for tests.
Splash ready_splash(ImTextureID icon, std::string version, bool rtl, bool reduce_motion, double now,
                    const std::function<const char*(const char*)>& getenv);

// Helpers of the painting, exposed for tests.
float design_scale(float width, float height);
gui_text::Color32 premultiply(gui_text::Color32 c, float opacity);

} // namespace quillery::ui_support::splash
