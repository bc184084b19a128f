// Stream filters: the filter chain runner, the five general-purpose decoders
// and encoders (Flate, LZW, ASCIIHex, ASCII85, RunLength) and the predictor
// stage after Flate and LZW. Pure transformations of bytes: nothing is kept
// between calls and every function may run on any thread at once.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/bytes.hpp"

namespace quillery::filters {

using base::ByteSpan;
using base::ByteVector;

// The kind of one filter. Image codecs, Crypt and unknown names are
// recognised but never decoded or encoded here.
class Filter {
public:
    enum class Kind : std::uint8_t {
        FlateDecode,
        LZWDecode,
        ASCIIHexDecode,
        ASCII85Decode,
        RunLengthDecode,
        DCTDecode,
        JPXDecode,
        JBIG2Decode,
        CCITTFaxDecode,
        Crypt,
        Other,
    };

    Filter() = default;
    explicit Filter(Kind kind)
        : kind_(kind) {}
    static Filter other(std::string name) {
        Filter f(Kind::Other);
        f.other_ = std::move(name);
        return f;
    }

    // Maps a name (with or without one leading '/'), abbreviations included,
    // to its kind; an unknown name becomes Other holding the name as UTF-8.
    static Filter from_name(std::string_view name);

    Kind kind() const { return kind_; }
    // The canonical name ("DCTDecode" for "DCT"), or the name Other holds.
    std::string_view name() const;
    // Decoded by the chain runner (the five general-purpose filters).
    bool decodable() const { return kind_ <= Kind::RunLengthDecode; }

    bool operator==(const Filter&) const = default;

private:
    Kind kind_ = Kind::FlateDecode;
    std::string other_;
};

// The decode parameters of one filter, with the defaults of absent keys.
struct Params {
    std::int64_t predictor = 1;
    std::int64_t colors = 1;
    std::int64_t bits_per_component = 8;
    std::int64_t columns = 1;
    std::int64_t early_change = 1;

    bool operator==(const Params&) const = default;
};

using Chain = std::vector<std::pair<Filter, Params>>;

// At most this many filters in one chain.
inline constexpr std::size_t max_chain = 8;

class FilterError {
public:
    enum class Kind : std::uint8_t { Unsupported, LimitExceeded, Corrupt };

    static FilterError unsupported(std::string text) {
        FilterError e(Kind::Unsupported);
        e.detail_ = std::move(text);
        return e;
    }
    static FilterError limit_exceeded(std::uint64_t limit) {
        FilterError e(Kind::LimitExceeded);
        e.limit_ = limit;
        return e;
    }
    static FilterError corrupt(std::string filter_name, std::string detail) {
        FilterError e(Kind::Corrupt);
        e.filter_ = std::move(filter_name);
        e.detail_ = std::move(detail);
        return e;
    }

    Kind kind() const { return kind_; }
    // Unsupported: the text; Corrupt: the detail.
    const std::string& detail() const { return detail_; }
    // Corrupt: the canonical name of the failing filter.
    const std::string& filter_name() const { return filter_; }
    // LimitExceeded: the limit the caller passed.
    std::uint64_t limit() const { return limit_; }

    // "unsupported filter: {}", "decoded output exceeds the limit of {} bytes",
    // "{}: corrupt data: {}".
    std::string text() const;

    bool operator==(const FilterError&) const = default;

private:
    explicit FilterError(Kind kind)
        : kind_(kind) {}
    Kind kind_;
    std::string filter_;
    std::string detail_;
    std::uint64_t limit_ = 0;
};

// A failed decoding step: what it produced before it stopped, and why.
struct Failure {
    ByteVector partial;
    FilterError error;
};

struct Decoded {
    ByteVector bytes;
    bool salvaged = false; // a corrupt filter's partial output was carried on
};

struct DecodeOutcome {
    std::expected<Decoded, FilterError> outcome;
    // Bytes produced by the decoders that ran, before their predictor stage
    // (saturating).
    std::uint64_t produced = 0;
};

// Decodes data through the chain. `strict`: the first corrupt-data failure
// ends the run; otherwise the partial output is carried on. `counted`: each
// filter may produce only `limit` minus what the chain produced so far.
DecodeOutcome run(const Chain& chain, ByteSpan data, std::uint64_t limit, bool strict,
                  bool counted);

// run() with strict and uncounted.
std::expected<ByteVector, FilterError> decode(const Chain& chain, ByteSpan data,
                                              std::uint64_t limit);

// Encodes with one filter (predictor first for Flate and LZW).
std::expected<ByteVector, FilterError> encode(const Filter& filter, const Params& params,
                                              ByteSpan data);

namespace flate {
// A zlib-format stream at the level (values above 9 count as 9).
ByteVector encode_level(ByteSpan data, std::uint8_t level);
// The raw deflate decoder with an output limit.
std::expected<ByteVector, Failure> inflate_raw(ByteSpan data, std::uint64_t limit);
} // namespace flate

} // namespace quillery::filters
