// Conversion of colours and image samples to sRGB for every colour space.
#include "graphics/color_space.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace quillery::graphics {

namespace {

// Pixels handled per pass where values are clipped into a scratch buffer.
constexpr std::size_t chunk_pixels = 1024;

// The widest colour any space has (DeviceN).
constexpr std::size_t max_components = max_device_n_components;

float clipped(float v, Interval range) {
    if (std::isnan(v)) v = 0;
    return std::clamp(v, static_cast<float>(range.min), static_cast<float>(range.max));
}

std::vector<Interval> unit_ranges(std::size_t n) {
    return std::vector<Interval>(n, Interval{0, 1});
}

class DeviceSpace final : public ColorSpace {
public:
    explicit DeviceSpace(DeviceFamily family)
        : ColorSpace(family == DeviceFamily::Gray  ? ColorSpaceKind::DeviceGray
                     : family == DeviceFamily::RGB ? ColorSpaceKind::DeviceRGB
                                                   : ColorSpaceKind::DeviceCMYK,
                     unit_ranges(family == DeviceFamily::Gray  ? 1
                                 : family == DeviceFamily::RGB ? 3
                                                               : 4)) {}

private:
    Rgb convert(const float* c, bool*) const override {
        switch (kind()) {
        case ColorSpaceKind::DeviceGray: return {c[0], c[0], c[0]};
        case ColorSpaceKind::DeviceRGB: return {c[0], c[1], c[2]};
        default:
            return {1 - std::min(1.0f, c[0] + c[3]), 1 - std::min(1.0f, c[1] + c[3]),
                    1 - std::min(1.0f, c[2] + c[3])};
        }
    }

    void convert_bytes(const std::uint8_t* s, std::size_t pixels, std::uint8_t* rgb,
                       bool*) const override {
        switch (kind()) {
        case ColorSpaceKind::DeviceGray:
            for (std::size_t i = 0; i < pixels; ++i)
                rgb[3 * i] = rgb[3 * i + 1] = rgb[3 * i + 2] = s[i];
            break;
        case ColorSpaceKind::DeviceRGB: std::memcpy(rgb, s, pixels * 3); break;
        default:
            for (std::size_t i = 0; i < pixels; ++i, s += 4, rgb += 3) {
                const unsigned k = s[3];
                rgb[0] = static_cast<std::uint8_t>(255 - std::min(255u, s[0] + k));
                rgb[1] = static_cast<std::uint8_t>(255 - std::min(255u, s[1] + k));
                rgb[2] = static_cast<std::uint8_t>(255 - std::min(255u, s[2] + k));
            }
            break;
        }
    }
};

class PatternSpace final : public ColorSpace {
public:
    explicit PatternSpace(SharedColorSpace underlying)
        : ColorSpace(ColorSpaceKind::Pattern,
                     underlying ? underlying->ranges() : std::vector<Interval>{}, underlying) {}

private:
    Rgb convert(const float* c, bool* substituted) const override {
        if (!base()) return {};
        return base()->to_rgb(std::span<const float>(c, components()), substituted);
    }
};

} // namespace

std::uint8_t channel_byte(float v) {
    if (!(v > 0)) return 0;
    const float scaled = v * 255.0f + 0.5f;
    if (scaled >= 255.0f) return 255;
    return static_cast<std::uint8_t>(scaled);
}

std::optional<DeviceFamily> device_family(std::string_view name) {
    if (name == "DeviceGray" || name == "G") return DeviceFamily::Gray;
    if (name == "DeviceRGB" || name == "RGB") return DeviceFamily::RGB;
    if (name == "DeviceCMYK" || name == "CMYK") return DeviceFamily::CMYK;
    return std::nullopt;
}

std::string_view ColorSpace::family_name() const {
    switch (kind_) {
    case ColorSpaceKind::DeviceGray: return "DeviceGray";
    case ColorSpaceKind::DeviceRGB: return "DeviceRGB";
    case ColorSpaceKind::DeviceCMYK: return "DeviceCMYK";
    case ColorSpaceKind::CalGray: return "CalGray";
    case ColorSpaceKind::CalRGB: return "CalRGB";
    case ColorSpaceKind::Lab: return "Lab";
    case ColorSpaceKind::ICCBased: return "ICCBased";
    case ColorSpaceKind::Indexed: return "Indexed";
    case ColorSpaceKind::Separation: return "Separation";
    case ColorSpaceKind::DeviceN: return "DeviceN";
    case ColorSpaceKind::Pattern: return "Pattern";
    }
    return "";
}

