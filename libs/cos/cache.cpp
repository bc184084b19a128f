// The budgets of the object store's shared caches: over budget, a cache is
// emptied except for what the current request just stored.
#include "cos/cache.hpp"
#include "base/saturating.hpp"

#include <limits>
#include <unordered_set>

#include "cos/document.hpp"
#include "cos/object_stream.hpp"

namespace quillery::cos {

using base::saturating_add;

namespace {

constexpr std::uint64_t u64_max = std::numeric_limits<std::uint64_t>::max();

} // namespace

std::uint64_t owned_bytes(const Object& object, const SharedBuffer& file, unsigned depth) {
    if (depth > owned_bytes_max_depth) return u64_max;
    switch (object.type()) {
    case Object::Type::String: return object.as_string()->content.size();
    case Object::Type::Array: {
        std::uint64_t sum = 0;
        for (const Object& e : *object.as_array())
            sum = saturating_add(sum, owned_bytes(e, file, depth + 1));
        return sum;
    }
    case Object::Type::Dict: {
        std::uint64_t sum = 0;
        for (const auto& [k, v] : *object.as_dict())
            sum = saturating_add(sum, owned_bytes(v, file, depth + 1));
        return sum;
    }
    case Object::Type::Stream: {
        const Stream& s = *object.as_stream();
        std::uint64_t sum = 0;
        for (const auto& [k, v] : s.dict)
            sum = saturating_add(sum, owned_bytes(v, file, depth + 1));
        if (s.data.buffer != file) sum = saturating_add(sum, s.data.size());
        return sum;
    }
    default: return 0;
    }
}

namespace detail {

void ObjectCache::put(std::uint32_t num, CachedObject entry) {
    auto [it, inserted] = map.try_emplace(num, entry);
    if (!inserted) {
        owned_total -= it->second.owned;
        it->second = std::move(entry);
    }
    owned_total += it->second.owned;
}

void ObjectCache::erase(std::uint32_t num) {
    auto it = map.find(num);
    if (it == map.end()) return;
    owned_total -= it->second.owned;
    map.erase(it);
}

} // namespace detail

CosResult<void> Document::evict_editor_cache_if_over_budget(std::uint32_t num,
                                                            const Object& object) const {
    const auto poisoned = [] { return std::unexpected(CosError::lock_poisoned()); };
    std::size_t count = 0;
    {
        auto lock = objects_->mutex.lock();
        if (!lock) return poisoned();
        count = objects_->map.size();
    }
    if (count <= object_cache_entry_budget &&
        owned_bytes(object, file_) <= object_cache_large_object)
        return {};
    // Copy the entries out and sum without the lock: each object's size was
    // measured when it was stored.
    std::vector<std::pair<std::uint32_t, std::uint64_t>> copied;
    {
        auto lock = objects_->mutex.lock();
        if (!lock) return poisoned();
        copied.reserve(objects_->map.size());
        for (const auto& [n, e] : objects_->map) copied.emplace_back(n, e.owned);
    }
    unsigned __int128 sum = 0;
    for (const auto& c : copied) sum += c.second;
    if (copied.size() <= object_cache_entry_budget && sum <= object_cache_size_budget) return {};
    std::unordered_set<std::uint32_t> victims;
    victims.reserve(copied.size());
    for (const auto& c : copied) victims.insert(c.first);
    auto lock = objects_->mutex.lock();
    if (!lock) return poisoned();
    if (objects_->map.size() <= object_cache_entry_budget &&
        objects_->owned_total <= object_cache_size_budget)
        return {};
    for (std::uint32_t v : victims)
        if (v != num) objects_->erase(v);
    return {};
}

CosResult<void> Document::evict_editor_streams_if_over_budget(std::uint32_t keep) const {
    {
        auto lock = objstms_->mutex.lock();
        if (!lock) return std::unexpected(CosError::lock_poisoned());
        unsigned __int128 sum = 0;
        for (const auto& [n, s] : objstms_->map) sum += s->estimated_size();
        if (sum <= objstm_cache_size_budget && objstms_->map.size() <= objstm_cache_entry_budget)
            return {};
    }
    auto lock = objstms_->mutex.lock();
    if (!lock) return std::unexpected(CosError::lock_poisoned());
    for (auto it = objstms_->map.begin(); it != objstms_->map.end();) {
        if (it->first == keep) {
            ++it;
        } else {
            it = objstms_->map.erase(it);
        }
    }
    return {};
}

} // namespace quillery::cos
