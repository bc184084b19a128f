#include "graphics/gstate.hpp"

#include <algorithm>
#include <cmath>

#include "graphics/budgets.hpp"

namespace quillery::graphics {

namespace {

constexpr std::string_view blend_names[] = {
    "Normal",     "Multiply",   "Screen",    "Overlay",    "Darken",     "Lighten",
    "ColorDodge", "ColorBurn",  "HardLight", "SoftLight",  "Difference", "Exclusion",
    "Hue",        "Saturation", "Color",     "Luminosity",
};

// A clip rectangle this close outside the clip box still counts as
// containing it: device rounding must not defeat the shortcut.
constexpr double clip_containment_tolerance = 1.0 / 256.0;

int truncated(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return 2147483647;
    if (v <= -2147483648.0) return -2147483647 - 1;
    return static_cast<int>(v);
}

} // namespace

std::optional<BlendMode> blend_mode_named(std::string_view name) {
    if (name == "Compatible") return BlendMode::Normal;
    for (std::size_t k = 0; k < std::size(blend_names); ++k)
        if (blend_names[k] == name) return static_cast<BlendMode>(k);
    return std::nullopt;
}

std::string_view blend_mode_name(BlendMode mode) {
    return blend_names[static_cast<std::size_t>(mode)];
}

LineCap line_cap_of(double operand) {
    switch (truncated(operand)) {
    case 1: return LineCap::Round;
    case 2: return LineCap::Square;
    default: return LineCap::Butt;
    }
}

LineJoin line_join_of(double operand) {
    switch (truncated(operand)) {
    case 1: return LineJoin::Round;
    case 2: return LineJoin::Bevel;
    default: return LineJoin::Miter;
    }
}

std::vector<float> sanitized_dash(std::span<const double> entries) {
    std::vector<float> out;
    out.reserve(entries.size());
    for (double v : entries) {
        const float f = static_cast<float>(v);
        out.push_back(f == 0 ? 0.01f : f);
    }
    return out;
}

void ColorSide::set_components(std::span<const float> values) {
    count = static_cast<std::uint8_t>(std::min(values.size(), color.size()));
    std::copy_n(values.begin(), count, color.begin());
}

GraphicsState::GraphicsState() {
    stroke.space = ColorSpace::device_gray();
    fill.space = ColorSpace::device_gray();
    stroke.count = fill.count = 1;
}

std::uint64_t GraphicsState::estimate() const {
    return state_estimate_base + 4 * static_cast<std::uint64_t>(dash.size()) + clip_count;
}

GraphicsContext::GraphicsContext(const cos::Document& doc, const Matrix& start,
                                 const Rect& clip_box, std::span<const LayerState> layers,
                                 std::shared_ptr<ObjectCache> objects)
    : doc_(&doc)
    , objects_(std::move(objects))
    , base_root_(start)
    , oc_(doc, layers) {
    reset_thread_budgets();
    if (!objects_) objects_ = std::make_shared<ObjectCache>();
    states_.emplace_back();
    states_.back().ctm = start;
    clip_boxes_.push_back(clip_box);
    roots_.push_back(start);
}

GraphicsContext::GraphicsContext(const GraphicsContext& parent, GraphicsState initial,
                                 const Matrix& start, const Rect& clip_box)
    : doc_(parent.doc_)
    , objects_(parent.objects_)
    , base_root_(start)
    , oc_(parent.oc_) {
    initial.clip_count = 0;
    initial.text_clip.clear();
    states_.push_back(std::move(initial));
    clip_boxes_.push_back(clip_box);
    roots_.push_back(start);
}

void GraphicsContext::save() {
    const GraphicsState& top = states_.back();
    const std::uint64_t cost = top.estimate();
    if (overflow_.empty() && states_.size() < max_saved_states &&
        estimate_ + cost <= max_saved_state_bytes) {
        states_.push_back(top);
        estimate_ += cost;
        return;
    }
    overflow_.push_back(top.clip_count);
}

void GraphicsContext::drop_clips_to(std::uint32_t count, Restored& out) {
    GraphicsState& top = states_.back();
    while (top.clip_count > count && !clip_records_.empty()) {
        const bool reached = clip_records_.back();
        clip_records_.pop_back();
        --top.clip_count;
        if (reached) {
            ++out.device_clips;
            if (clip_boxes_.size() > 1) clip_boxes_.pop_back();
        }
    }
    top.clip_count = std::min<std::uint32_t>(top.clip_count, count);
}

GraphicsContext::Restored GraphicsContext::restore() {
    Restored out;
    if (!overflow_.empty()) {
        const std::uint32_t n = overflow_.back();
        overflow_.pop_back();
        drop_clips_to(n, out);
        return out;
    }
    if (states_.size() < 2) return out;
    drop_clips_to(states_[states_.size() - 2].clip_count, out);
    const std::uint64_t cost = states_.back().estimate();
    states_.pop_back();
    estimate_ -= std::min(estimate_, cost);
    out.discarded = true;
    return out;
}

bool GraphicsContext::push_clip(const Path& device_path) {
    GraphicsState& top = states_.back();
    const Rect& box = clip_boxes_.back();
    if (const auto r = device_path.as_rect()) {
        const double t = clip_containment_tolerance;
        if (r->x0 <= box.x0 + t && r->y0 <= box.y0 + t && r->x1 >= box.x1 - t &&
            r->y1 >= box.y1 - t) {
            clip_records_.push_back(false);
            ++top.clip_count;
            return false;
        }
    }
    Rect next = box;
    if (const auto b = device_path.bounds()) {
        next.x0 = std::max(box.x0, b->x0);
        next.y0 = std::max(box.y0, b->y0);
        next.x1 = std::min(box.x1, b->x1);
        next.y1 = std::min(box.y1, b->y1);
    }
    clip_boxes_.push_back(next);
    clip_records_.push_back(true);
    ++top.clip_count;
    return true;
}

} // namespace quillery::graphics
