#include "raster/glyph_stamps.hpp"

#include <cmath>
#include <cstring>

#include "raster/renderer.hpp"

namespace quillery::raster {

std::size_t StampKeyHash::operator()(const StampKey& key) const noexcept {
    std::uint64_t h = 0;
    std::memcpy(&h, key.glyph.data(), sizeof h);
    for (double d : key.linear) {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &d, sizeof bits);
        h = (h ^ bits) * 0x100000001b3ULL;
    }
    h ^= std::uint64_t(key.sub_x) << 8 | key.sub_y;
    return static_cast<std::size_t>(h * 0x9E3779B97F4A7C15ULL);
}

int stamp_positions(double em) {
    if (!(em < whole_pixel_em)) return 1;
    return em < half_pixel_em ? 4 : 2;
}

SharedGlyphStamp GlyphStampCache::find(const StampKey& key) {
    auto it = map_.find(key);
    if (it == map_.end()) return nullptr;
    order_.splice(order_.begin(), order_, it->second.position);
    return it->second.stamp;
}

void GlyphStampCache::insert(const StampKey& key, SharedGlyphStamp stamp) {
    if (!stamp || map_.contains(key)) return;
    const std::size_t bytes = stamp->coverage.size() + sizeof(GlyphStamp);
    if (bytes > cap_) return;
    order_.push_front(key);
    map_.emplace(key, Entry{std::move(stamp), order_.begin()});
    held_ += bytes;
    while (held_ > cap_ && !order_.empty()) {
        auto it = map_.find(order_.back());
        held_ -= it->second.stamp->coverage.size() + sizeof(GlyphStamp);
        map_.erase(it);
        order_.pop_back();
    }
}

bool Renderer::fill_glyph_stamp(const graphics::Glyph& glyph, const graphics::OutlinePath& outline,
                                const Matrix& full, const Paint& paint) {
    if (paint.is_pattern() || shape_pass_ || canvas_.aliasing_threshold() ||
        !canvas_.config().anti_alias || canvas_.resolution() != 1)
        return false;
    if (!std::isfinite(full.a) || !std::isfinite(full.b) || !std::isfinite(full.c) ||
        !std::isfinite(full.d) || !std::isfinite(full.e) || !std::isfinite(full.f))
        return false;
    // Positions beyond this are left to the path fill (whole-pixel offsets
    // must stay exact in 32 bits).
    constexpr double max_position = 1'000'000;
    if (std::abs(full.e) > max_position || std::abs(full.f) > max_position) return false;
    // Glyph space is 1000 units an em.
    const double em = std::sqrt(std::abs(full.a * full.d - full.b * full.c)) * 1000;
    const int steps = stamp_positions(em);
    auto snap = [steps](double v, double& whole) {
        whole = std::floor(v);
        int q = static_cast<int>(std::floor((v - whole) * steps + 0.5));
        if (q >= steps) {
            whole += 1;
            q = 0;
        }
        return q * (4 / steps);
    };
    double ix = 0, iy = 0;
    const int sub_x = snap(full.e, ix);
    const int sub_y = snap(full.f, iy);
    StampKey key;
    key.glyph = glyph.cache_key();
    key.linear = {full.a, full.b, full.c, full.d};
    key.sub_x = static_cast<std::uint8_t>(sub_x);
    key.sub_y = static_cast<std::uint8_t>(sub_y);

    SharedGlyphStamp stamp = stamps_->find(key);
    if (!stamp) {
        const Matrix local{full.a, full.b, full.c, full.d, sub_x / 4.0, sub_y / 4.0};
        graphics::Path placed = outline.transformed(local);
        const auto box = placed.bounds();
        if (!box) return false;
        const double left = std::floor(box->x0), top = std::floor(box->y0);
        const double right = std::ceil(box->x1), bottom = std::ceil(box->y1);
        if (!(right - left <= max_stamp_side) || !(bottom - top <= max_stamp_side)) return false;
        auto made = std::make_shared<GlyphStamp>();
        made->left = static_cast<std::int32_t>(left);
        made->top = static_cast<std::int32_t>(top);
        made->width = static_cast<std::uint32_t>(right - left);
        made->height = static_cast<std::uint32_t>(bottom - top);
        if (made->width > 0 && made->height > 0) {
            placed.transform(Matrix{1, 0, 0, 1, -left, -top});
            made->coverage = raster::Canvas::coverage_of(placed, made->width, made->height);
            made->stride = raster::Canvas::coverage_stride(made->width);
            if (made->coverage.empty()) return false;
        }
        stamp = made;
        stamps_->insert(key, stamp);
    }
    if (stamp->coverage.empty()) return true;
    const std::int32_t x = static_cast<std::int32_t>(ix) + stamp->left;
    const std::int32_t y = static_cast<std::int32_t>(iy) + stamp->top;
    if (x >= std::int32_t(width()) || y >= std::int32_t(height()) ||
        x + std::int64_t(stamp->width) <= 0 || y + std::int64_t(stamp->height) <= 0)
        return true;
    const PaintOutcome outcome = set_paint(replaced(paint, true), outline, false);
    if (outcome.kind != PaintOutcome::Kind::Unclipped)
        return outcome.kind == PaintOutcome::Kind::Skip;
    canvas_.fill_coverage(stamp->coverage.data(), stamp->stride, stamp->width, stamp->height, x, y);
    return true;
}

} // namespace quillery::raster
