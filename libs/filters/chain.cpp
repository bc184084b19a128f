// The chain runner and the one-filter encoder.
#include <fmt/format.h>

#include <limits>

#include "base/saturating.hpp"
#include "filters/ascii.hpp"
#include "filters/flate.hpp"
#include "filters/lzw.hpp"
#include "filters/predictor.hpp"
#include "filters/runlength.hpp"

namespace quillery::filters {

using base::saturating_add;
namespace {

// One decoding step: the result and the bytes the decoder itself produced
// (before the predictor stage).
struct Step {
    std::expected<ByteVector, Failure> result;
    std::uint64_t produced = 0;
};

std::expected<ByteVector, Failure> decode_only(const Filter& filter, const Params& params,
                                               ByteSpan data, std::uint64_t limit) {
    switch (filter.kind()) {
    case Filter::Kind::FlateDecode: return flate::decode(data, limit);
    case Filter::Kind::LZWDecode: return lzw::decode(data, limit, params.early_change != 0);
    case Filter::Kind::ASCIIHexDecode: return ascii_hex::decode(data, limit);
    case Filter::Kind::ASCII85Decode: return ascii85::decode(data, limit);
    case Filter::Kind::RunLengthDecode: return run_length::decode(data, limit);
    default: break;
    }
    return std::unexpected(Failure{{}, FilterError::unsupported(std::string(filter.name()))});
}

Step decode_step(const Filter& filter, const Params& params, ByteSpan data, std::uint64_t limit) {
    auto decoded = decode_only(filter, params, data, limit);
    const bool predicted =
        filter.kind() == Filter::Kind::FlateDecode || filter.kind() == Filter::Kind::LZWDecode;
    if (decoded) {
        const std::uint64_t produced = decoded->size();
        if (!predicted) return {std::move(decoded), produced};
        return {predictor::decode(params, std::move(*decoded), filter.name()), produced};
    }
    Failure& failure = decoded.error();
    if (failure.error.kind() != FilterError::Kind::Corrupt) return {std::move(decoded), 0};
    const std::uint64_t produced = failure.partial.size();
    if (predicted) {
        // The partial output goes through the predictor too; the decoder's
        // error is the one reported.
        auto unpredicted = predictor::decode(params, std::move(failure.partial), filter.name());
        failure.partial =
            unpredicted ? std::move(*unpredicted) : std::move(unpredicted.error().partial);
    }
    return {std::move(decoded), produced};
}

} // namespace

DecodeOutcome run(const Chain& chain, ByteSpan data, std::uint64_t limit, bool strict,
                  bool counted) {
    if (chain.size() > max_chain) {
        return {std::unexpected(
                    FilterError::unsupported(fmt::format("a chain of {} filters", chain.size()))),
                0};
    }
    if (chain.empty()) return {Decoded{ByteVector(data.begin(), data.end()), false}, 0};
    for (const auto& [filter, params] : chain) {
        if (!filter.decodable()) {
            return {std::unexpected(FilterError::unsupported(std::string(filter.name()))), 0};
        }
    }

    std::uint64_t produced = 0;
    bool salvaged = false;
    ByteVector current;
    ByteSpan input = data; // the caller's bytes feed the first filter uncopied
    for (const auto& [filter, params] : chain) {
        const std::uint64_t own_limit =
            !counted ? limit : (produced >= limit ? 0 : limit - produced);
        Step step = decode_step(filter, params, input, own_limit);
        produced = saturating_add(produced, step.produced);
        if (step.result) {
            current = std::move(*step.result);
        } else {
            Failure& failure = step.result.error();
            switch (failure.error.kind()) {
            case FilterError::Kind::LimitExceeded:
                return {std::unexpected(FilterError::limit_exceeded(limit)), produced};
            case FilterError::Kind::Unsupported:
                return {std::unexpected(std::move(failure.error)), produced};
            case FilterError::Kind::Corrupt:
                if (strict) return {std::unexpected(std::move(failure.error)), produced};
                current = std::move(failure.partial);
                salvaged = true;
                break;
            }
        }
        input = current;
    }
    if (current.capacity() != current.size()) current = ByteVector(current.begin(), current.end());
    return {Decoded{std::move(current), salvaged}, produced};
}

std::expected<ByteVector, FilterError> decode(const Chain& chain, ByteSpan data,
                                              std::uint64_t limit) {
    DecodeOutcome o = run(chain, data, limit, true, false);
    if (!o.outcome) return std::unexpected(std::move(o.outcome).error());
    return std::move(o.outcome->bytes);
}

std::expected<ByteVector, FilterError> encode(const Filter& filter, const Params& params,
                                              ByteSpan data) {
    // Deflate level of the general encoder: zlib's default balance.
    constexpr std::uint8_t flate_level = 6;
    switch (filter.kind()) {
    case Filter::Kind::FlateDecode:
    case Filter::Kind::LZWDecode: {
        ByteVector predicted;
        ByteSpan input = data;
        if (params.predictor != 1) {
            auto p = predictor::encode(params, data);
            if (!p) return std::unexpected(std::move(p).error());
            predicted = std::move(*p);
            input = predicted;
        }
        if (filter.kind() == Filter::Kind::FlateDecode)
            return flate::encode_level(input, flate_level);
        return lzw::encode(input, params.early_change != 0);
    }
    case Filter::Kind::ASCIIHexDecode: return ascii_hex::encode(data);
    case Filter::Kind::ASCII85Decode: return ascii85::encode(data);
    case Filter::Kind::RunLengthDecode: return run_length::encode(data);
    default: break;
    }
    return std::unexpected(
        FilterError::unsupported(fmt::format("encoding with {}", filter.name())));
}

} // namespace quillery::filters
