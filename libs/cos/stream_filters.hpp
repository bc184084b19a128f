// The one way to a stream's filters: /Filter and /DecodeParms (an inline
// image's /F and /DP first) resolved through the document, so that a filter
// name, a parameter dictionary, an array of either, or any element of such
// an array may be an indirect reference. Every decoder of stream data
// (content, images, fonts, functions, embedded files, the writers and the
// linearizer) reads its filters here, so they cannot disagree on a file.
//
//   auto bytes = cos::decoded(doc, stream, limit);            // every filter
//   auto parts = cos::stream_filters(&doc, dict, cos::FilterKeys::InlineImage);
//   if (parts && parts->ends_in_codec()) ... run parts->general() first,
//                                            then the codec on its output
#pragma once

#include <cstdint>
#include <vector>

#include "cos/error.hpp"
#include "cos/object.hpp"
#include "filters/filters.hpp"

namespace quillery::cos {

class Document;

// Which entries name the filters: a stream's, or an inline image's, where
// the abbreviations /F and /DP come before /Filter and /DecodeParms.
enum class FilterKeys : std::uint8_t { Stream, InlineImage };

// How far decoding goes: through every filter, or up to an image codec
// (DCT, JPX, JBIG2, CCITT fax) standing last, which the caller runs.
enum class DecodeUntil : std::uint8_t { End, ImageCodec };

// One filter with its parameters.
struct FilterStage {
    filters::Filter filter;
    // The general-purpose parameters (predictor, columns, early change ...).
    filters::Params params;
    // The resolved parameter dictionary (a stream's dictionary counts), or
    // null. Valid while the StreamFilters and the stream's dictionary live.
    const Dict* parms = nullptr;
};

struct StreamFilters {
    // In order, Crypt left out (decryption happens when objects load; a Crypt
    // entry keeps its position for the parameters).
    std::vector<FilterStage> stages;
    // Objects loaded by reference that `stages` point into.
    std::vector<SharedObject> held;
    // False when the filter entry is neither a name nor an array of names:
    // `stages` then holds the names it has (parameters still by position)
    // and decoding refuses the stream.
    bool readable = true;

    // The last stage is an image codec.
    bool ends_in_codec() const;
    // Every stage as a chain for filters::run.
    filters::Chain chain() const;
    // The stages before a last image codec (every stage when there is none).
    filters::Chain general() const;
};

// Whether the filter is one of the image codecs.
bool is_image_codec(const filters::Filter& filter);

// The filters of `dict` resolved through `doc`. Without a document (a
// stream read before its document exists) a reference loads nothing.
StreamFilters stream_filters(const Document* doc, const Dict& dict,
                             FilterKeys keys = FilterKeys::Stream);

struct DecodeRequest {
    // Bytes the result may hold (at most max_decoded_size).
    std::uint64_t limit = max_decoded_size;
    // The first corrupt-data failure ends the decoding; otherwise a damaged
    // filter's partial output is carried on.
    bool strict = false;
    // Each filter may produce only what the limit leaves after the filters
    // before it (a budget charged for every filter's output).
    bool counted = false;
    FilterKeys keys = FilterKeys::Stream;
    DecodeUntil until = DecodeUntil::End;
};

// The stream's data through filters already resolved (request.keys is not
// used), with the bytes the filters produced; an error for filters that are
// not readable.
CountedDecode decode_with(const StreamFilters& filters, const Stream& stream,
                          const DecodeRequest& request = {});

// The stream's data through its resolved filters, with the bytes the filters
// produced.
CountedDecode decode_stream(const Document* doc, const Stream& stream,
                            const DecodeRequest& request = {});

// decode_stream through every filter, not strict, under `limit`.
CosResult<ByteVector> decoded(const Document& doc, const Stream& stream, std::uint64_t limit);

} // namespace quillery::cos
