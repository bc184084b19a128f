// The references inside an object, and an object with its references mapped
// to new numbers: the two walks the writers make over every object they copy.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "cos/object.hpp"

namespace quillery::cos {

// Calls `found` with every reference inside the object: array elements in
// order, dictionary and stream dictionary values in entry order, nested
// containers depth first. Keys, strings and stream data are not looked into.
// Iterative, so objects built in memory may nest without bound.
template <class F>
void collect_refs(const Object& object, F&& found) {
    std::vector<const Object*> stack{&object};
    while (!stack.empty()) {
        const Object* o = stack.back();
        stack.pop_back();
        switch (o->type()) {
        case Object::Type::Reference: found(*o->as_ref()); break;
        case Object::Type::Array: {
            const Array& a = *o->as_array();
            for (auto it = a.rbegin(); it != a.rend(); ++it) stack.push_back(&*it);
            break;
        }
        case Object::Type::Dict:
        case Object::Type::Stream: {
            const auto& entries = o->dict_or_stream_dict()->entries();
            for (auto it = entries.rbegin(); it != entries.rend(); ++it)
                stack.push_back(&it->second);
            break;
        }
        default: break;
        }
    }
}

// Old reference (number and generation) to new object number.
using Renumbering = std::unordered_map<ObjRef, std::uint32_t>;

// A new object in which every reference the map holds points at its new
// number with generation 0 and every other reference is Null; stream data is
// shared, not copied.
Object renumber(const Object& object, const Renumbering& map);

} // namespace quillery::cos
