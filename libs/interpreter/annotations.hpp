// The annotation pass shared by every device that draws a page: the page's
// annotations drawn from their normal appearance streams through the
// interpreter, so the raster renderer and PostScript export select, place
// and orient them alike.
#pragma once

#include <string_view>

#include "cos/object.hpp"
#include "graphics/page.hpp"
#include "interpreter/context.hpp"
#include "interpreter/device.hpp"
#include "interpreter/settings.hpp"

namespace quillery::interpreter {

// Where the callers of the annotation pass differ.
struct AnnotationPassOptions {
    // Stop before the next annotation once the settings' cancel flag is set.
    // A page raster is finished after a cancel (off); an export that throws a
    // cancelled page away need not draw the rest (on).
    bool stop_when_cancelled = false;
};

// Draws the page's annotations from their normal appearances (a highlight
// without one from its quadrilaterals) through `context` into `device`:
// selection by flags, subtype and `hide_comments`, placement onto Rect,
// NoZoom at `view_zoom` and NoRotate against the page's rotation. The caller
// decides whether to run it (`render_annotations`) and sets any switch of its
// device for the pass around the call.
void annotation_pass(const graphics::PageView& page, const InterpreterSettings& settings,
                     Context& context, Device& device, AnnotationPassOptions options = {});

// NoZoom and NoRotate apply to every annotation except links and widgets.
bool no_rotate_applies(const cos::Dict& annotation);
// The 28 annotation subtypes of the PDF standard.
bool is_standard_annotation_type(std::string_view subtype);

} // namespace quillery::interpreter
