// Placeholder until the decoder lands: refuses honestly.
#include "filters/image_codecs.hpp"

namespace quillery::filters::jbig2 {

std::expected<DecodedImage, FilterError> decode(ByteSpan, const Params&, std::uint64_t) {
    return std::unexpected(FilterError::unsupported("jbig2 decoding is not available yet"));
}

} // namespace quillery::filters::jbig2