const SharedColorSpace& ColorSpace::device(DeviceFamily family) {
    // Immutable once built; every thread shares them.
    static const SharedColorSpace gray = std::make_shared<const DeviceSpace>(DeviceFamily::Gray);
    static const SharedColorSpace rgb = std::make_shared<const DeviceSpace>(DeviceFamily::RGB);
    static const SharedColorSpace cmyk = std::make_shared<const DeviceSpace>(DeviceFamily::CMYK);
    switch (family) {
    case DeviceFamily::Gray: return gray;
    case DeviceFamily::RGB: return rgb;
    default: return cmyk;
    }
}

SharedColorSpace ColorSpace::pattern(SharedColorSpace underlying) {
    return std::make_shared<const PatternSpace>(std::move(underlying));
}

std::vector<float> ColorSpace::initial_color() const {
    switch (kind_) {
    case ColorSpaceKind::Pattern: return {};
    case ColorSpaceKind::DeviceCMYK: return {0, 0, 0, 1};
    case ColorSpaceKind::Separation:
    case ColorSpaceKind::DeviceN: return std::vector<float>(components(), 1.0f);
    default: {
        std::vector<float> out(components());
        for (std::size_t i = 0; i < out.size(); ++i) out[i] = clipped(0, ranges_[i]);
        return out;
    }
    }
}

std::vector<Interval> ColorSpace::default_decode(unsigned bits) const {
    if (kind_ == ColorSpaceKind::Indexed)
        return {
            Interval{0, bits >= 32 ? 4294967295.0 : std::ldexp(1.0, static_cast<int>(bits)) - 1}};
    return ranges_;
}

Rgb ColorSpace::to_rgb(std::span<const float> color, bool* substituted) const {
    const std::size_t n = components();
    if (n == 0 && kind_ != ColorSpaceKind::Pattern) return {};
    float c[max_components];
    for (std::size_t i = 0; i < n; ++i) c[i] = clipped(i < color.size() ? color[i] : 0, ranges_[i]);
    return convert(c, substituted);
}

Rgba ColorSpace::to_rgba(std::span<const float> color, float alpha, bool* substituted) const {
    const Rgb rgb = to_rgb(color, substituted);
    return {rgb.r, rgb.g, rgb.b, paints_nothing_ ? 0.0f : alpha};
}

bool ColorSpace::bytes_to_rgb8(base::ByteSpan samples, std::size_t pixels,
                               std::span<std::uint8_t> rgb, bool* substituted) const {
    const std::size_t n = components();
    if (n == 0 || pixels > samples.size() / n || pixels > rgb.size() / 3) return false;
    convert_bytes(samples.data(), pixels, rgb.data(), substituted);
    return true;
}

bool ColorSpace::values_to_rgb8(std::span<const float> values, std::size_t pixels,
                                std::span<std::uint8_t> rgb, bool* substituted) const {
    const std::size_t n = components();
    if (n == 0 || pixels > values.size() / n || pixels > rgb.size() / 3) return false;
    std::vector<float> scratch(std::min(pixels, chunk_pixels) * n);
    for (std::size_t done = 0; done < pixels;) {
        const std::size_t count = std::min(chunk_pixels, pixels - done);
        const float* src = values.data() + done * n;
        for (std::size_t i = 0; i < count * n; ++i) scratch[i] = clipped(src[i], ranges_[i % n]);
        convert_values(scratch.data(), count, rgb.data() + done * 3, substituted);
        done += count;
    }
    return true;
}

void ColorSpace::convert_bytes(const std::uint8_t* samples, std::size_t pixels, std::uint8_t* rgb,
                               bool* substituted) const {
    const std::size_t n = components();
    const std::vector<Interval> decode = default_decode(8);
    // Each component's 256 possible values, decoded once.
    std::vector<float> table(n * 256);
    for (std::size_t i = 0; i < n; ++i)
        for (unsigned b = 0; b < 256; ++b)
            table[i * 256 + b] = clipped(
                static_cast<float>(decode[i].min + b * (decode[i].max - decode[i].min) / 255.0),
                ranges_[i]);
    std::vector<float> scratch(std::min(pixels, chunk_pixels) * n);
    for (std::size_t done = 0; done < pixels;) {
        const std::size_t count = std::min(chunk_pixels, pixels - done);
        const std::uint8_t* src = samples + done * n;
        for (std::size_t i = 0; i < count * n; ++i) scratch[i] = table[(i % n) * 256 + src[i]];
        convert_values(scratch.data(), count, rgb + done * 3, substituted);
        done += count;
    }
}

