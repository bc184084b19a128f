// Reading the entries of function and colour-space objects through the object
// store: values written directly or as indirect references, numbers and
// number arrays, with the store's own guards against reference chains.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "cos/document.hpp"
#include "cos/object.hpp"

namespace quillery::graphics {

// A closed interval of a Domain, Range, Decode or Encode array.
struct Interval {
    double min = 0;
    double max = 0;

    bool operator==(const Interval&) const = default;
};

// A value read through the store: the object itself when it was direct (valid
// as long as the object it was read from), or the loaded object, held here.
class Resolved {
public:
    Resolved() = default;
    Resolved(const cos::Object* direct, cos::SharedObject owner)
        : owner_(std::move(owner))
        , object_(direct) {}

    explicit operator bool() const { return object_ != nullptr; }
    const cos::Object& operator*() const { return *object_; }
    const cos::Object* operator->() const { return object_; }
    const cos::Object* get() const { return object_; }
    // The reference the value was loaded from, if it was indirect.
    std::optional<cos::ObjRef> reference() const { return reference_; }

private:
    friend Resolved resolved(const cos::Document& doc, const cos::Object& object);
    cos::SharedObject owner_;
    const cos::Object* object_ = nullptr;
    std::optional<cos::ObjRef> reference_;
};

// The object itself when it is direct, else what the reference loads (one
// level: a loaded bare reference counts as Null).
Resolved resolved(const cos::Document& doc, const cos::Object& object);

// The entry under `key`, resolved; empty when absent or Null.
Resolved entry(const cos::Document& doc, const cos::Dict& dict, std::string_view key);

// An array entry whose elements are all numbers (elements given by reference
// are followed); none when absent, not an array or holding anything else.
std::optional<std::vector<double>> number_array(const cos::Document& doc, const cos::Dict& dict,
                                                std::string_view key);

// An array of numbers taken pairwise; none when the count is odd.
std::optional<std::vector<Interval>> interval_array(const cos::Document& doc, const cos::Dict& dict,
                                                    std::string_view key);

// A number entry (resolved).
std::optional<double> number(const cos::Document& doc, const cos::Dict& dict, std::string_view key);

} // namespace quillery::graphics
