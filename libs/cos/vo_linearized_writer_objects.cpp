#include "cos/vo_linearized_writer_objects.hpp"

#include <fmt/format.h>

#include <limits>
#include <optional>
#include <string_view>

namespace quillery::cos::linearized {

namespace {

CosError budget_exceeded() {
    return error("fast web view exceeds the 256 MiB encoded-object memory budget");
}

CosError excessive_nesting() {
    return error("excessive object nesting");
}

// a + b, refused past the 64-bit range or past the encoding budget.
CosResult<std::uint64_t> bounded_sum(std::uint64_t a, std::uint64_t b) {
    std::uint64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) return std::unexpected(error("encoded size overflow"));
    if (sum > max_encoded_budget) return std::unexpected(budget_exceeded());
    return sum;
}

CosResult<std::uint64_t> bounded_product(std::uint64_t n, std::uint64_t factor,
                                         std::string_view overflow) {
    std::uint64_t product = 0;
    if (__builtin_mul_overflow(n, factor, &product))
        return std::unexpected(error(std::string(overflow)));
    return product;
}

CosResult<std::uint64_t> dict_bound(const Dict& dict, std::size_t depth) {
    std::uint64_t total = 4; // "<<" and ">>"
    for (const auto& [key, value] : dict) {
        const std::uint64_t key_bytes =
            QTRY(bounded_product(key.size(), 3, "encoded name size overflow"));
        const std::uint64_t value_bytes = QTRY(encoded_bound(value, depth + 1));
        total = QTRY(bounded_sum(total, key_bytes));
        total = QTRY(bounded_sum(total, 1));
        total = QTRY(bounded_sum(total, value_bytes));
        total = QTRY(bounded_sum(total, 1));
    }
    return total;
}

} // namespace

CosError error(std::string message) {
    return CosError::fast_web_view(std::move(message));
}

CosResult<std::uint32_t> number(std::uint64_t value) {
    if (value >= max_value)
        return std::unexpected(error("fast web view is limited to 4 GiB and 32-bit hint values"));
    return static_cast<std::uint32_t>(value);
}

bool is_signature(const Dict& dict) {
    if (dict.contains("ByteRange")) return true;
    const auto type = dict.name("Type");
    return type == std::optional<std::string_view>("Sig") ||
           type == std::optional<std::string_view>("DocTimeStamp");
}

CosError signed_document() {
    return error("signed documents require their original byte ranges; fast web view is a full "
                 "rewrite");
}

CosError mismatched_generation(ObjRef ref) {
    return error(fmt::format("reference {} has a mismatched generation", ref.display()));
}

CosResult<void> refs(const Object& object, std::deque<ObjRef>& queue, std::size_t depth) {
    if (depth > max_nesting || queue.size() > max_queued_references)
        return std::unexpected(error("excessive object nesting or references"));
    switch (object.type()) {
    case Object::Type::Reference: queue.push_back(*object.as_ref()); break;
    case Object::Type::Array:
        for (const Object& e : *object.as_array()) QTRY_VOID(refs(e, queue, depth + 1));
        break;
    case Object::Type::Dict: {
        const Dict& d = *object.as_dict();
        if (is_signature(d)) return std::unexpected(signed_document());
        for (const auto& [key, value] : d) QTRY_VOID(refs(value, queue, depth + 1));
        break;
    }
    case Object::Type::Stream:
        for (const auto& [key, value] : object.as_stream()->dict)
            if (key != "Length") QTRY_VOID(refs(value, queue, depth + 1));
        break;
    default: break;
    }
    return {};
}

CosResult<Object> rename(const Object& object, const Renumbering& map, std::size_t depth) {
    if (depth > max_nesting) return std::unexpected(excessive_nesting());
    switch (object.type()) {
    case Object::Type::Array: {
        const Array& a = *object.as_array();
        Array out;
        out.reserve(a.size());
        for (const Object& e : a) out.push_back(QTRY(rename(e, map, depth + 1)));
        return Object(std::move(out));
    }
    case Object::Type::Dict: {
        Dict out;
        for (const auto& [key, value] : *object.as_dict())
            out.set(key, QTRY(rename(value, map, depth + 1)));
        return Object(std::move(out));
    }
    case Object::Type::Stream: {
        const Stream& s = *object.as_stream();
        Dict out;
        for (const auto& [key, value] : s.dict)
            if (key != "Length") out.set(key, QTRY(rename(value, map, depth + 1)));
        return Object(Stream{std::move(out), s.data});
    }
    case Object::Type::Reference: {
        const ObjRef r = *object.as_ref();
        const auto it = map.find(r);
        if (it == map.end())
            return std::unexpected(error(fmt::format("dangling reference {}", r.display())));
        return Object(ObjRef{it->second, 0});
    }
    default: return object;
    }
}

CosResult<std::uint64_t> encoded_bound(const Object& object, std::size_t depth) {
    if (depth > max_nesting) return std::unexpected(excessive_nesting());
    std::uint64_t bound = 0;
    switch (object.type()) {
    case Object::Type::Null: bound = 4; break;
    case Object::Type::Boolean: bound = 5; break;
    case Object::Type::Integer:
    case Object::Type::Reference: bound = 32; break;
    case Object::Type::Real: bound = 400; break;
    case Object::Type::String:
        bound = QTRY(
            bounded_product(object.as_string()->content.size(), 4, "encoded string size overflow"));
        bound = QTRY(bounded_sum(bound, 2));
        break;
    case Object::Type::Name:
        bound = QTRY(bounded_product(object.as_name()->size(), 3, "encoded name size overflow"));
        bound = QTRY(bounded_sum(bound, 1));
        break;
    case Object::Type::Array: {
        bound = 2;
        for (const Object& e : *object.as_array()) {
            bound = QTRY(bounded_sum(bound, QTRY(encoded_bound(e, depth + 1))));
            bound = QTRY(bounded_sum(bound, 1));
        }
        break;
    }
    case Object::Type::Dict: bound = QTRY(dict_bound(*object.as_dict(), depth)); break;
    case Object::Type::Stream: {
        const Stream& s = *object.as_stream();
        bound = QTRY(dict_bound(s.dict, depth));
        bound = QTRY(bounded_sum(bound, s.data.view().size()));
        bound = QTRY(bounded_sum(bound, 64));
        break;
    }
    }
    return bound;
}

CosResult<Dict> dictionary(const Document& document, ObjRef ref) {
    if (document.generation(ref.num) != ref.generation)
        return std::unexpected(mismatched_generation(ref));
    const SharedObject o = QTRY(document.try_get(ref.num));
    const Dict* d = o->dict_or_stream_dict();
    if (!d) return std::unexpected(CosError::not_dictionary(ref));
    return *d;
}

} // namespace quillery::cos::linearized
