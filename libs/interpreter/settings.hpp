// The settings of one interpretation and the warnings it sends, and the
// caches that interpretations of one document share.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "graphics/draw_font.hpp"
#include "graphics/object_cache.hpp"
#include "graphics/optional_content.hpp"

namespace quillery::interpreter {

enum class InterpreterWarning : std::uint8_t {
    // An image failed to decode and was left out.
    ImageDecodeFailure,
    // The per-thread decoded-content budget ran out: some content was not
    // decoded and not drawn.
    ContentTruncated,
    // A colour-space name resolved to nothing and DeviceGray was used.
    ColorFallback,
};

std::string_view warning_name(InterpreterWarning warning);

using WarningSink = std::function<void(InterpreterWarning)>;
using SharedWarningSink = std::shared_ptr<const WarningSink>;
using CancelFlag = std::shared_ptr<std::atomic<bool>>;
using LayerStates = std::shared_ptr<const std::vector<graphics::LayerState>>;

// One record per interpretation. Copies share the callbacks and the layer
// list.
struct InterpreterSettings {
    graphics::SharedFontResolver font_resolver = graphics::default_font_resolver();
    graphics::SharedCMapResolver cmap_resolver = graphics::default_cmap_resolver();
    SharedWarningSink warning_sink = std::make_shared<const WarningSink>([](InterpreterWarning) {});
    double view_zoom = 1.0;
    CancelFlag cancel_flag;
    LayerStates layer_states = std::make_shared<const std::vector<graphics::LayerState>>();
    bool render_annotations = true;
    bool hide_comments = false;
    bool small_image_flag = false;
};

// The decoded-image cache of a render cache (image decoding).
class DecodedImageCache;

// The caches that the interpretations of one document on one render cache
// share: objects built from the document (colour spaces, shadings, patterns,
// ExtGStates), the document's fonts and decoded images.
struct InterpreterCache {
    std::shared_ptr<graphics::ObjectCache> objects;
    std::shared_ptr<graphics::FontCache> fonts;
    std::shared_ptr<DecodedImageCache> images;

    // Empty caches (no decoded-image cache until image decoding provides one).
    static InterpreterCache make();
};

} // namespace quillery::interpreter
