#include "graphics/icc.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include <lcms2.h>

#include "base/siphash.hpp"

namespace quillery::graphics {

namespace {

// lcms2 reports problems through a handler per context; the caller learns of
// them from the failed calls, so the messages are dropped.
void silent(cmsContext, cmsUInt32Number, const char*) {}

std::uint8_t to_byte(float v) {
    if (!(v > 0)) return 0;
    if (v >= 1) return 255;
    return static_cast<std::uint8_t>(v * 255.0f + 0.5f);
}

// Pixels converted per lcms2 call on the floating-point path.
constexpr std::size_t chunk_pixels = 1024;

constexpr std::uint32_t signature(const char (&s)[5]) {
    return (std::uint32_t{static_cast<unsigned char>(s[0])} << 24) |
           (std::uint32_t{static_cast<unsigned char>(s[1])} << 16) |
           (std::uint32_t{static_cast<unsigned char>(s[2])} << 8) |
           std::uint32_t{static_cast<unsigned char>(s[3])};
}

// The colour space signature of the profile header, read from the bytes:
// lcms2 hands it out as an enumeration, which cannot hold the unknown values
// a damaged profile carries.
std::uint32_t header_space(base::ByteSpan profile) {
    if (profile.size() < 20) return 0;
    return (std::uint32_t{profile[16]} << 24) | (std::uint32_t{profile[17]} << 16) |
           (std::uint32_t{profile[18]} << 8) | std::uint32_t{profile[19]};
}

// Channels of the colour spaces a PDF colour space can have (1, 3 or 4
// components); 0 for any other.
std::size_t channels(std::uint32_t space) {
    switch (space) {
    case signature("GRAY"): return 1;
    case signature("RGB "):
    case signature("Lab "):
    case signature("XYZ "):
    case signature("YCbr"):
    case signature("Luv "):
    case signature("Yxy "):
    case signature("HSV "):
    case signature("HLS "):
    case signature("CMY "):
    case signature("3CLR"): return 3;
    case signature("CMYK"):
    case signature("4CLR"): return 4;
    default: return 0;
    }
}

} // namespace

struct IccTransform::Handles {
    cmsContext context = nullptr;
    cmsHPROFILE profile = nullptr;
    cmsHPROFILE srgb = nullptr;
    cmsHTRANSFORM floats = nullptr;
    cmsHTRANSFORM bytes = nullptr;

