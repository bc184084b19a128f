#include "raster/shading_raster.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "cos/stream_filters.hpp"
#include "graphics/budgets.hpp"

namespace quillery::raster {

using graphics::apply;
using graphics::Function;
using graphics::Interval;
using graphics::max_function_outputs;
using graphics::thread_budgets;
using graphics::ThreadBudgets;

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();

double clamp01(double v) {
    return v < 0 ? 0 : (v > 1 ? 1 : v);
}

std::uint8_t byte_of(double v) {
    // trunc(clamp(v × 255 + 0.5, 0, 255)), NaN as 0.
    const double x = v * 255 + 0.5;
    if (!(x > 0)) return 0;
    if (x >= 255) return 255;
    return static_cast<std::uint8_t>(x);
}

double length_of(Point a, Point b) {
    return std::hypot(b.x - a.x, b.y - a.y);
}

// The larger of the lengths of a matrix's column vectors.
double scale_of(const Matrix& m) {
    return std::max(std::hypot(m.a, m.b), std::hypot(m.c, m.d));
}

// The first output of a function at one input (0 when it gives none).
float first_output(const Function& f, float in) {
    float out[max_function_outputs]{};
    if (!f.evaluate({&in, 1}, {out, f.outputs()})) return 0;
    return out[0];
}

// The transfer function as three tables over the 256 byte values.
struct TransferTable {
    std::array<std::array<float, 256>, 3> channels{};

    explicit TransferTable(const Transfer& t) {
        for (int c = 0; c < 3; ++c) {
            const Function* f = t.functions.size() >= 4   ? t.functions[c].get()
                                : t.functions.size() == 1 ? t.functions[0].get()
                                                          : nullptr;
            for (int v = 0; v < 256; ++v) {
                const float in = static_cast<float>(v) / 255.0f;
                channels[c][v] = f ? std::clamp(first_output(*f, in), 0.0f, 1.0f) : in;
            }
        }
    }
    Rgba operator()(Rgba c) const { return {at(0, c.r), at(1, c.g), at(2, c.b), c.a}; }
    // Linear between the two nearest entries.
    float at(int channel, float v) const {
        const float x = std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) * 255 : 0;
        const int i = std::min(static_cast<int>(x), 254);
        const float f = x - static_cast<float>(i);
        return channels[channel][i] + f * (channels[channel][i + 1] - channels[channel][i]);
    }
};

// Reads big-endian bit fields of mesh data.
class BitReader {
public:
    explicit BitReader(std::span<const std::uint8_t> data)
        : data_(data) {}

    std::optional<std::uint64_t> read(int bits) {
        if (bits <= 0 || bits > 32) return std::nullopt;
        if (static_cast<std::uint64_t>(bits) > remaining()) return std::nullopt;
        std::uint64_t v = 0;
        for (int k = 0; k < bits; ++k) {
            const std::uint8_t byte = data_[bit_ >> 3];
            v = (v << 1) | ((byte >> (7 - (bit_ & 7))) & 1u);
            ++bit_;
        }
        return v;
    }
    void align() { bit_ = (bit_ + 7) & ~std::uint64_t{7}; }
    std::uint64_t remaining() const {
        const std::uint64_t total = static_cast<std::uint64_t>(data_.size()) * 8;
        return bit_ >= total ? 0 : total - bit_;
    }

private:
    std::span<const std::uint8_t> data_;
    std::uint64_t bit_ = 0;
};

// A decoded mesh vertex in shading space with its colour values (the
// components, or the parameter t).
struct Vertex {
    Point p;
    std::array<float, max_function_outputs> c{};
};

// A patch as the 4 × 4 control points of a tensor-product surface, grid[i][j]
// with i along u and j along v, and the colours of its corners (0,0), (0,1),
// (1,1) and (1,0).
struct Patch {
    Point grid[4][4];
    std::array<std::array<float, max_function_outputs>, 4> colors{};
};

// The order of the twelve boundary points in the data, as (i, j).
constexpr int boundary[12][2] = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 3}, {2, 3},
                                 {3, 3}, {3, 2}, {3, 1}, {3, 0}, {2, 0}, {1, 0}};
// The order of the four inner points of a tensor patch.
constexpr int inner[4][2] = {{1, 1}, {1, 2}, {2, 2}, {2, 1}};

Point combine(std::initializer_list<std::pair<double, Point>> terms) {
    Point r;
    for (const auto& [w, p] : terms) {
        r.x += w * p.x;
        r.y += w * p.y;
    }
    return r;
}

