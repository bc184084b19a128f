#include "interpreter/image_decode.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

#include "cos/stream_filters.hpp"
#include "filters/filters.hpp"
#include "graphics/color_space.hpp"
#include "graphics/function.hpp"
#include "interpreter/image_stream.hpp"
#include "interpreter/x_object.hpp"

namespace quillery::interpreter {

namespace {

using graphics::ColorSpace;
using graphics::ColorSpaceKind;
using graphics::Interval;

// Pixels converted per call of the colour space: bounds the scratch of the
// per-sample paths whatever the image's width.
constexpr std::size_t chunk_pixels = 4096;

// Table path: at most 16 bits a pixel, so at most 65,536 codes.
constexpr unsigned max_table_bits = 16;

struct DecodeContext {
    ImageStreamData stream;
    graphics::SharedColorSpace space;
    std::array<float, 2> scale{1.0f, 1.0f};
    std::vector<Interval> decode;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint8_t bits = 8;
};

void warn_decode_failure(const ImageXObject& image) {
    if (image.warning_sink && *image.warning_sink)
        (*image.warning_sink)(InterpreterWarning::ImageDecodeFailure);
}

// A buffer of `size` zero bytes, or none when the memory cannot be had.
template <class T>
bool try_resize(std::vector<T>& v, std::uint64_t size) {
    if (size > v.max_size()) return false;
    try {
        v.resize(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    return true;
}

const ColorSpace& looked_through(const ColorSpace& space) {
    if (space.kind() == ColorSpaceKind::Pattern && space.base()) return *space.base();
    return space;
}

bool same_pairs(std::span<const Interval> pairs, const std::vector<Interval>& reference,
                bool inverted) {
    if (pairs.size() != reference.size()) return false;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        const float lo = static_cast<float>(reference[i].min);
        const float hi = static_cast<float>(reference[i].max);
        const float want_min = inverted ? hi : lo;
        const float want_max = inverted ? lo : hi;
        if (static_cast<float>(pairs[i].min) != want_min ||
            static_cast<float>(pairs[i].max) != want_max)
            return false;
    }
    return true;
}

// Whether the pairs are the space's default (false) or inverted default
// (true) decode array; none when neither.
std::optional<bool> default_or_inverted(const DecodeContext& ctx) {
    const std::vector<Interval> d = ctx.space->default_decode(ctx.bits);
    if (same_pairs(ctx.decode, d, false)) return false;
    if (same_pairs(ctx.decode, d, true)) return true;
    return std::nullopt;
}

bool has_transfer(const ImageXObject& image) {
    return image.transfer && !image.transfer->functions.empty();
}

bool smask_in_data(const ImageXObject& image) {
    graphics::Resolved v = graphics::entry(*image.document, image.dict(), "SMaskInData");
    const auto i = v ? v->as_int() : std::nullopt;
    return i && *i == 1;
}

std::optional<DecodeContext> decode_context(const ImageXObject& image, Target target) {
    if (!image.document || !image.stream || !image.stream->as_stream()) return std::nullopt;
    if (image.width == 0 || image.height == 0 ||
        static_cast<std::uint64_t>(image.width) * image.height > max_image_pixels) {
        warn_decode_failure(image);
        return std::nullopt;
    }
    const cos::Document& doc = *image.document;
    const cos::Dict& d = image.dict();
    std::optional<std::uint8_t> dict_bits;
    if (graphics::Resolved v = image_entry(doc, d, "BPC", "BitsPerComponent",
                                           [](const auto& o) { return o.as_int().has_value(); })) {
        const std::int64_t b = *v->as_int();
        if (b >= 0 && b <= 255) dict_bits = static_cast<std::uint8_t>(b);
    }

    DecodeContext ctx;
    const std::size_t components =
        image.color_space ? std::max<std::size_t>(image.color_space->components(), 1) : 1;
    const unsigned limit_bits =
        dict_bits ? std::clamp<unsigned>(*dict_bits, 1, 16) : (image.is_image_mask ? 1 : 8);
    ImageStreamParams params;
    params.target = target;
    params.width = image.width;
    params.height = image.height;
    params.indexed = image.color_space && image.color_space->kind() == ColorSpaceKind::Indexed;
    params.bits_per_component = dict_bits;
    params.has_color_space = image.color_space != nullptr;
    params.components = components;
    params.smask_in_data = smask_in_data(image);
    // JPEG and JPEG 2000 may find more components than the dictionary states
    // (a JPEG 2000 image without a colour space, or with one of fewer
    // components): up to four 8-bit samples a pixel. JBIG2 and fax give one
    // bit.
    const auto codec = image_codec(doc, *image.stream);
    const bool bilevel = codec == filters::Filter::Kind::JBIG2Decode ||
                         codec == filters::Filter::Kind::CCITTFaxDecode;
    if (bilevel) {
        params.limit = image_decode_limit(image.width, image.height, 1, 1);
    } else if (codec) {
        params.limit =
            image_decode_limit(image.width, image.height, std::max<std::size_t>(components, 4),
                               std::max(limit_bits, 8u));
    } else {
        params.limit = image_decode_limit(image.width, image.height, components, limit_bits);
    }
    auto stream = decode_image_stream(doc, *image.stream, params);
    if (!stream) {
        warn_decode_failure(image);
        return std::nullopt;
    }
    ctx.stream = std::move(*stream);

    graphics::SharedColorSpace hinted;
    if (const auto& report = ctx.stream.report) {
        ctx.width = report->width;
        ctx.height = report->height;
        ctx.scale = {static_cast<float>(image.width) / static_cast<float>(report->width),
                     static_cast<float>(image.height) / static_cast<float>(report->height)};
        ctx.bits = report->bits_per_component;
        if (!image.color_space) {
            switch (report->family) {
            case ColorFamily::Gray: hinted = ColorSpace::device_gray(); break;
            case ColorFamily::Rgb: hinted = ColorSpace::device_rgb(); break;
            case ColorFamily::Cmyk: hinted = ColorSpace::device_cmyk(); break;
            case ColorFamily::None: break;
            }
        }
    } else {
        ctx.width = image.width;
        ctx.height = image.height;
        ctx.bits = dict_bits ? *dict_bits : (image.is_image_mask ? 1 : 8);
    }
    ctx.space = image.color_space ? image.color_space : hinted ? hinted : ColorSpace::device_gray();

    std::optional<std::vector<double>> numbers;
    for (const std::string_view key : {"D", "Decode"}) {
        numbers = graphics::number_array(doc, d, key);
        if (numbers) break;
    }
    if (numbers) {
        for (std::size_t i = 0; i + 1 < numbers->size(); i += 2)
            ctx.decode.push_back(
                Interval{static_cast<float>((*numbers)[i]), static_cast<float>((*numbers)[i + 1])});
    } else {
        for (const Interval& i : ctx.space->default_decode(ctx.bits))
            ctx.decode.push_back(Interval{static_cast<float>(i.min), static_cast<float>(i.max)});
    }
    return ctx;
}

// ---- Samples, row by row ----

// The samples of an image's data as get_components() reads them, taken a
// stretch of one row at a time.
class SampleRows {
public:
    SampleRows(base::ByteSpan data, std::uint32_t width, std::size_t components, unsigned bits)
        : data_(data)
        , row_samples_(static_cast<std::uint64_t>(width) * components)
        , bits_(bits) {
        if (bits == 8) {
            total_ = data.size();
        } else if (bits == 16) {
            total_ = data.size() / 2;
        } else {
            total_ = std::numeric_limits<std::uint64_t>::max();
            row_bytes_ = (row_samples_ * bits + 7) / 8;
        }
    }

    // Rows with at least one sample present, up to `height`.
    std::uint32_t rows_present(std::uint32_t height) const {
        if (total_ == std::numeric_limits<std::uint64_t>::max() || row_samples_ == 0) return height;
        const std::uint64_t rows = (total_ + row_samples_ - 1) / row_samples_;
        return static_cast<std::uint32_t>(std::min<std::uint64_t>(rows, height));
    }

    // Reads `count` samples of row `row` from sample `first` on; returns how
    // many are present (the others are left alone).
    std::size_t read(std::uint32_t row, std::uint64_t first, std::size_t count,
                     std::uint16_t* out) const {
        const std::uint64_t at = static_cast<std::uint64_t>(row) * row_samples_ + first;
        if (bits_ == 8 || bits_ == 16) {
            if (at >= total_) return 0;
            const std::size_t present =
                static_cast<std::size_t>(std::min<std::uint64_t>(count, total_ - at));
            if (bits_ == 8) {
                const std::uint8_t* p = data_.data() + at;
                for (std::size_t i = 0; i < present; ++i) out[i] = p[i];
            } else {
                const std::uint8_t* p = data_.data() + 2 * at;
                for (std::size_t i = 0; i < present; ++i)
                    out[i] = static_cast<std::uint16_t>((p[2 * i] << 8) | p[2 * i + 1]);
            }
            return present;
        }
        const std::uint64_t row_start = static_cast<std::uint64_t>(row) * row_bytes_ * 8;
        std::uint64_t bit = row_start + first * bits_;
        const std::uint64_t end_bits = static_cast<std::uint64_t>(data_.size()) * 8;
        if (8 % bits_ == 0) {
            // 1, 2 and 4 bits: a sample never crosses a byte.
            const unsigned mask = (1u << bits_) - 1u;
            for (std::size_t i = 0; i < count; ++i, bit += bits_)
                out[i] = bit < end_bits ? static_cast<std::uint16_t>(
                                              (data_[bit >> 3] >> (8 - bits_ - (bit & 7))) & mask)
                                        : 0;
            return count;
        }
        for (std::size_t i = 0; i < count; ++i) {
            std::uint32_t v = 0;
            for (unsigned k = 0; k < bits_; ++k, ++bit) {
                v <<= 1;
                if (bit < end_bits) v |= (data_[bit >> 3] >> (7 - (bit & 7))) & 1u;
            }
            out[i] = static_cast<std::uint16_t>(v);
        }
        return count;
    }

private:
    base::ByteSpan data_;
    std::uint64_t row_samples_;
    unsigned bits_;
    std::uint64_t total_ = 0;
    std::uint64_t row_bytes_ = 0;
};

float decoded_value(std::uint16_t sample, const Interval& pair, float maxv) {
    const float lo = static_cast<float>(pair.min);
    const float hi = static_cast<float>(pair.max);
    return lo + static_cast<float>(sample) * (hi - lo) / maxv;
}

float max_value(unsigned bits) {
    return static_cast<float>((1u << bits) - 1u);
}

// Every pixel's decoded values converted to RGB bytes, `height` fitted to
// the rows present (a partial last row completed with 0.0 values). With at
// least `components` Decode pairs; a pixel code table serves images with
// more pixels than codes.
std::optional<base::ByteVector> convert_samples(const DecodeContext& ctx, std::uint32_t& height) {
    const std::size_t n = ctx.space->components();
    const unsigned bits = ctx.bits;
    const SampleRows rows(ctx.stream.bytes, ctx.width, n, bits);
    height = rows.rows_present(ctx.height);
    if (height == 0 || ctx.width == 0) return std::nullopt;
    const std::uint64_t pixels = static_cast<std::uint64_t>(ctx.width) * height;
    base::ByteVector rgb;
    if (!try_resize(rgb, pixels * 3)) return std::nullopt;
    const float maxv = max_value(bits);

    const unsigned code_bits = static_cast<unsigned>(n) * bits;
    const bool table_path =
        code_bits >= 1 && code_bits <= max_table_bits && pixels > (std::uint64_t{1} << code_bits);
    base::ByteVector table;
    if (table_path) {
        const std::size_t codes = std::size_t{1} << code_bits;
        std::vector<float> values(codes * n);
        const std::uint32_t mask = (1u << bits) - 1u;
        for (std::size_t code = 0; code < codes; ++code)
            for (std::size_t i = 0; i < n; ++i) {
                const unsigned shift = static_cast<unsigned>(n - 1 - i) * bits;
                const auto sample = static_cast<std::uint16_t>((code >> shift) & mask);
                values[code * n + i] = decoded_value(sample, ctx.decode[i], maxv);
            }
        table.resize(codes * 3);
        if (!ctx.space->values_to_rgb8(values, codes, table)) return std::nullopt;
    }
    // One-bit single-component images (faxes, scans of many megapixels):
    // each data byte is eight pixels, copied whole from the two colours of
    // the table instead of being read and converted pixel by pixel. Data
    // missing at the end reads as samples of 0, as SampleRows gives them.
    if (table_path && n == 1 && bits == 1) {
        std::array<std::array<std::uint8_t, 24>, 256> expand{};
        for (unsigned byte = 0; byte < 256; ++byte)
            for (unsigned k = 0; k < 8; ++k)
                std::copy_n(table.data() + ((byte >> (7 - k)) & 1u) * 3, 3,
                            expand[byte].data() + 3 * k);
        const base::ByteSpan data = ctx.stream.bytes;
        const std::uint64_t row_bytes = (static_cast<std::uint64_t>(ctx.width) + 7) / 8;
        for (std::uint32_t y = 0; y < height; ++y) {
            std::uint8_t* out = rgb.data() + static_cast<std::uint64_t>(y) * ctx.width * 3;
            const std::uint64_t at = static_cast<std::uint64_t>(y) * row_bytes;
            for (std::uint32_t x = 0; x < ctx.width; x += 8) {
                const std::uint64_t i = at + x / 8;
                const std::uint8_t byte = i < data.size() ? data[i] : 0;
                const std::uint32_t pixels_here = std::min<std::uint32_t>(8, ctx.width - x);
                std::memcpy(out + 3 * static_cast<std::uint64_t>(x), expand[byte].data(),
                            3 * pixels_here);
            }
        }
        return rgb;
    }
    // DeviceGray and DeviceRGB convert each component on its own: one byte
    // per possible sample of each component, decoded and converted once.
    const ColorSpaceKind kind = ctx.space->kind();
    const bool separable =
        !table_path && (kind == ColorSpaceKind::DeviceGray || kind == ColorSpaceKind::DeviceRGB);
    std::vector<base::ByteVector> lut;
    if (separable) {
        const std::size_t levels = std::size_t{1} << bits;
        lut.assign(n, base::ByteVector(levels));
        std::vector<float> level_values(levels * n);
        base::ByteVector converted(levels * 3);
        for (std::size_t i = 0; i < n; ++i) {
            for (std::size_t s = 0; s < levels; ++s)
                std::fill_n(level_values.begin() + static_cast<std::ptrdiff_t>(s * n), n,
                            decoded_value(static_cast<std::uint16_t>(s), ctx.decode[i], maxv));
            if (!ctx.space->values_to_rgb8(level_values, levels, converted)) return std::nullopt;
            for (std::size_t s = 0; s < levels; ++s) lut[i][s] = converted[s * 3 + i];
        }
    }

    std::vector<std::uint16_t> samples(chunk_pixels * n);
    std::vector<float> values(chunk_pixels * n);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x0 = 0; x0 < ctx.width; x0 += chunk_pixels) {
            const std::size_t count = std::min<std::size_t>(chunk_pixels, ctx.width - x0);
            const std::size_t present =
                rows.read(y, static_cast<std::uint64_t>(x0) * n, count * n, samples.data());
            std::uint8_t* out = rgb.data() + (static_cast<std::uint64_t>(y) * ctx.width + x0) * 3;
            std::size_t whole = present / n;
            if (table_path) {
                for (std::size_t p = 0; p < whole; ++p) {
                    std::uint32_t code = 0;
                    for (std::size_t i = 0; i < n; ++i) code = (code << bits) | samples[p * n + i];
                    std::copy_n(table.data() + code * 3, 3, out + p * 3);
                }
            } else if (separable && n == 1) {
                for (std::size_t p = 0; p < whole; ++p)
                    out[3 * p] = out[3 * p + 1] = out[3 * p + 2] = lut[0][samples[p]];
            } else if (separable) {
                for (std::size_t k = 0; k < whole * n; ++k) out[k] = lut[k % 3][samples[k]];
            } else {
                whole = 0;
            }
            if (whole == count) continue;
            for (std::size_t k = whole * n; k < count * n; ++k)
                values[k] = k < present ? decoded_value(samples[k], ctx.decode[k % n], maxv) : 0.0f;
            const std::span<const float> rest(values.data() + whole * n, (count - whole) * n);
            if (!ctx.space->values_to_rgb8(
                    rest, count - whole,
                    std::span<std::uint8_t>(out + whole * 3, (count - whole) * 3)))
                return std::nullopt;
        }
    }
    return rgb;
}

// The literal per-sample path for images with fewer Decode pairs than
// components: the values of each pixel group run together as they come.
std::optional<base::ByteVector> convert_short_pairs(const DecodeContext& ctx,
                                                    std::uint32_t& height) {
    const std::size_t n = ctx.space->components();
    auto samples = get_components(ctx.stream.bytes, ctx.width, ctx.height, n, ctx.bits);
    if (!samples) return std::nullopt;
    std::vector<float> values = apply_decode_array(*samples, n, ctx.bits, ctx.decode);
    samples.reset();
    height = ctx.height;
    if (!fix_image_length(values, ctx.width, height, n)) return std::nullopt;
    base::ByteVector rgb;
    const std::uint64_t pixels = static_cast<std::uint64_t>(ctx.width) * height;
    if (!try_resize(rgb, pixels * 3)) return std::nullopt;
    if (!ctx.space->values_to_rgb8(values, pixels, rgb)) return std::nullopt;
    return rgb;
}

void apply_transfer(const graphics::Transfer& transfer, base::ByteVector& rgb) {
    const auto& fs = transfer.functions;
    std::array<std::array<std::uint8_t, 256>, 3> tables{};
    for (std::size_t c = 0; c < 3; ++c) {
        const graphics::Function* f = fs.size() >= 4 ? fs[c].get() : fs[0].get();
        for (unsigned b = 0; b < 256; ++b) {
            tables[c][b] = static_cast<std::uint8_t>(b);
            float in = static_cast<float>(b) / 255.0f;
            std::array<float, 16> out{};
            if (!f || f->outputs() == 0 || f->outputs() > out.size() ||
                !f->evaluate(std::span<const float>(&in, 1), out))
                continue;
            tables[c][b] =
                static_cast<std::uint8_t>(std::clamp(out[0] * 255.0f + 0.5f, 0.0f, 255.0f));
        }
    }
    for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = tables[i % 3][rgb[i]];
}

// ---- Masks ----

std::optional<std::uint32_t> mask_dimension(const cos::Document& doc, const cos::Dict& d,
                                            std::string_view abbr, std::string_view full) {
    for (const std::string_view key : {abbr, full}) {
        graphics::Resolved v = graphics::entry(doc, d, key);
        if (!v) continue;
        const auto n = v->as_int();
        if (n && *n >= 0 && *n <= 0xFFFFFFFFll) return static_cast<std::uint32_t>(*n);
    }
    return std::nullopt;
}

std::optional<bool> mask_flag(const cos::Document& doc, const cos::Dict& d, std::string_view abbr,
                              std::string_view full) {
    for (const std::string_view key : {abbr, full}) {
        graphics::Resolved v = graphics::entry(doc, d, key);
        if (v && v->as_bool()) return v->as_bool();
    }
    return std::nullopt;
}

// The stream under `key` of the image dictionary, loaded.
cos::SharedObject mask_stream(const ImageXObject& image, std::string_view key) {
    const cos::Object* raw = image.dict().get(key);
    if (!raw) return nullptr;
    cos::SharedObject value;
    if (raw->as_ref()) {
        value = image.document->resolve(*raw);
    } else if (raw->as_stream()) {
        value = std::make_shared<const cos::Object>(*raw);
    }
    if (!value || !value->as_stream()) return nullptr;
    return value;
}

// The mask image a parent image derives from one of its mask streams.
std::optional<ImageXObject> derived_mask_image(const ImageXObject& parent,
                                               cos::SharedObject stream) {
    const cos::Document& doc = *parent.document;
    const cos::Dict& d = *stream->dict_or_stream_dict();
    ImageXObject mask;
    mask.cache = parent.cache;
    mask.objects = parent.objects;
    mask.warning_sink = parent.warning_sink;
    mask.document = parent.document;
    mask.color_space = ColorSpace::device_gray();
    mask.width = mask_dimension(doc, d, "W", "Width").value_or(0);
    mask.height = mask_dimension(doc, d, "H", "Height").value_or(0);
    if (mask.width == 0 || mask.height == 0) return std::nullopt;
    mask.interpolate = mask_flag(doc, d, "I", "Interpolate").value_or(false);
    mask.is_mask = true;
    mask.is_image_mask = mask_flag(doc, d, "IM", "ImageMask").value_or(false);
    mask.stream = std::move(stream);
    return mask;
}

std::optional<DecodedMask> decode_derived(const ImageXObject& parent, cos::SharedObject stream,
                                          Target target) {
    auto mask = derived_mask_image(parent, std::move(stream));
    if (!mask) return std::nullopt;
    return decode_mask(*mask, target);
}

// The colour-key mask of a "Mask" array over the samples as stored.
std::optional<DecodedMask> color_key_mask(const DecodeContext& ctx,
                                          const std::vector<std::int64_t>& key, bool interpolate) {
    const std::size_t n = ctx.space->components();
    if (n == 0 || ctx.bits == 0 || ctx.bits > 16) return std::nullopt;
    const std::size_t compared = std::min(n, key.size() / 2);
    const SampleRows rows(ctx.stream.bytes, ctx.width, n, ctx.bits);
    std::uint32_t height = rows.rows_present(ctx.height);
    base::ByteVector coverage;
    if (!try_resize(coverage, static_cast<std::uint64_t>(ctx.width) * height)) return std::nullopt;
    std::vector<std::uint16_t> samples(chunk_pixels * n);
    std::uint64_t pixels = 0;
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x0 = 0; x0 < ctx.width; x0 += chunk_pixels) {
            const std::size_t count = std::min<std::size_t>(chunk_pixels, ctx.width - x0);
            const std::size_t present =
                rows.read(y, static_cast<std::uint64_t>(x0) * n, count * n, samples.data());
            const std::size_t groups = (present + n - 1) / n;
            for (std::size_t p = 0; p < groups; ++p) {
                bool inside = true;
                for (std::size_t i = 0; i < compared && p * n + i < present; ++i) {
                    const std::int64_t s = samples[p * n + i];
                    if (s < key[2 * i] || s > key[2 * i + 1]) {
                        inside = false;
                        break;
                    }
                }
                coverage[pixels++] = inside ? 0 : 255;
            }
        }
    }
    coverage.resize(pixels);
    DecodedMask mask;
    mask.data = std::move(coverage);
    mask.height = ctx.height;
    if (!fix_image_length(mask.data, ctx.width, mask.height, 1)) return std::nullopt;
    mask.width = ctx.width;
    mask.scale = ctx.scale;
    mask.interpolate = interpolate;
    return mask;
}

