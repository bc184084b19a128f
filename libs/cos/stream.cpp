// The decoding entry points of Stream and its two constructors: which filters
// run, with which parameters, under which limit and how strictly.
#include <algorithm>
#include <optional>
#include <vector>

#include "cos/object.hpp"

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

// The parameter dictionaries of /DecodeParms by position: one dictionary, or
// per array element its dictionary (a stream's dictionary counts inside an
// array) or nothing.
std::vector<const Dict*> parameter_dicts(const Dict& dict) {
    std::vector<const Dict*> out;
    const Object* parms = dict.get("DecodeParms");
    if (!parms) return out;
    if (const Dict* d = parms->as_dict()) {
        out.push_back(d);
    } else if (const Array* a = parms->as_array()) {
        out.reserve(a->size());
        for (const Object& element : *a) out.push_back(element.dict_or_stream_dict());
    }
    return out;
}

filters::Params params_from(const Dict* d) {
    filters::Params p;
    if (!d) return p;
    if (auto v = d->integer("Predictor")) p.predictor = *v;
    if (auto v = d->integer("Colors")) p.colors = *v;
    if (auto v = d->integer("BitsPerComponent")) p.bits_per_component = *v;
    if (auto v = d->integer("Columns")) p.columns = *v;
    if (auto v = d->integer("EarlyChange")) p.early_change = *v;
    return p;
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
    auto chain = stream.readable_filters();
    if (!chain) return {std::unexpected(std::move(chain).error()), 0};
    return run_chain(stream, *chain, capped(limit), strict, counted);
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
    std::vector<std::string_view> names;
    if (const Object* f = dict.get("Filter")) {
        if (auto n = f->as_name()) {
            names.push_back(*n);
        } else if (const Array* a = f->as_array()) {
            names = names_skipping(*a);
        }
    }
    const std::vector<const Dict*> parms = parameter_dicts(dict);
    Chain chain;
    chain.reserve(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Decryption happens when the object is loaded; a Crypt entry keeps
        // its position for the parameters but runs nothing here.
        if (names[i] == "Crypt") continue;
        chain.emplace_back(filters::Filter::from_name(names[i]),
                           params_from(i < parms.size() ? parms[i] : nullptr));
    }
    return chain;
}

std::expected<filters::Chain, filters::FilterError> Stream::readable_filters() const {
    if (const Object* f = dict.get("Filter")) {
        bool readable = f->is_null() || f->as_name().has_value();
        if (const Array* a = f->as_array()) {
            readable = std::all_of(a->begin(), a->end(),
                                   [](const Object& o) { return o.as_name().has_value(); });
        }
        if (!readable) {
            return std::unexpected(
                FilterError::unsupported("/Filter is not a name or an array of names"));
        }
    }
    return filters();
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
