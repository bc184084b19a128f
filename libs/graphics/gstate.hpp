// The graphics-state context of one interpretation: the stack of graphics
// states (bounded in count and in memory, with clip depths only past the
// bound), the path under construction, the pending clip, the clip boxes in
// device space, the root transforms that patterns and forms paint in, the
// optional-content visibility, the form nesting depth and the shared caches.
// It reports nothing itself: save, restore and clip pushes tell the caller
// what reaches the output device.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "cos/document.hpp"
#include "graphics/color_space.hpp"
#include "graphics/draw_font.hpp"
#include "graphics/object_cache.hpp"
#include "graphics/operators.hpp"
#include "graphics/optional_content.hpp"
#include "graphics/path.hpp"
#include "graphics/pattern.hpp"
#include "graphics/soft_mask.hpp"

namespace quillery::graphics {

// Graphics states the stack holds: past this, saves record clip depths only.
inline constexpr std::size_t max_saved_states = 4096;
// Estimated bytes of saved states: the same bound for states with long dash
// arrays or many clips.
inline constexpr std::uint64_t max_saved_state_bytes = 67'108'864;
// The fixed part of one state's estimate; 4 bytes per dash entry and 1 per
// recorded clip come on top.
inline constexpr std::uint64_t state_estimate_base = 656;
// Nested form levels drawn.
inline constexpr std::uint32_t max_form_depth = 50;

enum class LineCap : std::uint8_t { Butt, Round, Square };
enum class LineJoin : std::uint8_t { Miter, Round, Bevel };

// The PDF blend modes in PDF order.
enum class BlendMode : std::uint8_t {
    Normal,
    Multiply,
    Screen,
    Overlay,
    Darken,
    Lighten,
    ColorDodge,
    ColorBurn,
    HardLight,
    SoftLight,
    Difference,
    Exclusion,
    Hue,
    Saturation,
    Color,
    Luminosity,
};
std::optional<BlendMode> blend_mode_named(std::string_view name);
std::string_view blend_mode_name(BlendMode mode);

// J and j operands: truncated toward zero, NaN as 0, other values the first
// choice.
LineCap line_cap_of(double operand);
LineJoin line_join_of(double operand);
// A dash array with every zero entry replaced by 0.01.
std::vector<float> sanitized_dash(std::span<const double> entries);

// The colour of one side (stroke or fill).
struct ColorSide {
    SharedColorSpace space;
    std::array<float, max_color_operands> color{};
    std::uint8_t count = 0;
    SharedPatternPaint pattern;

    std::span<const float> components() const { return {color.data(), count}; }
    void set_components(std::span<const float> values);
};

struct TextState {
    SharedDrawFont font;
    float size = 0;
    float char_spacing = 0;
    float word_spacing = 0;
    float horizontal_scaling = 100; // percent
    float leading = 0;
    float rise = 0;
    std::uint8_t render_mode = 0;
    Matrix matrix;
    Matrix line_matrix;
};

struct GraphicsState {
    Matrix ctm;
    float line_width = 1;
    float miter_limit = 10;
    LineCap line_cap = LineCap::Butt;
    LineJoin line_join = LineJoin::Miter;
    std::vector<float> dash;
    float dash_phase = 0;
    ColorSide stroke;
    ColorSide fill;
    float stroke_alpha = 1;
    float fill_alpha = 1;
    BlendMode blend_mode = BlendMode::Normal;
    SharedSoftMask soft_mask;
    SharedTransfer transfer;
    TextState text;
    // Glyph outlines of clipping render modes, in user space, until ET.
    Path text_clip;
    // Clips recorded up to and including this state (see GraphicsContext).
    std::uint32_t clip_count = 0;

    GraphicsState();
    // The memory estimate of a saved copy.
    std::uint64_t estimate() const;
};

enum class PendingClip : std::uint8_t { None, NonZero, EvenOdd };

class GraphicsContext {
public:
    // A page-level context: resets this thread's budgets and flags. The
    // start transform is the first root transform and the CTM of the one
    // initial state; `clip_box` (device space) the first clip box.
    GraphicsContext(const cos::Document& doc, const Matrix& start, const Rect& clip_box,
                    std::span<const LayerState> layers, std::shared_ptr<ObjectCache> objects);
    // A sub-context (tiling-pattern cells, Type 3 glyphs, soft-mask groups)
    // starting from `initial` under `start`, sharing `parent`'s document,
    // caches and layer choices; the budgets are not reset.
    GraphicsContext(const GraphicsContext& parent, GraphicsState initial, const Matrix& start,
                    const Rect& clip_box);

    GraphicsContext(const GraphicsContext&) = delete;
    GraphicsContext& operator=(const GraphicsContext&) = delete;
    virtual ~GraphicsContext() = default;

    const cos::Document& document() const { return *doc_; }
    const std::shared_ptr<ObjectCache>& objects() const { return objects_; }

    GraphicsState& state() { return states_.back(); }
    const GraphicsState& state() const { return states_.back(); }
    // States on the stack plus overflow entries.
    std::size_t depth() const { return states_.size() + overflow_.size(); }
    std::size_t state_count() const { return states_.size(); }
    std::uint64_t saved_estimate() const { return estimate_; }

    // q: a copy of the state while the bounds allow, else the clip depth.
    void save();
    struct Restored {
        // Clips that reached the device and are removed now.
        std::uint32_t device_clips = 0;
        // A state was discarded (the caller reports the new state's soft
        // mask); false for an overflow entry or a lone state.
        bool discarded = false;
    };
    // Q.
    Restored restore();

    // Pushes a clip (the path in device space): true when it must reach the
    // device, false when it cannot change anything (a rectangle containing
    // the current clip box within 1/256).
    bool push_clip(const Path& device_path);
    const Rect& clip_box() const { return clip_boxes_.back(); }
    std::size_t clip_box_count() const { return clip_boxes_.size(); }

    // The path under construction and its points.
    Path& path() { return path_; }
    const Path& path() const { return path_; }
    Point current_point;
    Point subpath_start;
    PendingClip pending_clip = PendingClip::None;

    // Root transforms: where patterns and forms are painted from.
    void push_root(const Matrix& m) { roots_.push_back(m); }
    void pop_root() {
        if (!roots_.empty()) roots_.pop_back();
    }
    const Matrix& root() const { return roots_.empty() ? base_root_ : roots_.back(); }
    std::size_t root_count() const { return roots_.size(); }

    OptionalContent& optional_content() { return oc_; }
    const OptionalContent& optional_content() const { return oc_; }
    bool hidden() const { return oc_.hidden(); }

private:
    void drop_clips_to(std::uint32_t count, Restored& out);

    const cos::Document* doc_;
    std::shared_ptr<ObjectCache> objects_;
    std::vector<GraphicsState> states_;
    std::vector<std::uint32_t> overflow_;
    std::uint64_t estimate_ = 0;
    // One flag per recorded clip: whether it reached the device.
    std::vector<bool> clip_records_;
    std::vector<Rect> clip_boxes_;
    std::vector<Matrix> roots_;
    Matrix base_root_;
    Path path_;
    OptionalContent oc_;
};

} // namespace quillery::graphics
