// ICC profiles through lcms2: the transform of one embedded profile to sRGB
// (relative colorimetric, as content without a rendering intent asks), for
// single colours in floating point and for rows of 8-bit image samples, and a
// cache that builds each distinct profile's transforms once.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "base/bytes.hpp"

namespace quillery::graphics {

// Largest embedded profile read: output profiles with large tables take a
// few megabytes.
inline constexpr std::uint64_t max_icc_profile_bytes = 32ull << 20;
// Distinct profiles one cache keeps; past it the cache starts over (the
// transforms in use stay alive with their colour spaces).
inline constexpr std::size_t max_cached_icc_profiles = 64;

class IccTransform {
public:
    // The transform of `profile` to sRGB for a colour space of `components`
    // components; none when lcms2 cannot read the profile, its colour space
    // has another number of channels, or no transform to sRGB can be built.
    static std::shared_ptr<const IccTransform> create(base::ByteSpan profile,
                                                      std::size_t components);

    ~IccTransform();
    IccTransform(const IccTransform&) = delete;
    IccTransform& operator=(const IccTransform&) = delete;

    std::size_t components() const { return components_; }
    // Whether the profile's colour space is CIE L*a*b* (components are then
    // L in 0..100 and a, b in -128..127 rather than 0..1).
    bool is_lab() const { return lab_; }

    // One colour, components in the profile's own units (0..1, or L*a*b*).
    std::array<float, 3> to_rgb(const float* components) const;
    // `pixels` colours of components() floats each into RGB bytes.
    void values_to_rgb8(const float* values, std::size_t pixels, std::uint8_t* rgb) const;
    // `pixels` colours of components() bytes each (0..255 spanning 0..1, or
    // the 8-bit L*a*b* encoding) into RGB bytes.
    void bytes_to_rgb8(const std::uint8_t* samples, std::size_t pixels, std::uint8_t* rgb) const;

private:
    struct Handles;
    IccTransform(std::unique_ptr<Handles> handles, std::size_t components, bool lab, double scale);
    // Builds the 8-bit transform on first use: most profiles serve either
    // solid colours or images, and building a transform costs milliseconds.
    void* byte_transform() const;

    std::unique_ptr<Handles> handles_;
    std::size_t components_;
    bool lab_;
    double scale_; // lcms2 takes ink amounts in percent
    mutable std::once_flag byte_once_;
    mutable void* byte_transform_ = nullptr;
};

// Transforms by profile content, shared between threads: building one takes
// far longer than looking it up. Failures are remembered too.
class IccCache {
public:
    std::shared_ptr<const IccTransform> get(base::ByteSpan profile, std::size_t components);
    std::size_t size() const;

private:
    using Key = std::pair<std::array<std::uint8_t, 16>, std::size_t>;
    mutable std::mutex mutex_;
    std::map<Key, std::shared_ptr<const IccTransform>> entries_;
};

} // namespace quillery::graphics
