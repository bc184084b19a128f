// Colour spaces: the device spaces, the CIE-based spaces (CalGray, CalRGB,
// Lab, ICCBased), the special spaces (Indexed, Separation, DeviceN, Pattern),
// parsed once from document objects into immutable values shared between
// threads, with their initial colours, image decode arrays and conversion to
// sRGB.
//
//   auto space = parse_color_space(doc, *resources_cs_entry, &icc_cache);
//   if (!space) ... DeviceGray and a ColorFallback warning ...
//   std::vector<float> colour = (*space)->initial_color();
//   Rgba paint = (*space)->to_rgba(colour, fill_alpha, &fallback_flag);
//
// DeviceCMYK is shown with the conversion the PDF standard gives for it,
// red = 1 − min(1, cyan + black) and so on: no output profile is assumed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.hpp"
#include "cos/document.hpp"
#include "cos/object.hpp"
#include "graphics/cie.hpp"
#include "graphics/error.hpp"
#include "graphics/function.hpp"
#include "graphics/icc.hpp"
#include "graphics/objects.hpp"

namespace quillery::graphics {

// Colour spaces inside each other (Pattern over Indexed over ICCBased with an
// Alternate, ...): real files need four levels; reference cycles stop here.
inline constexpr std::size_t max_color_space_depth = 8;
// Highest index of an Indexed space: its lookup table has at most 256 entries.
inline constexpr std::int64_t max_indexed_hival = 255;
// Colourants of a DeviceN space.
inline constexpr std::size_t max_device_n_components = 32;
// Bytes of an Indexed lookup stream read: the table needs at most 256 entries
// of 32 components.
inline constexpr std::uint64_t max_lookup_bytes = 1u << 20;

enum class ColorSpaceKind : std::uint8_t {
    DeviceGray,
    DeviceRGB,
    DeviceCMYK,
    CalGray,
    CalRGB,
    Lab,
    ICCBased,
    Indexed,
    Separation,
    DeviceN,
    Pattern,
};

// The three device families that a default colour space can stand in for.
enum class DeviceFamily : std::uint8_t { Gray, RGB, CMYK };

// The family a colour-space name stands for: DeviceGray or G, DeviceRGB or
// RGB, DeviceCMYK or CMYK (CalCMYK is read as DeviceCMYK but is no family).
std::optional<DeviceFamily> device_family(std::string_view name);

struct Rgb {
    float r = 0;
    float g = 0;
    float b = 0;
    bool operator==(const Rgb&) const = default;
};

struct Rgba {
    float r = 0;
    float g = 0;
    float b = 0;
    float a = 1;
    bool operator==(const Rgba&) const = default;
};

class ColorSpace;
using SharedColorSpace = std::shared_ptr<const ColorSpace>;

class ColorSpace {
public:
    virtual ~ColorSpace() = default;

    ColorSpaceKind kind() const { return kind_; }
    // The family name, as written in files ("DeviceRGB", "ICCBased", ...).
    std::string_view family_name() const;
    // Components of a colour: for a Pattern space those of its underlying
    // space (0 without one).
    std::size_t components() const { return ranges_.size(); }
    // The valid values of each component (an Indexed space: 0 to hival).
    const std::vector<Interval>& ranges() const { return ranges_; }

    // The colour that selecting this space sets: black for the device and
    // CIE-based spaces (0 clipped to the ranges of Lab and ICCBased), index
    // 0, full tint for Separation and DeviceN; none for Pattern (the paint is
    // the pattern).
    std::vector<float> initial_color() const;

    // The Decode array an image of this space has without one: the component
    // ranges, or [0, 2^bits − 1] for an Indexed space.
    std::vector<Interval> default_decode(unsigned bits) const;

    // The space under this one: the base of Indexed, the alternate of
    // Separation, DeviceN and ICCBased, the underlying space of Pattern.
    const SharedColorSpace& base() const { return base_; }

    // Whether painting in this space marks nothing: a Separation whose
    // colourant is None, a DeviceN whose colourants all are.
    bool paints_nothing() const { return paints_nothing_; }

    // One colour in sRGB (0..1). Components are used as given: missing ones
    // and not-a-number count as 0, extra ones are ignored, values outside a
    // component's range are clipped into it. `substituted` is set when a
    // Separation or DeviceN colour could not be converted by its tint
    // transform and a gray of the strongest tint was used in its place.
    Rgb to_rgb(std::span<const float> color, bool* substituted = nullptr) const;
    // The same with the alpha passed through (0 when the space paints nothing).
    Rgba to_rgba(std::span<const float> color, float alpha, bool* substituted = nullptr) const;

    // Image rows: `pixels` colours of components() 8-bit samples each, read
    // through the default decode array, into RGB bytes (three per pixel).
    // False when the spans are too short or the space has no components.
    bool bytes_to_rgb8(base::ByteSpan samples, std::size_t pixels, std::span<std::uint8_t> rgb,
                       bool* substituted = nullptr) const;
    // The same from decoded component values (components() per pixel).
    bool values_to_rgb8(std::span<const float> values, std::size_t pixels,
                        std::span<std::uint8_t> rgb, bool* substituted = nullptr) const;

