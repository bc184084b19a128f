// The interpreter's shared object cache: values built from document objects
// (colour spaces, shadings, soft masks, ...) kept by object identity, failures
// included, so that an object is built once however often pages use it.
// Guarded by a mutex: renders on several threads may share one cache. Values
// are built outside the lock; when two threads build the same value at once,
// both build it and the later insert replaces the earlier.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <typeindex>
#include <unordered_map>

#include "graphics/resources.hpp"

namespace quillery::graphics {

// Entries one cache holds before it starts afresh: bounds the memory of a
// long session over a document with very many distinct objects.
inline constexpr std::size_t max_cached_objects = 65'536;

class ObjectCache {
public:
    // A cached value of type T: the outer optional is empty on a miss (or a
    // value of another type under the key), the inner pointer is null for a
    // cached failure.
    template <class T>
    std::optional<std::shared_ptr<const T>> find(const ObjectId& id) const {
        std::lock_guard lock(mutex_);
        const auto it = map_.find(id);
        if (it == map_.end() || it->second.type != std::type_index(typeid(T))) return std::nullopt;
        return std::static_pointer_cast<const T>(it->second.value);
    }

    // Stores a value (null: a failure).
    template <class T>
    void insert(const ObjectId& id, std::shared_ptr<const T> value) {
        std::lock_guard lock(mutex_);
        if (map_.size() >= max_cached_objects) map_.clear();
        map_.insert_or_assign(id, Entry{std::type_index(typeid(T)), std::move(value)});
    }

    // The cached value, or `build()` stored and returned.
    template <class T, class Build>
    std::shared_ptr<const T> get_or_build(const ObjectId& id, Build&& build) {
        if (auto hit = find<T>(id)) return *hit;
        std::shared_ptr<const T> value = build();
        insert<T>(id, value);
        return value;
    }

    std::size_t size() const {
        std::lock_guard lock(mutex_);
        return map_.size();
    }

private:
    struct Entry {
        std::type_index type;
        std::shared_ptr<const void> value;
    };
    mutable std::mutex mutex_;
    std::unordered_map<ObjectId, Entry, ObjectIdHash> map_;
};

} // namespace quillery::graphics
