#include "interpreter/image_stream.hpp"

#include <algorithm>
#include <cmath>

#include "cos/stream_filters.hpp"
#include "filters/filters.hpp"

namespace quillery::interpreter {

namespace {

using filters::Filter;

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

filters::CodecParams codec_params(const cos::Document& doc, const cos::FilterStage& stage,
                                  std::uint64_t limit, base::ByteVector& globals) {
    filters::CodecParams cp;
    const cos::Dict* d = stage.parms;
    switch (stage.filter.kind()) {
    case Filter::Kind::DCTDecode: cp.dct.color_transform = integer(doc, d, "ColorTransform"); break;
    case Filter::Kind::JBIG2Decode:
        if (d) {
            if (const cos::Object* raw = d->get("JBIG2Globals")) {
                const cos::SharedObject g = raw->as_ref() ? doc.resolve(*raw) : nullptr;
                if (g && g->as_stream())
                    if (auto bytes = cos::decoded(doc, *g->as_stream(), limit))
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
    const auto filters = cos::stream_filters(&doc, s->dict, cos::FilterKeys::InlineImage);
    if (!filters.readable || !filters.ends_in_codec()) return std::nullopt;
    return filters.stages.back().filter.kind();
}

std::optional<ImageStreamData> decode_image_stream(const cos::Document& doc,
                                                   const cos::Object& stream,
                                                   const ImageStreamParams& params) {
    const cos::Stream* s = stream.as_stream();
    if (!s) return std::nullopt;
    const auto filters = cos::stream_filters(&doc, s->dict, cos::FilterKeys::InlineImage);
    if (!filters.readable) return std::nullopt;
    const bool codec = filters.ends_in_codec();
    const filters::Chain chain = filters.general();
    for (const auto& [filter, unused] : chain)
        if (!filter.decodable()) return std::nullopt;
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
    const cos::FilterStage& last = filters.stages.back();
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
