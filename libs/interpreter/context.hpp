// The graphics-state context of one interpretation together with its
// settings and shared caches. A page-level caller makes one per page (which
// resets this thread's budgets); tiling-pattern cells, Type 3 glyphs and soft
// masks run in sub-contexts that keep the page's budgets.
#pragma once

#include <atomic>

#include "graphics/gstate.hpp"
#include "interpreter/settings.hpp"

namespace quillery::interpreter {

class Context : public graphics::GraphicsContext {
public:
    // A page-level context: `start` is the first root transform and CTM,
    // `clip_box` (device space) the first clip box.
    Context(const cos::Document& doc, const graphics::Matrix& start, const graphics::Rect& clip_box,
            InterpreterCache cache, InterpreterSettings settings);
    // A sub-context from `initial` under `start`.
    Context(const Context& parent, graphics::GraphicsState initial, const graphics::Matrix& start,
            const graphics::Rect& clip_box);

    const InterpreterSettings& settings() const { return settings_; }
    const InterpreterCache& cache() const { return cache_; }
    graphics::FontResolvers font_resolvers() const {
        return {settings_.font_resolver, settings_.cmap_resolver};
    }
    void warn(InterpreterWarning warning) const {
        if (settings_.warning_sink && *settings_.warning_sink) (*settings_.warning_sink)(warning);
    }
    bool cancelled() const {
        return settings_.cancel_flag && settings_.cancel_flag->load(std::memory_order_relaxed);
    }

    // The resources of the content being interpreted (glyph procedures
    // without resources of their own use them); null outside interpretation.
    const graphics::Resources* resources_in_force = nullptr;
    // Nesting shared by the page's context and all its sub-contexts,
    // whichever of them a device passes back: forms (the form depth), and
    // procedures (glyph procedures, pattern cells, mask groups) running
    // inside each other. Every level costs stack, so the limits hold for the
    // whole chain, not per sub-context.
    struct Nesting {
        std::uint32_t forms = 0;
        unsigned procedures = 0;
        unsigned type3 = 0;
    };
    Nesting& nesting() const { return *nesting_; }

    // Sends ContentTruncated while this thread's flag is set (it stays set)
    // and ColorFallback when its flag is set (clearing it).
    void report_flags() const;

private:
    struct Completed {};
    Context(const cos::Document& doc, const graphics::Matrix& start, const graphics::Rect& clip_box,
            InterpreterCache cache, InterpreterSettings settings, Completed);

    InterpreterCache cache_;
    InterpreterSettings settings_;
    std::shared_ptr<Nesting> nesting_ = std::make_shared<Nesting>();
};

} // namespace quillery::interpreter
