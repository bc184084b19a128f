#include "text/text_device.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <mutex>

#include "cos/object.hpp"
#include "graphics/draw_font.hpp"
#include "text/unicode.hpp"

namespace quillery::text {

namespace {

constexpr double kTilt = static_cast<double>(0.15f);
constexpr float kMaxGlyphSide = 10000;

using Dir = std::array<double, 2>;

double fmin_n(double a, double b) { return std::isnan(a) ? b : std::isnan(b) ? a : std::min(a, b); }
double fmax_n(double a, double b) { return std::isnan(a) ? b : std::isnan(b) ? a : std::max(a, b); }

Box bounds(const Quad& q) {
    Box b{NAN, NAN, NAN, NAN};
    for (const Point2& p : q) {
        b.x0 = float(fmin_n(b.x0, p.x));
        b.y0 = float(fmin_n(b.y0, p.y));
        b.x1 = float(fmax_n(b.x1, p.x));
        b.y1 = float(fmax_n(b.y1, p.y));
    }
    return b;
}

float height(const Box& b) { return b.y1 - b.y0; }

bool only_nonwhite_controls(std::string_view s) {
    bool any = false, all = true;
    for_each_code_point(s, [&](char32_t c) {
        any = true;
        const bool white_control = (c >= 0x09 && c <= 0x0D) || c == 0x85;
        all = all && is_control(c) && !white_control;
    });
    return any && all;
}

bool only_controls(std::string_view s) {
    bool any = false, all = true;
    for_each_code_point(s, [&](char32_t c) {
        any = true;
        all = all && is_control(c);
    });
    return any && all;
}

std::uint8_t rotation_of(double dx, double dy) {
    if (std::fabs(dx) >= std::fabs(dy)) return dx < 0 ? 2 : 0;
    return dy <= 0 ? 3 : 1;
}

std::string escaped(std::string_view s) {
    std::string out;
    for (const char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        } else {
            out += c;
        }
    }
    return out;
}

std::string matrix_text(const interp::Matrix& m) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "[%g, %g, %g, %g, %g, %g]", m.a, m.b, m.c, m.d, m.e, m.f);
    return buf;
}

bool excluded_tag(std::string_view tag, const TextExclusions& ex) {
    if (ex.exclude_tables && (tag == "TD" || tag == "TH" || tag == "TR" || tag == "TBody" ||
                              tag == "TFoot" || tag == "THead" || tag == "Table"))
        return true;
    if (ex.exclude_code && tag == "Code") return true;
    return ex.exclude_figures && tag == "Figure";
}

} // namespace

bool text_debug() {
    static const bool on = std::getenv("QUILLERY_TEXT_DEBUG") != nullptr;
    return on;
}

std::optional<CapturedGlyph> merge(std::span<const CapturedGlyph> glyphs, std::string text) {
    if (glyphs.empty()) return std::nullopt;
    const CapturedGlyph& g0 = glyphs[0];
    const Dir d = g0.dir64;
    double a0 = NAN, a1 = NAN, c0 = NAN, c1 = NAN;
    for (const CapturedGlyph& g : glyphs) {
        const Dir& v = g.dir64;
        const double cross = std::fabs(v[1] * d[0] - v[0] * d[1]);
        if (!(v[0] * d[0] + v[1] * d[1] > 0) || !(cross <= kTilt)) return std::nullopt;
        for (const Point2& p : g.glyph.quad) {
            const double along = p.x * d[0] + p.y * d[1];
            const double across = p.y * d[0] - p.x * d[1];
            a0 = fmin_n(a0, along);
            a1 = fmax_n(a1, along);
            c0 = fmin_n(c0, across);
            c1 = fmax_n(c1, across);
        }
    }
    if (!std::isfinite(a0) || !std::isfinite(a1) || !std::isfinite(c0) || !std::isfinite(c1))
        return std::nullopt;
    auto across_of = [&](const Point2& p) { return p.y * d[0] - p.x * d[1]; };
    const double u = across_of(g0.glyph.quad[0]) - across_of(g0.glyph.quad[3]);
    if (2 * std::fabs(u) < c1 - c0) return std::nullopt;
    const Dir nrm{-d[1], d[0]};
    const double p = u >= 0 ? c1 : c0;
    const double q = u >= 0 ? c0 : c1;
    auto corner = [&](double al, double ac) {
        return Point2{float(al * d[0] + ac * nrm[0]), float(al * d[1] + ac * nrm[1])};
    };
    CapturedGlyph out;
    out.rotation = g0.rotation;
    out.dir64 = g0.dir64;
    out.glyph.dir = g0.glyph.dir;
    out.glyph.text = std::move(text);
    out.glyph.quad = {corner(a0, p), corner(a1, p), corner(a1, q), corner(a0, q)};
    out.glyph.rect = bounds(out.glyph.quad);
    return out;
}

