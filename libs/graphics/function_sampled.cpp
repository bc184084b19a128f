// Sampled functions (type 0): a table of output values at the points of a
// grid over the inputs, read from the stream's bits and interpolated
// multilinearly between grid points.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "graphics/function_parse.hpp"

namespace quillery::graphics::detail {

namespace {

class Sampled final : public Function {
public:
    Sampled(Common common, std::size_t n, std::vector<std::uint32_t> size,
            std::vector<Interval> encode, std::vector<float> samples)
        : Function(Type::Sampled, std::move(common.domain), std::move(common.range), n)
        , size_(std::move(size))
        , encode_(std::move(encode))
        , samples_(std::move(samples)) {
        // Grid points of the first input are adjacent in the table.
        std::size_t stride = outputs();
        stride_.resize(size_.size());
        for (std::size_t i = 0; i < size_.size(); ++i) {
            stride_[i] = stride;
            stride *= size_[i];
        }
    }

private:
    bool compute(const double* in, double* out) const override {
        const std::size_t m = inputs();
        const std::size_t n = outputs();
        std::size_t base = 0;
        std::size_t active[max_sampled_inputs];
        double fraction[max_sampled_inputs];
        std::size_t count = 0;
        for (std::size_t i = 0; i < m; ++i) {
            const Interval d = domain()[i];
            const Interval e = encode_[i];
            double x = d.max == d.min ? e.min
                                      : e.min + (in[i] - d.min) * (e.max - e.min) / (d.max - d.min);
            const double last = static_cast<double>(size_[i] - 1);
            x = std::isnan(x) ? 0.0 : std::clamp(x, 0.0, last);
            double whole = std::floor(x);
            if (whole >= last) whole = last;
            const double f = x - whole;
            base += static_cast<std::size_t>(whole) * stride_[i];
            if (f > 0) {
                active[count] = i;
                fraction[count] = f;
                ++count;
            }
        }
        for (std::size_t j = 0; j < n; ++j) out[j] = 0;
        const std::size_t corners = std::size_t{1} << count;
        for (std::size_t c = 0; c < corners; ++c) {
            double weight = 1;
            std::size_t at = base;
            for (std::size_t b = 0; b < count; ++b) {
                if (c & (std::size_t{1} << b)) {
                    weight *= fraction[b];
                    at += stride_[active[b]];
                } else {
                    weight *= 1 - fraction[b];
                }
            }
            for (std::size_t j = 0; j < n; ++j) out[j] += weight * samples_[at + j];
        }
        return true;
    }

    std::vector<std::uint32_t> size_;
    std::vector<Interval> encode_;
    std::vector<float> samples_;
    std::vector<std::size_t> stride_;
};

// The value at bit position `at` of `bits` bits, most significant bit first;
// bits past the end of the data read as 0.
std::uint32_t read_bits(const cos::ByteVector& data, std::uint64_t at, unsigned bits) {
    std::uint64_t v = 0;
    for (unsigned b = 0; b < bits;) {
        const std::uint64_t pos = at + b;
        const unsigned offset = static_cast<unsigned>(pos % 8);
        const unsigned take = std::min(8 - offset, bits - b);
        const std::uint64_t index = pos / 8;
        const unsigned byte = index < data.size() ? data[static_cast<std::size_t>(index)] : 0;
        v = (v << take) | ((byte >> (8 - offset - take)) & ((1u << take) - 1));
        b += take;
    }
    return static_cast<std::uint32_t>(v);
}

bool valid_bits(std::int64_t bits) {
    switch (bits) {
    case 1:
    case 2:
    case 4:
    case 8:
    case 12:
    case 16:
    case 24:
    case 32: return true;
    default: return false;
    }
}

} // namespace

GraphicsResult<SharedFunction> make_sampled(FunctionParser& parser, const cos::Stream& stream,
                                            Common common) {
    const cos::Document& doc = parser.doc();
    const cos::Dict& dict = stream.dict;
    const std::size_t m = common.domain.size();
    const std::size_t n = common.range.size();
    if (m > max_sampled_inputs)
        return fail(
            fmt::format("A sampled function takes {} inputs, more than {}", m, max_sampled_inputs));
    if (n == 0) return fail("A sampled function has no Range");

    auto size_numbers = number_array(doc, dict, "Size");
    if (!size_numbers || size_numbers->size() != m)
        return fail(fmt::format("A sampled function of {} inputs needs {} Size numbers", m, m));
    std::vector<std::uint32_t> size(m);
    std::uint64_t values = n;
    for (std::size_t i = 0; i < m; ++i) {
        const double s = (*size_numbers)[i];
        if (!(s >= 1) || s != std::trunc(s) || s > static_cast<double>(max_sampled_values))
            return fail("A sampled function's Size is not a positive whole number");
        size[i] = static_cast<std::uint32_t>(s);
        values *= size[i];
        if (values > max_sampled_values)
            return fail(fmt::format("A sampled function has more than {} sample values",
                                    max_sampled_values));
    }

    Resolved bits_value = entry(doc, dict, "BitsPerSample");
    std::optional<std::int64_t> bits = bits_value ? bits_value->as_int() : std::nullopt;
    if (!bits || !valid_bits(*bits))
        return fail("A sampled function's BitsPerSample is not 1, 2, 4, 8, 12, 16, 24 or 32");

    std::vector<Interval> encode(m);
    for (std::size_t i = 0; i < m; ++i) encode[i] = {0, static_cast<double>(size[i] - 1)};
    if (dict.contains("Encode")) {
        auto pairs = interval_array(doc, dict, "Encode");
        if (!pairs || pairs->size() != m)
            return fail(
                fmt::format("A sampled function of {} inputs needs {} Encode numbers", m, 2 * m));
        encode = std::move(*pairs);
    }
    std::vector<Interval> decode = common.range;
    if (dict.contains("Decode")) {
        auto pairs = interval_array(doc, dict, "Decode");
        if (!pairs || pairs->size() != n)
            return fail(
                fmt::format("A sampled function of {} outputs needs {} Decode numbers", n, 2 * n));
        decode = std::move(*pairs);
    }
    for (const auto* list : {&encode, &decode}) {
        for (const Interval& p : *list) {
            if (!std::isfinite(p.min) || !std::isfinite(p.max))
                return fail("A sampled function's Encode or Decode is not finite");
        }
    }

    // A short table reads as zeros where it ends; bytes past the table are ignored.
    cos::ByteVector data =
        QTRY(parser.stream_data(stream, max_function_stream_bytes, "A sampled function's table"));
    // Values are adjacent in the bit stream, with no padding anywhere.
    const unsigned width = static_cast<unsigned>(*bits);
    const double top = std::ldexp(1.0, static_cast<int>(width)) - 1;
    std::vector<float> samples(values);
    for (std::uint64_t i = 0; i < values; ++i) {
        const Interval d = decode[i % n];
        const std::uint32_t raw = read_bits(data, i * width, width);
        samples[i] = static_cast<float>(d.min + raw * (d.max - d.min) / top);
    }
    return std::make_shared<const Sampled>(std::move(common), n, std::move(size), std::move(encode),
                                           std::move(samples));
}

} // namespace quillery::graphics::detail
