#include "cos/page_labels.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace quillery::cos {

namespace {

struct RomanRow {
    std::uint64_t value;
    std::string_view text;
};

constexpr std::array<RomanRow, 13> roman_rows{{
    {1000, "m"},
    {900, "cm"},
    {500, "d"},
    {400, "cd"},
    {100, "c"},
    {90, "xc"},
    {50, "l"},
    {40, "xl"},
    {10, "x"},
    {9, "ix"},
    {5, "v"},
    {4, "iv"},
    {1, "i"},
}};

} // namespace

std::optional<std::string> roman(std::uint64_t number, std::size_t limit) {
    const std::size_t cap = std::min(limit, max_numeral_length);
    std::string out;
    for (const RomanRow& row : roman_rows) {
        const std::uint64_t count = number / row.value;
        number %= row.value;
        if (count == 0) continue;
        // count * length may not fit; compare by division instead.
        const std::size_t room = cap - out.size();
        if (count > room / row.text.size()) return std::nullopt;
        for (std::uint64_t i = 0; i < count; ++i) out.append(row.text);
    }
    return out;
}

std::optional<std::string> alpha(std::uint64_t number, std::size_t limit) {
    const std::size_t cap = std::min(limit, max_numeral_length);
    const std::uint64_t k = number == 0 ? 0 : number - 1;
    const std::uint64_t repeat = k / 26 + 1;
    if (repeat > cap) return std::nullopt;
    return std::string(static_cast<std::size_t>(repeat), static_cast<char>('a' + k % 26));
}

} // namespace quillery::cos
