// Clipped annotation appearances: a pair of small form XObjects that shows
// only part of an appearance and that later edits recognise.
//
// The wrapper becomes the annotation's normal appearance: its /BBox is the
// visible window and its content only draws the layout form (/VoCropLayout).
// The layout form, an indirect object, has the full extent as its /BBox and
// draws the inner appearance (/VoCropOriginal) under a scale-and-translate
// matrix. The page-size tool clips annotations with wrap_placement; appearance
// regeneration keeps an earlier clip with wrap_regenerated.
//
//   Stream wrapper = QTRY(wrap_placement(doc, inner, placement, layout_box, window));
//   // store `wrapper` as /AP /N of the annotation
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "cos/document.hpp"
#include "cos/error.hpp"
#include "cos/object.hpp"

namespace quillery::cos {

// x0, y0, x1, y1.
using ClipRect = std::array<double, 4>;
// [a b c d e f]: (x, y) maps to (a x + c y + e, b x + d y + f).
using ClipMatrix = std::array<double, 6>;

// A recognised wrapper.
struct CanonicalLayout {
    ObjRef layout; // the layout form
    ObjRef inner;  // the appearance the layout draws
    ClipRect layout_bbox{};
};

// The layout and inner references of the wrapper stream, or nothing when it
// is not one. Never decodes more than a few hundred bytes.
std::optional<CanonicalLayout> canonical_layout(const Document& document, const Stream& wrapper);

// The page rectangle the unclipped appearance of the annotation (or widget)
// would cover, or nothing when its appearance is not a clip.
std::optional<ClipRect> logical_rect(const Document& document, const Dict& annotation);

// The uniform scale at which the innermost appearance is placed, or nothing.
std::optional<double> layout_scale(const Document& document, const Dict& annotation);

// The layout form drawing `inner` with its box placed onto `placement`, with
// `layout_box` as its extent, added to the document; returns the wrapper
// showing the `window` of it (not added). Fails, adding nothing, when a
// rectangle or the inner appearance's geometry is unusable.
CosResult<Stream> wrap_placement(Document& document, ObjRef inner, const ClipRect& placement,
                                 const ClipRect& layout_box, const ClipRect& window);

// The stream to store as the new appearance of an annotation whose new
// appearance is `fresh`: unchanged when the old one was not clipped,
// otherwise `fresh` (rescaled to the old scale) added to the document and
// wrapped with the old clip.
CosResult<Stream> wrap_regenerated(Document& document, const Dict& annotation, Stream fresh);

namespace appearance_clip {

// Resource names the two forms use.
inline constexpr std::string_view layout_name = "VoCropLayout";
inline constexpr std::string_view original_name = "VoCropOriginal";
// Rectangle coordinates beyond this magnitude are refused as unusable.
inline constexpr double max_coordinate = 1e12;
// Recognition never decodes large streams: a wrapper's raw data and decoded
// content are at most these long...
inline constexpr std::size_t max_wrapper_raw = 1024;
inline constexpr std::uint64_t max_wrapper_decoded = 128;
// ...and a layout's.
inline constexpr std::size_t max_layout_raw = 2048;
inline constexpr std::uint64_t max_layout_decoded = 1024;
// Wrappers nested in wrappers are followed at most this deep, so that hostile
// chains end quickly.
inline constexpr int max_chain = 16;

// Four finite numbers (integers or finite reals, resolved).
std::optional<ClipRect> values(const Document& document, const Object& object);
// The dictionary's /Matrix (identity when absent), or nothing when unusable.
std::optional<ClipMatrix> matrix(const Document& document, const Dict& dict);
// The bounding box of the rectangle's image, when it is a valid rectangle.
std::optional<ClipRect> bbox(const ClipMatrix& m, const ClipRect& r);
// Finite, within 1e12, and with positive width and height.
bool positive(const ClipRect& r);
// An array of six reals.
Object nums(const ClipMatrix& m);
// The reference of the single XObject `name` that is the dictionary's only
// resource.
std::optional<ObjRef> only_child(const Document& document, const Dict& dict, std::string_view name);
// A form XObject with `box` as /BBox and `name` -> `ref` as its only resource.
Stream form(std::string_view name, ObjRef ref, const ClipRect& box, std::string_view content);

} // namespace appearance_clip

} // namespace quillery::cos
