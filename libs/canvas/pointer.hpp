// Small state machines that turn raw pointer, wheel and gesture input into
// what the page canvas needs: the frame's pointer sample for page tools,
// middle-button panning, wheel page turns in page-at-a-time display, the
// sample window of inertial scrolling and the reduced-motion switch.
//
// They read plain input records that the document area fills from the
// interface toolkit each frame, so they are tested without a window.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "canvas/geometry.hpp"

namespace quillery::canvas {

// ---- The frame's pointer sample ----

// One primary-button event of the frame.
struct ButtonEvent {
    bool released = false;
    Point pos;
};

// What the toolkit reports of the pointer and the page area this frame.
struct PointerInput {
    std::optional<Point> interact_pos; // the position the toolkit interacts at
    std::optional<Point> press_origin; // while a button is held
    bool primary_down = false;
    bool any_down = false;
    std::vector<ButtonEvent> primary_events; // this frame, in order
    // The page area's response.
    bool area_dragged = false;
    bool area_drag_stopped = false;
    bool area_interacting = false; // a press began on it
    bool area_contains_pointer = false;
    bool area_layer_on_top = true;   // the topmost layer under the pointer is the area's (or none)
    bool other_drag_outside = false; // another widget is dragged, not wholly inside the area
};

struct PagePointer {
    std::vector<ButtonEvent> buttons;
    bool owned = false;
    Point pos;
    std::optional<Point> press;
    bool primary_down = false;
    bool any_down = false;

    // `drag_only` while a modal dialog, the search popup or a menu is open.
    static PagePointer read(const PointerInput& in, bool drag_only);
};

// ---- Middle-button panning ----

struct MiddleInput {
    std::optional<Point> latest_pos;
    std::optional<Point> first_press; // the first middle press of the frame
    bool released = false;
    bool down = false;
    bool window_focused = true;
    bool text_input_wanted = false;
    Rect clip = Rect{{-1e30f, -1e30f}, {1e30f, 1e30f}};
    bool press_layer_on_top = true; // the area's layer is topmost at the press
};

struct AutoScroll {
    bool active = false;
    Point last;
    bool busy = false;

    // The pan delta of this frame, (0, 0) when there is none.
    Point update(const MiddleInput& in, const Rect& area);
    void reset() { *this = AutoScroll{}; }
};

// ---- Wheel page turns ----

enum class WheelPhase { Start, Move, End, Cancel };

struct WheelPager {
    bool clean_end = false;
    double end_time = 0;
    double last_event = -std::numeric_limits<double>::infinity();
    double last_scroll = -std::numeric_limits<double>::infinity();
    float accum = 0;
    bool hold = false;
    std::optional<bool> last_dir;
    std::optional<bool> momentum;

    // A page turn (true = forward) or none.
    std::optional<bool> feed_inner(bool stepped_unit, WheelPhase phase, bool may_turn,
                                   bool hold_arg, float delta, double time);
};

// ---- Inertial scrolling samples ----

struct Fling {
    struct Sample {
        double time = 0;
        Point delta;
    };
    std::vector<Sample> samples; // newest last, none older than the window
    Point velocity;              // the release velocity, points per second

    static constexpr double WINDOW_SECONDS = 0.1;
    void push(double time, Point delta);
};

// ---- Reduced motion ----

enum class AnimationEffects { System, On, Off };
std::optional<AnimationEffects> parse_animation_effects(std::string_view token);

// The toolkit's animation values that reduced motion turns off.
struct AnimationStyle {
    float animation_time = 0;
    float scroll_duration_min = 0;
    float scroll_duration_max = 0;
    float scroll_speed = 0;
    bool operator==(const AnimationStyle&) const = default;
};

struct Motion {
    // Yes, no, or cannot tell (none).
    std::function<std::optional<bool>()> probe;
    double last_probe = -std::numeric_limits<double>::infinity();
    bool os_reduce = false;
    std::optional<AnimationStyle> saved;

    static constexpr double PROBE_INTERVAL = 2.0;
    // One logic pass: asks the probe when due, then syncs the style.
    void drive(AnimationEffects setting, double now, AnimationStyle& style);
    void sync_style(AnimationStyle& style, bool restore);
};

} // namespace quillery::canvas
