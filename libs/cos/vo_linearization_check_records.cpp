#include "cos/vo_linearization_check_records.hpp"

#include "base/result.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <string_view>

namespace quillery::cos::linearization {

namespace {

constexpr std::uint64_t max_object_number = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint64_t max_generation = std::numeric_limits<std::uint16_t>::max();
// Bits of a bit-width field and of the widest column a hint table may use.
constexpr unsigned width_field_bits = 16;
constexpr unsigned max_field_bits = 32;
// An MD5 signature of a shared group: four 32-bit reads.
constexpr int signature_words = 4;

bool is_digit(std::uint8_t b) {
    return b >= '0' && b <= '9';
}

// Where the stream data begins behind "stream": LF, CR LF or a lone CR.
CosResult<std::size_t> stream_data_start(ByteSpan file, std::size_t after_keyword) {
    if (after_keyword >= file.size())
        return std::unexpected(bad("stream keyword is not followed by an end-of-line"));
    const std::uint8_t b = file[after_keyword];
    if (b == '\n') return after_keyword + 1;
    if (b == '\r') {
        if (after_keyword + 1 < file.size() && file[after_keyword + 1] == '\n')
            return after_keyword + 2;
        return after_keyword + 1;
    }
    return std::unexpected(bad("stream keyword is not followed by an end-of-line"));
}

// The value of an indirect /Length, read from the length object's own bytes.
CosResult<std::uint64_t> indirect_length(ByteSpan file, ObjRef ref, const Entries& entries) {
    const auto found = entries.find(ref.num);
    if (found == entries.end() || found->second.generation != ref.generation)
        return std::unexpected(bad("missing indirect stream length"));
    const std::uint64_t at = std::min<std::uint64_t>(found->second.offset, file.size());
    Lexer lex(file, static_cast<std::size_t>(at));
    const std::uint64_t raw_num = QTRY(integer(lex));
    const std::uint32_t num = QTRY(object_number(raw_num));
    if (num != ref.num) return std::unexpected(bad("invalid indirect stream length object"));
    const std::uint64_t generation = QTRY(integer(lex));
    if (generation != ref.generation || !lex.eat_keyword("obj"))
        return std::unexpected(bad("invalid indirect stream length object"));
    const std::uint64_t length = QTRY(integer(lex));
    if (!lex.eat_keyword("endobj"))
        return std::unexpected(bad("invalid indirect stream length value"));
    return length;
}

// Reads the stream behind its dictionary; the lexer stands behind "stream".
CosResult<Object> read_stream(ByteSpan file, Lexer& lex, Dict dict, const Entries& entries,
                              std::optional<ObjRef>& length_ref) {
    const std::size_t data_start = QTRY(stream_data_start(file, lex.position()));
    const Object* length = dict.get("Length");
    std::uint64_t size = 0;
    if (length && length->type() == Object::Type::Integer) {
        const std::int64_t value = std::get<std::int64_t>(length->variant());
        if (value < 0) return std::unexpected(bad("negative stream length"));
        size = static_cast<std::uint64_t>(value);
    } else if (length && length->type() == Object::Type::Reference) {
        const ObjRef ref = *length->as_ref();
        size = QTRY(indirect_length(file, ref, entries));
        length_ref = ref;
    } else {
        return std::unexpected(bad("stream length must be an integer or indirect integer"));
    }
    const std::uint64_t data_end = QTRY(add(data_start, size));
    if (data_end > file.size()) return std::unexpected(bad("stream payload exceeds file length"));
    const auto first = file.begin() + static_cast<std::ptrdiff_t>(data_start);
    ByteVector data(first, first + static_cast<std::ptrdiff_t>(size));
    lex.set_position(static_cast<std::size_t>(data_end));
    if (!lex.eat_keyword("endstream"))
        return std::unexpected(bad("declared stream length does not end at endstream"));
    return Object(Stream::from_raw(std::move(dict), std::move(data)));
}

void collect(const Object& object, bool skip_thumb, std::vector<ObjRef>& out) {
    switch (object.type()) {
    case Object::Type::Reference: out.push_back(*object.as_ref()); break;
    case Object::Type::Array:
        for (const Object& element : *object.as_array()) collect(element, false, out);
        break;
    case Object::Type::Dict:
        for (const auto& [key, value] : *object.as_dict()) {
            if (skip_thumb && key == "Thumb") continue;
            collect(value, false, out);
        }
        break;
    case Object::Type::Stream:
        for (const auto& [key, value] : object.as_stream()->dict) collect(value, false, out);
        break;
    default: break;
    }
}

CosError truncated() {
    return bad("truncated hint table or invalid bit width");
}

// The smallest value of a column (the base itself for an empty column).
std::uint64_t least(const std::vector<std::uint64_t>& column, std::uint64_t base) {
    return column.empty() ? base : *std::min_element(column.begin(), column.end());
}

} // namespace

CosError bad(std::string message) {
    return CosError::fast_web_view(std::move(message));
}

CosResult<std::uint64_t> add(std::uint64_t a, std::uint64_t b) {
    if (a > std::numeric_limits<std::uint64_t>::max() - b)
        return std::unexpected(bad("linearization offset overflow"));
    return a + b;
}

CosResult<std::uint64_t> integer(Lexer& lexer) {
    lexer.skip_white();
    std::string_view token = lexer.token();
    const auto refuse = [] { return std::unexpected(bad("expected a nonnegative integer")); };
    if (!utf8::valid(token)) return refuse();
    if (!token.empty() && token.front() == '+') token.remove_prefix(1);
    if (token.empty()) return refuse();
    std::uint64_t value = 0;
    for (const char c : token) {
        if (!is_digit(static_cast<std::uint8_t>(c))) return refuse();
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return refuse();
        value = value * 10 + digit;
    }
    return value;
}

CosResult<std::uint32_t> object_number(std::uint64_t value) {
    if (value > max_object_number) return std::unexpected(bad("object number exceeds 32 bits"));
    return static_cast<std::uint32_t>(value);
}

CosResult<Record> read_record(ByteSpan file, std::uint64_t offset, const Entries& entries) {
    if (offset >= file.size() || !is_digit(file[offset]) ||
        (offset > 0 && is_digit(file[offset - 1]))) {
        return std::unexpected(bad("xref offset is not the exact start of an object header"));
    }
    Lexer lex(file, static_cast<std::size_t>(offset));
    Record rec;
    rec.start = offset;
    const std::uint64_t num = QTRY(integer(lex));
    rec.num = QTRY(object_number(num));
    const std::uint64_t generation = QTRY(integer(lex));
    if (generation > max_generation) return std::unexpected(bad("invalid object generation"));
    rec.generation = static_cast<std::uint16_t>(generation);
    if (!lex.eat_keyword("obj"))
        return std::unexpected(bad("xref offset does not point to an indirect object"));
    rec.object = QTRY(lex.object_depth(0));
    if (const Dict* dict = rec.object.as_dict(); dict && lex.eat_keyword("stream")) {
        rec.object = QTRY(read_stream(file, lex, *dict, entries, rec.length_ref));
    }
    if (!lex.eat_keyword("endobj"))
        return std::unexpected(bad("missing endobj at exact object boundary"));
    std::size_t end = lex.position();
    while (end < file.size() && is_white(file[end])) ++end;
    rec.end = end;
    return rec;
}

void references(const Object& object, bool skip_thumb, std::vector<ObjRef>& out) {
    collect(object, skip_thumb, out);
}

CosResult<const Record*> record(const ObjectTable& table, ObjRef ref) {
    const auto found = table.find(ref.num);
    if (found == table.end() || found->second.generation != ref.generation)
        return std::unexpected(bad(fmt::format("missing exact reference {}", ref.display())));
    return &found->second;
}

CosResult<const Dict*> dictionary(const ObjectTable& table, ObjRef ref) {
    const Record* rec = QTRY(record(table, ref));
    const Dict* dict = rec->object.dict_or_stream_dict();
    if (!dict) return std::unexpected(bad("expected dictionary"));
    return dict;
}

// ---- Bits ----

CosResult<std::uint32_t> Bits::read(unsigned n) {
    const std::uint64_t total = static_cast<std::uint64_t>(bytes_.size()) * 8;
    if (n > max_field_bits || n > total - pos_) return std::unexpected(truncated());
    std::uint64_t value = 0;
    std::uint64_t pos = pos_;
    unsigned left = n;
    while (left > 0) {
        const unsigned in_byte = 8 - static_cast<unsigned>(pos % 8);
        const unsigned take = std::min(left, in_byte);
        const unsigned shift = in_byte - take;
        const unsigned bits = (bytes_[pos / 8] >> shift) & ((1u << take) - 1);
        value = (value << take) | bits;
        pos += take;
        left -= take;
    }
    pos_ = pos;
    return static_cast<std::uint32_t>(value);
}

CosResult<unsigned> Bits::width() {
    const std::uint32_t w = QTRY(read(width_field_bits));
    if (w > max_field_bits) return std::unexpected(bad("hint width exceeds 32 bits"));
    return w;
}

CosResult<std::vector<std::uint64_t>> Bits::column(std::uint64_t count, unsigned width,
                                                   std::uint64_t base) {
    if (count > bytes_.size())
        return std::unexpected(bad("hint count exceeds available table bytes"));
    std::vector<std::uint64_t> values;
    values.reserve(static_cast<std::size_t>(count));
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint32_t v = QTRY(read(width));
        const std::uint64_t sum = QTRY(add(base, v));
        values.push_back(sum);
    }
    return values;
}

