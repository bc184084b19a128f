#include "interpreter/image_stream.hpp"

#include <algorithm>
#include <cmath>

#include "filters/filters.hpp"

namespace quillery::interpreter {

namespace {

using filters::Filter;

// One filter of an image stream with its parameter dictionary (resolved,
// held by `params`).
struct Stage {
    Filter filter;
    graphics::Resolved params;
    // The DecodeParms value the parameters were read from (keeps an array
    // loaded by reference alive).
    graphics::Resolved holder;
};

const cos::Dict* dict_of(const graphics::Resolved& v) {
    return v ? v->dict_or_stream_dict() : nullptr;
}

std::optional<std::int64_t> integer(const cos::Document& doc, const cos::Dict* d,
                                    std::string_view key) {
    if (!d) return std::nullopt;
    graphics::Resolved v = graphics::entry(doc, *d, key);
    return v ? v->as_int() : std::nullopt;
}

std::optional<bool> flag(const cos::Document& doc, const cos::Dict* d, std::string_view key) {
    if (!d) return std::nullopt;
    graphics::Resolved v = graphics::entry(doc, *d, key);
    return v ? v->as_bool() : std::nullopt;
}

filters::Params general_params(const cos::Document& doc, const cos::Dict* d) {
    filters::Params p;
    if (auto v = integer(doc, d, "Predictor")) p.predictor = *v;
    if (auto v = integer(doc, d, "Colors")) p.colors = *v;
    if (auto v = integer(doc, d, "BitsPerComponent")) p.bits_per_component = *v;
    if (auto v = integer(doc, d, "Columns")) p.columns = *v;
    if (auto v = integer(doc, d, "EarlyChange")) p.early_change = *v;
    return p;
}

// The filters of "F" (an inline image's abbreviation), else "Filter", with
// the parameters of "DP", else "DecodeParms", by position. None when the
// filter entry is neither a name nor an array of names.
std::optional<std::vector<Stage>> stages_of(const cos::Document& doc, const cos::Dict& d) {
    std::vector<std::string> names;
    for (const std::string_view key : {"F", "Filter"}) {
        graphics::Resolved v = graphics::entry(doc, d, key);
        if (!v) continue;
        if (const auto name = v->as_name()) {
            names.emplace_back(*name);
            break;
        }
        if (const cos::Array* a = v->as_array()) {
            for (const cos::Object& element : *a) {
                graphics::Resolved e = graphics::resolved(doc, element);
                const auto name = e ? e->as_name() : std::nullopt;
                if (!name) return std::nullopt;
                names.emplace_back(*name);
            }
            break;
        }
        // "F" of an image XObject names an external file, not a filter.
        if (key == "Filter") return std::nullopt;
    }
    std::vector<graphics::Resolved> parms;
    graphics::Resolved holder;
    for (const std::string_view key : {"DP", "DecodeParms"}) {
        graphics::Resolved v = graphics::entry(doc, d, key);
        if (!v) continue;
        if (const cos::Array* a = v->as_array()) {
            for (const cos::Object& element : *a) {
                graphics::Resolved e = graphics::resolved(doc, element);
                // An element held by the array is kept alive through `v`.
                parms.push_back(e.reference() ? e : graphics::Resolved(&element, nullptr));
            }
            holder = v;
        } else {
            parms.push_back(v);
        }
        break;
    }
    std::vector<Stage> stages;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == "Crypt") continue;
        graphics::Resolved p = i < parms.size() ? parms[i] : graphics::Resolved{};
        stages.push_back(Stage{Filter::from_name(names[i]), std::move(p), holder});
    }
    return stages;
}

bool is_codec(const Filter& f) {
    switch (f.kind()) {
    case Filter::Kind::DCTDecode:
    case Filter::Kind::JPXDecode:
    case Filter::Kind::JBIG2Decode:
    case Filter::Kind::CCITTFaxDecode: return true;
    default: return false;
    }
}

// The general-purpose filters under a limit; corrupt data keeps what
// decoded before the damage (images draw as far as their data goes).
std::optional<base::ByteVector> run_filters(const filters::Chain& chain, base::ByteSpan data,
                                            std::uint64_t limit) {
    if (chain.empty()) {
        const auto take = static_cast<std::size_t>(std::min<std::uint64_t>(data.size(), limit));
        return base::ByteVector(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(take));
    }
    filters::DecodeOutcome outcome = filters::run(chain, data, limit, false, false);
    if (!outcome.outcome) return std::nullopt;
    return std::move(outcome.outcome->bytes);
}

