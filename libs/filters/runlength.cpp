#include "filters/runlength.hpp"

#include "filters/codec.hpp"

namespace quillery::filters::run_length {

std::expected<ByteVector, Failure> decode(ByteSpan data, std::uint64_t limit) {
    ByteVector out;
    out.reserve(detail::reservation(2 * static_cast<std::uint64_t>(data.size()), limit));
    std::size_t i = 0;
    while (i < data.size()) {
        const std::uint8_t b = data[i++];
        if (b == end_of_data) break;
        if (b < end_of_data) {
            const std::size_t want = std::size_t{b} + 1;
            const std::size_t count = std::min(want, data.size() - i);
            if (out.size() + count > limit) return detail::over_limit(limit);
            out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(i),
                       data.begin() + static_cast<std::ptrdiff_t>(i + count));
            i += count;
            if (count < want) return detail::corrupt(name, std::move(out), "truncated literal run");
        } else {
            if (i == data.size())
                return detail::corrupt(name, std::move(out), "truncated repeat run");
            const std::size_t count = 257 - std::size_t{b};
            if (out.size() + count > limit) return detail::over_limit(limit);
            out.insert(out.end(), count, data[i++]);
        }
    }
    return out;
}

ByteVector encode(ByteSpan data) {
    const std::size_t n = data.size();
    ByteVector out;
    out.reserve(n + n / 128 + 2);
    std::size_t i = 0;
    while (i < n) {
        if (i + 1 == n) {
            out.push_back(0);
            out.push_back(data[i]);
            ++i;
        } else if (data[i + 1] == data[i]) {
            std::size_t count = 2;
            while (count < max_run && i + count < n && data[i + count] == data[i]) ++count;
            out.push_back(static_cast<std::uint8_t>(257 - count));
            out.push_back(data[i]);
            i += count;
        } else {
            // A literal ends where a repeat could start, at 128 bytes or at the end.
            std::size_t end = i + 1;
            while (end < n && end - i < max_run && !(end + 1 < n && data[end] == data[end + 1])) {
                ++end;
            }
            out.push_back(static_cast<std::uint8_t>(end - i - 1));
            out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(i),
                       data.begin() + static_cast<std::ptrdiff_t>(end));
            i = end;
        }
    }
    out.push_back(end_of_data);
    return out;
}

} // namespace quillery::filters::run_length