// A "Mask" array of integers (given directly or by reference).
std::optional<std::vector<std::int64_t>> color_key(const ImageXObject& image) {
    graphics::Resolved v = graphics::entry(*image.document, image.dict(), "Mask");
    if (!v || !v->as_array()) return std::nullopt;
    std::vector<std::int64_t> out;
    for (const cos::Object& element : *v->as_array()) {
        graphics::Resolved e = graphics::resolved(*image.document, element);
        const auto i = e ? e->as_int() : std::nullopt;
        if (!i) return std::nullopt;
        out.push_back(*i);
    }
    return out;
}

// Undoes the premultiplication by a matte colour.
void unpremultiply(DecodedRaster& raster, const DecodedMask& mask,
                   const std::array<std::uint8_t, 3>& matte) {
    const std::size_t channels = raster.is_luma ? 1 : 3;
    const std::size_t pixels =
        std::min<std::size_t>(mask.data.size(), raster.data.size() / channels);
    for (std::size_t p = 0; p < pixels; ++p) {
        const std::uint8_t a = mask.data[p];
        if (a == 0) continue;
        for (std::size_t c = 0; c < channels; ++c) {
            std::uint8_t& v = raster.data[p * channels + c];
            const float m = matte[c];
            const float out = (static_cast<float>(v) - m) * 255.0f / static_cast<float>(a) + m;
            v = static_cast<std::uint8_t>(std::clamp(out, 0.0f, 255.0f));
        }
    }
}

