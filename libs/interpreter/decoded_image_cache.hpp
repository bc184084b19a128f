// The decoded-image cache of a render cache: decoded rasters and masks kept
// by a key made from the image's dictionary, where its data lies and how it
// is asked for, so that an image drawn on many pages or many times decodes
// once. Shared by the interpretations that share one render cache and
// guarded by one mutex; decoding happens outside the lock.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <variant>

#include "cos/objref.hpp"
#include "graphics/resources.hpp"
#include "interpreter/image_decode.hpp"

namespace quillery::interpreter {

// Bytes of decoded pixels the cache holds: a larger result is not kept, and
// one that would pass the total empties the cache first.
inline constexpr std::uint64_t max_cached_image_bytes = 67'108'864;

enum class DecodedKind : std::uint8_t { Raster = 0, Mask = 1 };

struct DecodedImageKey {
    std::optional<graphics::ObjectId> space_identity;
    // SipHash-1-3 (128 bits) of the image dictionary as written, length
    // first; for an image without a reference its data follows.
    std::array<std::uint8_t, 16> dict_hash{};
    // Where the image's data lies: its buffer and range in the loaded file
    // (an image read by reference), else 0 and the data length.
    std::uintptr_t location = 0;
    std::size_t location_start = 0;
    std::size_t location_end = 0;
    std::optional<cos::ObjRef> reference;
    // The device size asked for, kept only for JPEG 2000 images (whose
    // decoding depends on it).
    std::optional<TargetSize> target;
    DecodedKind kind = DecodedKind::Raster;
    bool is_mask = false;
    bool is_image_mask = false;
    bool interpolate = false;
    bool small_image_flag = false;
    // The document and the resolved colour space, by identity: the same
    // dictionary under other resources is another image.
    std::uintptr_t document = 0;
    std::uintptr_t color_space = 0;

    bool operator==(const DecodedImageKey& o) const {
        return space_identity == o.space_identity && dict_hash == o.dict_hash &&
               location == o.location && location_start == o.location_start &&
               location_end == o.location_end && reference == o.reference && target == o.target &&
               kind == o.kind && is_mask == o.is_mask && is_image_mask == o.is_image_mask &&
               interpolate == o.interpolate && small_image_flag == o.small_image_flag &&
               document == o.document && color_space == o.color_space;
    }

    // What the key's addresses point at, held while the key lives so that
    // they cannot be reused by other objects. Not part of the key's value.
    std::shared_ptr<const void> anchor_data;
    std::shared_ptr<const void> anchor_space;
    std::shared_ptr<const void> anchor_document;
};

struct DecodedImageKeyHash {
    std::size_t operator()(const DecodedImageKey& k) const noexcept;
};

class DecodedImageCache {
public:
    using Value = std::variant<DecodedRaster, DecodedMask>;

    // The cached value of the key's kind, else `decode()` (run outside the
    // lock) stored when it is small enough. A value stored meanwhile for the
    // same key wins over the own result.
    template <class T, class Decode>
    std::optional<T> get_or_decode(const DecodedImageKey& key, Decode&& decode);

    // The cache is bypassed from now on (a failure left it in doubt).
    void mark_broken();
    bool broken() const;
    std::size_t size() const;
    std::uint64_t total() const;

private:
    template <class T>
    std::optional<T> find_locked(const DecodedImageKey& key) const;
    template <class T>
    void store_locked(const DecodedImageKey& key, const T& value);

    mutable std::mutex mutex_;
    std::unordered_map<DecodedImageKey, std::optional<Value>, DecodedImageKeyHash> map_;
    std::uint64_t total_ = 0;
    bool broken_ = false;
};

// Bytes a decoded value is charged: its pixels (and its mask's).
std::uint64_t charged_size(const DecodedRaster& raster);
std::uint64_t charged_size(const DecodedMask& mask);

// None when the image is drawn under a transfer function (never cached).
std::optional<DecodedImageKey> decode_key(const ImageXObject& image, bool small_image_flag,
                                          DecodedKind kind, Target target);

// An image's raster (none for a mask image) or mask (none unless it is one),
// through its cache handle when it has one.
std::optional<DecodedRaster> decoded_raster(const ImageXObject& image, Target target);
std::optional<DecodedMask> decoded_mask(const ImageXObject& image, Target target);

// ---- Template members ----

template <class T>
std::optional<T> DecodedImageCache::find_locked(const DecodedImageKey& key) const {
    const auto it = map_.find(key);
    if (it == map_.end() || !it->second) return std::nullopt;
    if (const T* v = std::get_if<T>(&*it->second)) return *v;
    return std::nullopt;
}

template <class T>
void DecodedImageCache::store_locked(const DecodedImageKey& key, const T& value) {
    const std::uint64_t size = charged_size(value);
    if (size > max_cached_image_bytes) return;
    if (total_ + size > max_cached_image_bytes) {
        map_.clear();
        total_ = 0;
    }
    total_ += size;
    map_.insert_or_assign(key, std::optional<Value>(Value(value)));
}

template <class T, class Decode>
std::optional<T> DecodedImageCache::get_or_decode(const DecodedImageKey& key, Decode&& decode) {
    {
        std::unique_lock lock(mutex_);
        if (broken_) return decode();
        try {
            if (auto hit = find_locked<T>(key)) return hit;
        } catch (...) {
            broken_ = true;
            return decode();
        }
    }
    std::optional<T> result = decode();
    std::lock_guard lock(mutex_);
    if (broken_) return result;
    try {
        if (auto stored = find_locked<T>(key)) return stored;
        if (result) store_locked(key, *result);
    } catch (...) {
        // A failed insert leaves the map and the total in doubt.
        broken_ = true;
    }
    return result;
}

} // namespace quillery::interpreter