// The inner control points of a Coons patch as a tensor patch.
void coons_inner(Point (&g)[4][4]) {
    const auto p = [&](int i, int j) { return g[i][j]; };
    g[1][1] = combine({{-4.0 / 9, p(0, 0)},
                       {6.0 / 9, p(0, 1)},
                       {6.0 / 9, p(1, 0)},
                       {-2.0 / 9, p(0, 3)},
                       {-2.0 / 9, p(3, 0)},
                       {3.0 / 9, p(3, 1)},
                       {3.0 / 9, p(1, 3)},
                       {-1.0 / 9, p(3, 3)}});
    g[1][2] = combine({{-4.0 / 9, p(0, 3)},
                       {6.0 / 9, p(0, 2)},
                       {6.0 / 9, p(1, 3)},
                       {-2.0 / 9, p(0, 0)},
                       {-2.0 / 9, p(3, 3)},
                       {3.0 / 9, p(3, 2)},
                       {3.0 / 9, p(1, 0)},
                       {-1.0 / 9, p(3, 0)}});
    g[2][1] = combine({{-4.0 / 9, p(3, 0)},
                       {6.0 / 9, p(3, 1)},
                       {6.0 / 9, p(2, 0)},
                       {-2.0 / 9, p(3, 3)},
                       {-2.0 / 9, p(0, 0)},
                       {3.0 / 9, p(0, 1)},
                       {3.0 / 9, p(2, 3)},
                       {-1.0 / 9, p(0, 3)}});
    g[2][2] = combine({{-4.0 / 9, p(3, 3)},
                       {6.0 / 9, p(3, 2)},
                       {6.0 / 9, p(2, 3)},
                       {-2.0 / 9, p(3, 0)},
                       {-2.0 / 9, p(0, 3)},
                       {3.0 / 9, p(0, 2)},
                       {3.0 / 9, p(2, 0)},
                       {-1.0 / 9, p(0, 0)}});
}

void bernstein(double t, double (&b)[4]) {
    const double s = 1 - t;
    b[0] = s * s * s;
    b[1] = 3 * t * s * s;
    b[2] = 3 * t * t * s;
    b[3] = t * t * t;
}

bool overlaps(const Rect& a, const Rect& b) {
    return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1;
}

// Reads the mesh data of a shading and gives its triangles and patches in
// data order.
class MeshReader {
public:
    MeshReader(const Shading& s, std::span<const std::uint8_t> data)
        : s_(s)
        , bits_(data)
        , values_(s.functions.empty() ? s.color_space->components() : 1) {}

    bool usable() const {
        return values_ >= 1 && values_ <= max_function_outputs && s_.decode.size() >= 2 + values_;
    }

    // Calls on_triangle(a, b, c) or on_patch(patch) until the data ends or
    // a callback answers false.
    template <class OnTriangle, class OnPatch>
    void run(OnTriangle&& on_triangle, OnPatch&& on_patch) {
        switch (s_.type) {
        case ShadingType::FreeForm: free_form(on_triangle); break;
        case ShadingType::Lattice: lattice(on_triangle); break;
        case ShadingType::Coons:
        case ShadingType::TensorPatch: patches(on_patch); break;
        default: break;
        }
    }

private:
    double decoded(std::uint64_t raw, int bits, const Interval& d) const {
        const double max = std::ldexp(1.0, bits) - 1;
        return d.min + static_cast<double>(raw) * (d.max - d.min) / max;
    }
    std::optional<Point> point() {
        const auto x = bits_.read(s_.bits_per_coordinate);
        const auto y = bits_.read(s_.bits_per_coordinate);
        if (!x || !y) return std::nullopt;
        return Point{decoded(*x, s_.bits_per_coordinate, s_.decode[0]),
                     decoded(*y, s_.bits_per_coordinate, s_.decode[1])};
    }
    bool color(std::array<float, max_function_outputs>& c) {
        for (std::size_t k = 0; k < values_; ++k) {
            const auto v = bits_.read(s_.bits_per_component);
            if (!v) return false;
            c[k] = static_cast<float>(decoded(*v, s_.bits_per_component, s_.decode[2 + k]));
        }
        return true;
    }
    std::optional<Vertex> vertex() {
        Vertex v;
        const auto p = point();
        if (!p || !color(v.c)) return std::nullopt;
        v.p = *p;
        return v;
    }

    template <class OnTriangle>
    void free_form(OnTriangle& on_triangle) {
        Vertex a, b, c;
        int need = 3; // vertices still to read for a fresh triangle
        for (;;) {
            const auto flag = bits_.read(s_.bits_per_flag);
            if (!flag) return;
            const auto v = vertex();
            if (!v) return;
            // Each vertex starts on a byte boundary.
            bits_.align();
            if (need > 0) {
                // A fresh triangle: the flags of its second and third
                // vertices do not count.
                (need == 3 ? a : need == 2 ? b : c) = *v;
                if (--need == 0 && !on_triangle(a, b, c)) return;
                continue;
            }
            if (*flag == 0) {
                a = *v;
                need = 2;
            } else if (*flag == 1) {
                a = b;
                b = c;
                c = *v;
                if (!on_triangle(a, b, c)) return;
            } else if (*flag == 2) {
                b = c;
                c = *v;
                if (!on_triangle(a, b, c)) return;
            } else {
                return;
            }
        }
    }