filters::CodecParams codec_params(const cos::Document& doc, const Stage& stage, std::uint64_t limit,
                                  base::ByteVector& globals) {
    filters::CodecParams cp;
    const cos::Dict* d = dict_of(stage.params);
    switch (stage.filter.kind()) {
    case Filter::Kind::DCTDecode: cp.dct.color_transform = integer(doc, d, "ColorTransform"); break;
    case Filter::Kind::JBIG2Decode:
        if (d) {
            if (const cos::Object* raw = d->get("JBIG2Globals")) {
                const cos::SharedObject g = raw->as_ref() ? doc.resolve(*raw) : nullptr;
                if (g && g->as_stream())
                    if (auto bytes = g->as_stream()->decoded_within(limit))
                        globals = std::move(*bytes);
            }
        }
        cp.jbig2.globals = globals;
        break;
    case Filter::Kind::CCITTFaxDecode: {
        filters::ccitt::Params& p = cp.ccitt;
        if (auto v = integer(doc, d, "K")) p.k = *v;
        if (auto v = flag(doc, d, "EncodedByteAlign")) p.encoded_byte_align = *v;
        if (auto v = integer(doc, d, "Columns")) p.columns = *v;
        if (auto v = integer(doc, d, "Rows")) p.rows = *v;
        if (auto v = flag(doc, d, "EndOfLine")) p.end_of_line = *v;
        if (auto v = flag(doc, d, "EndOfBlock")) p.end_of_block = *v;
        if (auto v = flag(doc, d, "BlackIs1")) p.black_is_1 = *v;
        if (auto v = integer(doc, d, "DamagedRowsBeforeError")) p.damaged_rows_before_error = *v;
        break;
    }
    default: break;
    }
    return cp;
}

} // namespace

std::optional<filters::Filter::Kind> image_codec(const cos::Document& doc,
                                                 const cos::Object& stream) {
    const cos::Stream* s = stream.as_stream();
    if (!s) return std::nullopt;
    const auto stages = stages_of(doc, s->dict);
    if (!stages || stages->empty() || !is_codec(stages->back().filter)) return std::nullopt;
    return stages->back().filter.kind();
}

std::optional<ImageStreamData> decode_image_stream(const cos::Document& doc,
                                                   const cos::Object& stream,
                                                   const ImageStreamParams& params) {
    const cos::Stream* s = stream.as_stream();
    if (!s) return std::nullopt;
    auto stages = stages_of(doc, s->dict);
    if (!stages) return std::nullopt;
    const bool codec = !stages->empty() && is_codec(stages->back().filter);
    filters::Chain chain;
    for (std::size_t i = 0; i + (codec ? 1 : 0) < stages->size(); ++i) {
        const Stage& stage = (*stages)[i];
        if (!stage.filter.decodable()) return std::nullopt;
        chain.emplace_back(stage.filter, general_params(doc, dict_of(stage.params)));
    }
    if (!codec) {
        auto bytes = run_filters(chain, s->data.view(), params.limit);
        if (!bytes) return std::nullopt;
        return ImageStreamData{std::move(*bytes), std::nullopt};
    }

    const std::uint64_t input_limit = params.limit > cos::max_decoded_size / codec_input_factor
                                          ? cos::max_decoded_size
                                          : params.limit * codec_input_factor;
    std::optional<base::ByteVector> input;
    base::ByteSpan coded = s->data.view();
    if (!chain.empty()) {
        input = run_filters(chain, coded, input_limit);
        if (!input) return std::nullopt;
        coded = *input;
    }
    const Stage& last = stages->back();
    base::ByteVector globals;
    const filters::CodecParams cp = codec_params(doc, last, input_limit, globals);
    filters::ImageHints hints;
    if (params.target) {
        hints.target_width = params.target->width;
        hints.target_height = params.target->height;
    }
    hints.width = params.width;
    hints.height = params.height;
    hints.indexed = params.indexed;
    hints.bits_per_component = params.bits_per_component;
    hints.has_color_space = params.has_color_space;
    hints.color_components =
        static_cast<std::uint8_t>(std::min<std::size_t>(params.components, 255));
    hints.smask_in_data = params.smask_in_data;
    auto decoded = filters::decode_image(last.filter.kind(), coded, cp, hints, params.limit);
    if (!decoded || decoded->width == 0 || decoded->height == 0) return std::nullopt;
    ImageReport report;
    report.width = decoded->width;
    report.height = decoded->height;
    report.bits_per_component = decoded->bits_per_component;
    report.family = decoded->family;
    report.alpha = std::move(decoded->alpha);
    return ImageStreamData{std::move(decoded->bytes), std::move(report)};
}

} // namespace quillery::interpreter
