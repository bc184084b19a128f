#include "cos/xref_writer.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "cos/writer.hpp"
#include "filters/filters.hpp"

namespace quillery::cos {

namespace {

// The object number that stands for "not in the document" when an object
// stream is checked against the exemption of the Encrypt dictionary.
constexpr std::uint32_t no_number = std::numeric_limits<std::uint32_t>::max();

void put(ByteVector& out, std::string_view text) {
    out.insert(out.end(), text.begin(), text.end());
}

void put_number(ByteVector& out, std::uint64_t v) {
    char buf[24];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    out.insert(out.end(), buf, end);
}

// The number of bytes a value needs; 0 needs one.
std::uint8_t width_of(std::uint64_t v) {
    std::uint8_t w = 1;
    while (v > 0xFF) {
        v >>= 8;
        ++w;
    }
    return w;
}

std::pair<std::uint64_t, std::uint64_t> fields(const Row& r) {
    switch (r.kind) {
    case Row::Kind::Free: return {0, r.generation};
    case Row::Kind::InUse: return {r.offset, r.generation};
    case Row::Kind::Compressed: return {r.stream, r.index};
    }
    return {0, 0};
}

std::uint8_t type_of(const Row& r) {
    switch (r.kind) {
    case Row::Kind::Free: return 0;
    case Row::Kind::InUse: return 1;
    case Row::Kind::Compressed: return 2;
    }
    return 0;
}

void put_be(std::uint8_t* at, std::uint64_t v, std::uint8_t width) {
    for (int i = width - 1; i >= 0; --i, v >>= 8) at[i] = static_cast<std::uint8_t>(v & 0xFF);
}

// Calls f(first, count) for each run of consecutive numbers among the keys.
template <class Map, class F>
void for_each_run(const Map& map, F&& f) {
    auto it = map.begin();
    while (it != map.end()) {
        const std::uint32_t first = it->first;
        std::uint64_t count = 0;
        auto run_end = it;
        while (run_end != map.end() && run_end->first == first + count) {
            ++run_end;
            ++count;
        }
        f(first, count, it, run_end);
        it = run_end;
    }
}

} // namespace

CosError too_many_objects() {
    return CosError::syntax("too many objects to save", 0);
}

CosResult<void> ObjectStreamBatch::add(std::uint32_t num, ByteSpan serialized,
                                       std::uint32_t& next_num, Rows& rows, ByteVector& out) {
    if (count_ > 0 && data_.size() + serialized.size() > object_stream_data_limit - 1)
        QTRY_VOID(flush(next_num, rows, out));
    header_ += fmt::format("{} {} ", num, data_.size());
    data_.insert(data_.end(), serialized.begin(), serialized.end());
    data_.push_back('\n');
    rows[num] = Row::compressed(next_num, count_);
    ++count_;
    if (count_ >= max_objects_per_stream || data_.size() >= object_stream_data_limit)
        QTRY_VOID(flush(next_num, rows, out));
    return {};
}

CosResult<void> ObjectStreamBatch::flush(std::uint32_t& next_num, Rows& rows, ByteVector& out) {
    if (count_ == 0) return {};
    if (next_num == no_number) return std::unexpected(too_many_objects());
    std::string header = std::move(header_);
    ByteVector data = std::move(data_);
    const std::uint32_t n = count_;
    header_.clear();
    data_.clear();
    count_ = 0;

    ByteVector content;
    content.reserve(header.size() + data.size());
    put(content, header);
    content.insert(content.end(), data.begin(), data.end());
    Dict dict;
    dict.set("Type", Object::name("ObjStm"));
    dict.set("N", Object(n));
    dict.set("First", Object(header.size()));
    Object stream(generated_flate(std::move(dict), content, level_));

    rows[next_num] = Row::in_use(0, out.size());
    // The stream is new: it has no number in the document, so it is never
    // the Encrypt dictionary. Its objects are encrypted as a whole.
    const bool exempt = security_.encrypt_num == no_number;
    write_indirect(next_num, 0, security_.prepare(stream, next_num, 0, exempt), out);
    ++next_num;
    return {};
}

Stream generated_flate(Dict dict, ByteSpan bytes, std::uint8_t level) {
    dict.set("Filter", Object::name("FlateDecode"));
    dict.remove("DecodeParms");
    return Stream{std::move(dict), Bytes::own(filters::flate::encode_level(
                                       bytes, std::min<std::uint8_t>(level, 9)))};
}

void write_xref_table(ByteVector& out, const TableEntries& entries, bool head) {
    put(out, "xref\n");
    TableEntries with_head;
    const TableEntries* all = &entries;
    if (head) {
        with_head = entries;
        with_head[0] = TableEntry{0, 65535, false};
        all = &with_head;
    }
    if (all->empty()) {
        put(out, "0 0\n");
        return;
    }
    out.reserve(out.size() + all->size() * 20 + 32);
    for_each_run(*all, [&](std::uint32_t first, std::uint64_t count, auto it, auto end) {
        put(out, fmt::format("{} {}\n", first, count));
        for (; it != end; ++it) {
            const TableEntry& e = it->second;
            char line[21];
            // Ten digits of offset, five of generation: larger values do not
            // fit a table line and are cut, as every table writer must.
            fmt::format_to_n(line, sizeof line, "{:010} {:05} {} \n", e.offset % 10'000'000'000ULL,
                             e.generation, e.in_use ? 'n' : 'f');
            out.insert(out.end(), line, line + 20);
        }
    });
}

void write_xref_stream_at_level(ByteVector& out, std::uint64_t base, Dict& trailer, Rows rows,
                                std::uint32_t num, std::uint8_t level) {
    const std::uint64_t position = base + out.size();
    rows[num] = Row::in_use(0, position);
    if (!trailer.contains("Prev") && !rows.contains(0)) rows[0] = Row::free(65535);

    std::uint64_t max2 = 0, max3 = 0;
    for (const auto& [n, r] : rows) {
        const auto [f2, f3] = fields(r);
        max2 = std::max(max2, f2);
        max3 = std::max(max3, f3);
    }
    const std::uint8_t w2 = width_of(max2), w3 = width_of(max3);
    const std::size_t width = 1u + w2 + w3;

    // Each row: the PNG Up filter byte, then the entry minus the entry above.
    ByteVector data(rows.size() * (width + 1));
    std::array<std::uint8_t, 17> previous{}, entry{};
    std::size_t at = 0;
    for (const auto& [n, r] : rows) {
        const auto [f2, f3] = fields(r);
        entry[0] = type_of(r);
        put_be(entry.data() + 1, f2, w2);
        put_be(entry.data() + 1 + w2, f3, w3);
        data[at++] = 2;
        for (std::size_t i = 0; i < width; ++i)
            data[at++] = static_cast<std::uint8_t>(entry[i] - previous[i]);
        previous = entry;
    }

    Array index;
    for_each_run(rows, [&](std::uint32_t first, std::uint64_t count, auto, auto) {
        index.push_back(Object(first));
        index.push_back(Object(count));
    });

    Dict dict = trailer;
    dict.set("Type", Object::name("XRef"));
    dict.set("Size", Object(std::uint64_t{num} + 1));
    dict.set("W", Object(Array{Object(1), Object(w2), Object(w3)}));
    dict.set("Index", Object(std::move(index)));
    Stream stream = generated_flate(std::move(dict), data, level);
    stream.dict.set("DecodeParms",
                    Object(Dict{{"Predictor", Object(12)}, {"Columns", Object(width)}}));
    write_indirect(num, 0, Object(std::move(stream)), out);
    write_tail(out, position);
    trailer.set("Size", Object(std::uint64_t{num} + 1));
}

void write_tail(ByteVector& out, std::uint64_t xref_offset) {
    put(out, "\nstartxref\n");
    put_number(out, xref_offset);
    put(out, "\n%%EOF\n");
}

} // namespace quillery::cos