bool replace_run(std::vector<CapturedGlyph>& glyphs, std::span<const std::size_t> positions,
                 std::string text) {
    if (positions.empty()) return false;
    if (positions.size() == 1) {
        if (positions[0] >= glyphs.size()) return false;
        glyphs[positions[0]].glyph.text = std::move(text);
        return true;
    }
    std::vector<CapturedGlyph> copies;
    for (const std::size_t p : positions)
        if (p < glyphs.size()) copies.push_back(glyphs[p]);
    if (copies.empty()) return false;
    const Dir d = copies[0].dir64;
    double a0 = INFINITY, a1 = -INFINITY, c0 = INFINITY, c1 = -INFINITY, tallest = 0;
    for (const CapturedGlyph& g : copies) {
        double lo = INFINITY, hi = -INFINITY;
        for (const Point2& p : g.glyph.quad) {
            const double along = p.x * d[0] + p.y * d[1];
            const double across = p.y * d[0] - p.x * d[1];
            if (!std::isfinite(along) || !std::isfinite(across)) return false;
            a0 = std::min(a0, along);
            a1 = std::max(a1, along);
            lo = std::min(lo, across);
            hi = std::max(hi, across);
        }
        tallest = std::max(tallest, hi - lo);
        c0 = std::min(c0, lo);
        c1 = std::max(c1, hi);
    }
    if (!(tallest > 0) || 3 * tallest < a1 - a0 || 3 * tallest < c1 - c0) return false;
    auto merged = merge(copies, std::move(text));
    if (!merged) return false;
    for (const std::size_t p : positions)
        if (p < glyphs.size()) glyphs[p].glyph.text.clear();
    if (positions[0] < glyphs.size()) glyphs[positions[0]] = std::move(*merged);
    return true;
}

TextDevice::TextDevice(TextExclusions exclusions)
    : exclusions_(std::move(exclusions))
    , debug_(text_debug()) {}

void TextDevice::show_code(const graphics::DrawFont& font, const graphics::ShownCode& code,
                           const graphics::TextParams& params) {
    code_ = Code{&font, code, params};
}

void TextDevice::begin_marked_content(std::string_view tag, std::optional<std::int32_t> mcid) {
    if (depth_ != std::numeric_limits<std::size_t>::max()) ++depth_;
    if (tag == "OCR" && !ocr_depth_) ocr_depth_ = depth_;
    if (skip_depth_) return;
    if (excluded_tag(tag, exclusions_) || (mcid && exclusions_.excluded_mcids.contains(*mcid)))
        skip_depth_ = depth_;
}

void TextDevice::actual_text(std::string_view text) {
    if (span_ || skip_depth_) return;
    span_ = Span{depth_, cos::PdfString{std::string(text), false}.to_text(), {}};
}

void TextDevice::end_marked_content() {
    if (span_ && span_->depth == depth_) end_actual_text();
    if (skip_depth_ && *skip_depth_ == depth_) skip_depth_.reset();
    if (ocr_depth_ && *ocr_depth_ == depth_) ocr_depth_.reset();
    if (depth_ > 0) --depth_;
}

