#include "graphics/resources.hpp"

#include <cstring>

#include "base/siphash.hpp"
#include "cos/writer.hpp"

namespace quillery::graphics {

namespace {

void append_u64(base::ByteVector& out, std::uint64_t v) {
    for (int k = 0; k < 8; ++k) out.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
}

base::ByteVector id_prefix(const cos::Document& doc, std::uint8_t tag) {
    base::ByteVector bytes;
    bytes.push_back(tag);
    append_u64(bytes, reinterpret_cast<std::uintptr_t>(doc.identity().get()));
    return bytes;
}

ObjectId finish(const base::ByteVector& bytes) {
    ObjectId id;
    id.bytes = base::siphash13_128(bytes);
    return id;
}

} // namespace

ObjectId object_id(const cos::Document& doc, cos::ObjRef ref) {
    base::ByteVector bytes = id_prefix(doc, 'R');
    append_u64(bytes, ref.num);
    append_u64(bytes, ref.generation);
    return finish(bytes);
}

ObjectId object_id(const cos::Document& doc, const cos::Object& raw) {
    if (const auto ref = raw.as_ref()) return object_id(doc, *ref);
    base::ByteVector bytes = id_prefix(doc, 'D');
    cos::serialize(raw, bytes);
    return finish(bytes);
}

Resources::Resources(const cos::Document& doc, Resolved dict, const Resources* parent)
    : doc_(&doc)
    , dict_(std::move(dict))
    , parent_(parent) {}

Resources::Resources(const cos::Document& doc, std::shared_ptr<const cos::Dict> dict,
                     const Resources* parent)
    : doc_(&doc)
    , shared_(std::move(dict))
    , parent_(parent) {}

const cos::Dict* Resources::base() const {
    if (shared_) return shared_.get();
    return dict_ ? dict_->dict_or_stream_dict() : nullptr;
}

const cos::Dict* Resources::category(std::string_view name) const {
    const cos::Dict* dict = doc_ ? base() : nullptr;
    if (!dict) return nullptr;
    for (const auto& [key, value] : categories_)
        if (key == name) return value ? value->dict_or_stream_dict() : nullptr;
    Resolved value = entry(*doc_, *dict, name);
    categories_.emplace_back(std::string(name), value);
    return value ? value->dict_or_stream_dict() : nullptr;
}

std::optional<ResourceEntry> Resources::lookup(std::string_view category_name,
                                               std::string_view name) const {
    for (const Resources* r = this; r; r = r->parent_) {
        const cos::Dict* cat = r->category(category_name);
        if (!cat) continue;
        const cos::Object* raw = cat->get(name);
        if (!raw || raw->is_null()) continue;
        ResourceEntry out;
        out.raw = raw;
        out.value = resolved(*r->doc_, *raw);
        if (!out.value || out.value->is_null()) continue;
        return out;
    }
    return std::nullopt;
}

} // namespace quillery::graphics
