#include "canvas/pointer.hpp"

#include <algorithm>
#include <cmath>

#include "canvas/text_util.hpp"

namespace quillery::canvas {

PagePointer PagePointer::read(const PointerInput& in, bool drag_only) {
    PagePointer out;
    out.primary_down = in.primary_down;
    out.any_down = in.any_down;
    std::vector<ButtonEvent> buttons;
    for (const ButtonEvent& e : in.primary_events)
        if (e.pos.finite()) buttons.push_back(e);
    const bool captured =
        in.area_dragged || in.area_drag_stopped || (!drag_only && in.area_interacting);
    auto fill = [&] {
        out.buttons = buttons;
        if (in.press_origin) {
            out.press = in.press_origin;
        } else {
            for (const ButtonEvent& e : buttons)
                if (!e.released) {
                    out.press = e.pos;
                    break;
                }
        }
    };
    if (in.interact_pos) {
        out.pos = *in.interact_pos;
        if (captured) {
            out.owned = true;
            fill();
        } else if (drag_only) {
            out.owned = false;
        } else if (in.other_drag_outside) {
            out.owned = false;
        } else {
            out.owned = in.area_contains_pointer && in.area_layer_on_top;
        }
        return out;
    }
    out.owned = false;
    if (captured) fill();
    return out;
}

Point AutoScroll::update(const MiddleInput& in, const Rect& area) {
    busy = in.released || in.first_press.has_value() || active || in.down;
    if (!in.window_focused) {
        active = false;
        last = {0, 0};
        return {0, 0};
    }
    if (!active && in.first_press && in.first_press->finite()) {
        const Rect r{{std::max(area.min.x, in.clip.min.x), std::max(area.min.y, in.clip.min.y)},
                     {std::min(area.max.x, in.clip.max.x), std::min(area.max.y, in.clip.max.y)}};
        if (!in.text_input_wanted && r.contains(*in.first_press) && in.press_layer_on_top) {
            active = true;
            last = *in.first_press;
        }
    }
    if (active && in.latest_pos && in.latest_pos->finite()) {
        active = in.down;
        Point d = *in.latest_pos - last;
        if (!d.finite()) d = {0, 0};
        last = *in.latest_pos;
        return d;
    }
    return {0, 0};
}

std::optional<bool> WheelPager::feed_inner(bool stepped_unit, WheelPhase phase, bool may_turn,
                                           bool hold_arg, float delta, double time) {
    if (!std::isfinite(time)) return std::nullopt;
    const double gap = time - last_event;
    last_event = time;
    if (gap > 1.0) momentum.reset();
    if (phase == WheelPhase::End || phase == WheelPhase::Cancel) {
        clean_end = momentum.has_value() && !*momentum;
        end_time = time;
        momentum.reset();
        return std::nullopt;
    }
    if (phase == WheelPhase::Start) {
        const bool was_clean = clean_end;
        clean_end = false;
        if (was_clean && time - end_time <= 0.1) {
            momentum = true;
            return std::nullopt;
        }
        momentum = false;
        accum = 0;
        hold = false;
        last_dir.reset();
        return std::nullopt;
    }
    const bool forward = delta < 0;
    if (delta == 0 || !std::isfinite(delta)) return std::nullopt;
    if (!momentum.has_value()) {
        if (time - last_scroll > 0.15 && (stepped_unit || (std::fabs(delta) >= 8 && gap >= 0.02))) {
            if (!may_turn) return std::nullopt;
            accum = 0;
            last_dir = forward;
            return forward;
        }
        if (gap > 0.15) {
            accum = 0;
            hold = false;
            last_dir.reset();
        }
    }
    last_scroll = time;
    if (!may_turn) {
        accum = 0;
        if (hold_arg) hold = true;
        return std::nullopt;
    }
    if (hold) return std::nullopt;
    if (last_dir == forward) return std::nullopt;
    const float amount = std::clamp(stepped_unit ? delta * 40 : delta, -40.0f, 40.0f);
    accum += amount;
    if (std::fabs(accum) < 40) return std::nullopt;
    accum = 0;
    last_dir = forward;
    return forward;
}

void Fling::push(double time, Point delta) {
    if (!delta.finite()) return;
    if (samples.empty() || samples.back().time != time)
        samples.push_back({time, delta});
    else
        samples.back().delta = samples.back().delta + delta;
    std::erase_if(samples, [&](const Sample& s) { return time - s.time > WINDOW_SECONDS; });
}

std::optional<AnimationEffects> parse_animation_effects(std::string_view token) {
    if (ascii_iequal(token, "system")) return AnimationEffects::System;
    if (ascii_iequal(token, "on")) return AnimationEffects::On;
    if (ascii_iequal(token, "off")) return AnimationEffects::Off;
    return std::nullopt;
}

void Motion::drive(AnimationEffects setting, double now, AnimationStyle& style) {
    if (probe && !(now - last_probe < PROBE_INTERVAL)) {
        last_probe = now;
        if (const auto answer = probe()) os_reduce = *answer;
    }
    switch (setting) {
    case AnimationEffects::On: sync_style(style, true); break;
    case AnimationEffects::Off: sync_style(style, false); break;
    case AnimationEffects::System: sync_style(style, !os_reduce); break;
    }
}

void Motion::sync_style(AnimationStyle& style, bool restore) {
    if (restore && !saved) return;
    if (!saved) saved = style;
    const AnimationStyle target =
        restore ? *saved : AnimationStyle{0, 0, 0, std::numeric_limits<float>::infinity()};
    if (!(style == target)) style = target;
    if (restore) saved.reset();
}

} // namespace quillery::canvas
