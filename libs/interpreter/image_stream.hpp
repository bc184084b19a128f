// The stream half of image decoding: an image stream's data decoded through
// its filters ("F" or "Filter", with "DP" or "DecodeParms"), the image codec
// last, under a byte limit sized from the image. The image codecs report
// the size, depth and colour family they decoded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "base/bytes.hpp"
#include "cos/document.hpp"
#include "cos/object.hpp"
#include "filters/image_codecs.hpp"
#include "graphics/objects.hpp"
#include "interpreter/image_decode.hpp"

namespace quillery::interpreter {

// Compressed image-codec input may exceed the decoded samples (noise coded
// as JBIG2 or CCITT fax runs); the filters in front of a codec may produce
// this many times the image's own limit.
inline constexpr std::uint64_t codec_input_factor = 4;

using filters::ColorFamily;

// What an image codec decoded.
struct ImageReport {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint8_t bits_per_component = 8;
    ColorFamily family = ColorFamily::None;
    // JPEG 2000: the alpha plane, one byte a pixel.
    std::optional<base::ByteVector> alpha;
};

struct ImageStreamParams {
    Target target;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool indexed = false;
    std::optional<std::uint8_t> bits_per_component;
    bool has_color_space = false;
    std::size_t components = 1;
    // SMaskInData is non-zero: a JPEG 2000 opacity channel becomes the alpha.
    bool smask_in_data = false;
    // Bytes the samples may take (image_decode_limit()).
    std::uint64_t limit = 0;
};

struct ImageStreamData {
    base::ByteVector bytes;
    // Set when an image codec decoded the data.
    std::optional<ImageReport> report;
};

// None when the data cannot be decoded, a filter is unknown or the output
// would pass the limit.
std::optional<ImageStreamData> decode_image_stream(const cos::Document& doc,
                                                   const cos::Object& stream,
                                                   const ImageStreamParams& params);

// The image codec of the stream's last filter, if it has one.
std::optional<filters::Filter::Kind> image_codec(const cos::Document& doc,
                                                 const cos::Object& stream);

// The value of an image key: its abbreviation when that gives a value
// `accept` takes, else the full key.
template <class Accept>
graphics::Resolved image_entry(const cos::Document& doc, const cos::Dict& d, std::string_view abbr,
                               std::string_view full, Accept accept) {
    for (const std::string_view key : {abbr, full}) {
        graphics::Resolved v = graphics::entry(doc, d, key);
        if (v && accept(*v)) return v;
    }
    return {};
}

} // namespace quillery::interpreter