std::optional<DecodedMask> own_mask(const ImageXObject& image, const DecodeContext& ctx,
                                    DecodedRaster& raster, Target target,
                                    std::optional<DecodedMask> precomputed_key) {
    const cos::Document& doc = *image.document;
    const std::size_t n = ctx.space->components();
    cos::SharedObject smask = mask_stream(image, "SMask");
    std::optional<DecodedMask> smask_decoded;
    bool smask_tried = false;
    // a. A soft mask with a matte colour.
    if (smask) {
        const auto matte = graphics::number_array(doc, *smask->dict_or_stream_dict(), "Matte");
        if (matte && matte->size() == n) {
            std::vector<float> values(matte->begin(), matte->end());
            std::array<std::uint8_t, 3> rgb{};
            const bool converted = ctx.space->values_to_rgb8(values, 1, rgb);
            smask_decoded = decode_derived(image, smask, target);
            smask_tried = true;
            if (converted && smask_decoded && smask_decoded->width == raster.width &&
                smask_decoded->height == raster.height) {
                unpremultiply(raster, *smask_decoded, rgb);
                return smask_decoded;
            }
        }
    }
    // b. JPEG 2000 alpha.
    if (smask_in_data(image)) {
        if (!ctx.stream.report || !ctx.stream.report->alpha) return std::nullopt;
        DecodedMask mask;
        mask.data = *ctx.stream.report->alpha;
        mask.width = raster.width;
        mask.height = raster.height;
        if (!fix_image_length(mask.data, mask.width, mask.height, 1)) return std::nullopt;
        mask.scale = raster.scale;
        mask.interpolate = raster.interpolate;
        return mask;
    }
    // c. A soft mask, else an explicit mask.
    if (smask) return smask_tried ? std::move(smask_decoded) : decode_derived(image, smask, target);
    if (cos::SharedObject explicit_mask = mask_stream(image, "Mask"))
        return decode_derived(image, explicit_mask, target);
    // d. A colour key.
    return precomputed_key;
}

} // namespace

