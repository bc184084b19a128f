// The annotation pass of a PostScript page: the page's annotations drawn
// from their normal appearances (a highlight without one from its
// quadrilaterals) through the page's context into the PostScript device, by
// the same selection, placement, NoZoom and NoRotate rules as the page
// raster.
#pragma once

#include "graphics/page.hpp"
#include "raster/context.hpp"
#include "raster/device.hpp"

namespace quillery::render {

void ps_annotation_pass(const graphics::PageView& page, raster::Context& context,
                        raster::Device& device);

} // namespace quillery::render
