// The queue state shared by a render pool and its workers: the wanted list
// in rank order, the requests being rendered, and the finished results
// waiting for the owner, with the bounds that hold workers back while too
// many or too large results wait.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "render/page_renderer.hpp"

namespace quillery::render {

// The identity of a request: every field, floats by their bit patterns.
struct Key {
    std::optional<std::uint32_t> view_zoom_bits;
    std::uint64_t page = 0;
    std::uint64_t tag = 0;
    std::optional<Tile> tile;
    std::uint32_t scale_bits = 0;
    bool text = false;
    bool small_image_flag = false;

    bool operator==(const Key&) const = default;
};
struct KeyHash {
    std::size_t operator()(const Key& key) const noexcept;
};
Key key_of(const RenderRequest& request);

// A shared validity flag: a result may be delivered only while all of its
// flags are true.
using Token = std::shared_ptr<std::atomic<bool>>;
Token make_token(bool value);
bool all_true(const std::vector<Token>& tokens);

struct Completed {
    RenderedPage result;
    std::uint64_t cost = 0;
    std::vector<Token> tokens;
};

// Workers take no new job while this many results wait ...
inline constexpr std::uint64_t MAX_COMPLETED = 32;
// ... or while the waiting results hold this many bytes (32 MiB).
inline constexpr std::uint64_t MAX_COMPLETED_COST = 33'554'432;
// A finished worker waiting for room looks again at least this often.
inline constexpr std::chrono::milliseconds ROOM_WAIT{25};

struct State {
    std::vector<RenderRequest> wanted; // least important first; workers take from the end
    std::unordered_map<Key, std::size_t, KeyHash> rank;
    std::unordered_set<Key, KeyHash> running;
    std::deque<Completed> completed;
    std::uint64_t completed_cost = 0;
    bool closed = false;
    std::uint64_t max_completed_cost = MAX_COMPLETED_COST;
    std::uint64_t max_completed = MAX_COMPLETED;

    // Puts a request that is still wanted back into `wanted`, in rank order.
    void retry(const RenderRequest& request);
    // The request's rank; a request not wanted ranks last.
    std::size_t rank_of(const Key& key) const;
};

// An estimate of the memory a result holds (saturating).
std::uint64_t result_cost(const RenderedPage& page);

class WorkQueue {
public:
    // The next request for a worker, unless the queue is closed or full.
    std::optional<RenderRequest> pop();
    // True (and the request no longer counts as running) when it is no
    // longer wanted or the queue is closed.
    bool cancel_obsolete(const RenderRequest& request);
    void finish_inline(const RenderRequest& request);
    void retry(const RenderRequest& request);
    // A worker's delivery: waits while the finished results are at their
    // bounds. A result no longer wanted is dropped; one with a false token
    // puts its request back. True only when the queue was closed.
    bool send_valid_with_tokens(RenderedPage result, std::vector<Token> tokens);

    // Replaces the wanted list (most important first): repeated requests
    // are dropped, finished results no longer wanted or no longer valid are
    // dropped, and requests already running or finished are not queued
    // again. Returns the keys of running requests no longer wanted.
    std::vector<Key> replace(std::vector<RenderRequest> requests);
    // The waiting result of the smallest rank; results that became invalid
    // go back to the wanted list, results no longer wanted are dropped.
    std::optional<RenderedPage> take_best();
    // Puts the result of an abandoned job first in line, making room by
    // putting back the last waiting results. Dropped when not wanted.
    void push_front(RenderedPage result);
    // Closes the queue: nothing more is queued or delivered.
    void close();
    void notify_all() { changed_.notify_all(); }

    // For tests and the pool's bookkeeping.
    State snapshot_counts() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    State state_;
};

// The pool's handle on the queue: closing it on destruction.
class ResultReceiver {
public:
    explicit ResultReceiver(std::shared_ptr<WorkQueue> queue)
        : queue_(std::move(queue)) {}
    ~ResultReceiver() {
        if (queue_) queue_->close();
    }
    ResultReceiver(ResultReceiver&&) = default;
    ResultReceiver& operator=(ResultReceiver&&) = delete;
    ResultReceiver(const ResultReceiver&) = delete;
    ResultReceiver& operator=(const ResultReceiver&) = delete;

    WorkQueue& queue() const { return *queue_; }

private:
    std::shared_ptr<WorkQueue> queue_;
};

} // namespace quillery::render
