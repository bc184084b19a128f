// The dispatch from a filter kind to its image codec.
#include "filters/image_codecs.hpp"

namespace quillery::filters {

std::expected<DecodedImage, FilterError> decode_image(Filter::Kind kind, ByteSpan data,
                                                      const CodecParams& params,
                                                      const ImageHints& hints,
                                                      std::uint64_t limit) {
    switch (kind) {
    case Filter::Kind::DCTDecode: return dct::decode(data, params.dct, limit);
    case Filter::Kind::JPXDecode: return jpx::decode(data, hints, limit);
    case Filter::Kind::JBIG2Decode: return jbig2::decode(data, params.jbig2, limit);
    case Filter::Kind::CCITTFaxDecode: return ccitt::decode(data, params.ccitt, limit);
    default: break;
    }
    return std::unexpected(FilterError::unsupported(std::string(Filter(kind).name())));
}

} // namespace quillery::filters
