#include "cos/vo_linearized_writer_hints.hpp"

#include "base/result.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

namespace quillery::cos::linearized {

namespace {

constexpr std::uint64_t max_u32 = std::numeric_limits<std::uint32_t>::max();
// Every column but the signature flags.
constexpr std::uint16_t column_bits = 32;

void put32(ByteVector& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void put16(ByteVector& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

CosResult<std::uint32_t> narrow(std::uint64_t v) {
    if (v > max_u32) return std::unexpected(too_large());
    return static_cast<std::uint32_t>(v);
}

template <class T>
T least(const std::vector<T>& values) {
    return values.empty() ? T{0} : *std::min_element(values.begin(), values.end());
}

void put_text(ByteVector& out, std::string_view text) {
    out.insert(out.end(), text.begin(), text.end());
}

} // namespace

CosError too_large() {
    return CosError::fast_web_view("fast web view is limited to 4 GiB and 32-bit hint values");
}

CosResult<HintData> hints(const HintInput& in) {
    const std::size_t pages = in.page_objects.size();
    std::uint64_t references = 0;
    for (const auto& list : in.shared_refs) references += list.size();

    const std::uint32_t least_objects = QTRY(narrow(least(in.page_objects)));
    const std::uint32_t least_length = least(in.page_lengths);
    const std::uint32_t least_offset = least(in.content_offsets);
    const std::uint32_t least_content = least(in.content_lengths);
    const std::uint32_t least_group = least(in.group_lengths);
    const std::uint32_t first_entries = QTRY(narrow(in.first_page_entries));
    const std::uint32_t groups = QTRY(narrow(in.group_lengths.size()));

    HintData result;
    ByteVector& out = result.data;
    const std::size_t groups_size = in.group_lengths.size();
    out.reserve(36 + 4 * (5 * pages + references) + 24 + 4 * groups_size + (groups_size + 7) / 8);

    // Page offset hint table: header.
    put32(out, least_objects);
    put32(out, in.first_page_location);
    put16(out, column_bits);
    put32(out, least_length);
    put16(out, column_bits);
    put32(out, least_offset);
    put16(out, column_bits);
    put32(out, least_content);
    put16(out, column_bits);
    put16(out, column_bits); // shared reference count
    put16(out, column_bits); // shared object identifier
    put16(out, 0);           // fraction numerator
    put16(out, 1);           // fraction denominator

    // Per-page columns, each for every page before the next.
    for (std::uint64_t n : in.page_objects) put32(out, QTRY(narrow(n - least_objects)));
    for (std::uint32_t n : in.page_lengths) put32(out, n - least_length);
    for (std::size_t i = 0; i < pages; ++i) {
        const std::size_t count = i < in.shared_refs.size() ? in.shared_refs[i].size() : 0;
        put32(out, QTRY(narrow(count)));
    }
    for (const auto& list : in.shared_refs)
        for (std::uint32_t id : list) put32(out, id);
    for (std::uint32_t n : in.content_offsets) put32(out, n - least_offset);
    for (std::uint32_t n : in.content_lengths) put32(out, n - least_content);
    result.shared_offset = out.size();

    // Shared object hint table.
    put32(out, in.first_shared_number);
    put32(out, in.first_shared_location);
    put32(out, first_entries);
    put32(out, groups);
    put16(out, 0); // objects per group minus one: always 0
    put32(out, least_group);
    put16(out, column_bits);
    for (std::uint32_t n : in.group_lengths) put32(out, n - least_group);
    out.insert(out.end(), (groups_size + 7) / 8, 0); // no signatures
    return result;
}

ByteVector hint_stream(std::uint32_t num, ByteSpan run,
                       std::optional<std::uint64_t> shared_offset) {
    ByteVector out;
    out.reserve(run.size() + 80);
    put_text(out, fmt::format("{} 0 obj\n<</Length {:010}", num, run.size()));
    if (shared_offset) put_text(out, fmt::format(" /S {:010}", *shared_offset));
    put_text(out, ">>\nstream\n");
    out.insert(out.end(), run.begin(), run.end());
    put_text(out, "\nendstream\nendobj\n");
    return out;
}

} // namespace quillery::cos::linearized
