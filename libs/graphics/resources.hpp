// Resource dictionaries as the page interpreter reads them: a chain of
// dictionaries (a form's own in front of those of the content invoking it),
// looked up by category and name, giving the entry as written (so that an
// entry written as an indirect reference is recognised as such) and its
// resolved value; and the 128-bit identities of the objects behind entries,
// which key the interpreter's shared caches.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cos/document.hpp"
#include "cos/object.hpp"
#include "graphics/objects.hpp"

namespace quillery::graphics {

// The identity of an object: the same for the same indirect object of the
// same document, or for equal direct objects of one document.
struct ObjectId {
    std::array<std::uint8_t, 16> bytes{};
    bool operator==(const ObjectId&) const = default;
};

struct ObjectIdHash {
    std::size_t operator()(const ObjectId& id) const noexcept {
        std::size_t h = 0;
        for (int k = 0; k < 8; ++k) h = (h << 8) | id.bytes[k];
        return h;
    }
};

// The identity of `raw` as it stands in a dictionary: a reference is
// identified by its number and generation, a direct object by its content.
ObjectId object_id(const cos::Document& doc, const cos::Object& raw);
// The identity of an indirect object.
ObjectId object_id(const cos::Document& doc, cos::ObjRef ref);

// One resource entry.
struct ResourceEntry {
    // The value as written in the category dictionary (valid while the
    // Resources that gave it live).
    const cos::Object* raw = nullptr;
    // The value with one level of reference followed.
    Resolved value;

    std::optional<cos::ObjRef> reference() const { return raw ? raw->as_ref() : std::nullopt; }
};

class Resources {
public:
    // No resources at all.
    Resources() = default;
    // `dict` (the resolved resource dictionary, may be empty) in front of
    // `parent` (may be null; must outlive this).
    Resources(const cos::Document& doc, Resolved dict, const Resources* parent = nullptr);
    // A dictionary held elsewhere by reference count (a Type 3 font's).
    Resources(const cos::Document& doc, std::shared_ptr<const cos::Dict> dict,
              const Resources* parent = nullptr);

    // The entry `name` of the category ("XObject", "ColorSpace", ...): from
    // this dictionary, else from the parent chain.
    std::optional<ResourceEntry> lookup(std::string_view category, std::string_view name) const;

    const cos::Document* document() const { return doc_; }
    const Resources* parent() const { return parent_; }

private:
    const cos::Dict* category(std::string_view name) const;

    const cos::Dict* base() const;

    const cos::Document* doc_ = nullptr;
    Resolved dict_;
    std::shared_ptr<const cos::Dict> shared_;
    const Resources* parent_ = nullptr;
    // Category dictionaries resolved so far.
    mutable std::vector<std::pair<std::string, Resolved>> categories_;
};

} // namespace quillery::graphics
