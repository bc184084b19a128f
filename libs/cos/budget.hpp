// DecodeBudget: the byte allowance a task carries while it decodes many
// streams of one document, so that a page whose content inflates without end
// is refused instead of exhausting memory.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <unordered_set>
#include <vector>

#include "cos/object.hpp"

namespace quillery::cos {

class Document;

// A charge's caller limit that means "no limit of the caller's own".
inline constexpr std::uint64_t no_caller_limit = std::numeric_limits<std::uint64_t>::max();

// A counted decoding of a stream under a limit: one of the counted entry
// points of Stream, or decode_stream through a document.
using CountedDecoder = std::function<CountedDecode(const Stream&, std::uint64_t)>;

// A plain value owned by one task and passed by exclusive reference; it only
// counts down.
struct DecodeBudget {
    // The allowance the budget was made with.
    std::uint64_t limit = 0;
    // What is left of it; never below 0.
    std::uint64_t remaining = 0;
    // For the content walkers that carry the budget: the references they have
    // already decoded, and a limit of their own (the number of forms a walk
    // may enter). The operations here leave both alone.
    std::unordered_set<ObjRef> seen;
    std::uint64_t count_limit = 0;

    DecodeBudget() = default;
    explicit DecodeBudget(std::uint64_t limit, std::uint64_t count_limit = 0)
        : limit(limit)
        , remaining(limit)
        , count_limit(count_limit) {}

    // Decodes the stream with `decoder` under the smaller of `caller_limit` and
    // what remains, and lowers the remaining bytes by the work the decoder
    // reports (every filter's output, not only the final result). Once nothing
    // remains, a stream with data is refused before decoding with the limit
    // error naming the budget's limit.
    CosResult<ByteVector> charge(const Stream& stream, std::uint64_t caller_limit,
                                 CountedDecoder decoder);

    // One result per content stream of a page's /Contents value (a stream,
    // or an array of streams and references to streams; other elements are
    // skipped), each decoded through decode_stream (filters resolved through
    // the document) and charged like a counted decode without a caller limit.
    // Defined with the object store.
    std::vector<CosResult<ByteVector>> decode_contents(const Document& document,
                                                       const Object& contents);
};

} // namespace quillery::cos
