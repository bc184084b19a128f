// Object streams: read once, their header turned into listings, kept with the
// decoded data in the document's object-stream cache.
#include "cos/object_stream.hpp"

#include <algorithm>
#include <limits>

#include "cos/document.hpp"
#include "cos/parser.hpp"

namespace quillery::cos {

std::optional<std::size_t> ObjStm::member(std::uint32_t num, std::uint32_t index) const {
    if (index < listings.size() && listings[index].valid && listings[index].num == num)
        return index;
    for (std::size_t i = 0; i < listings.size(); ++i)
        if (listings[i].valid && listings[i].num == num) return i;
    return std::nullopt;
}

std::uint64_t ObjStm::member_end(std::size_t member) const {
    const std::uint64_t size = data ? data->size() : 0;
    if (member >= listings.size()) return size;
    const auto it = std::upper_bound(starts.begin(), starts.end(), listings[member].offset);
    return it == starts.end() ? size : *it;
}

std::uint64_t ObjStm::estimated_size() const {
    return std::uint64_t{capacity} * sizeof(ObjStmListing) +
           std::uint64_t{starts.capacity()} * sizeof(std::uint64_t) + (data ? data->capacity() : 0);
}

std::vector<std::uint64_t> member_starts(const std::vector<ObjStmListing>& listings) {
    std::vector<std::uint64_t> out;
    out.reserve(listings.size());
    for (const ObjStmListing& l : listings)
        if (l.valid) out.push_back(l.offset);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    out.shrink_to_fit();
    return out;
}

std::vector<ObjStmListing> read_objstm_header(ByteSpan data, std::int64_t n, std::int64_t first,
                                              std::size_t& capacity) {
    capacity = static_cast<std::size_t>(std::clamp<std::int64_t>(n, 0, max_objstm_listings));
    std::vector<ObjStmListing> out;
    if (n < 1) return out;
    out.reserve(capacity);
    Lexer lx(data);
    for (std::size_t i = 0; i < capacity; ++i) {
        auto a = lx.object();
        if (!a) break;
        auto b = lx.object();
        if (!b) break;
        if (a->type() != Object::Type::Integer || b->type() != Object::Type::Integer) break;
        const std::int64_t num = *a->as_int();
        const std::int64_t off = *b->as_int();
        ObjStmListing l;
        std::int64_t pos = 0;
        if (num >= 0 &&
            num <= static_cast<std::int64_t>(std::numeric_limits<std::uint32_t>::max()) &&
            off >= 0 && !__builtin_add_overflow(off, first, &pos) &&
            static_cast<std::uint64_t>(pos) < data.size()) {
            l.valid = true;
            l.num = static_cast<std::uint32_t>(num);
            l.offset = static_cast<std::uint64_t>(pos);
        }
        out.push_back(l);
    }
    return out;
}

CosResult<std::shared_ptr<const ObjStm>> Document::objstm(std::uint32_t num) const {
    {
        auto lock = objstms_->mutex.lock();
        if (!lock) return std::unexpected(CosError::lock_poisoned());
        auto it = objstms_->map.find(num);
        if (it != objstms_->map.end()) return it->second;
    }
    SharedObject loaded;
    if (auto r = try_get(num); r && (*r)->as_stream()) loaded = *r;
    if (!loaded) {
        if (edits_.contains(num)) return std::unexpected(CosError::missing(num));
        const auto e = index_->lookup(num, bytes());
        if (e && e->is_free()) return std::unexpected(CosError::missing(num));
        auto found = scan_for(num);
        if (!found) return std::unexpected(CosError::missing(num));
        Object obj = decrypt_loaded(std::move(found->object), found->ref);
        if (!obj.as_stream()) return std::unexpected(CosError::missing(num));
        loaded = std::make_shared<const Object>(std::move(obj));
    }
    const Stream& stream = *loaded->as_stream();
    const std::int64_t n = stream.dict.integer("N").value_or(0);
    const std::int64_t first = std::max<std::int64_t>(stream.dict.integer("First").value_or(0), 0);
    ByteVector decoded = QTRY(stream.decoded_within(decode_limit_));
    auto result = std::make_shared<ObjStm>();
    result->listings = read_objstm_header(decoded, n, first, result->capacity);
    result->starts = member_starts(result->listings);
    result->data = base::share(std::move(decoded));
    std::shared_ptr<const ObjStm> shared = std::move(result);
    {
        auto lock = objstms_->mutex.lock();
        if (!lock) return std::unexpected(CosError::lock_poisoned());
        objstms_->map[num] = shared;
    }
    QTRY_VOID(evict_editor_streams_if_over_budget(num));
    return shared;
}

} // namespace quillery::cos
