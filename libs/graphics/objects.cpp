#include "graphics/objects.hpp"

#include <memory>

namespace quillery::graphics {

namespace {
const cos::Object null_object;
}

Resolved resolved(const cos::Document& doc, const cos::Object& object) {
    std::optional<cos::ObjRef> ref = object.as_ref();
    if (!ref) return Resolved(&object, nullptr);
    cos::SharedObject loaded = doc.resolve(object);
    Resolved out;
    if (loaded && !loaded->as_ref()) {
        out = Resolved(loaded.get(), loaded);
    } else {
        out = Resolved(&null_object, nullptr);
    }
    out.reference_ = ref;
    return out;
}

Resolved entry(const cos::Document& doc, const cos::Dict& dict, std::string_view key) {
    const cos::Object* value = dict.get(key);
    if (!value) return {};
    Resolved out = resolved(doc, *value);
    if (out->is_null()) return {};
    return out;
}

std::optional<std::vector<double>> number_array(const cos::Document& doc, const cos::Dict& dict,
                                                std::string_view key) {
    Resolved value = entry(doc, dict, key);
    if (!value) return std::nullopt;
    const cos::Array* array = value->as_array();
    if (!array) return std::nullopt;
    std::vector<double> out;
    out.reserve(array->size());
    for (const cos::Object& element : *array) {
        std::optional<double> v = element.as_f64();
        if (!v && element.as_ref()) v = resolved(doc, element)->as_f64();
        if (!v) return std::nullopt;
        out.push_back(*v);
    }
    return out;
}

std::optional<std::vector<Interval>> interval_array(const cos::Document& doc, const cos::Dict& dict,
                                                    std::string_view key) {
    std::optional<std::vector<double>> numbers = number_array(doc, dict, key);
    if (!numbers || numbers->size() % 2 != 0) return std::nullopt;
    std::vector<Interval> out(numbers->size() / 2);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = {(*numbers)[2 * i], (*numbers)[2 * i + 1]};
    return out;
}

std::optional<double> number(const cos::Document& doc, const cos::Dict& dict,
                             std::string_view key) {
    Resolved value = entry(doc, dict, key);
    if (!value) return std::nullopt;
    return value->as_f64();
}

} // namespace quillery::graphics
