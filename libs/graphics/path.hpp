// Paths of the page interpreter: move, line, quadratic, cubic and close
// elements with 64-bit coordinates, their bounding boxes, transformation by a
// matrix and the axis-aligned rectangle test that lets devices take the fast
// way for the commonest shapes.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "content/matrix.hpp"

namespace quillery::graphics {

using content::Matrix;
using content::Rect;

struct Point {
    double x = 0;
    double y = 0;
    bool operator==(const Point&) const = default;
};

inline Point apply(const Matrix& m, Point p) {
    return {m.a * p.x + m.c * p.y + m.e, m.b * p.x + m.d * p.y + m.f};
}

enum class PathVerb : std::uint8_t { Move, Line, Quad, Cubic, Close };

struct PathElement {
    PathVerb verb = PathVerb::Move;
    // Move and Line: p[0]; Quad: control p[0], end p[1]; Cubic: controls
    // p[0] and p[1], end p[2]; Close: none.
    Point p[3]{};
    bool operator==(const PathElement&) const = default;
};

enum class FillRule : std::uint8_t { NonZero, EvenOdd };

class Path {
public:
    void move_to(Point p) { els_.push_back({PathVerb::Move, {p, {}, {}}}); }
    void line_to(Point p) { els_.push_back({PathVerb::Line, {p, {}, {}}}); }
    void quad_to(Point c, Point p) { els_.push_back({PathVerb::Quad, {c, p, {}}}); }
    void cubic_to(Point c1, Point c2, Point p) { els_.push_back({PathVerb::Cubic, {c1, c2, p}}); }
    void close() { els_.push_back({PathVerb::Close, {}}); }
    void clear() { els_.clear(); }
    void append(const Path& other) {
        els_.insert(els_.end(), other.els_.begin(), other.els_.end());
    }

    bool empty() const { return els_.empty(); }
    std::size_t size() const { return els_.size(); }
    const std::vector<PathElement>& elements() const { return els_; }
    const PathElement& back() const { return els_.back(); }

    // Holds at least one line, quadratic or cubic element.
    bool has_segments() const;
    // The box of every point, control points included; none when the path
    // has no point.
    std::optional<Rect> bounds() const;
    // Every point mapped by the matrix.
    Path transformed(const Matrix& m) const;
    void transform(const Matrix& m);

    // The rectangle test: exactly five elements, a move (or line) to the
    // first corner, three lines, then a close or a line back to the first
    // corner; each side horizontal or vertical and opposite corners distinct.
    // Gives the bounding box.
    std::optional<Rect> as_rect() const;

    // A closed rectangle subpath: move, three lines, close.
    static Path rectangle(const Rect& r);

    bool operator==(const Path&) const = default;

private:
    std::vector<PathElement> els_;
};

} // namespace quillery::graphics