    // The shared device spaces.
    static const SharedColorSpace& device(DeviceFamily family);
    static const SharedColorSpace& device_gray() { return device(DeviceFamily::Gray); }
    static const SharedColorSpace& device_rgb() { return device(DeviceFamily::RGB); }
    static const SharedColorSpace& device_cmyk() { return device(DeviceFamily::CMYK); }
    // A Pattern space over `underlying` (may be null: coloured patterns only).
    static SharedColorSpace pattern(SharedColorSpace underlying);

protected:
    ColorSpace(ColorSpaceKind kind, std::vector<Interval> ranges, SharedColorSpace base = nullptr)
        : kind_(kind)
        , ranges_(std::move(ranges))
        , base_(std::move(base)) {}

    // One colour of components() values, each within its range.
    virtual Rgb convert(const float* color, bool* substituted) const = 0;
    // Rows of 8-bit samples; by default through the decode array and convert().
    virtual void convert_bytes(const std::uint8_t* samples, std::size_t pixels, std::uint8_t* rgb,
                               bool* substituted) const;
    // Rows of values, clipped already; by default through convert().
    virtual void convert_values(const float* values, std::size_t pixels, std::uint8_t* rgb,
                                bool* substituted) const;

    void set_paints_nothing() { paints_nothing_ = true; }

private:
    friend struct ColorSpaceAccess;

    ColorSpaceKind kind_;
    std::vector<Interval> ranges_;
    SharedColorSpace base_;
    bool paints_nothing_ = false;
};

// A colour channel as a byte: trunc(clamp(v × 255 + 0.5, 0, 255)).
std::uint8_t channel_byte(float v);

// ---- The spaces with parameters of their own ----

class CalGraySpace final : public ColorSpace {
public:
    CalGraySpace(cie::Xyz white, double gamma);
    cie::Xyz white_point() const { return white_; }
    double gamma() const { return gamma_; }

private:
    Rgb convert(const float* color, bool* substituted) const override;
    cie::Xyz white_;
    double gamma_;
};

class CalRgbSpace final : public ColorSpace {
public:
    // `matrix` as in the file: the XYZ of the A, B and C primaries in turn.
    CalRgbSpace(cie::Xyz white, std::array<double, 3> gamma, std::array<double, 9> matrix);

private:
    Rgb convert(const float* color, bool* substituted) const override;
    std::array<double, 3> gamma_;
    cie::Matrix3 to_linear_srgb_;
};

class LabSpace final : public ColorSpace {
public:
    // `ab` holds the a* and b* ranges.
    LabSpace(cie::Xyz white, Interval a, Interval b);

private:
    Rgb convert(const float* color, bool* substituted) const override;
    cie::Xyz white_;
    cie::Matrix3 to_linear_srgb_;
};

class IccSpace final : public ColorSpace {
public:
    // Without a usable transform, colours convert through the alternate.
    IccSpace(std::vector<Interval> ranges, SharedColorSpace alternate,
             std::shared_ptr<const IccTransform> transform);
    bool has_profile() const { return transform_ != nullptr; }

private:
    Rgb convert(const float* color, bool* substituted) const override;
    void convert_bytes(const std::uint8_t* samples, std::size_t pixels, std::uint8_t* rgb,
                       bool* substituted) const override;
    void convert_values(const float* values, std::size_t pixels, std::uint8_t* rgb,
                        bool* substituted) const override;
    // Whether 8-bit samples spanning the ranges are what lcms2 reads from bytes.
    bool bytes_match_profile() const;

    std::shared_ptr<const IccTransform> transform_;
};

class IndexedSpace final : public ColorSpace {
public:
    // `table` holds (hival + 1) × base components bytes (short tables are
    // completed with zeros).
    IndexedSpace(SharedColorSpace base, std::size_t hival, std::vector<std::uint8_t> table);
    std::size_t hival() const { return hival_; }
    // The base colour of an index (clipped to 0..hival).
    std::vector<float> lookup(std::size_t index) const;

private:
    Rgb convert(const float* color, bool* substituted) const override;
    void convert_bytes(const std::uint8_t* samples, std::size_t pixels, std::uint8_t* rgb,
                       bool* substituted) const override;
    std::size_t index_of(float value) const;

    std::size_t hival_;
    std::vector<float> entries_; // base components of each entry, in turn
    std::vector<Rgb> palette_;
    std::vector<std::uint8_t> palette_bytes_;
    std::vector<bool> palette_substituted_;
};

// Separation (one colourant) and DeviceN (several): tints through the tint
// transform into the alternate space.
class TintSpace final : public ColorSpace {
public:
    // `alternate` or `tint` may be null (could not be built): every colour is
    // then substituted.
    TintSpace(ColorSpaceKind kind, std::vector<std::string> colorants, SharedColorSpace alternate,
              SharedFunction tint);
    const std::vector<std::string>& colorants() const { return colorants_; }
    const SharedFunction& tint_transform() const { return tint_; }

private:
    Rgb convert(const float* color, bool* substituted) const override;
    std::vector<std::string> colorants_;
    SharedFunction tint_;
    bool usable_;
};

// ---- Parsing ----

// Builds the colour space that `value` describes: a family name, an array
// [/Family parameters...], or a reference to either. ICC transforms come
// from `icc` when given (shared between documents and threads), else are
// built for this space alone.
GraphicsResult<SharedColorSpace>
parse_color_space(const cos::Document& doc, const cos::Object& value, IccCache* icc = nullptr);

// The default colour space that `resources` (a resource dictionary) defines
// for a device family: DefaultGray, DefaultRGB or DefaultCMYK in its
// ColorSpace dictionary. None when absent, unusable, or not of the family's
// number of components.
SharedColorSpace default_color_space(const cos::Document& doc, const cos::Dict& resources,
                                     DeviceFamily family, IccCache* icc = nullptr);

} // namespace quillery::graphics
