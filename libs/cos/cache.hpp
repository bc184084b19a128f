// The two shared caches of the object store (objects, object streams), each
// behind its own mutex, their budgets, and owned_bytes, the measure of what an
// object holds in memory beyond the file's own bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>

#include "cos/object.hpp"

namespace quillery::cos {

struct ObjStm;

// The object cache holds at most this many objects before it is emptied.
inline constexpr std::size_t object_cache_entry_budget = 1024;
// ...and objects owning at most this many bytes in all.
inline constexpr std::uint64_t object_cache_size_budget = 33'554'432;
// A single new object owning more than this triggers the full size check.
inline constexpr std::uint64_t object_cache_large_object = 262'144;
// The object-stream cache holds at most this many object streams.
inline constexpr std::size_t objstm_cache_entry_budget = 256;
// ...and at most this many bytes of listings and decoded data.
inline constexpr std::uint64_t objstm_cache_size_budget = 33'554'432;
// A whole-document reader empties a cache once it holds this many entries...
inline constexpr std::size_t reader_cache_entries = 128;
// ...or owns more than this many bytes.
inline constexpr std::uint64_t reader_cache_bytes = 8'388'608;
// owned_bytes gives up below this depth: such an object exceeds every budget.
inline constexpr unsigned owned_bytes_max_depth = 256;

// The bytes an object holds of its own: string lengths, and the data of
// streams whose buffer is not `file` (the document's file bytes). Saturates.
std::uint64_t owned_bytes(const Object& object, const SharedBuffer& file, unsigned depth = 0);

namespace detail {

// A mutex that remembers being abandoned: when the holder leaves its critical
// section by an exception, later lockers are told instead of working on a
// half-changed map.
class GuardedMutex {
public:
    class Lock {
    public:
        explicit Lock(GuardedMutex& m)
            : m_(&m)
            , exceptions_(std::uncaught_exceptions()) {
            m_->mutex_.lock();
        }
        Lock(Lock&& o) noexcept
            : m_(std::exchange(o.m_, nullptr))
            , exceptions_(o.exceptions_) {}
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;
        Lock& operator=(Lock&&) = delete;
        ~Lock() {
            if (!m_) return;
            if (std::uncaught_exceptions() > exceptions_) m_->poisoned_ = true;
            m_->mutex_.unlock();
        }

    private:
        GuardedMutex* m_;
        int exceptions_;
    };

    // The lock, or nothing when the mutex was abandoned.
    std::optional<Lock> lock() {
        std::optional<Lock> l(std::in_place, *this);
        if (poisoned_) return std::nullopt;
        return l;
    }

private:
    std::mutex mutex_;
    bool poisoned_ = false;
};

// A cached object with the bytes it owns (measured once: objects never change).
struct CachedObject {
    SharedObject object;
    std::uint64_t owned = 0;
};

struct ObjectCache {
    GuardedMutex mutex;
    std::unordered_map<std::uint32_t, CachedObject> map;
    // The sum of `owned` over the map (wide, so that it never saturates).
    unsigned __int128 owned_total = 0;

    // Under the lock.
    void put(std::uint32_t num, CachedObject entry);
    void erase(std::uint32_t num);
    void clear() {
        map.clear();
        owned_total = 0;
    }
};

struct ObjStmCache {
    GuardedMutex mutex;
    std::unordered_map<std::uint32_t, std::shared_ptr<const ObjStm>> map;
};

} // namespace detail
} // namespace quillery::cos