    template <class OnTriangle>
    void lattice(OnTriangle& on_triangle) {
        const auto per_row = static_cast<std::size_t>(s_.vertices_per_row);
        std::vector<Vertex> previous, row;
        for (;;) {
            row.clear();
            for (std::size_t k = 0; k < per_row; ++k) {
                const auto v = vertex();
                if (!v) return;
                row.push_back(*v);
            }
            if (!previous.empty()) {
                for (std::size_t k = 0; k + 1 < per_row; ++k) {
                    if (!on_triangle(previous[k], previous[k + 1], row[k])) return;
                    if (!on_triangle(previous[k + 1], row[k + 1], row[k])) return;
                }
            }
            std::swap(previous, row);
        }
    }

    template <class OnPatch>
    void patches(OnPatch& on_patch) {
        const bool tensor = s_.type == ShadingType::TensorPatch;
        Patch previous;
        bool have_previous = false;
        for (;;) {
            const auto flag = bits_.read(s_.bits_per_flag);
            if (!flag || *flag > 3) return;
            if (*flag != 0 && !have_previous) return;
            Patch p;
            int first = 0;
            int first_color = 0;
            if (*flag != 0) {
                // The shared edge: four points and two colours of the
                // previous patch, starting at its corner 1, 2 or 3.
                const int start = static_cast<int>(*flag) * 3;
                for (int k = 0; k < 4; ++k) {
                    const int* from = boundary[(start + k) % 12];
                    p.grid[boundary[k][0]][boundary[k][1]] = previous.grid[from[0]][from[1]];
                }
                p.colors[0] = previous.colors[*flag % 4];
                p.colors[1] = previous.colors[(*flag + 1) % 4];
                first = 4;
                first_color = 2;
            }
            for (int k = first; k < 12; ++k) {
                const auto pt = point();
                if (!pt) return;
                p.grid[boundary[k][0]][boundary[k][1]] = *pt;
            }
            if (tensor) {
                for (const auto& ij : inner) {
                    const auto pt = point();
                    if (!pt) return;
                    p.grid[ij[0]][ij[1]] = *pt;
                }
            } else {
                coons_inner(p.grid);
            }
            for (int k = first_color; k < 4; ++k)
                if (!color(p.colors[k])) return;
            // Each patch starts on a byte boundary.
            bits_.align();
            previous = p;
            have_previous = true;
            if (!on_patch(p)) return;
        }
    }

    const Shading& s_;
    BitReader bits_;
    std::size_t values_;
};

} // namespace

Rgba apply_transfer(const Transfer& transfer, Rgba color) {
    const auto channel = [&](int c, float v) {
        const Function* f = transfer.functions.size() >= 4   ? transfer.functions[c].get()
                            : transfer.functions.size() == 1 ? transfer.functions[0].get()
                                                             : nullptr;
        return f ? std::clamp(first_output(*f, v), 0.0f, 1.0f) : v;
    };
    return {channel(0, color.r), channel(1, color.g), channel(2, color.b), color.a};
}

std::optional<Rgba> DeviceShading::Table::at(double s) const {
    if (colors.empty() || !(s >= 0 && s <= 1)) return std::nullopt;
    const auto i =
        static_cast<std::size_t>(std::lround(s * static_cast<double>(colors.size() - 1)));
    if (!valid[i]) return std::nullopt;
    return colors[i];
}

std::optional<DeviceShading> DeviceShading::encode(SharedShading shading, const Matrix& to_device,
                                                   const Rect& box, bool use_background) {
    if (!shading || !shading->color_space) return std::nullopt;
    DeviceShading out;
    out.shading_ = std::move(shading);
    const Shading& s = *out.shading_;
    out.to_device_ = to_device;
    out.use_background_ = use_background;
    const Matrix geometry = s.type == ShadingType::Function ? s.matrix.then(to_device) : to_device;
    const auto inverse = geometry.invert();
    if (!inverse) return std::nullopt;
    out.from_device_ = *inverse;
    if (s.bbox) out.own_box_ = to_device.bbox(*s.bbox);

    switch (s.type) {
    case ShadingType::Function: break;
    case ShadingType::Axial: {
        const double extent = length_of(apply(to_device, {s.coords[0], s.coords[1]}),
                                        apply(to_device, {s.coords[2], s.coords[3]}));
        out.build_table(extent);
        break;
    }
    case ShadingType::Radial: {
        const double extent = scale_of(to_device) *
                              (std::max(std::fabs(s.coords[2]), std::fabs(s.coords[5])) +
                               length_of({s.coords[0], s.coords[1]}, {s.coords[3], s.coords[4]}));
        out.build_table(extent);
        break;
    }
    default: {
        const cos::Stream* stream = s.stream ? s.stream->as_stream() : nullptr;
        if (!stream) return std::nullopt;
        auto data =
            cos::decode_with(s.filters, *stream, cos::DecodeRequest{.limit = max_mesh_stream_bytes})
                .result;
        if (!data) return std::nullopt;
        out.mesh_data_ = std::make_shared<const std::vector<std::uint8_t>>(std::move(*data));
        if (!MeshReader(s, *out.mesh_data_).usable()) return std::nullopt;
        if (out.parametric()) out.build_table(std::max(box.x1 - box.x0, box.y1 - box.y0));
        break;
    }
    }
    return out;
}

