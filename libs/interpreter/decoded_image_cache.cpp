#include "interpreter/decoded_image_cache.hpp"
#include "base/saturating.hpp"

#include <limits>

#include "base/siphash.hpp"
#include "cos/writer.hpp"
#include "interpreter/x_object.hpp"

namespace quillery::interpreter {

using base::saturating_add;
using base::saturating_mul;

namespace {

void append_u64(base::ByteVector& out, std::uint64_t v) {
    for (int k = 0; k < 8; ++k) out.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
}

void mix(std::size_t& h, std::uint64_t v) {
    h ^= static_cast<std::size_t>(v) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
}

} // namespace

std::size_t DecodedImageKeyHash::operator()(const DecodedImageKey& k) const noexcept {
    std::size_t h = 0;
    for (int i = 0; i < 8; ++i) h = (h << 8) | k.dict_hash[i];
    mix(h, k.location);
    mix(h, k.location_start);
    mix(h, k.location_end);
    if (k.reference) mix(h, (std::uint64_t{k.reference->num} << 16) | k.reference->generation);
    if (k.target) mix(h, (std::uint64_t{k.target->width} << 32) | k.target->height);
    mix(h, static_cast<std::uint64_t>(k.kind) | (std::uint64_t{k.is_mask} << 8) |
               (std::uint64_t{k.is_image_mask} << 9) | (std::uint64_t{k.interpolate} << 10) |
               (std::uint64_t{k.small_image_flag} << 11));
    mix(h, k.document);
    mix(h, k.color_space);
    return h;
}

void DecodedImageCache::mark_broken() {
    std::lock_guard lock(mutex_);
    broken_ = true;
}

bool DecodedImageCache::broken() const {
    std::lock_guard lock(mutex_);
    return broken_;
}

std::size_t DecodedImageCache::size() const {
    std::lock_guard lock(mutex_);
    return map_.size();
}

std::uint64_t DecodedImageCache::total() const {
    std::lock_guard lock(mutex_);
    return total_;
}

std::uint64_t charged_size(const DecodedMask& mask) {
    return saturating_mul(mask.width, mask.height);
}

std::uint64_t charged_size(const DecodedRaster& raster) {
    const std::uint64_t own =
        saturating_mul(saturating_mul(raster.width, raster.height), raster.is_luma ? 1 : 3);
    return raster.mask ? saturating_add(own, charged_size(*raster.mask)) : own;
}

std::optional<DecodedImageKey> decode_key(const ImageXObject& image, bool small_image_flag,
                                          DecodedKind kind, Target target) {
    if (image.transfer && !image.transfer->functions.empty()) return std::nullopt;
    if (!image.stream || !image.stream->as_stream() || !image.document) return std::nullopt;
    const cos::Stream& s = *image.stream->as_stream();
    DecodedImageKey key;
    key.space_identity = image.space_identity;

    base::ByteVector text;
    cos::serialize(cos::Object(s.dict), text);
    base::ByteVector hashed;
    append_u64(hashed, text.size());
    hashed.insert(hashed.end(), text.begin(), text.end());
    key.reference = image.reference;
    if (image.reference) {
        key.location = reinterpret_cast<std::uintptr_t>(s.data.buffer.get());
        key.location_start = s.data.start;
        key.location_end = s.data.end;
        key.anchor_data = s.data.buffer;
    } else {
        // Data of its own (an inline image): identified by its content.
        const base::ByteSpan data = s.data.view();
        append_u64(hashed, data.size());
        hashed.insert(hashed.end(), data.begin(), data.end());
        key.location_end = data.size();
    }
    key.dict_hash = base::siphash13_128(hashed);

    const cos::Document& doc = *image.document;
    if (uses_jpx(doc, *image.stream)) {
        key.target = target;
    } else {
        for (const std::string_view name : {"SMask", "Mask"}) {
            const cos::Object* raw = s.dict.get(name);
            if (!raw) continue;
            cos::SharedObject value = raw->as_ref() ? doc.resolve(*raw) : nullptr;
            const cos::Object* stream = value ? value.get() : raw;
            if (stream->as_stream() && uses_jpx(doc, *stream)) {
                key.target = target;
                break;
            }
        }
    }
    key.kind = kind;
    key.is_mask = image.is_mask;
    key.is_image_mask = image.is_image_mask;
    key.interpolate = image.interpolate;
    key.small_image_flag = small_image_flag;
    key.document = reinterpret_cast<std::uintptr_t>(doc.identity().get());
    key.anchor_document = doc.identity();
    key.color_space = reinterpret_cast<std::uintptr_t>(image.color_space.get());
    key.anchor_space = image.color_space;
    return key;
}

std::optional<DecodedRaster> decoded_raster(const ImageXObject& image, Target target) {
    if (image.is_mask) return std::nullopt;
    if (!image.cache || !image.cache->cache) return decode_raster(image, target);
    auto key = decode_key(image, image.cache->small_image_flag, DecodedKind::Raster, target);
    if (!key) return decode_raster(image, target);
    return image.cache->cache->get_or_decode<DecodedRaster>(
        *key, [&] { return decode_raster(image, target); });
}

std::optional<DecodedMask> decoded_mask(const ImageXObject& image, Target target) {
    if (!image.is_mask) return std::nullopt;
    if (!image.cache || !image.cache->cache) return decode_mask(image, target);
    auto key = decode_key(image, image.cache->small_image_flag, DecodedKind::Mask, target);
    if (!key) return decode_mask(image, target);
    return image.cache->cache->get_or_decode<DecodedMask>(
        *key, [&] { return decode_mask(image, target); });
}

} // namespace quillery::interpreter
