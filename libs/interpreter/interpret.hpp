// The content-stream interpreter: walks the operators of a content stream
// against a graphics-state context and reports what they draw to an output
// device. Interpretation never fails as a whole: malformed operators and
// missing resources are skipped or replaced, and the only reports are
// warnings sent to the settings' sink.
//
// Page-level callers stream a page's content through windows:
//
//   interpreter::Context context(doc, page.initial_transform(), box, cache, settings);
//   graphics::ContentReader reader = page.content(graphics::thread_budgets().content_left);
//   interpreter::interpret_content(reader, page.resources(), context, device);
//
// which saves the state, calls interpret_window once per window (the state,
// the current path and the pending clip carry over), restores the state and
// reports the per-thread flags. Nested content (forms, pattern cells, glyph
// procedures) goes through interpret, which adds a save/restore bracket.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "base/bytes.hpp"
#include "graphics/operators.hpp"
#include "graphics/page.hpp"
#include "graphics/resources.hpp"
#include "interpreter/context.hpp"
#include "interpreter/device.hpp"
#include "interpreter/x_object.hpp"

namespace quillery::interpreter {

// A single operator longer than this ends the content pass (the content
// then counts as truncated): bounds the window a hostile operator can grow.
inline constexpr std::size_t max_window_tail = 268'435'455;
// Bytes read from the content reader for each window.
inline constexpr std::size_t window_size = 65'536;

// Runs the operators of `ops` in order, without a save/restore bracket.
// Returns when the reader stops (its stop() says whether it needs more
// bytes) or when the cancel flag is set.
void interpret_window(graphics::OperatorReader& ops, const graphics::Resources& resources,
                      Context& context, Device& device);

// The bracketed form for nested content: saves, runs, restores down to the
// depth it found, then reports ContentTruncated and ColorFallback from the
// per-thread flags.
void interpret(graphics::OperatorReader& ops, const graphics::Resources& resources,
               Context& context, Device& device);
// interpret over a whole content stream.
void interpret(base::ByteSpan content, const graphics::Resources& resources, Context& context,
               Device& device);

// A colour space by name: device families (their Default spaces when the
// resources define them), Pattern, or the resources' ColorSpace entry.
graphics::SharedColorSpace named_color_space(std::string_view name,
                                             const graphics::Resources& resources,
                                             DeviceSpaces& spaces, Context& context);

// The fill steps of f, F, f*, B and sh: hidden content paints nothing; a
// path whose box is at most 1/256 wide or high becomes a hairline stroke of
// its diagonal; one rectangle goes to draw_rect.
void fill_path(const Path& path, FillRule rule, Context& context, Device& device);

// Restores one state, reporting the clips it removes and the soft mask of
// the state that becomes current.
void restore_state(Context& context, Device& device);
// Pushes a clip (device space) through the context, reporting it when it
// reaches the device.
void push_clip(const Path& device_path, FillRule rule, Context& context, Device& device);

struct ContentPass {
    // Content was left out (window limit, reader limit or content budget).
    bool truncated = false;
    bool cancelled = false;
};

// The window protocol over a content reader: the page-level content pass.
ContentPass interpret_content(graphics::ContentReader& reader, const graphics::Resources& resources,
                              Context& context, Device& device);

} // namespace quillery::interpreter
