#include "filters/predictor.hpp"

#include <fmt/format.h>

#include <cstdlib>
#include <limits>

#include "filters/codec.hpp"

namespace quillery::filters::predictor {
namespace {

constexpr std::int64_t tiff = 2;
constexpr std::int64_t png_first = 10;
constexpr std::int64_t png_optimum = 15;
constexpr std::uint8_t png_paeth = 4;

bool is_png(std::int64_t predictor) {
    return predictor >= png_first && predictor <= png_optimum;
}

std::uint8_t paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return static_cast<std::uint8_t>(a);
    if (pb <= pc) return static_cast<std::uint8_t>(b);
    return static_cast<std::uint8_t>(c);
}

// Undoes PNG filter `type` on `len` bytes from src into dst; `prev` is the
// previous decoded row, or null for the first row (all zeros). dst may lie
// before src in the same buffer: each byte is read before anything is
// written over it.
void unfilter_row(std::uint8_t type, std::uint8_t* dst, const std::uint8_t* src,
                  const std::uint8_t* prev, std::size_t len, std::size_t bpp) {
    const auto b_at = [&](std::size_t j) -> int { return prev ? prev[j] : 0; };
    switch (type) {
    case 0:
        for (std::size_t j = 0; j < len; ++j) dst[j] = src[j];
        break;
    case 1:
        for (std::size_t j = 0; j < len; ++j) {
            dst[j] = static_cast<std::uint8_t>(src[j] + (j >= bpp ? dst[j - bpp] : 0));
        }
        break;
    case 2:
        if (prev == nullptr) {
            for (std::size_t j = 0; j < len; ++j) dst[j] = src[j];
        } else {
            for (std::size_t j = 0; j < len; ++j)
                dst[j] = static_cast<std::uint8_t>(src[j] + prev[j]);
        }
        break;
    case 3:
        for (std::size_t j = 0; j < len; ++j) {
            const int a = j >= bpp ? dst[j - bpp] : 0;
            dst[j] = static_cast<std::uint8_t>(src[j] + (a + b_at(j)) / 2);
        }
        break;
    default:
        for (std::size_t j = 0; j < len; ++j) {
            const int a = j >= bpp ? dst[j - bpp] : 0;
            const int c = j >= bpp ? b_at(j - bpp) : 0;
            dst[j] = static_cast<std::uint8_t>(src[j] + paeth(a, b_at(j), c));
        }
        break;
    }
}

// PNG decoding in place: the output (one byte shorter per row) is written
// over the input from the front.
std::expected<ByteVector, Failure> png_decode(const RowLayout& l, ByteVector data,
                                              std::string_view filter_name) {
    const std::size_t n = data.size();
    const std::uint64_t chunk_max = l.row_bytes + 1;
    std::size_t in = 0, out = 0;
    bool first = true;
    while (in < n) {
        const auto chunk = static_cast<std::size_t>(std::min<std::uint64_t>(chunk_max, n - in));
        const std::uint8_t type = data[in];
        if (type > png_paeth) {
            data.resize(out);
            return detail::corrupt(filter_name, std::move(data),
                                   fmt::format("invalid PNG filter type {}", type));
        }
        // Every row before the last is complete, so the previous row is the
        // row_bytes bytes before this one's output.
        const std::uint8_t* prev =
            first ? nullptr : data.data() + out - static_cast<std::size_t>(l.row_bytes);
        unfilter_row(type, data.data() + out, data.data() + in + 1, prev, chunk - 1,
                     static_cast<std::size_t>(l.bytes_per_pixel));
        in += chunk;
        out += chunk - 1;
        first = false;
    }
    data.resize(out);
    return data;
}

// Reads and writes samples of 1, 2 or 4 bits inside their bytes.
struct PackedRow {
    std::uint8_t* row;
    unsigned bits;
    unsigned get(std::size_t i) const {
        const std::size_t bit = i * bits;
        const unsigned shift = 8 - bits - static_cast<unsigned>(bit % 8);
        return (row[bit / 8] >> shift) & ((1u << bits) - 1);
    }
    void set(std::size_t i, unsigned v) const {
        const std::size_t bit = i * bits;
        const unsigned shift = 8 - bits - static_cast<unsigned>(bit % 8);
        const unsigned mask = ((1u << bits) - 1) << shift;
        row[bit / 8] = static_cast<std::uint8_t>((row[bit / 8] & ~mask) | ((v << shift) & mask));
    }
};

// Applies (encode) or undoes (decode) TIFF predictor 2 in place.
void tiff_apply(const RowLayout& l, ByteVector& data, bool encode) {
    const std::size_t n = data.size();
    const auto colors = static_cast<std::size_t>(l.colors);
    const auto bits = static_cast<unsigned>(l.bits_per_component);
    for (std::size_t start = 0; start < n; start += static_cast<std::size_t>(l.row_bytes)) {
        const auto len = static_cast<std::size_t>(std::min<std::uint64_t>(l.row_bytes, n - start));
        const auto samples =
            static_cast<std::size_t>(std::min<std::uint64_t>(l.samples_per_row, len * 8 / bits));
        if (samples <= colors) continue;
        std::uint8_t* row = data.data() + start;
        // Decoding runs forwards over decoded samples, encoding backwards over
        // samples not yet changed.
        const auto each = [&](auto&& step) {
            if (encode) {
                for (std::size_t i = samples - 1; i >= colors; --i) step(i);
            } else {
                for (std::size_t i = colors; i < samples; ++i) step(i);
            }
        };
        if (bits == 8) {
            each([&](std::size_t i) {
                row[i] = static_cast<std::uint8_t>(encode ? row[i] - row[i - colors]
                                                          : row[i] + row[i - colors]);
            });
        } else if (bits == 16) {
            each([&](std::size_t i) {
                const unsigned x = row[2 * i] << 8 | row[2 * i + 1];
                const unsigned y = row[2 * (i - colors)] << 8 | row[2 * (i - colors) + 1];
                const unsigned v = encode ? x - y : x + y;
                row[2 * i] = static_cast<std::uint8_t>(v >> 8);
                row[2 * i + 1] = static_cast<std::uint8_t>(v);
            });
        } else {
            const PackedRow packed{row, bits};
            each([&](std::size_t i) {
                const unsigned x = packed.get(i), y = packed.get(i - colors);
                packed.set(i, encode ? x - y : x + y);
            });
        }
    }
}

std::uint64_t filtered_cost(const ByteVector& candidate) {
    std::uint64_t cost = 0;
    for (std::size_t j = 1; j < candidate.size(); ++j) {
        cost += static_cast<std::uint64_t>(std::abs(static_cast<std::int8_t>(candidate[j])));
    }
    return cost;
}

ByteVector png_encode(const RowLayout& l, std::int64_t predictor, ByteSpan data) {
    const std::size_t n = data.size();
    const auto row_bytes = static_cast<std::size_t>(std::min<std::uint64_t>(l.row_bytes, n));
    const auto bpp = static_cast<std::size_t>(l.bytes_per_pixel);
    ByteVector out;
    if (n == 0) return out;
    out.reserve(n + (n + row_bytes - 1) / row_bytes);
    const ByteVector zeros(row_bytes, 0);
    ByteVector best, trial;
    ByteSpan previous = zeros;
    for (std::size_t start = 0; start < n; start += row_bytes) {
        const ByteSpan row = data.subspan(start, std::min(row_bytes, n - start));
        if (predictor != png_optimum) {
            png_filter(static_cast<std::uint8_t>(predictor - png_first), row, previous, bpp, out);
        } else {
            std::uint64_t best_cost = std::numeric_limits<std::uint64_t>::max();
            for (std::uint8_t type = 0; type <= png_paeth; ++type) {
                trial.clear();
                png_filter(type, row, previous, bpp, trial);
                const std::uint64_t cost = filtered_cost(trial);
                if (cost < best_cost) {
                    best_cost = cost;
                    std::swap(best, trial);
                }
            }
            out.insert(out.end(), best.begin(), best.end());
        }
        previous = row;
    }
    return out;
}

} // namespace