void TextDevice::end_actual_text() {
    if (!span_) return;
    Span span = std::move(*span_);
    span_.reset();
    const bool touched = span_touched_excluded_;
    span_touched_excluded_ = false;
    if (touched) {
        if (!span.glyphs.empty()) mixed_span = true;
        return;
    }
    auto merged = span.glyphs.empty() ? std::nullopt : merge(span.glyphs, span.text);
    if (merged) {
        Replaced r;
        r.text = span.text;
        for (const CapturedGlyph& g : span.glyphs)
            if (has_visible(g.glyph.text)) r.drawn.push_back({g.glyph.text, g.glyph.rect});
        if (has_visible(span.text)) {
            r.glyph = glyphs.size();
            if (ocr_depth_) {
                ocr_glyphs.insert(glyphs.size());
                ocr_replacements.insert(glyphs.size());
            }
            glyphs.push_back(std::move(*merged));
        }
        replaced.push_back(std::move(r));
        return;
    }
    for (CapturedGlyph& g : span.glyphs) {
        if (!has_visible(g.glyph.text)) continue;
        if (ocr_depth_) ocr_glyphs.insert(glyphs.size());
        glyphs.push_back(std::move(g));
    }
}

void TextDevice::draw_glyph(const graphics::Glyph& glyph, const interp::Matrix& transform,
                            const interp::Matrix& glyph_transform, const interp::Paint& paint,
                            const interp::GlyphDrawMode& mode) {
    (void)paint;
    const std::optional<Code> code = std::exchange(code_, std::nullopt);
    // 1. Exclusion.
    if (skip_depth_ ||
        (exclusions_.exclude_figures && mode.kind == interp::GlyphDrawMode::Kind::Invisible)) {
        if (span_) span_touched_excluded_ = true;
        return;
    }
    if (!code || !code->font) return; // a glyph the text showing did not announce
    const graphics::DrawFont& font = *code->font;
    const bool type3 = glyph.kind() == graphics::Glyph::Kind::Type3;

    // 2. The interpreter's text.
    std::optional<std::string> candidate = font.text(code->code.code);
    if (candidate && (candidate->empty() || only_nonwhite_controls(*candidate))) candidate.reset();

    // 3. Zero advance is accepted for spaces, Arabic letters and marks.
    bool accept_zero = false;
    if (candidate) {
        std::size_t chars = 0;
        char32_t only = 0;
        for_each_code_point(*candidate, [&](char32_t c) {
            ++chars;
            only = c;
        });
        if (chars == 1) {
            const Bidi b = bidi_class(only);
            accept_zero = only == U' ' || b == Bidi::AL || b == Bidi::NSM;
        }
    }

    // 4. Transform: glyph space in 1/1000 em to page space.
    interp::Matrix g = glyph_transform;
    if (type3) {
        // Type 3 glyph space is the font's own; measure in 1/1000 em.
        const auto inverse = font.font_matrix().invert();
        if (!inverse) return;
        g = interp::Matrix{0.001, 0, 0, 0.001, 0, 0}.then(inverse->then(glyph_transform));
    }
    const interp::Matrix m = g.then(transform);

    // 5. Advance in 1/1000 em.
    const double font_width = font.width(code->code.code) * 1000.0;
    double advance = 0;
    bool narrow = false;
    if (type3) {
        const float w = static_cast<float>(font_width);
        const bool used = std::isfinite(w) && w > 0 && code->code.code <= 255;
        advance = used ? w : 600;
        narrow = used && w <= 300;
    } else if (std::isfinite(font_width) && (font_width > 0 || (font_width == 0 && accept_zero))) {
        advance = font_width;
        narrow = font_width >= 0 && font_width <= 300;
    } else {
        double box = 0;
        if (const auto outline = glyph.outline(); outline && !outline->empty())
            if (const auto b = outline->bounds(); b && std::isfinite(b->x1 - b->x0)) box = b->x1 - b->x0;
        advance = std::max(box, 500.0);
    }

    // 6. Em box.
    const bool vertical = font.composite() && font.vertical();
    std::array<std::array<double, 2>, 4> corners;
    Dir dir;
    if (vertical) {
        corners = {{{0, 800}, {0, -200}, {advance, -200}, {advance, 800}}};
        dir = {-m.c, -m.d};
    } else if (m.a * m.d > m.b * m.c) {
        corners = {{{advance, -200}, {0, -200}, {0, 800}, {advance, 800}}};
        dir = {-m.d, m.c};
    } else {
        corners = {{{0, -200}, {advance, -200}, {advance, 800}, {0, 800}}};
        dir = {m.a, m.b};
    }
    CapturedGlyph out;
    for (std::size_t i = 0; i < 4; ++i) {
        const auto [u, v] = corners[i];
        out.glyph.quad[i] = {float(m.e + u * m.a + v * m.c), float(m.f + u * m.b + v * m.d)};
    }
    out.glyph.rect = bounds(out.glyph.quad);
    const Box& r = out.glyph.rect;
    // 7. Size check.
    if (!std::isfinite(r.x0) || !std::isfinite(r.y0) || !std::isfinite(r.x1) || !std::isfinite(r.y1) ||
        r.x1 - r.x0 > kMaxGlyphSide || r.y1 - r.y0 > kMaxGlyphSide)
        return;

    // 9. Text.
    bool to_unmapped = false;
    if (!span_) {
        if (candidate) {
            out.glyph.text = *candidate;
        } else {
            // No Unicode and no repair from the font programs yet.
            out.glyph.text = "\uFFFD";
            if (narrow) to_unmapped = true;
            else garbled = true;
        }
        // 10. Controls only: dropped.
        if (only_controls(out.glyph.text)) return;
    } else if (candidate) {
        out.glyph.text = *candidate;
    }

    // 11. Debug line.
    if (debug_)
        std::fprintf(stderr, "%s \"%s\" transform=%s glyph_transform=%s\n", type3 ? "t3" : "ol",
                     escaped(out.glyph.text).c_str(), matrix_text(transform).c_str(),
                     matrix_text(g).c_str());

    // 12. Direction.
    const double len = std::hypot(dir[0], dir[1]);
    out.dir64 = len > 0 && std::isfinite(len) ? Dir{dir[0] / len, dir[1] / len} : Dir{1, 0};
    out.rotation = rotation_of(dir[0], dir[1]);
    out.glyph.dir = {float(out.dir64[0]), float(out.dir64[1])};

    // 13. Spacing.
    if (!type3 && !vertical) {
        double s = 250;
        if (candidate && *candidate == " " && font_width > 0) {
            s = font_width;
        } else if (!font.composite()) {
            // The font's own space: the width of the code that shows U+0020.
            const auto space_text = font.text(32);
            const double w32 = font.width(32) * 1000.0;
            if (space_text && *space_text == " " && std::isfinite(w32) && w32 > 0) s = w32;
        }
        const float k = static_cast<float>(std::hypot(m.a, m.b));
        const double size = code->params.size;
        const double tc = size != 0 && std::isfinite(size) ? code->params.char_spacing * 1000.0 / size : 0;
        Spacing sp{float(s * k), float(tc * k)};
        if (!(sp.space > 0 && std::isfinite(sp.space) && std::isfinite(sp.char_spacing))) sp = {};
        spacing[quad_key(out.glyph.quad)] = sp;
    }

    // 14. Record.
    if (span_) {
        span_->glyphs.push_back(std::move(out));
        return;
    }
    if (to_unmapped) unmapped.push_back(glyphs.size());
    if (ocr_depth_) ocr_glyphs.insert(glyphs.size());
    glyphs.push_back(std::move(out));
}

