#include "filters/ascii.hpp"

#include <fmt/format.h>

#include "filters/codec.hpp"

namespace quillery::filters {
namespace ascii_hex {
namespace {

int hex_value(std::uint8_t b) {
    if (b >= '0' && b <= '9') return b - '0';
    if (b >= 'a' && b <= 'f') return b - 'a' + 10;
    if (b >= 'A' && b <= 'F') return b - 'A' + 10;
    return -1;
}

} // namespace

std::expected<ByteVector, Failure> decode(ByteSpan data, std::uint64_t limit) {
    ByteVector out;
    out.reserve(detail::reservation(data.size() / 2, limit));
    int high = -1; // the first digit of a pair, while waiting for the second
    for (std::size_t i = 0; i < data.size(); ++i) {
        const std::uint8_t b = data[i];
        if (is_pdf_white(b)) continue;
        if (b == '>') break;
        const int v = hex_value(b);
        if (v < 0) {
            return detail::corrupt(name, std::move(out),
                                   fmt::format("invalid character 0x{:02x} at offset {}", b, i));
        }
        if (high < 0) {
            high = v;
            continue;
        }
        if (out.size() >= limit) return detail::over_limit(limit);
        out.push_back(static_cast<std::uint8_t>(high << 4 | v));
        high = -1;
    }
    if (high >= 0) {
        if (out.size() >= limit) return detail::over_limit(limit);
        out.push_back(static_cast<std::uint8_t>(high << 4));
    }
    return out;
}

ByteVector encode(ByteSpan data) {
    static constexpr char digits[] = "0123456789ABCDEF";
    const std::size_t n = data.size();
    ByteVector out;
    out.reserve(2 * n + n / 32 + 1);
    for (std::size_t i = 0; i < n; ++i) {
        if (i != 0 && i % bytes_per_line == 0) out.push_back('\n');
        out.push_back(static_cast<std::uint8_t>(digits[data[i] >> 4]));
        out.push_back(static_cast<std::uint8_t>(digits[data[i] & 0x0F]));
    }
    out.push_back('>');
    return out;
}

} // namespace ascii_hex

namespace ascii85 {
namespace {

constexpr std::uint64_t two_to_32 = std::uint64_t{1} << 32;

void append_be(detail::Output& out, std::uint32_t value, std::size_t count) {
    std::uint8_t* at = out.extend(count);
    for (std::size_t k = 0; k < count; ++k)
        at[k] = static_cast<std::uint8_t>(value >> (24 - 8 * k));
}

} // namespace

std::expected<ByteVector, Failure> decode(ByteSpan data, std::uint64_t limit) {
    std::size_t start = 0;
    while (start < data.size() && is_pdf_white(data[start])) ++start;
    if (data.size() - start >= 2 && data[start] == '<' && data[start + 1] == '~') start += 2;
    const ByteSpan text = data.subspan(start);

    detail::Output out(text.size() * 4 / 5 / 4 * 4 + 4, limit);
    std::uint64_t value = 0;
    int digits = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::uint8_t b = text[i];
        if (b >= '!' && b <= 'u') {
            value = value * 85 + (b - '!');
            if (++digits < 5) continue;
            if (value >= two_to_32) {
                return detail::corrupt(name, out.take(),
                                       fmt::format("group ending at {} exceeds 2^32", i));
            }
            if (out.size() + 4 > limit) return detail::over_limit(limit);
            append_be(out, static_cast<std::uint32_t>(value), 4);
            value = 0;
            digits = 0;
        } else if (is_pdf_white(b)) {
            continue;
        } else if (b == 'z') {
            if (digits != 0) {
                return detail::corrupt(name, out.take(),
                                       fmt::format("'z' inside a group at {}", i));
            }
            if (out.size() + 4 > limit) return detail::over_limit(limit);
            append_be(out, 0, 4);
        } else if (b == '~') {
            break;
        } else {
            return detail::corrupt(name, out.take(),
                                   fmt::format("invalid character 0x{:02x} at {}", b, i));
        }
    }
    if (digits == 1) return detail::corrupt(name, out.take(), "final group has a single character");
    if (digits > 1) {
        for (int k = digits; k < 5; ++k) value = value * 85 + 84;
        if (value >= two_to_32)
            return detail::corrupt(name, out.take(), "final group exceeds 2^32");
        const auto count = static_cast<std::size_t>(digits - 1);
        if (out.size() + count > limit) return detail::over_limit(limit);
        append_be(out, static_cast<std::uint32_t>(value), count);
    }
    return out.take();
}

ByteVector encode(ByteSpan data) {
    const std::size_t n = data.size();
    ByteVector out;
    out.reserve(5 * n / 4 + n / 60 + 8);
    std::size_t column = 0; // characters since the last line feed
    const auto put = [&](std::uint8_t c) {
        if (column == line_length) {
            out.push_back('\n');
            column = 0;
        }
        out.push_back(c);
        ++column;
    };
    for (std::size_t i = 0; i < n; i += 4) {
        const std::size_t k = std::min<std::size_t>(4, n - i);
        std::uint32_t value = 0;
        for (std::size_t j = 0; j < 4; ++j) value = value << 8 | (j < k ? data[i + j] : 0);
        if (k == 4 && value == 0) {
            put('z');
            continue;
        }
        std::uint8_t group[5];
        for (int j = 4; j >= 0; --j) {
            group[j] = static_cast<std::uint8_t>(value % 85 + '!');
            value /= 85;
        }
        for (std::size_t j = 0; j < k + 1; ++j) put(group[j]);
    }
    out.push_back('~');
    out.push_back('>');
    return out;
}

} // namespace ascii85
} // namespace quillery::filters