void ColorSpace::convert_values(const float* values, std::size_t pixels, std::uint8_t* rgb,
                                bool* substituted) const {
    const std::size_t n = components();
    for (std::size_t i = 0; i < pixels; ++i) {
        const Rgb c = convert(values + i * n, substituted);
        rgb[3 * i] = channel_byte(c.r);
        rgb[3 * i + 1] = channel_byte(c.g);
        rgb[3 * i + 2] = channel_byte(c.b);
    }
}

// ---- CalGray, CalRGB, Lab ----

CalGraySpace::CalGraySpace(cie::Xyz white, double gamma)
    : ColorSpace(ColorSpaceKind::CalGray, unit_ranges(1))
    , white_(white)
    , gamma_(gamma) {}

Rgb CalGraySpace::convert(const float* c, bool*) const {
    // A gray is neutral: relative to its white it stays neutral on display,
    // with the luminance the gamma gives.
    const float v =
        static_cast<float>(cie::srgb_encode(std::pow(static_cast<double>(c[0]), gamma_)));
    return {v, v, v};
}

CalRgbSpace::CalRgbSpace(cie::Xyz white, std::array<double, 3> gamma, std::array<double, 9> m)
    : ColorSpace(ColorSpaceKind::CalRGB, unit_ranges(3))
    , gamma_(gamma) {
    // The file's matrix lists each primary's X, Y and Z in turn: its columns.
    const cie::Matrix3 to_xyz{m[0], m[3], m[6], m[1], m[4], m[7], m[2], m[5], m[8]};
    to_linear_srgb_ = cie::multiply(cie::d50_to_linear_srgb(),
                                    cie::multiply(cie::bradford_to_d50(white), to_xyz));
}

Rgb CalRgbSpace::convert(const float* c, bool*) const {
    const cie::Xyz linear{std::pow(static_cast<double>(c[0]), gamma_[0]),
                          std::pow(static_cast<double>(c[1]), gamma_[1]),
                          std::pow(static_cast<double>(c[2]), gamma_[2])};
    const cie::Xyz rgb = cie::apply(to_linear_srgb_, linear);
    return {static_cast<float>(cie::srgb_encode(rgb.x)),
            static_cast<float>(cie::srgb_encode(rgb.y)),
            static_cast<float>(cie::srgb_encode(rgb.z))};
}

LabSpace::LabSpace(cie::Xyz white, Interval a, Interval b)
    : ColorSpace(ColorSpaceKind::Lab, {Interval{0, 100}, a, b})
    , white_(white)
    , to_linear_srgb_(cie::multiply(cie::d50_to_linear_srgb(), cie::bradford_to_d50(white))) {}

Rgb LabSpace::convert(const float* c, bool*) const {
    const cie::Xyz xyz = cie::lab_to_xyz(c[0], c[1], c[2], white_);
    const cie::Xyz rgb = cie::apply(to_linear_srgb_, xyz);
    return {static_cast<float>(cie::srgb_encode(rgb.x)),
            static_cast<float>(cie::srgb_encode(rgb.y)),
            static_cast<float>(cie::srgb_encode(rgb.z))};
}

// ---- ICCBased ----

IccSpace::IccSpace(std::vector<Interval> ranges, SharedColorSpace alternate,
                   std::shared_ptr<const IccTransform> transform)
    : ColorSpace(ColorSpaceKind::ICCBased, std::move(ranges), std::move(alternate))
    , transform_(std::move(transform)) {}

Rgb IccSpace::convert(const float* c, bool* substituted) const {
    if (!transform_) return base()->to_rgb(std::span<const float>(c, components()), substituted);
    const std::array<float, 3> rgb = transform_->to_rgb(c);
    return {rgb[0], rgb[1], rgb[2]};
}

bool IccSpace::bytes_match_profile() const {
    const std::vector<Interval>& r = ranges();
    if (transform_->is_lab())
        return r.size() == 3 && r[0] == Interval{0, 100} && r[1] == Interval{-128, 127} &&
               r[2] == Interval{-128, 127};
    return std::all_of(r.begin(), r.end(), [](Interval i) { return i == Interval{0, 1}; });
}

void IccSpace::convert_bytes(const std::uint8_t* samples, std::size_t pixels, std::uint8_t* rgb,
                             bool* substituted) const {
    if (transform_ && bytes_match_profile()) {
        transform_->bytes_to_rgb8(samples, pixels, rgb);
        return;
    }
    ColorSpace::convert_bytes(samples, pixels, rgb, substituted);
}