bool DeviceShading::evaluate(std::span<const double> in, std::vector<float>& components) const {
    const Shading& s = *shading_;
    components.clear();
    double out[max_function_outputs];
    if (s.functions.size() == 1) {
        const Function& f = *s.functions[0];
        if (!f.evaluate(in, {out, f.outputs()})) return false;
        for (std::size_t k = 0; k < f.outputs(); ++k)
            components.push_back(static_cast<float>(out[k]));
        return true;
    }
    for (const SharedFunction& f : s.functions) {
        if (!f->evaluate(in, {out, f->outputs()})) return false;
        components.push_back(f->outputs() ? static_cast<float>(out[0]) : 0.0f);
    }
    return true;
}

std::optional<Rgba> DeviceShading::color_of(std::span<const float> components) const {
    bool substituted = false;
    const Rgb rgb = shading_->color_space->to_rgb(components, &substituted);
    if (substituted) thread_budgets().color_fallback = true;
    return Rgba{rgb.r, rgb.g, rgb.b, 1};
}

std::optional<Rgba> DeviceShading::function_color(std::span<const double> in) const {
    std::vector<float> components;
    if (!evaluate(in, components)) return std::nullopt;
    return color_of(components);
}

std::optional<Rgba> DeviceShading::parameter_color(double t) const {
    const double in[1] = {t};
    return function_color(in);
}

std::optional<Rgba> DeviceShading::background() const {
    if (!use_background_ || shading_->background.empty()) return std::nullopt;
    return color_of(shading_->background);
}

void DeviceShading::build_table(double device_extent) {
    const Shading& s = *shading_;
    std::size_t n = min_color_table;
    if (std::isfinite(device_extent) && device_extent * 2 + 1 > static_cast<double>(n))
        n = static_cast<std::size_t>(
            std::min(device_extent * 2 + 1, static_cast<double>(max_color_table)));
    // The parameter range: the Domain of axial and radial shadings, the
    // Decode range of a mesh's t.
    const Interval range =
        s.is_mesh() && s.decode.size() > 2 ? s.decode[2] : Interval{s.domain[0], s.domain[1]};
    table_.colors.assign(n, Rgba{0, 0, 0, 0});
    table_.valid.assign(n, false);
    for (std::size_t i = 0; i < n; ++i) {
        const double f = static_cast<double>(i) / static_cast<double>(n - 1);
        if (const auto c = parameter_color(range.min + f * (range.max - range.min))) {
            table_.colors[i] = *c;
            table_.valid[i] = true;
        }
    }
}

std::optional<double> DeviceShading::gradient_parameter(Point p) const {
    const Shading& s = *shading_;
    const auto& k = s.coords;
    const auto extended = [&](double v) -> std::optional<double> {
        if (!std::isfinite(v)) return std::nullopt;
        if (v < 0) {
            if (!s.extend[0]) return std::nullopt;
            return 0.0;
        }
        if (v > 1) {
            if (!s.extend[1]) return std::nullopt;
            return 1.0;
        }
        return v;
    };
    if (s.type == ShadingType::Axial) {
        const double dx = k[2] - k[0], dy = k[3] - k[1];
        const double len2 = dx * dx + dy * dy;
        if (!(len2 > 0) || !std::isfinite(len2)) return std::nullopt;
        return extended(((p.x - k[0]) * dx + (p.y - k[1]) * dy) / len2);
    }
    if (s.type != ShadingType::Radial) return std::nullopt;
    // Circles c(v) = c0 + v (c1 − c0), r(v) = r0 + v (r1 − r0): the largest
    // v with |p − c(v)| = r(v) and r(v) ≥ 0 that the extension allows.
    const double cdx = k[3] - k[0], cdy = k[4] - k[1], dr = k[5] - k[2];
    const double pdx = p.x - k[0], pdy = p.y - k[1];
    const double a = cdx * cdx + cdy * cdy - dr * dr;
    const double b = pdx * cdx + pdy * cdy + k[2] * dr;
    const double c = pdx * pdx + pdy * pdy - k[2] * k[2];
    const auto accept = [&](double v) -> std::optional<double> {
        if (!std::isfinite(v) || k[2] + v * dr < 0) return std::nullopt;
        if (v < 0 && !s.extend[0]) return std::nullopt;
        if (v > 1 && !s.extend[1]) return std::nullopt;
        return clamp01(v);
    };
    if (std::fabs(a) < 1e-12 * std::max(1.0, cdx * cdx + cdy * cdy + dr * dr)) {
        if (b == 0) return std::nullopt;
        return accept(c / (2 * b));
    }
    const double disc = b * b - a * c;
    if (disc < 0) return std::nullopt;
    const double root = std::sqrt(disc);
    double v1 = (b + root) / a, v2 = (b - root) / a;
    if (v1 < v2) std::swap(v1, v2);
    if (const auto v = accept(v1)) return v;
    return accept(v2);
}

