// Building colour spaces from document objects, and the default colour spaces
// of a resource dictionary.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "graphics/color_space.hpp"
#include "cos/stream_filters.hpp"

namespace quillery::graphics {

namespace {

std::size_t family_components(DeviceFamily family) {
    switch (family) {
    case DeviceFamily::Gray: return 1;
    case DeviceFamily::RGB: return 3;
    default: return 4;
    }
}

// A WhitePoint array: positive X and Z, Y scaled to 1. Files without a usable
// one are read against D50, the white every conversion ends at anyway.
cie::Xyz white_point(const cos::Document& doc, const cos::Dict& dict) {
    auto v = number_array(doc, dict, "WhitePoint");
    if (!v || v->size() != 3) return cie::d50;
    const double x = (*v)[0], y = (*v)[1], z = (*v)[2];
    if (!(x > 0) || !(y > 0) || !(z > 0) || !std::isfinite(x) || !std::isfinite(y) ||
        !std::isfinite(z))
        return cie::d50;
    return {x / y, 1.0, z / y};
}

bool positive_finite(double v) {
    return v > 0 && std::isfinite(v);
}

class Parser {
public:
    Parser(const cos::Document& doc, IccCache* icc)
        : doc_(doc)
        , icc_(icc) {}

    GraphicsResult<SharedColorSpace> parse(const cos::Object& value) {
        if (depth_ >= max_color_space_depth)
            return fail(
                fmt::format("Colour spaces are nested more than {} deep", max_color_space_depth));
        ++depth_;
        auto out = build(value);
        --depth_;
        return out;
    }

private:
    GraphicsResult<SharedColorSpace> build(const cos::Object& object) {
        Resolved value = resolved(doc_, object);
        if (auto name = value->as_name()) return by_name(*name);
        const cos::Array* array = value->as_array();
        if (!array || array->empty()) return fail("A colour space is not a name or an array");
        Resolved first = resolved(doc_, (*array)[0]);
        auto family = first->as_name();
        if (!family) return fail("A colour space array does not start with a name");
        const std::string_view f = *family;
        if (f == "CalGray" || f == "CalRGB" || f == "Lab") return calibrated(f, *array);
        if (f == "ICCBased") return icc_based(*array);
        if (f == "Indexed" || f == "I") return indexed(*array);
        if (f == "Separation") return separation(*array);
        if (f == "DeviceN") return device_n(*array);
        if (f == "Pattern") {
            if (array->size() < 2) return ColorSpace::pattern(ColorSpace::device_rgb());
            SharedColorSpace under = QTRY(parse((*array)[1]));
            if (under->kind() == ColorSpaceKind::Pattern)
                return fail("A Pattern space's underlying space is a Pattern space");
            return ColorSpace::pattern(std::move(under));
        }
        // [/DeviceRGB] and the like: the family alone.
        if (array->size() == 1) return by_name(f);
        return fail(fmt::format("Colour space family \"{}\" is not supported", f));
    }

    GraphicsResult<SharedColorSpace> by_name(std::string_view name) {
        if (auto family = device_family(name)) return ColorSpace::device(*family);
        if (name == "CalCMYK") return ColorSpace::device_cmyk();
        // A bare Pattern space has no underlying space of its own; leftover
        // components of an uncoloured pattern are read as RGB.
        if (name == "Pattern") return ColorSpace::pattern(ColorSpace::device_rgb());
        return fail(fmt::format("\"{}\" is not a colour space", name));
    }

    // The dictionary at position 1 of the array.
    const cos::Dict* parameters(const cos::Array& array, Resolved& holder) {
        if (array.size() < 2) return nullptr;
        holder = resolved(doc_, array[1]);
        return holder->dict_or_stream_dict();
    }