    ~Handles() {
        if (bytes) cmsDeleteTransform(bytes);
        if (floats) cmsDeleteTransform(floats);
        if (srgb) cmsCloseProfile(srgb);
        if (profile) cmsCloseProfile(profile);
        if (context) cmsDeleteContext(context);
    }
};

std::shared_ptr<const IccTransform> IccTransform::create(base::ByteSpan profile,
                                                         std::size_t components) {
    if (profile.empty() || profile.size() > max_icc_profile_bytes) return nullptr;
    auto handles = std::make_unique<Handles>();
    handles->context = cmsCreateContext(nullptr, nullptr);
    if (!handles->context) return nullptr;
    cmsSetLogErrorHandlerTHR(handles->context, silent);
    handles->profile = cmsOpenProfileFromMemTHR(handles->context, profile.data(),
                                                static_cast<cmsUInt32Number>(profile.size()));
    if (!handles->profile) return nullptr;
    const std::uint32_t space = header_space(profile);
    if (channels(space) != components) return nullptr;
    const cmsUInt32Number input = cmsFormatterForColorspaceOfProfile(handles->profile, 4, TRUE);
    if (input == 0) return nullptr;
    handles->srgb = cmsCreate_sRGBProfileTHR(handles->context);
    if (!handles->srgb) return nullptr;
    handles->floats =
        cmsCreateTransformTHR(handles->context, handles->profile, input, handles->srgb,
                              TYPE_RGB_FLT, INTENT_RELATIVE_COLORIMETRIC, 0);
    if (!handles->floats) return nullptr;
    const bool lab = space == signature("Lab ");
    // Ink spaces take percentages in lcms2's floating-point formats.
    const bool ink = space == signature("CMYK") || space == signature("CMY ");
    return std::shared_ptr<const IccTransform>(
        new IccTransform(std::move(handles), components, lab, ink ? 100.0 : 1.0));
}

IccTransform::IccTransform(std::unique_ptr<Handles> handles, std::size_t components, bool lab,
                           double scale)
    : handles_(std::move(handles))
    , components_(components)
    , lab_(lab)
    , scale_(scale) {}

IccTransform::~IccTransform() = default;

std::array<float, 3> IccTransform::to_rgb(const float* components) const {
    float in[cmsMAXCHANNELS];
    for (std::size_t i = 0; i < components_; ++i)
        in[i] = static_cast<float>(components[i] * scale_);
    float out[3] = {0, 0, 0};
    cmsDoTransform(handles_->floats, in, out, 1);
    std::array<float, 3> rgb;
    for (int i = 0; i < 3; ++i) rgb[i] = std::isnan(out[i]) ? 0.0f : std::clamp(out[i], 0.0f, 1.0f);
    return rgb;
}

void IccTransform::values_to_rgb8(const float* values, std::size_t pixels,
                                  std::uint8_t* rgb) const {
    std::vector<float> in(std::min(pixels, chunk_pixels) * components_);
    std::vector<float> out(std::min(pixels, chunk_pixels) * 3);
    for (std::size_t done = 0; done < pixels;) {
        const std::size_t count = std::min(chunk_pixels, pixels - done);
        const float* src = values + done * components_;
        for (std::size_t i = 0; i < count * components_; ++i)
            in[i] = static_cast<float>(src[i] * scale_);
        cmsDoTransform(handles_->floats, in.data(), out.data(),
                       static_cast<cmsUInt32Number>(count));
        std::uint8_t* dst = rgb + done * 3;
        for (std::size_t i = 0; i < count * 3; ++i) dst[i] = to_byte(out[i]);
        done += count;
    }
}

void* IccTransform::byte_transform() const {
    std::call_once(byte_once_, [this] {
        const cmsUInt32Number input =
            cmsFormatterForColorspaceOfProfile(handles_->profile, 1, FALSE);
        if (input == 0) return;
        handles_->bytes =
            cmsCreateTransformTHR(handles_->context, handles_->profile, input, handles_->srgb,
                                  TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC, 0);
        byte_transform_ = handles_->bytes;
    });
    return byte_transform_;
}

void IccTransform::bytes_to_rgb8(const std::uint8_t* samples, std::size_t pixels,
                                 std::uint8_t* rgb) const {
    if (void* transform = byte_transform()) {
        // lcms2 counts pixels in 32 bits.
        for (std::size_t done = 0; done < pixels;) {
            const std::size_t count = std::min<std::size_t>(pixels - done, 1u << 30);
            cmsDoTransform(transform, samples + done * components_, rgb + done * 3,
                           static_cast<cmsUInt32Number>(count));
            done += count;
        }
        return;
    }
    // Without an 8-bit transform, through floats in the profile's units.
    std::vector<float> values(std::min(pixels, chunk_pixels) * components_);
    for (std::size_t done = 0; done < pixels;) {
        const std::size_t count = std::min(chunk_pixels, pixels - done);
        const std::uint8_t* src = samples + done * components_;
        for (std::size_t i = 0; i < count * components_; ++i) {
            const float v = src[i] / 255.0f;
            if (lab_) {
                values[i] = (i % 3 == 0) ? v * 100.0f : src[i] - 128.0f;
            } else {
                values[i] = v;
            }
        }
        values_to_rgb8(values.data(), count, rgb + done * 3);
        done += count;
    }
}

std::shared_ptr<const IccTransform> IccCache::get(base::ByteSpan profile, std::size_t components) {
    const Key key{base::siphash13_128(profile), components};
    {
        std::lock_guard lock(mutex_);
        if (auto it = entries_.find(key); it != entries_.end()) return it->second;
    }
    // Built outside the lock: other profiles need not wait for this one.
    std::shared_ptr<const IccTransform> built = IccTransform::create(profile, components);
    std::lock_guard lock(mutex_);
    if (auto it = entries_.find(key); it != entries_.end()) return it->second;
    if (entries_.size() >= max_cached_icc_profiles) entries_.clear();
    entries_.emplace(key, built);
    return built;
}

std::size_t IccCache::size() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

} // namespace quillery::graphics