std::uint64_t image_decode_limit(std::uint32_t width, std::uint32_t height, std::size_t components,
                                 unsigned bits) {
    const std::uint64_t row_bits = static_cast<std::uint64_t>(width) * components * bits;
    const std::uint64_t rows = static_cast<std::uint64_t>(height);
    // Both factors are below 2^48 for any image within the pixel limit;
    // beyond it the cap applies.
    const std::uint64_t row_bytes = (row_bits + 7) / 8;
    if (rows != 0 && row_bytes > cos::max_decoded_size / rows) return cos::max_decoded_size;
    const std::uint64_t expected = row_bytes * rows;
    return std::min(expected + expected / 8 + rows + image_decode_slack, cos::max_decoded_size);
}

std::optional<std::vector<std::uint16_t>> get_components(base::ByteSpan data, std::uint32_t width,
                                                         std::uint32_t height,
                                                         std::size_t components, unsigned bits) {
    if (bits == 0 || bits > 16) return std::nullopt;
    std::vector<std::uint16_t> out;
    if (bits == 8) {
        if (!try_resize(out, data.size())) return std::nullopt;
        std::copy(data.begin(), data.end(), out.begin());
        return out;
    }
    if (bits == 16) {
        if (!try_resize(out, data.size() / 2)) return std::nullopt;
        for (std::size_t i = 0; i < out.size(); ++i)
            out[i] = static_cast<std::uint16_t>((data[2 * i] << 8) | data[2 * i + 1]);
        return out;
    }
    if (components == 0) return out;
    const std::uint64_t row = static_cast<std::uint64_t>(width) * components;
    if (height != 0 && row > max_image_pixels * 32 / height) return std::nullopt;
    if (!try_resize(out, row * height)) return std::nullopt;
    const SampleRows rows(data, width, components, bits);
    for (std::uint32_t y = 0; y < height; ++y)
        rows.read(y, 0, static_cast<std::size_t>(row), out.data() + y * row);
    return out;
}

