#include "cos/stream_filters.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "cos/document.hpp"

namespace quillery::cos {

namespace {

using filters::Filter;

// Resolves one level of reference through the document, keeping what it
// loads alive in `held`. Null for a missing value, a Null value, or a
// reference without a document.
const Object* through(const Document* doc, const Object* object, std::vector<SharedObject>& held) {
    if (!object) return nullptr;
    if (object->as_ref()) {
        if (!doc) return nullptr;
        SharedObject loaded = doc->resolve(*object);
        if (!loaded || loaded->is_null()) return nullptr;
        held.push_back(std::move(loaded));
        return held.back().get();
    }
    return object->is_null() ? nullptr : object;
}

std::optional<std::int64_t> integer(const Document* doc, const Dict& d, std::string_view key,
                                    std::vector<SharedObject>& held) {
    const Object* v = through(doc, d.get(key), held);
    return v ? v->as_int() : std::nullopt;
}

filters::Params general_params(const Document* doc, const Dict* d,
                               std::vector<SharedObject>& held) {
    filters::Params p;
    if (!d) return p;
    if (auto v = integer(doc, *d, "Predictor", held)) p.predictor = *v;
    if (auto v = integer(doc, *d, "Colors", held)) p.colors = *v;
    if (auto v = integer(doc, *d, "BitsPerComponent", held)) p.bits_per_component = *v;
    if (auto v = integer(doc, *d, "Columns", held)) p.columns = *v;
    if (auto v = integer(doc, *d, "EarlyChange", held)) p.early_change = *v;
    return p;
}

struct Keys {
    std::array<std::string_view, 2> filter;
    std::array<std::string_view, 2> parms;
    std::size_t count;
};

Keys keys_of(FilterKeys keys) {
    if (keys == FilterKeys::InlineImage) return {{"F", "Filter"}, {"DP", "DecodeParms"}, 2};
    return {{"Filter", ""}, {"DecodeParms", ""}, 1};
}

} // namespace

bool is_image_codec(const Filter& filter) {
    switch (filter.kind()) {
    case Filter::Kind::DCTDecode:
    case Filter::Kind::JPXDecode:
    case Filter::Kind::JBIG2Decode:
    case Filter::Kind::CCITTFaxDecode: return true;
    default: return false;
    }
}

bool StreamFilters::ends_in_codec() const {
    return !stages.empty() && is_image_codec(stages.back().filter);
}

filters::Chain StreamFilters::chain() const {
    filters::Chain out;
    out.reserve(stages.size());
    for (const FilterStage& s : stages) out.emplace_back(s.filter, s.params);
    return out;
}

filters::Chain StreamFilters::general() const {
    filters::Chain out = chain();
    if (ends_in_codec()) out.pop_back();
    return out;
}

StreamFilters stream_filters(const Document* doc, const Dict& dict, FilterKeys keys) {
    const Keys k = keys_of(keys);
    StreamFilters out;

    std::vector<std::string_view> names;
    for (std::size_t i = 0; i < k.count; ++i) {
        const Object* raw = dict.get(k.filter[i]);
        if (!raw) continue;
        const Object* v = through(doc, raw, out.held);
        if (!v) {
            // A reference that loads nothing is no more readable than a number.
            if (raw->as_ref()) out.readable = false;
            continue;
        }
        if (const auto name = v->as_name()) {
            names.push_back(*name);
            break;
        }
        if (const Array* a = v->as_array()) {
            names.reserve(a->size());
            for (const Object& element : *a) {
                const Object* e = through(doc, &element, out.held);
                const auto name = e ? e->as_name() : std::nullopt;
                // Parameters stay with the names' positions.
                if (name)
                    names.push_back(*name);
                else
                    out.readable = false;
            }
            break;
        }
        // An image XObject's /F names an external file, not a filter.
        if (k.filter[i] == "Filter") out.readable = false;
    }

    std::vector<const Dict*> parms;
    for (std::size_t i = 0; i < k.count; ++i) {
        const Object* v = through(doc, dict.get(k.parms[i]), out.held);
        if (!v) continue;
        if (const Array* a = v->as_array()) {
            parms.reserve(a->size());
            for (const Object& element : *a) {
                const Object* e = through(doc, &element, out.held);
                parms.push_back(e ? e->dict_or_stream_dict() : nullptr);
            }
        } else {
            // A stream counts only inside an array.
            parms.push_back(v->as_dict());
        }
        break;
    }

    out.stages.reserve(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        Filter filter = Filter::from_name(names[i]);
        if (filter.kind() == Filter::Kind::Crypt) continue;
        const Dict* p = i < parms.size() ? parms[i] : nullptr;
        out.stages.push_back(FilterStage{std::move(filter), general_params(doc, p, out.held), p});
    }
    return out;
}

CosResult<ByteVector> decoded(const Document& doc, const Stream& stream, std::uint64_t limit) {
    CountedDecode d = decode_stream(&doc, stream, DecodeRequest{.limit = limit});
    if (!d.result) return std::unexpected(CosError::decode(d.result.error().text()));
    return std::move(d.result).value();
}

} // namespace quillery::cos
