#include "render/work_queue.hpp"
#include "base/saturating.hpp"

#include <algorithm>
#include <bit>
#include <limits>

namespace quillery::render {

using base::saturating_add;
using base::saturating_mul;

namespace {

void mix(std::size_t& seed, std::uint64_t value) {
    seed ^= std::hash<std::uint64_t>{}(value) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

} // namespace

std::size_t KeyHash::operator()(const Key& k) const noexcept {
    std::size_t seed = 0;
    mix(seed, k.view_zoom_bits ? (std::uint64_t{1} << 32) | *k.view_zoom_bits : 0);
    mix(seed, k.page);
    mix(seed, k.tag);
    if (k.tile) {
        mix(seed, (std::uint64_t(k.tile->x) << 32) | k.tile->y);
        mix(seed, (std::uint64_t(k.tile->width) << 32) | k.tile->height);
    } else {
        mix(seed, 0xffff'ffff'ffff'ffffULL);
    }
    mix(seed, k.scale_bits);
    mix(seed, (k.text ? 1u : 0u) | (k.small_image_flag ? 2u : 0u));
    return seed;
}

Key key_of(const RenderRequest& r) {
    Key k;
    if (r.view_zoom) k.view_zoom_bits = std::bit_cast<std::uint32_t>(*r.view_zoom);
    k.page = r.page;
    k.tag = r.tag;
    k.tile = r.tile;
    k.scale_bits = std::bit_cast<std::uint32_t>(r.scale);
    k.text = r.text;
    k.small_image_flag = r.small_image_flag;
    return k;
}

Token make_token(bool value) {
    return std::make_shared<std::atomic<bool>>(value);
}

bool all_true(const std::vector<Token>& tokens) {
    return std::all_of(tokens.begin(), tokens.end(),
                       [](const Token& t) { return t && t->load(std::memory_order_acquire); });
}

std::uint64_t result_cost(const RenderedPage& page) {
    std::uint64_t cost = page.pixels.capacity(); // four bytes a pixel, by capacity
    cost = saturating_add(cost, sizeof(RenderedPage));
    if (page.error) cost = saturating_add(cost, page.error->capacity());
    if (page.text) {
        const PageText& t = *page.text;
        cost = saturating_add(cost, sizeof(PageText));
        cost = saturating_add(cost, saturating_mul(t.glyphs.capacity(), sizeof(TextGlyph)));
        cost = saturating_add(cost, saturating_mul(t.lines.capacity(), 4));
        cost = saturating_add(cost, t.space_before.capacity());
        for (const TextGlyph& g : t.glyphs) cost = saturating_add(cost, g.text.capacity());
    }
    return cost;
}

std::size_t State::rank_of(const Key& key) const {
    const auto it = rank.find(key);
    return it == rank.end() ? std::numeric_limits<std::size_t>::max() : it->second;
}

void State::retry(const RenderRequest& request) {
    const Key key = key_of(request);
    running.erase(key);
    if (closed || rank.empty() || !rank.contains(key)) return;
    if (std::any_of(wanted.begin(), wanted.end(),
                    [&](const RenderRequest& r) { return key_of(r) == key; }))
        return;
    const std::size_t mine = rank.at(key);
    const auto at = std::partition_point(wanted.begin(), wanted.end(), [&](const RenderRequest& r) {
        return rank_of(key_of(r)) > mine;
    });
    wanted.insert(at, request);
}

std::optional<RenderRequest> WorkQueue::pop() {
    std::lock_guard lock(mutex_);
    State& s = state_;
    if (s.closed || s.completed.size() >= s.max_completed ||
        s.completed_cost >= s.max_completed_cost || s.wanted.empty())
        return std::nullopt;
    RenderRequest request = s.wanted.back();
    s.wanted.pop_back();
    s.running.insert(key_of(request));
    return request;
}

bool WorkQueue::cancel_obsolete(const RenderRequest& request) {
    std::lock_guard lock(mutex_);
    const Key key = key_of(request);
    if (!state_.closed && state_.rank.contains(key)) return false;
    state_.running.erase(key);
    return true;
}

void WorkQueue::finish_inline(const RenderRequest& request) {
    std::lock_guard lock(mutex_);
    state_.running.erase(key_of(request));
}

void WorkQueue::retry(const RenderRequest& request) {
    {
        std::lock_guard lock(mutex_);
        state_.retry(request);
    }
    changed_.notify_all();
}

bool WorkQueue::send_valid_with_tokens(RenderedPage result, std::vector<Token> tokens) {
    const std::uint64_t cost = result_cost(result);
    const Key key = key_of(result.request);
    std::unique_lock lock(mutex_);
    State& s = state_;
    for (;;) {
        if (s.closed) {
            s.running.erase(key);
            return true;
        }
        if (!s.rank.contains(key)) {
            s.running.erase(key);
            return false;
        }
        if (!all_true(tokens)) {
            s.retry(result.request);
            lock.unlock();
            changed_.notify_all();
            return false;
        }
        if (s.completed.size() < s.max_completed &&
            (s.completed.empty() ||
             saturating_add(s.completed_cost, cost) <= s.max_completed_cost)) {
            s.running.erase(key);
            s.completed_cost = saturating_add(s.completed_cost, cost);
            s.completed.push_back(Completed{std::move(result), cost, std::move(tokens)});
            lock.unlock();
            changed_.notify_all();
            return false;
        }
        changed_.wait_for(lock, ROOM_WAIT);
    }
}

std::vector<Key> WorkQueue::replace(std::vector<RenderRequest> requests) {
    std::vector<Key> obsolete;
    {
        std::lock_guard lock(mutex_);
        State& s = state_;
        if (s.closed) return {};
        // The new list without repeats, in order.
        std::unordered_map<Key, std::size_t, KeyHash> rank;
        std::vector<RenderRequest> list;
        list.reserve(requests.size());
        for (RenderRequest& r : requests)
            if (rank.emplace(key_of(r), list.size()).second) list.push_back(std::move(r));

        std::deque<Completed> kept;
        std::uint64_t kept_cost = 0;
        std::unordered_set<Key, KeyHash> finished;
        for (Completed& c : s.completed) {
            const Key key = key_of(c.result.request);
            if (!rank.contains(key) || !all_true(c.tokens)) continue;
            kept_cost = saturating_add(kept_cost, c.cost);
            finished.insert(key);
            kept.push_back(std::move(c));
        }
        s.completed = std::move(kept);
        s.completed_cost = kept_cost;

        for (const Key& key : s.running)
            if (!rank.contains(key)) obsolete.push_back(key);

        s.wanted.clear();
        for (auto it = list.rbegin(); it != list.rend(); ++it) {
            const Key key = key_of(*it);
            if (s.running.contains(key) || finished.contains(key)) continue;
            s.wanted.push_back(*it);
        }
        s.rank = std::move(rank);
    }
    changed_.notify_all();
    return obsolete;
}

std::optional<RenderedPage> WorkQueue::take_best() {
    std::optional<RenderedPage> chosen;
    {
        std::lock_guard lock(mutex_);
        State& s = state_;
        while (!s.completed.empty()) {
            std::size_t best = 0;
            if (!s.rank.empty()) {
                std::size_t best_rank = s.rank_of(key_of(s.completed[0].result.request));
                for (std::size_t i = 1; i < s.completed.size(); ++i) {
                    const std::size_t r = s.rank_of(key_of(s.completed[i].result.request));
                    if (r < best_rank) {
                        best = i;
                        best_rank = r;
                    }
                }
            }
            Completed entry = std::move(s.completed[best]);
            s.completed.erase(s.completed.begin() + std::ptrdiff_t(best));
            s.completed_cost = s.completed_cost > entry.cost ? s.completed_cost - entry.cost : 0;
            const Key key = key_of(entry.result.request);
            if (s.rank.contains(key)) {
                if (all_true(entry.tokens)) {
                    chosen = std::move(entry.result);
                    break;
                }
                s.retry(entry.result.request);
            }
        }
    }
    changed_.notify_all();
    return chosen;
}

void WorkQueue::push_front(RenderedPage result) {
    const std::uint64_t cost = result_cost(result);
    const Key key = key_of(result.request);
    {
        std::lock_guard lock(mutex_);
        State& s = state_;
        s.running.erase(key);
        if (s.closed || !s.rank.contains(key)) return;
        while (!s.completed.empty() &&
               (s.completed.size() >= s.max_completed ||
                saturating_add(s.completed_cost, cost) > s.max_completed_cost)) {
            Completed last = std::move(s.completed.back());
            s.completed.pop_back();
            s.completed_cost = s.completed_cost > last.cost ? s.completed_cost - last.cost : 0;
            s.retry(last.result.request);
        }
        s.completed_cost = saturating_add(s.completed_cost, cost);
        s.completed.push_front(Completed{std::move(result), cost, {}});
    }
    changed_.notify_all();
}

void WorkQueue::close() {
    {
        std::lock_guard lock(mutex_);
        state_.closed = true;
        state_.wanted.clear();
        state_.rank.clear();
        state_.completed.clear();
        state_.completed_cost = 0;
    }
    changed_.notify_all();
}

State WorkQueue::snapshot_counts() const {
    std::lock_guard lock(mutex_);
    State copy;
    copy.wanted = state_.wanted;
    copy.rank = state_.rank;
    copy.running = state_.running;
    copy.completed_cost = state_.completed_cost;
    copy.closed = state_.closed;
    for (const Completed& c : state_.completed)
        copy.completed.push_back({c.result, c.cost, c.tokens});
    return copy;
}

} // namespace quillery::render
