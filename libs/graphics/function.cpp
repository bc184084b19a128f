// Evaluation common to every function type, the parser's dispatch with its
// budgets, and the two dictionary-only types: exponential interpolation
// (type 2) and stitching (type 3).
#include "graphics/function.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "cos/stream_filters.hpp"
#include "graphics/function_parse.hpp"

namespace quillery::graphics {

namespace {

double clip(double v, Interval bounds) {
    if (std::isnan(v)) return bounds.min;
    return std::clamp(v, bounds.min, bounds.max);
}

double finite_output(double v) {
    constexpr double largest = std::numeric_limits<float>::max();
    if (std::isnan(v)) return 0;
    return std::clamp(v, -largest, largest);
}

template <class T>
bool evaluate_as(const Function& f, std::span<const T> in, std::span<T> out,
                 bool (*compute)(const Function&, const double*, double*)) {
    const std::size_t m = f.inputs();
    const std::size_t n = f.outputs();
    if (out.size() < n) return false;
    double x[max_function_inputs];
    double y[max_function_outputs];
    for (std::size_t i = 0; i < m; ++i)
        x[i] = clip(i < in.size() ? static_cast<double>(in[i]) : 0.0, f.domain()[i]);
    if (!compute(f, x, y)) return false;
    const std::vector<Interval>& range = f.range();
    for (std::size_t j = 0; j < n; ++j) {
        double v = finite_output(y[j]);
        if (j < range.size()) v = clip(v, range[j]);
        out[j] = static_cast<T>(v);
    }
    return true;
}

} // namespace

// The protected compute() reached from the helper above.
struct FunctionAccess {
    static bool compute(const Function& f, const double* in, double* out) {
        return f.compute(in, out);
    }
};

bool Function::evaluate(std::span<const float> in, std::span<float> out) const {
    return evaluate_as<float>(*this, in, out, &FunctionAccess::compute);
}

bool Function::evaluate(std::span<const double> in, std::span<double> out) const {
    return evaluate_as<double>(*this, in, out, &FunctionAccess::compute);
}

GraphicsResult<SharedFunction> parse_function(const cos::Document& doc, const cos::Object& object) {
    detail::FunctionParser parser(doc);
    return parser.parse(object);
}

namespace detail {

namespace {

// Domain and Range: pairs of finite numbers, each minimum at most its maximum.
GraphicsResult<std::vector<Interval>> intervals(const cos::Document& doc, const cos::Dict& dict,
                                                std::string_view key, std::size_t limit) {
    std::optional<std::vector<Interval>> pairs = interval_array(doc, dict, key);
    if (!pairs) return fail(fmt::format("Function {} is not an array of number pairs", key));
    if (pairs->size() > limit)
        return fail(
            fmt::format("Function {} has {} pairs, more than {}", key, pairs->size(), limit));
    for (const Interval& i : *pairs) {
        if (!std::isfinite(i.min) || !std::isfinite(i.max) || i.min > i.max)
            return fail(fmt::format("Function {} has an empty interval", key));
    }
    return *pairs;
}

} // namespace

GraphicsResult<SharedFunction> FunctionParser::parse(const cos::Object& object) {
    if (depth_ >= max_function_depth)
        return fail(fmt::format("Functions are nested more than {} deep", max_function_depth));
    Resolved value = resolved(doc_, object);
    std::optional<cos::ObjRef> ref = value.reference();
    if (ref) {
        if (auto it = built_.find(*ref); it != built_.end()) return it->second;
        if (building_.contains(*ref))
            return fail(fmt::format("Function {} refers to itself", ref->display()));
        building_.insert(*ref);
    }
    if (++nodes_ > max_function_nodes)
        return fail(fmt::format("More than {} functions in one function", max_function_nodes));
    ++depth_;
    GraphicsResult<SharedFunction> out = build(*value);
    --depth_;
    if (ref) {
        building_.erase(*ref);
        if (out) built_.emplace(*ref, *out);
    }
    return out;
}

GraphicsResult<cos::ByteVector> FunctionParser::stream_data(const cos::Stream& stream,
                                                            std::uint64_t limit, const char* what) {
    const std::uint64_t left = max_function_stream_bytes - bytes_;
    auto data = cos::decoded(doc_, stream, std::min(limit, left));
    if (!data) return fail(fmt::format("{} could not be decoded: {}", what, data.error().text()));
    bytes_ += data->size();
    return std::move(*data);
}

GraphicsResult<SharedFunction> FunctionParser::build(const cos::Object& object) {
    const cos::Dict* dict = object.dict_or_stream_dict();
    if (!dict) return fail("A function is not a dictionary or a stream");
    Resolved type_value = entry(doc_, *dict, "FunctionType");
    std::optional<std::int64_t> type = type_value ? type_value->as_int() : std::nullopt;
    if (!type) return fail("A function has no FunctionType");

    Common common;
    common.domain = QTRY(intervals(doc_, *dict, "Domain", max_function_inputs));
    if (common.domain.empty()) return fail("Function Domain is empty");
    if (dict->contains("Range")) {
        Resolved range = entry(doc_, *dict, "Range");
        if (range) common.range = QTRY(intervals(doc_, *dict, "Range", max_function_outputs));
    }

    const cos::Stream* stream = object.as_stream();
    switch (*type) {
    case 0:
        if (!stream) return fail("A sampled function is not a stream");
        return make_sampled(*this, *stream, std::move(common));
    case 2: return make_exponential(*this, *dict, std::move(common));
    case 3: return make_stitching(*this, *dict, std::move(common));
    case 4:
        if (!stream) return fail("A calculator function is not a stream");
        return make_calculator(*this, *stream, std::move(common));
    default: return fail(fmt::format("Function type {} is not supported", *type));
    }
}

// ---- Type 2: y = C0 + x^N × (C1 − C0) ----

namespace {

class Exponential final : public Function {
public:
    Exponential(Common common, std::vector<double> c0, std::vector<double> c1, double n)
        : Function(Type::Exponential, std::move(common.domain), std::move(common.range), c0.size())
        , c0_(std::move(c0))
        , c1_(std::move(c1))
        , n_(n)
        , whole_(n == std::trunc(n)) {}

private:
    bool compute(const double* in, double* out) const override {
        double x = in[0];
        // A power with a fractional exponent is defined for x >= 0 only.
        if (x < 0 && !whole_) x = 0;
        const double p = std::pow(x, n_);
        for (std::size_t j = 0; j < c0_.size(); ++j) out[j] = c0_[j] + p * (c1_[j] - c0_[j]);
        return true;
    }

