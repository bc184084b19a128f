#include "interpreter/device.hpp"

namespace quillery::interpreter {

Paint Paint::of(const graphics::ColorSide& side, float alpha) {
    Paint p;
    p.space = side.space;
    p.components = side.color;
    p.count = side.count;
    p.alpha = alpha;
    p.pattern = side.pattern;
    return p;
}

StrokeProps StrokeProps::of(const graphics::GraphicsState& s) {
    StrokeProps p;
    p.line_width = s.line_width;
    p.miter_limit = s.miter_limit;
    p.dash = s.dash;
    p.dash_phase = s.dash_phase;
    p.line_cap = s.line_cap;
    p.line_join = s.line_join;
    return p;
}

void Device::draw_rect(const Rect& rect, const Matrix& transform, const Paint& paint,
                       const DrawMode& mode) {
    draw_path(Path::rectangle(rect), transform, paint, mode);
}

} // namespace quillery::interpreter