std::optional<Rgba> DeviceShading::color_at(Point device) const {
    const Shading& s = *shading_;
    const Point p = apply(from_device_, device);
    std::optional<Rgba> color;
    if (s.type == ShadingType::Function) {
        const double x0 = std::min(s.domain[0], s.domain[1]),
                     x1 = std::max(s.domain[0], s.domain[1]);
        const double y0 = std::min(s.domain[2], s.domain[3]),
                     y1 = std::max(s.domain[2], s.domain[3]);
        if (p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1) {
            const double in[2] = {p.x, p.y};
            color = function_color(in);
        }
    } else if (s.type == ShadingType::Axial || s.type == ShadingType::Radial) {
        if (const auto v = gradient_parameter(p)) color = table_.at(*v);
    } else {
        return std::nullopt;
    }
    return color ? color : background();
}

std::optional<NativeGradient> DeviceShading::native_gradient(const Rect& box) const {
    const Shading& s = *shading_;
    if (s.type != ShadingType::Axial && s.type != ShadingType::Radial) return std::nullopt;
    NativeGradient g;
    g.transform = to_device_;
    g.coords = s.coords;
    double extent = 0;
    if (s.type == ShadingType::Axial) {
        g.kind = NativeGradient::Kind::Linear;
        const double dx = s.coords[2] - s.coords[0], dy = s.coords[3] - s.coords[1];
        const double len2 = dx * dx + dy * dy;
        if (!(len2 > 0) || !std::isfinite(len2)) return std::nullopt;
        // Without an extension the pad must not show: the box lies between
        // the normals through the end points.
        if (!s.extend[0] || !s.extend[1]) {
            const double xs[2] = {box.x0, box.x1}, ys[2] = {box.y0, box.y1};
            for (double x : xs) {
                for (double y : ys) {
                    const Point p = apply(from_device_, {x, y});
                    const double v = ((p.x - s.coords[0]) * dx + (p.y - s.coords[1]) * dy) / len2;
                    if (!std::isfinite(v)) return std::nullopt;
                    if ((!s.extend[0] && v < 0) || (!s.extend[1] && v > 1)) return std::nullopt;
                }
            }
        }
        extent = length_of(apply(to_device_, {s.coords[0], s.coords[1]}),
                           apply(to_device_, {s.coords[2], s.coords[3]}));
    } else {
        g.kind = NativeGradient::Kind::Radial;
        // Outside the cone of a radial shading nothing is painted, where a
        // Background would show; and without both extensions the pad shows.
        if (!s.extend[0] || !s.extend[1] || background()) return std::nullopt;
        if (s.coords[2] < 0 || s.coords[5] < 0 || (s.coords[2] == 0 && s.coords[5] == 0))
            return std::nullopt;
        extent = scale_of(to_device_) *
                 (std::max(s.coords[2], s.coords[5]) +
                  length_of({s.coords[0], s.coords[1]}, {s.coords[3], s.coords[4]}));
    }
    if (!std::isfinite(extent)) return std::nullopt;

    // Stops where straight lines between them stay within half a level of
    // the shading's colours, down to half a device pixel apart.
    const auto color = [&](double v) {
        return parameter_color(s.domain[0] + v * (s.domain[1] - s.domain[0]));
    };
    const auto c0 = color(0), c1 = color(1);
    if (!c0 || !c1) return std::nullopt;
    g.stops.push_back({0, *c0});
    constexpr double tolerance = 0.5 / 255;
    bool failed = false;
    const auto refine = [&](auto& self, double a, Rgba ca, double b, Rgba cb) -> void {
        if (failed) return;
        const double m = (a + b) / 2;
        const auto cm = color(m);
        if (!cm) {
            failed = true;
            return;
        }
        const double dev =
            std::max({std::fabs(cm->r - (ca.r + cb.r) / 2), std::fabs(cm->g - (ca.g + cb.g) / 2),
                      std::fabs(cm->b - (ca.b + cb.b) / 2)});
        const bool coarse = b - a > 1.0 / 16;
        if ((coarse || dev > tolerance) && (b - a) * extent > 0.5) {
            self(self, a, ca, m, *cm);
            self(self, m, *cm, b, cb);
            return;
        }
        if (g.stops.size() >= max_gradient_stops) {
            failed = true;
            return;
        }
        g.stops.push_back({b, cb});
    };
    refine(refine, 0, *c0, 1, *c1);
    if (failed) return std::nullopt;
    // Drop stops that lie on the line between their neighbours.
    std::vector<ShadingStop> kept{g.stops.front()};
    for (std::size_t i = 1; i + 1 < g.stops.size(); ++i) {
        const ShadingStop& prev = kept.back();
        const ShadingStop& next = g.stops[i + 1];
        const ShadingStop& here = g.stops[i];
        const double f = (here.offset - prev.offset) / (next.offset - prev.offset);
        const auto off = [&](float p, float n, float h) { return std::fabs(p + f * (n - p) - h); };
        if (std::max({off(prev.color.r, next.color.r, here.color.r),
                      off(prev.color.g, next.color.g, here.color.g),
                      off(prev.color.b, next.color.b, here.color.b)}) > tolerance)
            kept.push_back(here);
    }
    kept.push_back(g.stops.back());
    g.stops = std::move(kept);
    return g;
}

