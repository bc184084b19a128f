#include "docking/tab_fit.hpp"

#include "docking/model.hpp"

#include <algorithm>
#include <cmath>

namespace quillery::docking {

namespace {

float sane(float v) { return std::isfinite(v) ? std::clamp(v, 0.0F, max_extent) : 0.0F; }

float width_at(std::span<const float> w, std::size_t i) { return i < w.size() ? sane(w[i]) : 0.0F; }

} // namespace

std::vector<std::pair<std::size_t, float>> squeeze(std::span<const float> widths,
                                                   std::span<const std::size_t> indices,
                                                   float available, float min_width) {
    std::vector<std::pair<std::size_t, float>> out;
    if (indices.empty())
        return out;
    available = sane(available);
    min_width = sane(min_width);
    float hi = min_width;
    double total = 0;
    for (std::size_t i : indices) {
        hi = std::max(hi, width_at(widths, i));
        total += width_at(widths, i);
    }
    float lo = min_width;
    auto capped = [&](std::size_t i, float cap) {
        float w = width_at(widths, i);
        return std::min(w, std::max(cap, std::min(w, min_width)));
    };
    float cap = hi;
    if (total > double(available)) {
        for (int step = 0; step < 32; ++step) {
            float mid = (hi - lo) * 0.5F + lo;
            double sum = 0;
            for (std::size_t i : indices)
                sum += capped(i, mid);
            if (double(available) >= sum)
                lo = mid;
            else
                hi = mid;
        }
        cap = lo;
    }
    float remaining = available;
    for (std::size_t i : indices) {
        float w = std::min(capped(i, cap), remaining);
        out.emplace_back(i, w);
        remaining = std::max(remaining - w, 0.0F);
    }
    return out;
}

TabFit fit(std::span<const float> widths, std::size_t active, float available, float min_width,
           float overflow_width) {
    TabFit out;
    std::size_t n = widths.size();
    if (n == 0)
        return out;
    available = sane(available);
    min_width = sane(min_width);
    overflow_width = sane(overflow_width);
    double natural = 0;
    double least = 0;
    for (std::size_t i = 0; i < n; ++i) {
        natural += width_at(widths, i);
        least += std::min(width_at(widths, i), min_width);
    }
    std::vector<std::size_t> all(n);
    for (std::size_t i = 0; i < n; ++i)
        all[i] = i;
    if (double(available) >= natural) {
        for (std::size_t i = 0; i < n; ++i)
            out.visible.emplace_back(i, width_at(widths, i));
        return out;
    }
    if (n == 1) {
        out.visible.emplace_back(0, available);
        return out;
    }
    if (double(available) >= least) {
        out.visible = squeeze(widths, all, available, min_width);
        return out;
    }
    float ow = std::min(overflow_width, available);
    float budget = available - ow;
    std::size_t a = std::min(active, n - 1);
    std::vector<bool> taken(n, false);
    taken[a] = true;
    double acc = std::min(width_at(widths, a), min_width);
    for (std::size_t i = 0; i < n; ++i) {
        if (i == a)
            continue;
        double m = std::min(width_at(widths, i), min_width);
        if (acc + m <= double(budget)) {
            taken[i] = true;
            acc += m;
        }
    }
    std::vector<std::size_t> chosen;
    for (std::size_t i = 0; i < n; ++i)
        (taken[i] ? chosen : out.overflow).push_back(i);
    out.visible = squeeze(widths, chosen, budget, min_width);
    out.overflow_width = ow;
    return out;
}

} // namespace quillery::docking