    GraphicsResult<SharedColorSpace> calibrated(std::string_view family, const cos::Array& array) {
        Resolved holder;
        const cos::Dict* dict = parameters(array, holder);
        if (!dict) return fail(fmt::format("A {} space has no parameter dictionary", family));
        const cie::Xyz white = white_point(doc_, *dict);
        if (family == "CalGray") {
            std::optional<double> gamma = number(doc_, *dict, "Gamma");
            return std::make_shared<const CalGraySpace>(
                white, gamma && positive_finite(*gamma) ? *gamma : 1.0);
        }
        if (family == "CalRGB") {
            std::array<double, 3> gamma{1, 1, 1};
            if (auto g = number_array(doc_, *dict, "Gamma");
                g && g->size() == 3 && std::all_of(g->begin(), g->end(), positive_finite))
                std::copy(g->begin(), g->end(), gamma.begin());
            std::array<double, 9> matrix{1, 0, 0, 0, 1, 0, 0, 0, 1};
            if (auto m = number_array(doc_, *dict, "Matrix");
                m && m->size() == 9 &&
                std::all_of(m->begin(), m->end(), [](double v) { return std::isfinite(v); }))
                std::copy(m->begin(), m->end(), matrix.begin());
            return std::make_shared<const CalRgbSpace>(white, gamma, matrix);
        }
        Interval a{-100, 100}, b{-100, 100};
        if (auto r = number_array(doc_, *dict, "Range"); r && r->size() == 4) {
            const Interval ra{(*r)[0], (*r)[1]}, rb{(*r)[2], (*r)[3]};
            auto usable = [](Interval i) {
                return std::isfinite(i.min) && std::isfinite(i.max) && i.min <= i.max;
            };
            if (usable(ra) && usable(rb)) a = ra, b = rb;
        }
        return std::make_shared<const LabSpace>(white, a, b);
    }

    GraphicsResult<SharedColorSpace> icc_based(const cos::Array& array) {
        if (array.size() < 2) return fail("An ICCBased space has no profile stream");
        Resolved holder = resolved(doc_, array[1]);
        const cos::Stream* stream = holder->as_stream();
        if (!stream) return fail("An ICCBased space's profile is not a stream");
        const cos::Dict& dict = stream->dict;

        auto profile = cos::decoded(doc_, *stream, max_icc_profile_bytes);
        Resolved n_value = entry(doc_, dict, "N");
        std::optional<std::int64_t> n = n_value ? n_value->as_int() : std::nullopt;
        std::shared_ptr<const IccTransform> transform;
        if (n && (*n == 1 || *n == 3 || *n == 4) && profile) {
            const auto count = static_cast<std::size_t>(*n);
            transform = icc_ ? icc_->get(*profile, count) : IccTransform::create(*profile, count);
        } else if (!n && profile) {
            // No N: the profile's own channel count, when it is one of ours.
            for (std::size_t count : {std::size_t{1}, std::size_t{3}, std::size_t{4}}) {
                transform =
                    icc_ ? icc_->get(*profile, count) : IccTransform::create(*profile, count);
                if (transform) {
                    n = static_cast<std::int64_t>(count);
                    break;
                }
            }
        }
        if (!n || (*n != 1 && *n != 3 && *n != 4))
            return fail("An ICCBased space's N is not 1, 3 or 4");
        const auto count = static_cast<std::size_t>(*n);

        SharedColorSpace alternate;
        if (Resolved alt = entry(doc_, dict, "Alternate")) {
            auto parsed = parse(*alt);
            if (parsed && (*parsed)->components() == count &&
                (*parsed)->kind() != ColorSpaceKind::Pattern &&
                (*parsed)->kind() != ColorSpaceKind::Indexed)
                alternate = *parsed;
        }
        if (!alternate) {
            alternate = ColorSpace::device(count == 1   ? DeviceFamily::Gray
                                           : count == 3 ? DeviceFamily::RGB
                                                        : DeviceFamily::CMYK);
        }

        std::vector<Interval> ranges(count, Interval{0, 1});
        if (auto r = interval_array(doc_, dict, "Range");
            r && r->size() == count && std::all_of(r->begin(), r->end(), [](Interval i) {
                return std::isfinite(i.min) && std::isfinite(i.max) && i.min <= i.max;
            }))
            ranges = std::move(*r);
        return std::make_shared<const IccSpace>(std::move(ranges), std::move(alternate),
                                                std::move(transform));
    }