std::vector<float> apply_decode_array(std::span<const std::uint16_t> samples,
                                      std::size_t components, unsigned bits,
                                      std::span<const Interval> pairs) {
    std::vector<float> out;
    if (pairs.empty() || components == 0 || bits == 0 || bits > 16) return out;
    const float maxv = max_value(bits);
    const std::size_t per_group = std::min(components, pairs.size());
    out.reserve(samples.size() / components * per_group + per_group);
    for (std::size_t g = 0; g < samples.size(); g += components) {
        const std::size_t in_group = std::min(components, samples.size() - g);
        for (std::size_t i = 0; i < std::min(in_group, pairs.size()); ++i)
            out.push_back(decoded_value(samples[g + i], pairs[i], maxv));
    }
    return out;
}

bool uses_jpx(const cos::Document& doc, const cos::Object& stream) {
    const cos::Dict* d = stream.dict_or_stream_dict();
    if (!d) return false;
    const auto filters = cos::stream_filters(&doc, *d, cos::FilterKeys::InlineImage);
    return filters.readable && std::ranges::any_of(filters.stages, [](const cos::FilterStage& s) {
               return s.filter.kind() == filters::Filter::Kind::JPXDecode;
           });
}

std::optional<DecodedMask> decode_mask(const ImageXObject& image, Target target) {
    auto ctx = decode_context(image, target);
    if (!ctx) return std::nullopt;
    const std::size_t n = ctx->space->components();
    if (n == 0) return std::nullopt;
    DecodedMask mask;
    mask.height = ctx->height;
    const std::optional<bool> inverted = ctx->bits == 8 ? default_or_inverted(*ctx) : std::nullopt;
    if (inverted) {
        mask.data = std::move(ctx->stream.bytes);
        if (*inverted != image.is_image_mask)
            for (std::uint8_t& v : mask.data) v = static_cast<std::uint8_t>(255 - v);
    } else {
        if (ctx->bits == 0 || ctx->bits > 16 || ctx->decode.size() < n) {
            // Fewer pairs than components: the literal steps.
            auto samples = get_components(ctx->stream.bytes, ctx->width, ctx->height, n, ctx->bits);
            if (!samples) return std::nullopt;
            const std::vector<float> values =
                apply_decode_array(*samples, n, ctx->bits, ctx->decode);
            mask.data.resize(values.size());
            for (std::size_t i = 0; i < values.size(); ++i) {
                const float v = image.is_image_mask ? 1.0f - values[i] : values[i];
                mask.data[i] =
                    static_cast<std::uint8_t>(std::clamp(v * 255.0f + 0.5f, 0.0f, 255.0f));
            }
        } else {
            const SampleRows rows(ctx->stream.bytes, ctx->width, n, ctx->bits);
            const std::uint32_t height = rows.rows_present(ctx->height);
            const std::uint64_t row = static_cast<std::uint64_t>(ctx->width) * n;
            if (!try_resize(mask.data, row * height)) return std::nullopt;
            const float maxv = max_value(ctx->bits);
            // One byte per possible sample of each component, decoded once.
            std::vector<std::vector<std::uint8_t>> tables(
                n, std::vector<std::uint8_t>(std::size_t{1} << ctx->bits));
            std::vector<std::uint16_t> samples(chunk_pixels * n);
            std::uint64_t written = 0;
            for (std::size_t i = 0; i < n; ++i)
                for (std::size_t s = 0; s < tables[i].size(); ++s) {
                    const float v0 =
                        decoded_value(static_cast<std::uint16_t>(s), ctx->decode[i], maxv);
                    const float v = image.is_image_mask ? 1.0f - v0 : v0;
                    tables[i][s] =
                        static_cast<std::uint8_t>(std::clamp(v * 255.0f + 0.5f, 0.0f, 255.0f));
                }
            for (std::uint32_t y = 0; y < height; ++y) {
                for (std::uint64_t s0 = 0; s0 < row; s0 += chunk_pixels * n) {
                    const std::size_t count = static_cast<std::size_t>(
                        std::min<std::uint64_t>(chunk_pixels * n, row - s0));
                    const std::size_t present = rows.read(y, s0, count, samples.data());
                    for (std::size_t k = 0; k < present; ++k)
                        mask.data[written + k] = tables[(s0 + k) % n][samples[k]];
                    written += present;
                }
            }
            mask.data.resize(written);
        }
    }
    if (!fix_image_length(mask.data, ctx->width, mask.height, n)) return std::nullopt;
    mask.width = ctx->width;
    mask.scale = ctx->scale;
    mask.interpolate = image.interpolate;
    return mask;
}

