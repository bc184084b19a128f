#include "interpreter/context.hpp"

#include "graphics/budgets.hpp"

namespace quillery::interpreter {

namespace {
InterpreterCache complete(InterpreterCache cache) {
    if (!cache.objects) cache.objects = std::make_shared<graphics::ObjectCache>();
    if (!cache.fonts) cache.fonts = std::make_shared<graphics::FontCache>();
    return cache;
}
} // namespace

Context::Context(const cos::Document& doc, const graphics::Matrix& start,
                 const graphics::Rect& clip_box, InterpreterCache cache,
                 InterpreterSettings settings)
    : Context(doc, start, clip_box, complete(std::move(cache)), std::move(settings), Completed{}) {}

Context::Context(const cos::Document& doc, const graphics::Matrix& start,
                 const graphics::Rect& clip_box, InterpreterCache cache,
                 InterpreterSettings settings, Completed)
    : graphics::GraphicsContext(doc, start, clip_box,
                                settings.layer_states
                                    ? std::span<const graphics::LayerState>(*settings.layer_states)
                                    : std::span<const graphics::LayerState>(),
                                cache.objects)
    , cache_(std::move(cache))
    , settings_(std::move(settings)) {}

Context::Context(const Context& parent, graphics::GraphicsState initial,
                 const graphics::Matrix& start, const graphics::Rect& clip_box)
    : graphics::GraphicsContext(parent, std::move(initial), start, clip_box)
    , cache_(parent.cache_)
    , settings_(parent.settings_)
    , nesting_(parent.nesting_) {}

void Context::report_flags() const {
    graphics::ThreadBudgets& budgets = graphics::thread_budgets();
    if (budgets.content_truncated) warn(InterpreterWarning::ContentTruncated);
    if (budgets.color_fallback) {
        budgets.color_fallback = false;
        warn(InterpreterWarning::ColorFallback);
    }
}

} // namespace quillery::interpreter
