// Placeholder until the decoder lands: refuses honestly.
#include "filters/image_codecs.hpp"

namespace quillery::filters::jpx {

std::expected<DecodedImage, FilterError> decode(ByteSpan, const ImageHints&, std::uint64_t) {
    return std::unexpected(FilterError::unsupported("jpx decoding is not available yet"));
}

} // namespace quillery::filters::jpx