std::optional<DecodedRaster> decode_raster(const ImageXObject& image, Target target) {
    auto ctx = decode_context(image, target);
    if (!ctx) return std::nullopt;
    const std::size_t n = ctx->space->components();
    if (n == 0) return std::nullopt;

    // The colour key reads the samples as stored, before they are replaced.
    std::optional<DecodedMask> key_mask;
    if (!mask_stream(image, "SMask") && !smask_in_data(image) && !mask_stream(image, "Mask"))
        if (const auto key = color_key(image))
            key_mask = color_key_mask(*ctx, *key, image.interpolate);

    DecodedRaster raster;
    raster.scale = ctx->scale;
    raster.width = ctx->width;
    raster.height = ctx->height;
    raster.interpolate = image.interpolate;

    const ColorSpaceKind kind = looked_through(*ctx->space).kind();
    const bool device_or_icc =
        kind == ColorSpaceKind::DeviceCMYK || kind == ColorSpaceKind::DeviceGray ||
        kind == ColorSpaceKind::DeviceRGB || kind == ColorSpaceKind::ICCBased;
    const std::optional<bool> inverted = ctx->bits == 8 && device_or_icc && !has_transfer(image)
                                             ? default_or_inverted(*ctx)
                                             : std::nullopt;
    if (inverted) {
        base::ByteVector samples = std::move(ctx->stream.bytes);
        if (!fix_image_length(samples, raster.width, raster.height, n)) return std::nullopt;
        if (*inverted)
            for (std::uint8_t& v : samples) v = static_cast<std::uint8_t>(255 - v);
        if (ctx->space->kind() == ColorSpaceKind::DeviceGray) {
            raster.is_luma = true;
            raster.data = std::move(samples);
        } else {
            const std::uint64_t pixels = static_cast<std::uint64_t>(raster.width) * raster.height;
            if (!try_resize(raster.data, pixels * 3)) return std::nullopt;
            if (!ctx->space->bytes_to_rgb8(samples, pixels, raster.data)) return std::nullopt;
        }
    } else {
        if (ctx->bits == 0 || ctx->bits > 16) return std::nullopt;
        auto rgb = ctx->decode.size() >= n ? convert_samples(*ctx, raster.height)
                                           : convert_short_pairs(*ctx, raster.height);
        if (!rgb) return std::nullopt;
        raster.data = std::move(*rgb);
        if (has_transfer(image)) apply_transfer(*image.transfer, raster.data);
    }
    raster.mask = own_mask(image, *ctx, raster, target, std::move(key_mask));
    return raster;
}

} // namespace quillery::interpreter
