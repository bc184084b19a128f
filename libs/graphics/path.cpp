#include "graphics/path.hpp"

#include <algorithm>

namespace quillery::graphics {

namespace {
int points_of(PathVerb v) {
    switch (v) {
    case PathVerb::Move:
    case PathVerb::Line: return 1;
    case PathVerb::Quad: return 2;
    case PathVerb::Cubic: return 3;
    case PathVerb::Close: return 0;
    }
    return 0;
}
} // namespace

bool Path::has_segments() const {
    for (const auto& e : els_)
        if (e.verb == PathVerb::Line || e.verb == PathVerb::Quad || e.verb == PathVerb::Cubic)
            return true;
    return false;
}

std::optional<Rect> Path::bounds() const {
    std::optional<Rect> r;
    for (const auto& e : els_) {
        for (int k = 0; k < points_of(e.verb); ++k) {
            const Point p = e.p[k];
            if (!r) {
                r = Rect{p.x, p.y, p.x, p.y};
            } else {
                r->x0 = std::min(r->x0, p.x);
                r->y0 = std::min(r->y0, p.y);
                r->x1 = std::max(r->x1, p.x);
                r->y1 = std::max(r->y1, p.y);
            }
        }
    }
    return r;
}

void Path::transform(const Matrix& m) {
    for (auto& e : els_)
        for (int k = 0; k < points_of(e.verb); ++k) e.p[k] = apply(m, e.p[k]);
}

Path Path::transformed(const Matrix& m) const {
    Path out = *this;
    out.transform(m);
    return out;
}

std::optional<Rect> Path::as_rect() const {
    if (els_.size() != 5) return std::nullopt;
    if (els_[0].verb != PathVerb::Move && els_[0].verb != PathVerb::Line) return std::nullopt;
    for (int k = 1; k < 4; ++k)
        if (els_[k].verb != PathVerb::Line) return std::nullopt;
    const Point c[4] = {els_[0].p[0], els_[1].p[0], els_[2].p[0], els_[3].p[0]};
    if (els_[4].verb == PathVerb::Line) {
        if (!(els_[4].p[0] == c[0])) return std::nullopt;
    } else if (els_[4].verb != PathVerb::Close) {
        return std::nullopt;
    }
    for (int k = 0; k < 4; ++k) {
        const Point a = c[k], b = c[(k + 1) % 4];
        if (a.x != b.x && a.y != b.y) return std::nullopt;
    }
    if (c[0] == c[2] || c[1] == c[3]) return std::nullopt;
    // Each side axis-aligned and opposite corners distinct: also require
    // the sides to alternate direction, so the four corners span a box.
    const bool first_horizontal = c[0].y == c[1].y && c[0].x != c[1].x;
    const bool first_vertical = c[0].x == c[1].x && c[0].y != c[1].y;
    if (!first_horizontal && !first_vertical) return std::nullopt;
    if (first_horizontal) {
        if (!(c[1].x == c[2].x && c[2].y == c[3].y && c[3].x == c[0].x)) return std::nullopt;
    } else {
        if (!(c[1].y == c[2].y && c[2].x == c[3].x && c[3].y == c[0].y)) return std::nullopt;
    }
    return bounds();
}

Path Path::rectangle(const Rect& r) {
    Path p;
    p.move_to({r.x0, r.y0});
    p.line_to({r.x1, r.y0});
    p.line_to({r.x1, r.y1});
    p.line_to({r.x0, r.y1});
    p.close();
    return p;
}

} // namespace quillery::graphics