std::uint64_t
DeviceShading::mesh_triangles(const Rect& box,
                              const std::function<bool(const MeshTriangle&)>& emit) const {
    if (!shading_->is_mesh() || !mesh_data_) return 0;
    const Shading& s = *shading_;
    MeshReader reader(s, *mesh_data_);
    if (!reader.usable()) return 0;
    ThreadBudgets& budgets = thread_budgets();
    const bool by_parameter = parametric();
    std::uint64_t given = 0;
    const auto rgb_of = [&](const std::array<float, max_function_outputs>& c) {
        bool substituted = false;
        const Rgb rgb =
            s.color_space->to_rgb({c.data(), s.color_space->components()}, &substituted);
        if (substituted) budgets.color_fallback = true;
        return rgb;
    };
    const auto bounds_of = [](std::span<const Point> pts) {
        Rect r{inf, inf, -inf, -inf};
        for (const Point& p : pts) {
            r.x0 = std::min(r.x0, p.x);
            r.y0 = std::min(r.y0, p.y);
            r.x1 = std::max(r.x1, p.x);
            r.y1 = std::max(r.y1, p.y);
        }
        return r;
    };

    const auto on_triangle = [&](const Vertex& a, const Vertex& b, const Vertex& c) {
        if (budgets.mesh_triangles_left == 0) return false;
        MeshTriangle t;
        const Vertex* v[3] = {&a, &b, &c};
        for (int k = 0; k < 3; ++k) t.p[k] = apply(to_device_, v[k]->p);
        if (!overlaps(bounds_of(t.p), box)) return true;
        for (int k = 0; k < 3; ++k) {
            if (by_parameter)
                t.t[k] = v[k]->c[0];
            else
                t.rgb[k] = rgb_of(v[k]->c);
        }
        --budgets.mesh_triangles_left;
        ++given;
        return emit(t);
    };

    const auto on_patch = [&](const Patch& patch) {
        if (budgets.mesh_triangles_left == 0) return false;
        Point d[4][4];
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) d[i][j] = apply(to_device_, patch.grid[i][j]);
        if (!overlaps(bounds_of({&d[0][0], 16}), box)) return true;
        // Steps from the longest control polygon along u or v.
        double longest = 0;
        for (int i = 0; i < 4; ++i) {
            double along_v = 0, along_u = 0;
            for (int k = 0; k < 3; ++k) {
                along_v += length_of(d[i][k], d[i][k + 1]);
                along_u += length_of(d[k][i], d[k + 1][i]);
            }
            longest = std::max({longest, along_u, along_v});
        }
        int n = 1;
        if (std::isfinite(longest))
            n = static_cast<int>(std::clamp(std::ceil(longest / patch_step_pixels), 1.0,
                                            static_cast<double>(max_patch_steps)));
        // Fewer steps when the budget cannot pay for 2n² triangles.
        const std::uint64_t left = budgets.mesh_triangles_left;
        while (n > 1 && 2ull * static_cast<std::uint64_t>(n) * static_cast<std::uint64_t>(n) > left)
            n = static_cast<int>(std::sqrt(static_cast<double>(left) / 2));
        if (n < 1) n = 1;

        const int m = n + 1;
        std::vector<Point> pts(static_cast<std::size_t>(m * m));
        std::vector<Rgb> rgbs(by_parameter ? 0 : pts.size());
        std::vector<double> ts(by_parameter ? pts.size() : 0);
        const std::size_t values = by_parameter ? 1 : s.color_space->components();
        for (int iu = 0; iu < m; ++iu) {
            const double u = static_cast<double>(iu) / n;
            double bu[4];
            bernstein(u, bu);
            for (int iv = 0; iv < m; ++iv) {
                const double v = static_cast<double>(iv) / n;
                double bv[4];
                bernstein(v, bv);
                Point p;
                for (int i = 0; i < 4; ++i) {
                    for (int j = 0; j < 4; ++j) {
                        p.x += bu[i] * bv[j] * d[i][j].x;
                        p.y += bu[i] * bv[j] * d[i][j].y;
                    }
                }
                const std::size_t at = static_cast<std::size_t>(iu * m + iv);
                pts[at] = p;
                // Corners (0,0), (0,1), (1,1), (1,0), bilinearly.
                const double w[4] = {(1 - u) * (1 - v), (1 - u) * v, u * v, u * (1 - v)};
                std::array<float, max_function_outputs> c{};
                for (std::size_t k = 0; k < values; ++k) {
                    double sum = 0;
                    for (int q = 0; q < 4; ++q) sum += w[q] * patch.colors[q][k];
                    c[k] = static_cast<float>(sum);
                }
                if (by_parameter)
                    ts[at] = c[0];
                else
                    rgbs[at] = rgb_of(c);
            }
        }
        const auto corner = [&](MeshTriangle& t, int k, int iu, int iv) {
            const std::size_t at = static_cast<std::size_t>(iu * m + iv);
            t.p[k] = pts[at];
            if (by_parameter)
                t.t[k] = ts[at];
            else
                t.rgb[k] = rgbs[at];
        };
        for (int iu = 0; iu < n; ++iu) {
            for (int iv = 0; iv < n; ++iv) {
                for (int half = 0; half < 2; ++half) {
                    if (budgets.mesh_triangles_left == 0) return false;
                    MeshTriangle t;
                    if (half == 0) {
                        corner(t, 0, iu, iv);
                        corner(t, 1, iu + 1, iv);
                        corner(t, 2, iu, iv + 1);
                    } else {
                        corner(t, 0, iu + 1, iv);
                        corner(t, 1, iu + 1, iv + 1);
                        corner(t, 2, iu, iv + 1);
                    }
                    --budgets.mesh_triangles_left;
                    ++given;
                    if (!emit(t)) return false;
                }
            }
        }
        return true;
    };
    reader.run(on_triangle, on_patch);
    return given;
}