    std::vector<double> c0_;
    std::vector<double> c1_;
    double n_;
    bool whole_;
};

} // namespace

GraphicsResult<SharedFunction> make_exponential(FunctionParser& parser, const cos::Dict& dict,
                                                Common common) {
    const cos::Document& doc = parser.doc();
    if (common.domain.size() != 1) return fail("An exponential function takes one input");
    std::vector<double> c0{0.0}, c1{1.0};
    if (dict.contains("C0")) {
        auto v = number_array(doc, dict, "C0");
        if (!v) return fail("Function C0 is not an array of numbers");
        c0 = std::move(*v);
    }
    if (dict.contains("C1")) {
        auto v = number_array(doc, dict, "C1");
        if (!v) return fail("Function C1 is not an array of numbers");
        c1 = std::move(*v);
    }
    if (c0.size() != c1.size()) return fail("Function C0 and C1 differ in length");
    if (c0.empty() || c0.size() > max_function_outputs)
        return fail(fmt::format("An exponential function gives {} outputs", c0.size()));
    if (!common.range.empty() && common.range.size() != c0.size())
        return fail("Function Range does not match its outputs");
    std::optional<double> n = number(doc, dict, "N");
    if (!n || !std::isfinite(*n)) return fail("An exponential function has no exponent N");
    return std::make_shared<const Exponential>(std::move(common), std::move(c0), std::move(c1), *n);
}

// ---- Type 3: one input split into subdomains, each with its own function ----

namespace {

class Stitching final : public Function {
public:
    Stitching(Common common, std::size_t n, std::vector<SharedFunction> functions,
              std::vector<double> bounds, std::vector<Interval> encode)
        : Function(Type::Stitching, std::move(common.domain), std::move(common.range), n)
        , functions_(std::move(functions))
        , bounds_(std::move(bounds))
        , encode_(std::move(encode)) {}

private:
    bool compute(const double* in, double* out) const override {
        const double x = in[0];
        const Interval d = domain()[0];
        const std::size_t k = functions_.size();
        // Subdomains are [low, high) except the last, which is closed; when
        // the first bound equals the Domain's minimum, the first subdomain is
        // that single point.
        std::size_t i = 0;
        if (!(k > 1 && x == d.min && bounds_[0] == d.min)) {
            while (i + 1 < k && x >= bounds_[i]) ++i;
        }
        const double low = i == 0 ? d.min : bounds_[i - 1];
        const double high = i + 1 == k ? d.max : bounds_[i];
        const Interval e = encode_[i];
        const double t = high == low ? e.min : e.min + (x - low) * (e.max - e.min) / (high - low);
        return functions_[i]->evaluate(std::span<const double>(&t, 1),
                                       std::span<double>(out, outputs()));
    }