    GraphicsResult<SharedColorSpace> indexed(const cos::Array& array) {
        if (array.size() < 4)
            return fail("An Indexed space needs a base, hival and a lookup table");
        SharedColorSpace base = QTRY(parse(array[1]));
        if (base->kind() == ColorSpaceKind::Pattern || base->kind() == ColorSpaceKind::Indexed)
            return fail(fmt::format("An Indexed space cannot have a {} base", base->family_name()));
        if (base->components() == 0) return fail("An Indexed space's base has no components");
        Resolved hival_value = resolved(doc_, array[2]);
        std::optional<std::int64_t> hival = hival_value->as_int();
        if (!hival || *hival < 0 || *hival > max_indexed_hival)
            return fail(fmt::format("An Indexed space's hival is not a whole number 0 to {}",
                                    max_indexed_hival));
        Resolved lookup = resolved(doc_, array[3]);
        std::vector<std::uint8_t> table;
        if (const cos::PdfString* s = lookup->as_string()) {
            table.assign(s->content.begin(), s->content.end());
        } else if (const cos::Stream* stream = lookup->as_stream()) {
            auto data = cos::decoded(doc_, *stream, max_lookup_bytes);
            if (!data) return fail("An Indexed space's lookup stream could not be decoded");
            table = std::move(*data);
        } else {
            return fail("An Indexed space's lookup table is not a string or a stream");
        }
        return std::make_shared<const IndexedSpace>(
            std::move(base), static_cast<std::size_t>(*hival), std::move(table));
    }

    // The alternate space of Separation and DeviceN; null when it cannot be
    // used (its colours are then substituted).
    SharedColorSpace alternate(const cos::Object& object) {
        auto parsed = parse(object);
        if (!parsed) return nullptr;
        const ColorSpaceKind k = (*parsed)->kind();
        if (k == ColorSpaceKind::Pattern || k == ColorSpaceKind::Indexed) return nullptr;
        return *parsed;
    }

    SharedFunction tint(const cos::Object& object) {
        auto f = parse_function(doc_, object);
        return f ? *f : nullptr;
    }

    GraphicsResult<SharedColorSpace> separation(const cos::Array& array) {
        if (array.size() < 4)
            return fail("A Separation space needs a colorant, an alternate space and a tint "
                        "transform");
        Resolved name = resolved(doc_, array[1]);
        if (!name->as_name()) return fail("A Separation space's colorant is not a name");
        std::vector<std::string> colorants{std::string(*name->as_name())};
        return std::make_shared<const TintSpace>(ColorSpaceKind::Separation, std::move(colorants),
                                                 alternate(array[2]), tint(array[3]));
    }

    GraphicsResult<SharedColorSpace> device_n(const cos::Array& array) {
        if (array.size() < 4)
            return fail("A DeviceN space needs colorants, an alternate space and a tint "
                        "transform");
        Resolved names = resolved(doc_, array[1]);
        const cos::Array* list = names->as_array();
        if (!list || list->empty()) return fail("A DeviceN space has no colorant names");
        if (list->size() > max_device_n_components)
            return fail(
                fmt::format("A DeviceN space has more than {} colorants", max_device_n_components));
        std::vector<std::string> colorants;
        for (const cos::Object& element : *list) {
            Resolved n = resolved(doc_, element);
            if (!n->as_name()) return fail("A DeviceN colorant is not a name");
            colorants.emplace_back(*n->as_name());
        }
        return std::make_shared<const TintSpace>(ColorSpaceKind::DeviceN, std::move(colorants),
                                                 alternate(array[2]), tint(array[3]));
    }

    const cos::Document& doc_;
    IccCache* icc_;
    std::size_t depth_ = 0;
};

} // namespace

GraphicsResult<SharedColorSpace> parse_color_space(const cos::Document& doc,
                                                   const cos::Object& value, IccCache* icc) {
    Parser parser(doc, icc);
    return parser.parse(value);
}

SharedColorSpace default_color_space(const cos::Document& doc, const cos::Dict& resources,
                                     DeviceFamily family, IccCache* icc) {
    Resolved spaces = entry(doc, resources, "ColorSpace");
    const cos::Dict* dict = spaces ? spaces->as_dict() : nullptr;
    if (!dict) return nullptr;
    const char* key = family == DeviceFamily::Gray  ? "DefaultGray"
                      : family == DeviceFamily::RGB ? "DefaultRGB"
                                                    : "DefaultCMYK";
    const cos::Object* value = dict->get(key);
    if (!value) return nullptr;
    auto parsed = parse_color_space(doc, *value, icc);
    if (!parsed) return nullptr;
    const SharedColorSpace& space = *parsed;
    // It stands in for the device space: same components, and colours that
    // mean colours (not indices or patterns).
    if (space->components() != family_components(family) ||
        space->kind() == ColorSpaceKind::Pattern || space->kind() == ColorSpaceKind::Indexed)
        return nullptr;
    return space;
}

} // namespace quillery::graphics
