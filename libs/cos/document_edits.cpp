// Edits: objects added, replaced and freed in front of the file's objects,
// changes carried from one document value to another, and read states.
#include <algorithm>
#include <limits>
#include <unordered_set>

#include "cos/document.hpp"

namespace quillery::cos {

namespace {

constexpr std::uint32_t u32_max = std::numeric_limits<std::uint32_t>::max();

std::uint16_t next_generation(std::uint16_t g) {
    return g == 65535 ? g : static_cast<std::uint16_t>(g + 1);
}

// Appends every reference inside the object (iteratively: depth is unbounded
// for objects built in memory).
void collect_refs(const Object& root, std::vector<std::uint32_t>& out) {
    std::vector<const Object*> stack{&root};
    while (!stack.empty()) {
        const Object* o = stack.back();
        stack.pop_back();
        switch (o->type()) {
        case Object::Type::Reference: out.push_back(o->as_ref()->num); break;
        case Object::Type::Array:
            for (const Object& e : *o->as_array()) stack.push_back(&e);
            break;
        case Object::Type::Dict:
        case Object::Type::Stream:
            for (const auto& [k, v] : *o->dict_or_stream_dict()) stack.push_back(&v);
            break;
        default: break;
        }
    }
}

} // namespace

std::uint32_t Document::allocate_num() {
    // Above every number the file is known to name, even where the index has
    // no entry for it: a damaged file's dangling reference must not come to
    // read as the new object.
    const std::uint32_t named = named_->highest();
    std::uint32_t c = std::max(next_num_, named == u32_max ? u32_max : named + 1);
    if (c == 0 || c == u32_max) c = 1;
    const ByteSpan b = bytes();
    // Every number from 1 to 4294967294 may be taken; stop after one full round.
    for (std::uint64_t tries = 0; tries < u32_max - 1; ++tries) {
        if (!index_->lookup(c, b) && !edits_.contains(c)) break;
        c = c == u32_max - 1 ? 1 : c + 1;
    }
    next_num_ = std::max(next_num_, c + 1);
    return c;
}

ObjRef Document::add(Object object) {
    const std::uint32_t n = allocate_num();
    edits_[n] = Slot::stored(0, std::make_shared<const Object>(adopt(std::move(object))));
    return ObjRef{n, 0};
}

void Document::set(std::uint32_t num, std::uint16_t generation, Object object) {
    edits_[num] =
        Slot::stored(generation, std::make_shared<const Object>(adopt(std::move(object))));
    if (num >= next_num_) next_num_ = num == u32_max ? u32_max : num + 1;
}

void Document::free(std::uint32_t num, std::uint16_t generation) {
    edits_[num] = Slot::freed(next_generation(generation));
}

Object Document::adopt(Object object) const {
    Stream* s = object.as_stream();
    if (!s || !s->data.buffer || s->data.buffer == file_) return object;
    const ByteSpan view = s->data.view();
    if (s->data.start == 0 && view.size() == s->data.buffer->size()) return object;
    s->data = Bytes::own(ByteVector(view.begin(), view.end()));
    return object;
}

CosResult<Object> Document::detach_dict_object(ObjRef ref) const {
    Object copy = *get(ref.num);
    if (!copy.dict_or_stream_dict()) return std::unexpected(CosError::not_dictionary(ref));
    return copy;
}

std::vector<std::uint32_t> Document::modified_objects() const {
    std::vector<std::uint32_t> out;
    out.reserve(edits_.size());
    for (const auto& [n, s] : edits_) out.push_back(n);
    return out;
}

CosResult<void> Document::overlay_changes_from(const Document& other) {
    const std::vector<std::uint32_t> mine = object_numbers();
    const std::vector<std::uint32_t> theirs = other.object_numbers();
    std::vector<std::uint32_t> removed;
    std::set_difference(mine.begin(), mine.end(), theirs.begin(), theirs.end(),
                        std::back_inserter(removed));
    std::vector<std::uint32_t> changed;
    {
        ObjectReader my_reader = object_reader();
        ObjectReader their_reader = other.object_reader();
        for (std::uint32_t t : theirs) {
            const std::uint16_t g = other.generation(t);
            if (!std::binary_search(mine.begin(), mine.end(), t) || generation(t) != g) {
                changed.push_back(t);
                continue;
            }
            const SharedObject a = QTRY(my_reader.try_get(t));
            const SharedObject b = QTRY(their_reader.try_get(t));
            if (!(*a == *b)) changed.push_back(t);
        }
    }
    for (std::uint32_t r : removed) edits_[r] = Slot::freed(next_generation(generation(r)));
    ObjectReader reader = other.object_reader();
    for (std::uint32_t t : changed) {
        const SharedObject o = QTRY(reader.try_get(t));
        set(t, other.generation(t), Object(*o));
    }
    trailer_ = other.trailer_;
    return {};
}

std::vector<std::uint32_t> unlinked_additions(const Document& document) {
    const ByteSpan b = document.bytes();
    std::unordered_set<std::uint32_t> candidates;
    std::vector<std::uint32_t> pending;
    for (const auto& [n, slot] : document.edits()) {
        if (!slot.is_stored()) continue;
        const auto e = document.index().lookup(n, b);
        if (e && e->is_object()) {
            collect_refs(*slot.object, pending);
        } else {
            candidates.insert(n);
        }
    }
    for (const auto& [k, v] : document.trailer()) collect_refs(v, pending);
    std::unordered_set<std::uint32_t> reached;
    while (!pending.empty()) {
        const std::uint32_t n = pending.back();
        pending.pop_back();
        if (!candidates.contains(n) || !reached.insert(n).second) continue;
        collect_refs(*document.edits().at(n).object, pending);
    }
    std::vector<std::uint32_t> out;
    for (std::uint32_t n : candidates)
        if (!reached.contains(n)) out.push_back(n);
    std::sort(out.begin(), out.end());
    return out;
}

void Document::free_unlinked_additions() {
    for (std::uint32_t n : unlinked_additions(*this)) edits_[n] = Slot::freed(generation(n));
}

ReadState Document::read_state() const {
    ReadState s;
    s.identity_ = identity_;
    s.trailer_ = trailer_;
    s.edits_ = edits_;
    return s;
}

bool ReadState::matches(const Document& document) const {
    const auto id = identity_.lock();
    if (!id || id != document.identity()) return false;
    if (!(trailer_ == document.trailer())) return false;
    const Edits& edits = document.edits();
    if (edits.size() != edits_.size()) return false;
    auto a = edits_.begin();
    for (auto b = edits.begin(); b != edits.end(); ++a, ++b) {
        if (a->first != b->first || a->second.kind != b->second.kind ||
            a->second.generation != b->second.generation)
            return false;
        if (a->second.is_stored() && a->second.object != b->second.object) return false;
    }
    return true;
}

} // namespace quillery::cos