    std::vector<SharedFunction> functions_;
    std::vector<double> bounds_;
    std::vector<Interval> encode_;
};

} // namespace

GraphicsResult<SharedFunction> make_stitching(FunctionParser& parser, const cos::Dict& dict,
                                              Common common) {
    const cos::Document& doc = parser.doc();
    if (common.domain.size() != 1) return fail("A stitching function takes one input");
    Resolved list = entry(doc, dict, "Functions");
    const cos::Array* array = list ? list->as_array() : nullptr;
    if (!array || array->empty()) return fail("A stitching function has no Functions");
    const std::size_t k = array->size();
    if (k > max_function_nodes) return fail("A stitching function has too many Functions");

    std::vector<SharedFunction> functions;
    functions.reserve(k);
    for (const cos::Object& element : *array) {
        SharedFunction f = QTRY(parser.parse(element));
        if (f->inputs() != 1) return fail("A stitched function does not take one input");
        if (!functions.empty() && f->outputs() != functions[0]->outputs())
            return fail("Stitched functions differ in their number of outputs");
        functions.push_back(std::move(f));
    }
    const std::size_t outputs = functions[0]->outputs();
    if (!common.range.empty() && common.range.size() != outputs)
        return fail("Function Range does not match its outputs");

    auto bounds = number_array(doc, dict, "Bounds");
    if (!bounds || bounds->size() != k - 1)
        return fail(fmt::format("A stitching function of {} functions needs {} Bounds", k, k - 1));
    for (std::size_t i = 0; i < bounds->size(); ++i) {
        if (!std::isfinite((*bounds)[i]) || (i > 0 && (*bounds)[i] < (*bounds)[i - 1]))
            return fail("Stitching function Bounds are not in increasing order");
    }
    auto encode = interval_array(doc, dict, "Encode");
    if (!encode || encode->size() != k)
        return fail(
            fmt::format("A stitching function of {} functions needs {} Encode numbers", k, 2 * k));
    for (const Interval& e : *encode) {
        if (!std::isfinite(e.min) || !std::isfinite(e.max))
            return fail("Stitching function Encode is not finite");
    }
    return std::make_shared<const Stitching>(std::move(common), outputs, std::move(functions),
                                             std::move(*bounds), std::move(*encode));
}

} // namespace detail

} // namespace quillery::graphics