CosResult<void> Bits::finish() {
    const auto padding = static_cast<unsigned>((8 - pos_ % 8) % 8);
    auto pad = read(padding);
    if (!pad || *pad != 0 || pos_ != static_cast<std::uint64_t>(bytes_.size()) * 8)
        return std::unexpected(bad("unexpected trailing bytes or nonzero hint padding"));
    return {};
}

// ---- hint tables ----

CosResult<PageHints> page_hints(ByteSpan data, std::uint64_t pages) {
    Bits bits(data);
    PageHints hints;
    const std::uint64_t least_objects = QTRY(bits.read(32));
    hints.first_page_position = QTRY(bits.read(32));
    const unsigned objects_width = QTRY(bits.width());
    const std::uint64_t least_length = QTRY(bits.read(32));
    const unsigned length_width = QTRY(bits.width());
    const std::uint64_t least_content_offset = QTRY(bits.read(32));
    const unsigned content_offset_width = QTRY(bits.width());
    const std::uint64_t least_content_length = QTRY(bits.read(32));
    const unsigned content_length_width = QTRY(bits.width());
    const unsigned shared_count_width = QTRY(bits.width());
    const unsigned shared_id_width = QTRY(bits.width());
    const unsigned numerator_width = QTRY(bits.width());
    const std::uint32_t denominator = QTRY(bits.read(16));
    if (denominator == 0)
        return std::unexpected(bad("shared-reference fraction denominator is zero"));

    hints.objects = QTRY(bits.column(pages, objects_width, least_objects));
    hints.lengths = QTRY(bits.column(pages, length_width, least_length));
    const auto counts = QTRY(bits.column(pages, shared_count_width, 0));
    if (counts.empty() || counts.front() != 0)
        return std::unexpected(bad("first page must have zero shared-reference hints"));
    // A table holds no more identifiers than it has bits; only a zero-width
    // identifier column could claim more, and such a column can name group 0
    // once per page. The bound keeps forged counts from claiming memory page
    // after page.
    const std::uint64_t identifier_budget = static_cast<std::uint64_t>(data.size()) * 8;
    std::uint64_t identifiers = 0;
    hints.shared.reserve(counts.size());
    for (const std::uint64_t count : counts) {
        identifiers = QTRY(add(identifiers, count));
        if (identifiers > identifier_budget)
            return std::unexpected(bad("hint count exceeds available table bytes"));
        const auto ids = QTRY(bits.column(count, shared_id_width, 0));
        hints.shared.emplace_back(ids.begin(), ids.end());
    }
    for (const std::uint64_t count : counts) {
        for (std::uint64_t i = 0; i < count; ++i) QTRY_VOID(bits.read(numerator_width));
    }
    hints.content_offsets = QTRY(bits.column(pages, content_offset_width, least_content_offset));
    hints.content_lengths = QTRY(bits.column(pages, content_length_width, least_content_length));

    if (least_objects == 0 || least_length == 0 ||
        least(hints.objects, least_objects) != least_objects ||
        least(hints.lengths, least_length) != least_length ||
        least(hints.content_offsets, least_content_offset) != least_content_offset ||
        least(hints.content_lengths, least_content_length) != least_content_length) {
        return std::unexpected(bad("page hint header minima disagree with actual decoded entries"));
    }
    QTRY_VOID(bits.finish());
    return hints;
}

