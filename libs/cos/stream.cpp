// The decoding entry points of Stream and its two constructors: which filters
// run, with which parameters, under which limit and how strictly.
#include <algorithm>
#include <optional>
#include <vector>

#include "cos/object.hpp"
#include "cos/stream_filters.hpp"

namespace quillery::cos {

namespace {

// Level of the Flate encoder for streams made from fresh data.
constexpr std::uint8_t flate_level = 6;

using filters::Chain;
using filters::FilterError;

// The Decode error carrying a filter error's text.
CosError decode_error(const FilterError& e) {
    return CosError::decode(e.text());
}

FilterError unreadable_filters() {
    return FilterError::unsupported("/Filter is not a name or an array of names");
}

std::uint64_t capped(std::uint64_t limit) {
    return std::min(limit, max_decoded_size);
}

// Runs the chain (or copies the raw data when there is none) and reports the
// bytes produced on success and failure alike.
CountedDecode run_chain(const Stream& stream, const Chain& chain, std::uint64_t limit, bool strict,
                        bool counted) {
    const ByteSpan raw = stream.data.view();
    if (chain.empty()) {
        if (raw.size() > limit) return {std::unexpected(FilterError::limit_exceeded(limit)), 0};
        return {ByteVector(raw.begin(), raw.end()), raw.size()};
    }
    filters::DecodeOutcome outcome = filters::run(chain, raw, limit, strict, counted);
    if (!outcome.outcome)
        return {std::unexpected(std::move(outcome.outcome).error()), outcome.produced};
    return {std::move(outcome.outcome->bytes), outcome.produced};
}

CountedDecode decode_all(const Stream& stream, std::uint64_t limit, bool strict, bool counted) {
    return decode_stream(nullptr, stream,
                         DecodeRequest{.limit = limit, .strict = strict, .counted = counted});
}

CosResult<ByteVector> as_cos(CountedDecode decoded) {
    if (!decoded.result) return std::unexpected(decode_error(decoded.result.error()));
    return std::move(decoded.result).value();
}

} // namespace

Stream Stream::from_raw(Dict dict, ByteVector data) {
    return Stream{std::move(dict), Bytes::own(std::move(data))};
}

Stream Stream::flate(Dict dict, ByteSpan data) {
    dict.set("Filter", Object::name("FlateDecode"));
    dict.remove("DecodeParms");
    return Stream{std::move(dict), Bytes::own(filters::flate::encode_level(data, flate_level))};
}

filters::Chain Stream::filters() const {
    return stream_filters(nullptr, dict).chain();
}

std::expected<filters::Chain, filters::FilterError> Stream::readable_filters() const {
    const StreamFilters resolved = stream_filters(nullptr, dict);
    if (!resolved.readable) return std::unexpected(unreadable_filters());
    return resolved.chain();
}

CountedDecode decode_with(const StreamFilters& filters, const Stream& stream,
                          const DecodeRequest& request) {
    if (!filters.readable) return {std::unexpected(unreadable_filters()), 0};
    const filters::Chain chain =
        request.until == DecodeUntil::ImageCodec ? filters.general() : filters.chain();
    return run_chain(stream, chain, capped(request.limit), request.strict, request.counted);
}

CountedDecode decode_stream(const Document* doc, const Stream& stream,
                            const DecodeRequest& request) {
    return decode_with(stream_filters(doc, stream.dict, request.keys), stream, request);
}

CosResult<ByteVector> Stream::decoded_strict() const {
    return as_cos(decode_all(*this, max_decoded_size, true, false));
}

CosResult<ByteVector> Stream::decoded_within(std::uint64_t limit) const {
    return as_cos(decode_all(*this, limit, false, false));
}

CosResult<ByteVector> Stream::decoded_strict_within(std::uint64_t limit) const {
    return as_cos(decode_all(*this, limit, true, true));
}

CosResult<ByteVector> Stream::decoded_first_filter_strict(std::uint64_t limit) const {
    auto chain = readable_filters();
    if (!chain) return std::unexpected(decode_error(chain.error()));
    if (chain->size() > 1) chain->resize(1);
    return as_cos(run_chain(*this, *chain, capped(limit), true, false));
}

CountedDecode Stream::decoded_within_counted(std::uint64_t limit) const {
    return decode_all(*this, limit, false, true);
}

CountedDecode Stream::decoded_strict_within_counted(std::uint64_t limit) const {
    return decode_all(*this, limit, true, true);
}

} // namespace quillery::cos