std::optional<ShadingImage> DeviceShading::sample(double left, double top, int width, int height,
                                                  float opacity, const Transfer* transfer) const {
    if (width <= 0 || height <= 0) return std::nullopt;
    const std::uint64_t pixels =
        static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    if (pixels > max_shading_pixels) return std::nullopt;
    ShadingImage image;
    image.width = width;
    image.height = height;
    try {
        image.rgba.assign(static_cast<std::size_t>(pixels) * 4, 0);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    std::optional<TransferTable> table;
    if (transfer && !transfer->functions.empty()) table.emplace(*transfer);
    const float alpha_scale = std::isfinite(opacity) ? std::clamp(opacity, 0.0f, 1.0f) : 1.0f;
    const auto store = [&](std::size_t at, Rgba c) {
        c.a *= alpha_scale;
        if (table) c = (*table)(c);
        std::uint8_t* px = &image.rgba[at * 4];
        px[0] = byte_of(static_cast<double>(c.r) * c.a);
        px[1] = byte_of(static_cast<double>(c.g) * c.a);
        px[2] = byte_of(static_cast<double>(c.b) * c.a);
        px[3] = byte_of(c.a);
    };

    const ShadingType type = shading_->type;
    if (type == ShadingType::Axial || type == ShadingType::Radial) {
        // The finished pixel of every table entry, then one lookup a pixel.
        const std::size_t n = table_.colors.size();
        std::vector<std::array<std::uint8_t, 4>> finished(n + 1, {0, 0, 0, 0});
        const auto finish = [&](Rgba c) {
            std::array<std::uint8_t, 4> out{};
            c.a *= alpha_scale;
            if (table) c = (*table)(c);
            out[0] = byte_of(static_cast<double>(c.r) * c.a);
            out[1] = byte_of(static_cast<double>(c.g) * c.a);
            out[2] = byte_of(static_cast<double>(c.b) * c.a);
            out[3] = byte_of(c.a);
            return out;
        };
        for (std::size_t i = 0; i < n; ++i)
            if (table_.valid[i]) finished[i] = finish(table_.colors[i]);
        // The last entry: where the shading paints nothing.
        if (const auto back = background()) finished[n] = finish(*back);
        const double last = n > 0 ? static_cast<double>(n - 1) : 0;
        for (int row = 0; row < height; ++row) {
            std::uint8_t* out = &image.rgba[static_cast<std::size_t>(row) * width * 4];
            for (int col = 0; col < width; ++col, out += 4) {
                const auto v =
                    gradient_parameter(apply(from_device_, {left + col + 0.5, top + row + 0.5}));
                std::size_t i = n;
                if (v && n > 0) {
                    i = static_cast<std::size_t>(*v * last + 0.5);
                    if (!table_.valid[i]) i = n;
                }
                std::memcpy(out, finished[i].data(), 4);
            }
        }
    } else if (!shading_->is_mesh()) {
        for (int row = 0; row < height; ++row) {
            for (int col = 0; col < width; ++col) {
                const auto c = color_at({left + col + 0.5, top + row + 0.5});
                if (c) store(static_cast<std::size_t>(row) * width + col, *c);
            }
        }
    } else {
        // Straight colours first, alpha 255 marking the pixels a triangle
        // covers; then opacity, transfer and premultiplication.
        std::vector<std::uint8_t>& buf = image.rgba;
        const bool by_parameter = parametric();
        const Rect box{left - 1, top - 1, left + width + 1, top + height + 1};
        const Interval range = shading_->decode.size() > 2 ? shading_->decode[2] : Interval{0, 1};
        const double span = range.max - range.min;
        // Pixel tests this image may cost, whatever the mesh holds.
        const std::uint64_t work_cap = std::max(pixels * max_mesh_overdraw, min_mesh_work);
        std::uint64_t work = 0;
        mesh_triangles(box, [&](const MeshTriangle& t) {
            double x[3], y[3];
            for (int k = 0; k < 3; ++k) {
                x[k] = t.p[k].x - left;
                y[k] = t.p[k].y - top;
            }
            const double area = (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]);
            if (!std::isfinite(area) || std::fabs(area) < 1e-12) return true;
            const double minx = std::min({x[0], x[1], x[2]}), maxx = std::max({x[0], x[1], x[2]});
            const double miny = std::min({y[0], y[1], y[2]}), maxy = std::max({y[0], y[1], y[2]});
            // The pixel centres the triangle's box holds, within the image
            // (a patch that meets the image may give triangles far outside).
            const double c0d = std::max(0.0, std::ceil(minx - 0.5));
            const double c1d = std::min(width - 1.0, std::floor(maxx - 0.5));
            const double r0d = std::max(0.0, std::ceil(miny - 0.5));
            const double r1d = std::min(height - 1.0, std::floor(maxy - 0.5));
            if (!(c0d <= c1d) || !(r0d <= r1d)) return true;
            const int c0 = static_cast<int>(c0d), c1 = static_cast<int>(c1d);
            const int r0 = static_cast<int>(r0d), r1 = static_cast<int>(r1d);
            work +=
                static_cast<std::uint64_t>(c1 - c0 + 1) * static_cast<std::uint64_t>(r1 - r0 + 1);
            if (work > work_cap) return false;
            constexpr double eps = 1e-9;
            for (int row = r0; row <= r1; ++row) {
                const double py = row + 0.5;
                for (int col = c0; col <= c1; ++col) {
                    const double px = col + 0.5;
                    const double w0 =
                        ((x[1] - px) * (y[2] - py) - (x[2] - px) * (y[1] - py)) / area;
                    const double w1 =
                        ((x[2] - px) * (y[0] - py) - (x[0] - px) * (y[2] - py)) / area;
                    const double w2 = 1 - w0 - w1;
                    if (w0 < -eps || w1 < -eps || w2 < -eps) continue;
                    std::uint8_t* out = &buf[(static_cast<std::size_t>(row) * width + col) * 4];
                    Rgb rgb;
                    if (by_parameter) {
                        const double tv = w0 * t.t[0] + w1 * t.t[1] + w2 * t.t[2];
                        const double sv = span != 0 ? clamp01((tv - range.min) / span) : 0;
                        const auto c = table_.at(sv);
                        if (!c) {
                            out[3] = 0;
                            continue;
                        }
                        rgb = {c->r, c->g, c->b};
                    } else {
                        rgb = {
                            static_cast<float>(w0 * t.rgb[0].r + w1 * t.rgb[1].r + w2 * t.rgb[2].r),
                            static_cast<float>(w0 * t.rgb[0].g + w1 * t.rgb[1].g + w2 * t.rgb[2].g),
                            static_cast<float>(w0 * t.rgb[0].b + w1 * t.rgb[1].b +
                                               w2 * t.rgb[2].b)};
                    }
                    out[0] = byte_of(rgb.r);
                    out[1] = byte_of(rgb.g);
                    out[2] = byte_of(rgb.b);
                    out[3] = 255;
                }
            }
            return true;
        });
        const auto back = background();
        for (std::size_t at = 0; at < static_cast<std::size_t>(pixels); ++at) {
            const std::uint8_t* px = &buf[at * 4];
            if (px[3] == 255) {
                store(at, {px[0] / 255.0f, px[1] / 255.0f, px[2] / 255.0f, 1});
            } else if (back) {
                store(at, *back);
            }
        }
    }
    for (std::size_t at = 3; at < image.rgba.size(); at += 4) {
        if (image.rgba[at] != 255) {
            image.translucent = true;
            break;
        }
    }
    return image;
}

} // namespace quillery::raster