std::expected<RowLayout, std::string> layout(const Params& p) {
    const std::int64_t bpc = p.bits_per_component;
    if (bpc != 1 && bpc != 2 && bpc != 4 && bpc != 8 && bpc != 16) {
        return std::unexpected(fmt::format("invalid BitsPerComponent {}", bpc));
    }
    if (p.colors < 1 || p.colors > max_colors) {
        return std::unexpected(fmt::format("invalid Colors {}", p.colors));
    }
    if (p.columns < 1) return std::unexpected(fmt::format("invalid Columns {}", p.columns));
    std::uint64_t samples = 0, bits = 0;
    if (__builtin_mul_overflow(static_cast<std::uint64_t>(p.columns),
                               static_cast<std::uint64_t>(p.colors), &samples) ||
        __builtin_mul_overflow(samples, static_cast<std::uint64_t>(bpc), &bits)) {
        return std::unexpected(fmt::format("Columns {} too large", p.columns));
    }
    RowLayout l;
    l.bits_per_component = static_cast<std::uint64_t>(bpc);
    l.colors = static_cast<std::uint64_t>(p.colors);
    l.bytes_per_pixel = std::max<std::uint64_t>(1, (l.colors * l.bits_per_component + 7) / 8);
    l.row_bytes = bits / 8 + (bits % 8 != 0 ? 1 : 0);
    l.samples_per_row = samples;
    return l;
}

void png_filter(std::uint8_t type, ByteSpan row, ByteSpan previous, std::size_t bpp,
                ByteVector& out) {
    out.push_back(type);
    const std::size_t len = row.size();
    for (std::size_t j = 0; j < len; ++j) {
        const int x = row[j];
        const int a = j >= bpp ? row[j - bpp] : 0;
        const int b = previous[j];
        const int c = j >= bpp ? previous[j - bpp] : 0;
        int prediction = 0;
        switch (type) {
        case 0: break;
        case 1: prediction = a; break;
        case 2: prediction = b; break;
        case 3: prediction = (a + b) / 2; break;
        default: prediction = paeth(a, b, c); break;
        }
        out.push_back(static_cast<std::uint8_t>(x - prediction));
    }
}

std::expected<ByteVector, Failure> decode(const Params& params, ByteVector data,
                                          std::string_view filter_name) {
    const std::int64_t p = params.predictor;
    if (p == 1) return data;
    if (p != tiff && !is_png(p)) {
        return detail::corrupt(filter_name, {}, fmt::format("invalid Predictor {}", p));
    }
    auto l = layout(params);
    if (!l) return detail::corrupt(filter_name, {}, std::move(l).error());
    if (p == tiff) {
        tiff_apply(*l, data, false);
        return data;
    }
    return png_decode(*l, std::move(data), filter_name);
}

std::expected<ByteVector, FilterError> encode(const Params& params, ByteSpan data) {
    const std::int64_t p = params.predictor;
    if (p == 1) return ByteVector(data.begin(), data.end());
    if (p != tiff && !is_png(p)) {
        return std::unexpected(FilterError::unsupported(fmt::format("Predictor {}", p)));
    }
    auto l = layout(params);
    if (!l) return std::unexpected(FilterError::unsupported(std::move(l).error()));
    if (p == tiff) {
        ByteVector copy(data.begin(), data.end());
        tiff_apply(*l, copy, true);
        return copy;
    }
    return png_encode(*l, p, data);
}

} // namespace quillery::filters::predictor