void IccSpace::convert_values(const float* values, std::size_t pixels, std::uint8_t* rgb,
                              bool* substituted) const {
    if (transform_) {
        transform_->values_to_rgb8(values, pixels, rgb);
        return;
    }
    base()->values_to_rgb8(std::span<const float>(values, pixels * components()), pixels,
                           std::span<std::uint8_t>(rgb, pixels * 3), substituted);
}

// ---- Indexed ----

IndexedSpace::IndexedSpace(SharedColorSpace base_space, std::size_t hival,
                           std::vector<std::uint8_t> table)
    : ColorSpace(ColorSpaceKind::Indexed, {Interval{0, static_cast<double>(hival)}},
                 std::move(base_space))
    , hival_(hival) {
    const std::size_t n = base()->components();
    const std::vector<Interval>& ranges = base()->ranges();
    table.resize((hival + 1) * n, 0);
    entries_.resize(table.size());
    // Table bytes span each base component's range.
    for (std::size_t i = 0; i < table.size(); ++i) {
        const Interval r = ranges[i % n];
        entries_[i] = static_cast<float>(r.min + table[i] * (r.max - r.min) / 255.0);
    }
    palette_.resize(hival + 1);
    palette_bytes_.resize((hival + 1) * 3);
    palette_substituted_.resize(hival + 1);
    for (std::size_t e = 0; e <= hival; ++e) {
        bool substituted = false;
        palette_[e] = base()->to_rgb(std::span<const float>(&entries_[e * n], n), &substituted);
        palette_substituted_[e] = substituted;
        palette_bytes_[3 * e] = channel_byte(palette_[e].r);
        palette_bytes_[3 * e + 1] = channel_byte(palette_[e].g);
        palette_bytes_[3 * e + 2] = channel_byte(palette_[e].b);
    }
}

std::vector<float> IndexedSpace::lookup(std::size_t index) const {
    const std::size_t n = base()->components();
    const std::size_t e = std::min(index, hival_);
    return std::vector<float>(entries_.begin() + static_cast<std::ptrdiff_t>(e * n),
                              entries_.begin() + static_cast<std::ptrdiff_t>((e + 1) * n));
}

std::size_t IndexedSpace::index_of(float value) const {
    // Already clipped to 0..hival; a fractional index goes to the nearest entry.
    return std::min(static_cast<std::size_t>(std::floor(value + 0.5f)), hival_);
}

Rgb IndexedSpace::convert(const float* c, bool* substituted) const {
    const std::size_t e = index_of(c[0]);
    if (substituted && palette_substituted_[e]) *substituted = true;
    return palette_[e];
}

void IndexedSpace::convert_bytes(const std::uint8_t* samples, std::size_t pixels, std::uint8_t* rgb,
                                 bool* substituted) const {
    for (std::size_t i = 0; i < pixels; ++i) {
        const std::size_t e = std::min<std::size_t>(samples[i], hival_);
        if (substituted && palette_substituted_[e]) *substituted = true;
        std::memcpy(rgb + 3 * i, &palette_bytes_[3 * e], 3);
    }
}

// ---- Separation and DeviceN ----

TintSpace::TintSpace(ColorSpaceKind kind, std::vector<std::string> colorants,
                     SharedColorSpace alternate, SharedFunction tint)
    : ColorSpace(kind, unit_ranges(colorants.size()), std::move(alternate))
    , colorants_(std::move(colorants))
    , tint_(std::move(tint)) {
    usable_ = base() && tint_ && base()->components() > 0 && tint_->inputs() == colorants_.size() &&
              tint_->outputs() >= base()->components();
    if (std::all_of(colorants_.begin(), colorants_.end(),
                    [](const std::string& name) { return name == "None"; }))
        set_paints_nothing();
}

Rgb TintSpace::convert(const float* c, bool* substituted) const {
    const std::size_t n = components();
    if (usable_) {
        float out[max_function_outputs];
        if (tint_->evaluate(std::span<const float>(c, n), std::span<float>(out, tint_->outputs())))
            return base()->to_rgb(std::span<const float>(out, base()->components()), substituted);
    }
    // No tint transform to go by: the strongest tint as a gray, so that
    // full ink still shows as black and no ink as white.
    if (substituted) *substituted = true;
    const float strongest = *std::max_element(c, c + n);
    return {1 - strongest, 1 - strongest, 1 - strongest};
}

} // namespace quillery::graphics
