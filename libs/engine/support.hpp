// Small helpers the edits and the interface share: fitting a picture into a
// rectangle, the media type of a picture, display bytes for a preview, the
// visible layers made the default of a copy, and the page offset of a nudge.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "base/bytes.hpp"
#include "base/result.hpp"
#include "cos/document.hpp"
#include "render/doc_record.hpp"

namespace quillery::engine {

struct Rect {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool operator==(const Rect&) const = default;
};

// The picture's proportions kept, centred in the rectangle.
Rect fit_picture(Rect rect, double width, double height);

// "image/jpeg", "image/png", "image/gif", "image/bmp" or "image/tiff" by the
// first bytes; none for anything else.
std::optional<std::string> image_content_type(base::ByteSpan bytes);

// The bytes a preview draws: the given bytes when nothing is missing (or
// they do not open).
base::SharedBuffer display_bytes_for(const base::SharedBuffer& bytes,
                                     const std::optional<std::string>& password);

// Makes the visible layers the default of the store (for a printed copy).
void set_default_layer_state(cos::Document& store,
                             const std::vector<render::inspect::Layer>& layers);

// A move of (dx, dy) view units on a page, in page units.
Result<std::array<double, 2>, std::string>
object_move_offset(const std::vector<render::inspect::PageInfo>& pages, std::size_t page,
                   double dx, double dy);

} // namespace quillery::engine
