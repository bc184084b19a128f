// ExtGState parameter dictionaries (the gs operator): read once into a record
// of the parameters present, then applied to the current graphics state.
#pragma once

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "cos/document.hpp"
#include "cos/object.hpp"
#include "graphics/gstate.hpp"
#include "graphics/object_cache.hpp"

namespace quillery::graphics {

struct ExtGState {
    std::optional<float> line_width;
    std::optional<LineCap> line_cap;
    std::optional<LineJoin> line_join;
    std::optional<float> miter_limit;
    std::optional<std::pair<std::vector<float>, float>> dash;
    std::optional<float> stroke_alpha;
    std::optional<float> fill_alpha;
    std::optional<BlendMode> blend_mode;
    // SMask as written (a dictionary, a reference, or the name None).
    std::optional<cos::Object> soft_mask;
    // TR2, else TR: present with a null value for Identity and Default.
    std::optional<SharedTransfer> transfer;
    // Font: the font entry as written and the size.
    std::optional<std::pair<cos::Object, float>> font;
};
using SharedExtGState = std::shared_ptr<const ExtGState>;

// Reads the parameters of a dictionary (resolved).
ExtGState parse_ext_gstate(const cos::Document& doc, const cos::Dict& dict);

// The parameters of a resource entry, cached by identity.
SharedExtGState cached_ext_gstate(const cos::Document& doc, const ResourceEntry& entry,
                                  ObjectCache* cache);

// Applies everything but the font (the interpreter loads fonts); the soft
// mask is taken under the state's current matrix.
void apply_ext_gstate(const cos::Document& doc, const ExtGState& params, GraphicsState& state,
                      ObjectCache* cache);

} // namespace quillery::graphics