CosResult<GroupHints> group_hints(ByteSpan data) {
    Bits bits(data);
    GroupHints hints;
    hints.first_shared_number = QTRY(bits.read(32));
    hints.first_shared_location = QTRY(bits.read(32));
    hints.first_page_groups = QTRY(bits.read(32));
    const std::uint64_t groups = QTRY(bits.read(32));
    const unsigned objects_width = QTRY(bits.width());
    const std::uint64_t least_length = QTRY(bits.read(32));
    const unsigned length_width = QTRY(bits.width());
    if (hints.first_page_groups == 0 || hints.first_page_groups > groups || groups > data.size())
        return std::unexpected(bad("invalid shared-group count"));

    hints.lengths = QTRY(bits.column(groups, length_width, least_length));
    const auto flags = QTRY(bits.column(groups, 1, 0));
    for (const std::uint64_t flag : flags) {
        if (flag == 0) continue;
        for (int i = 0; i < signature_words; ++i) QTRY_VOID(bits.read(32));
    }
    hints.objects = QTRY(bits.column(groups, objects_width, 1));
    if (least_length == 0 || least(hints.lengths, least_length) != least_length)
        return std::unexpected(
            bad("shared hint header minimum disagrees with decoded group lengths"));
    QTRY_VOID(bits.finish());
    return hints;
}

} // namespace quillery::cos::linearization
