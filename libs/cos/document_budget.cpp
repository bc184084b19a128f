// Decoding a page's content streams under a task's decode budget: the part
// of the budget that needs the object store.
#include "cos/budget.hpp"
#include "cos/document.hpp"
#include "cos/stream_filters.hpp"

namespace quillery::cos {

std::vector<CosResult<ByteVector>> DecodeBudget::decode_contents(const Document& document,
                                                                 const Object& contents) {
    std::vector<CosResult<ByteVector>> out;
    const SharedObject resolved = document.resolve(contents);
    auto charge_one = [&](const Stream& s) {
        out.push_back(charge(s, no_caller_limit, [&](const Stream& stream, std::uint64_t limit) {
            return decode_stream(&document, stream, DecodeRequest{.limit = limit, .counted = true});
        }));
    };
    if (const Stream* s = resolved->as_stream()) {
        charge_one(*s);
        return out;
    }
    const Array* array = resolved->as_array();
    if (!array) return out;
    for (const Object& element : *array) {
        if (const Stream* s = element.as_stream()) {
            charge_one(*s);
        } else if (const auto ref = element.as_ref()) {
            auto loaded = document.try_get(ref->num);
            if (loaded && (*loaded)->as_stream()) charge_one(*(*loaded)->as_stream());
        }
    }
    return out;
}

} // namespace quillery::cos