void TextDevice::finish() {
    repaired.clear();
    end_actual_text();
    if (!replaced.empty()) propagate();
}

void TextDevice::propagate() {
    const std::size_t n_glyphs = glyphs.size();
    std::vector<std::uint8_t> marks(n_glyphs, 0);
    for (const Replaced& r : replaced)
        if (r.glyph && *r.glyph < n_glyphs) marks[*r.glyph] = 1;
    auto cell = [](float v) -> std::int64_t {
        const double c = std::floor(double(v) / 8);
        if (std::isnan(c)) return 0;
        if (c >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
        if (c <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
        return static_cast<std::int64_t>(c);
    };
    std::map<std::pair<std::int64_t, std::int64_t>, std::vector<std::size_t>> grid;
    for (std::size_t i = 0; i < n_glyphs; ++i)
        if (!marks[i]) grid[{cell(glyphs[i].glyph.rect.x0), cell(glyphs[i].glyph.rect.y0)}].push_back(i);

    struct Match {
        std::size_t start, end, index;
    };
    std::vector<Match> matches;
    std::uint64_t work = 4194304;
    bool stop = false;
    for (std::size_t ri = 0; ri < replaced.size() && !stop; ++ri) {
        const Replaced& r = replaced[ri];
        const std::size_t n = r.drawn.size();
        if (n == 0) continue;
        const Box& o0 = r.drawn[0].second;
        const float t0 = 0.2f * std::max(height(o0), 0.1f);
        const std::int64_t x_lo = cell(o0.x0 - t0), x_hi = cell(o0.x0 + t0);
        const std::int64_t y_lo = cell(o0.y0 - t0), y_hi = cell(o0.y0 + t0);
        const double cells = (double(x_hi) - double(x_lo) + 1) * (double(y_hi) - double(y_lo) + 1);
        if (!(cells <= 4096)) continue;
        for (std::int64_t x = x_lo; x <= x_hi && !stop; ++x) {
            for (std::int64_t y = y_lo; y <= y_hi && !stop; ++y) {
                if (work == 0) {
                    stop = true;
                    break;
                }
                --work;
                const auto found = grid.find({x, y});
                if (found == grid.end()) continue;
                for (const std::size_t s : found->second) {
                    if (work <= 2 * n) {
                        stop = true;
                        break;
                    }
                    bool ok = s + n <= n_glyphs;
                    for (std::size_t i = 0; ok && i < n; ++i) {
                        const CapturedGlyph& g = glyphs[s + i];
                        const auto& [text, box] = r.drawn[i];
                        const float t = 0.2f * std::max(height(box), 0.1f);
                        ok = !marks[s + i] && g.glyph.text == text &&
                             std::fabs(g.glyph.rect.x0 - box.x0) < t &&
                             std::fabs(g.glyph.rect.y0 - box.y0) < t;
                    }
                    work -= 2 * n + 1;
                    if (!ok) continue;
                    for (std::size_t i = 0; i < n; ++i) marks[s + i] = 1;
                    matches.push_back({s, s + n, ri});
                }
            }
        }
    }
    if (matches.empty()) return;
    std::stable_sort(matches.begin(), matches.end(),
                     [](const Match& a, const Match& b) { return a.start < b.start; });
    // The rebuild renumbers the glyphs; the position lists follow them.
    constexpr std::size_t kGone = std::numeric_limits<std::size_t>::max();
    std::vector<std::size_t> remap(n_glyphs, kGone);
    std::vector<CapturedGlyph> rebuilt;
    auto copy = [&](std::size_t i) {
        remap[i] = rebuilt.size();
        rebuilt.push_back(glyphs[i]);
    };
    std::uint64_t text_budget = 4194304;
    std::size_t at = 0;
    for (const Match& m : matches) {
        for (; at < m.start; ++at) copy(at);
        const std::string& text = replaced[m.index].text;
        const std::span<const CapturedGlyph> run(glyphs.data() + m.start, m.end - m.start);
        if (text_budget < text.size()) {
            for (std::size_t i = m.start; i < m.end; ++i) copy(i);
        } else {
            text_budget -= text.size();
            if (has_visible(text)) {
                if (auto merged = merge(run, text)) {
                    remap[m.start] = rebuilt.size();
                    rebuilt.push_back(std::move(*merged));
                } else {
                    for (std::size_t i = m.start; i < m.end; ++i) copy(i);
                }
            }
        }
        at = std::max(m.end, m.start + 1);
    }
    for (; at < n_glyphs; ++at) copy(at);
    glyphs = std::move(rebuilt);
    auto remap_set = [&](std::unordered_set<std::size_t>& set) {
        std::unordered_set<std::size_t> out;
        for (const std::size_t p : set)
            if (p < n_glyphs && remap[p] != kGone) out.insert(remap[p]);
        set = std::move(out);
    };
    remap_set(ocr_glyphs);
    remap_set(ocr_replacements);
    std::vector<std::size_t> kept_unmapped;
    for (const std::size_t p : unmapped)
        if (p < n_glyphs && remap[p] != kGone) kept_unmapped.push_back(remap[p]);
    unmapped = std::move(kept_unmapped);
    for (Replaced& r : replaced)
        if (r.glyph) r.glyph = *r.glyph < n_glyphs && remap[*r.glyph] != kGone ? std::optional(remap[*r.glyph]) : std::nullopt;
}

} // namespace quillery::text
