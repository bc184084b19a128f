#include "compare/visual_regions.hpp"

#include <algorithm>
#include <cstdlib>

namespace quillery::compare {
namespace {

constexpr std::uint64_t kBytesPerPixel = 4;

// Whether pixel offsets p (in a) and q (in b) differ by more than the
// threshold in one of the colour channels; stops at the first that does.
bool differs(const std::uint8_t* p, const std::uint8_t* q, int threshold) {
    for (int c = 0; c < 3; ++c)
        if (std::abs(int(p[c]) - int(q[c])) > threshold) return true;
    return false;
}

} // namespace

std::vector<Region> visual_regions(const RasterView& a, const RasterView& b,
                                   std::uint8_t threshold) {
    std::vector<Region> regions;
    if (a.width == 0 || a.height == 0 || b.width == 0 || b.height == 0) return regions;

    // Only pixels whose colour bytes lie inside a's buffer can be marked, so
    // the scan and the grid cover those rows and columns alone. This keeps a
    // raster whose stated size exceeds its buffer from costing memory and time
    // for pixels that count as unchanged anyway.
    const std::uint64_t complete_pixels = (a.pixels.size() + 1) / kBytesPerPixel;
    // Pixel i is inside when i * 4 + 3 <= size, that is i < (size + 1) / 4.
    const std::uint64_t width = std::min<std::uint64_t>(a.width, complete_pixels);
    const std::uint64_t height =
        std::min<std::uint64_t>(a.height, (complete_pixels + a.width - 1) / a.width);
    if (width == 0 || height == 0) return regions;

    const std::uint64_t cols = (width + kCellSize - 1) / kCellSize;
    const std::uint64_t rows = (height + kCellSize - 1) / kCellSize;
    std::vector<std::uint8_t> marked(cols * rows, 0);

    // Column of b sampled by each column of a.
    std::vector<std::uint64_t> b_column(width);
    for (std::uint64_t x = 0; x < width; ++x) b_column[x] = x * b.width / a.width;

    const std::uint8_t* pa = a.pixels.data();
    const std::uint8_t* pb = b.pixels.data();
    for (std::uint64_t y = 0; y < height; ++y) {
        const std::uint64_t a_row = y * a.width * kBytesPerPixel;
        const std::uint64_t b_row = (y * b.height / a.height) * b.width * kBytesPerPixel;
        std::uint8_t* cells = &marked[(y / kCellSize) * cols];
        for (std::uint64_t x = 0; x < width; ++x) {
            std::uint8_t& cell = cells[x / kCellSize];
            if (cell) continue; // a marked cell stays marked
            const std::uint64_t ia = a_row + x * kBytesPerPixel;
            const std::uint64_t ib = b_row + b_column[x] * kBytesPerPixel;
            if (ia + 3 > a.pixels.size() || ib + 3 > b.pixels.size()) continue;
            if (differs(pa + ia, pb + ib, threshold)) cell = 1;
        }
    }

    // Flood fill over the marked cells with a stack; cells within the join
    // distance across and down are connected.
    std::vector<std::uint8_t> visited(cols * rows, 0);
    std::vector<std::uint64_t> stack;
    const std::int64_t reach = kJoinDistance;
    for (std::uint64_t start = 0; start < marked.size(); ++start) {
        if (!marked[start] || visited[start]) continue;
        visited[start] = 1;
        stack.push_back(start);
        std::uint64_t min_col = start % cols, max_col = min_col;
        std::uint64_t min_row = start / cols, max_row = min_row;
        while (!stack.empty()) {
            const std::uint64_t cell = stack.back();
            stack.pop_back();
            const std::int64_t col = static_cast<std::int64_t>(cell % cols);
            const std::int64_t row = static_cast<std::int64_t>(cell / cols);
            min_col = std::min<std::uint64_t>(min_col, col);
            max_col = std::max<std::uint64_t>(max_col, col);
            min_row = std::min<std::uint64_t>(min_row, row);
            max_row = std::max<std::uint64_t>(max_row, row);
            for (std::int64_t r = row - reach; r <= row + reach; ++r) {
                if (r < 0 || r >= static_cast<std::int64_t>(rows)) continue;
                for (std::int64_t c = col - reach; c <= col + reach; ++c) {
                    if (c < 0 || c >= static_cast<std::int64_t>(cols)) continue;
                    const std::uint64_t next =
                        static_cast<std::uint64_t>(r) * cols + static_cast<std::uint64_t>(c);
                    if (!marked[next] || visited[next]) continue;
                    visited[next] = 1;
                    stack.push_back(next);
                }
            }
        }
        regions.push_back(Region{
            static_cast<std::uint32_t>(min_col * kCellSize),
            static_cast<std::uint32_t>(min_row * kCellSize),
            static_cast<std::uint32_t>(std::min<std::uint64_t>((max_col + 1) * kCellSize, a.width)),
            static_cast<std::uint32_t>(
                std::min<std::uint64_t>((max_row + 1) * kCellSize, a.height)),
        });
    }
    return regions;
}

} // namespace quillery::compare
