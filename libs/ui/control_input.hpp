// Input that the control channel injects: events handed to the interface one
// batch per frame, as if the user had made them.
#pragma once

#include <cstdint>
#include <deque>
#include <expected>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ui/a11y.hpp"
#include "ui/control_server.hpp"

namespace quillery::ui::control {

struct Modifiers {
    bool alt = false, ctrl = false, shift = false, mac_cmd = false, command = false;
    bool any() const { return alt || ctrl || shift || mac_cmd || command; }
    bool operator==(const Modifiers&) const = default;
};

enum class PointerButton : std::uint8_t { Primary, Secondary, Middle };

struct InputEvent {
    enum class Kind : std::uint8_t { PointerMoved, PointerButton, ModifiersChanged, Wheel, Text, Key, Action };
    Kind kind = Kind::PointerMoved;
    float x = 0, y = 0; // position, or the wheel's delta in points
    PointerButton button = PointerButton::Primary;
    bool pressed = false;
    Modifiers modifiers;
    std::string text;
    int key = 0; // the key's scan code
    a11y::Action action = a11y::Action::Click;
    a11y::NodeId target = 0;
};
using Batch = std::vector<InputEvent>;

// What the control channel and the frame loop hold together: the last
// frame's accessibility tree, the queued input and the count of frames drawn.
struct Shared {
    std::mutex mutex;
    a11y::Tree tree;
    std::deque<Batch> queue;
    std::uint64_t passes = 0;
};

// The frame loop's side: one batch at the start of a frame, the tree and the
// count at its end.
std::optional<Batch> take_batch(Shared& shared, bool* more);
void frame_done(Shared& shared, a11y::Tree tree);

// Parameter rules shared by the methods.
using Checked = std::expected<void, std::string>;
Checked only_params(const Json& params, std::string_view method,
                    std::initializer_list<std::string_view> allowed);
struct Region {
    float x0, y0, x1, y1;
};
std::expected<Region, std::string> rect_param(const Json& value);
std::expected<PointerButton, std::string> pointer_button(const Json& params, std::string_view method);
std::expected<Modifiers, std::string> modifiers(const Json* value);
// A widget id: a non-negative integer, or decimal digits with an optional "+".
std::optional<a11y::NodeId> widget_id(const Json& value);
// A text in double quotes with JSON escapes, for error messages.
std::string json_quoted(std::string_view text);
// Unicode lower case (simple mapping), for label comparisons.
std::string lower(std::string_view text);

} // namespace quillery::ui::control
