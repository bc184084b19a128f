// The edit script between two lists of word hashes: common prefix and suffix,
// then Myers' greedy search on small middles, and splitting at words unique to
// both sides (longest increasing run by patience sorting) on large ones.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "compare/compare.hpp"

namespace quillery::compare {
namespace {

using Hashes = std::span<const std::uint64_t>;

void append(std::vector<Op>& ops, Op op, std::size_t count) {
    ops.insert(ops.end(), count, op);
}

void replace_whole(std::vector<Op>& ops, std::size_t n, std::size_t m) {
    append(ops, Op::Delete, n);
    append(ops, Op::Insert, m);
}

// Myers' O(ND) forward search with a trace of the diagonals each pass can
// read, then a backtrack from (n, m). Both lists are non-empty.
void myers(Hashes a, Hashes b, std::vector<Op>& ops) {
    const std::int64_t n = static_cast<std::int64_t>(a.size());
    const std::int64_t m = static_cast<std::int64_t>(b.size());
    const std::int64_t offset = n + m + 1;
    std::vector<std::int32_t> v(static_cast<std::size_t>(2 * (n + m) + 3), 0);
    auto at = [&](std::int64_t k) -> std::int32_t& {
        return v[static_cast<std::size_t>(k + offset)];
    };

    // Pass d keeps V for diagonals -(d+1)..d+1, starting at trace_start[d].
    std::vector<std::int32_t> trace;
    std::vector<std::size_t> trace_start;
    std::int64_t x = 0;
    std::int64_t y = 0;
    bool done = false;
    for (std::int64_t d = 0; !done; ++d) {
        trace_start.push_back(trace.size());
        for (std::int64_t k = -(d + 1); k <= d + 1; ++k) trace.push_back(at(k));
        for (std::int64_t k = -d; k <= d; k += 2) {
            if (k == -d || (k != d && at(k - 1) < at(k + 1)))
                x = at(k + 1);
            else
                x = at(k - 1) + 1;
            y = x - k;
            while (x < n && y < m &&
                   a[static_cast<std::size_t>(x)] == b[static_cast<std::size_t>(y)]) {
                ++x;
                ++y;
            }
            at(k) = static_cast<std::int32_t>(x);
            if (x >= n && y >= m) {
                done = true;
                break;
            }
        }
    }

    std::vector<Op> steps;
    x = n;
    y = m;
    for (std::int64_t d = static_cast<std::int64_t>(trace_start.size()) - 1; d >= 0; --d) {
        const std::size_t base = trace_start[static_cast<std::size_t>(d)];
        // The copy starts at diagonal -(d+1).
        auto old_v = [&](std::int64_t k) {
            return static_cast<std::int64_t>(trace[base + static_cast<std::size_t>(k + d + 1)]);
        };
        const std::int64_t k = x - y;
        const std::int64_t prev_k =
            (k == -d || (k != d && old_v(k - 1) < old_v(k + 1))) ? k + 1 : k - 1;
        const std::int64_t prev_x = old_v(prev_k);
        const std::int64_t prev_y = prev_x - prev_k;
        while (x > prev_x && y > prev_y) {
            steps.push_back(Op::Equal);
            --x;
            --y;
        }
        if (d > 0) steps.push_back(x == prev_x ? Op::Insert : Op::Delete);
        x = prev_x;
        y = prev_y;
    }
    ops.insert(ops.end(), steps.rbegin(), steps.rend());
}

struct Occurrence {
    std::uint32_t old_count = 0;
    std::uint32_t new_count = 0;
    std::size_t old_last = 0;
    std::size_t new_last = 0;
};

// The longest run of anchor pairs (sorted by old position) whose new positions
// increase, by patience sorting.
std::vector<std::pair<std::size_t, std::size_t>>
longest_run(const std::vector<std::pair<std::size_t, std::size_t>>& pairs) {
    constexpr std::size_t none = static_cast<std::size_t>(-1);
    std::vector<std::size_t> pile_tops; // indices into pairs
    std::vector<std::size_t> predecessor(pairs.size(), none);
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        const std::size_t q = pairs[i].second;
        const auto found =
            std::partition_point(pile_tops.begin(), pile_tops.end(),
                                 [&](std::size_t top) { return pairs[top].second < q; });
        if (found != pile_tops.begin()) predecessor[i] = *(found - 1);
        if (found == pile_tops.end())
            pile_tops.push_back(i);
        else
            *found = i;
    }
    std::vector<std::pair<std::size_t, std::size_t>> run;
    if (pile_tops.empty()) return run;
    for (std::size_t i = pile_tops.back(); i != none; i = predecessor[i]) run.push_back(pairs[i]);
    std::reverse(run.begin(), run.end());
    return run;
}

void anchored(Hashes a, Hashes b, std::vector<Op>& ops, unsigned depth) {
    std::unordered_map<std::uint64_t, Occurrence> seen;
    seen.reserve(a.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        Occurrence& o = seen[a[i]];
        ++o.old_count;
        o.old_last = i;
    }
    for (std::size_t j = 0; j < b.size(); ++j) {
        const auto it = seen.find(b[j]);
        if (it == seen.end()) continue;
        ++it->second.new_count;
        it->second.new_last = j;
    }
    std::vector<std::pair<std::size_t, std::size_t>> pairs;
    for (const auto& [hash, o] : seen)
        if (o.old_count == 1 && o.new_count == 1) pairs.emplace_back(o.old_last, o.new_last);
    if (pairs.empty()) {
        replace_whole(ops, a.size(), b.size());
        return;
    }
    std::sort(pairs.begin(), pairs.end());

    std::size_t old_from = 0;
    std::size_t new_from = 0;
    for (const auto& [old_at, new_at] : longest_run(pairs)) {
        diff(a.subspan(old_from, old_at - old_from), b.subspan(new_from, new_at - new_from), ops,
             depth + 1);
        ops.push_back(Op::Equal);
        old_from = old_at + 1;
        new_from = new_at + 1;
    }
    diff(a.subspan(old_from), b.subspan(new_from), ops, depth + 1);
}

} // namespace

void diff(Hashes old_list, Hashes new_list, std::vector<Op>& ops, unsigned depth) {
    std::size_t prefix = 0;
    while (prefix < old_list.size() && prefix < new_list.size() &&
           old_list[prefix] == new_list[prefix])
        ++prefix;
    append(ops, Op::Equal, prefix);

    std::size_t suffix = 0;
    while (suffix < old_list.size() - prefix && suffix < new_list.size() - prefix &&
           old_list[old_list.size() - 1 - suffix] == new_list[new_list.size() - 1 - suffix])
        ++suffix;

    const Hashes a = old_list.subspan(prefix, old_list.size() - prefix - suffix);
    const Hashes b = new_list.subspan(prefix, new_list.size() - prefix - suffix);
    if (a.size() + b.size() <= kMaxSearchedMiddle) {
        if (a.empty() || b.empty())
            replace_whole(ops, a.size(), b.size());
        else
            myers(a, b, ops);
    } else if (depth > kMaxAnchorDepth) {
        replace_whole(ops, a.size(), b.size());
    } else {
        anchored(a, b, ops, depth);
    }
    append(ops, Op::Equal, suffix);
}

} // namespace quillery::compare
