#include "content/inline_image.hpp"

#include <cstdint>
#include <cstring>
#include <string_view>

#include "content/syntax.hpp"
#include "cos/parser.hpp"

namespace quillery::content {

using syntax::ends_token;
using syntax::is_white;

namespace {

bool is_ei(ByteSpan bytes, std::size_t at) {
    return at + 2 <= bytes.size() && bytes[at] == 'E' && bytes[at + 1] == 'I';
}

// "EI" at `at`, followed by the end, white space or a delimiter.
bool is_ei_keyword(ByteSpan bytes, std::size_t at) {
    return is_ei(bytes, at) && (at + 2 == bytes.size() || ends_token(bytes[at + 2]));
}

ByteVector copy_range(ByteSpan bytes, std::size_t from, std::size_t to) {
    if (from >= to || to > bytes.size()) return {};
    return ByteVector(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                      bytes.begin() + static_cast<std::ptrdiff_t>(to));
}

struct DictRead {
    cos::Dict dict;
    bool complete = false;
    // Complete: just after "ID". Incomplete: where the failed entry began.
    std::size_t position = 0;
    // Where the lexer stopped.
    std::size_t reach = 0;
};

DictRead read_dict(ByteSpan bytes, std::size_t after_bi) {
    DictRead out;
    cos::Lexer lexer(bytes, std::min(after_bi, bytes.size()));
    for (;;) {
        lexer.skip_white();
        if (lexer.eat_keyword("ID")) {
            out.complete = true;
            out.position = lexer.position();
            out.reach = out.position;
            return out;
        }
        out.position = lexer.position();
        lexer.set_object_count(0);
        auto key = lexer.object_depth(0);
        out.reach = lexer.position();
        if (!key || key->type() != cos::Object::Type::Name) return out;
        lexer.set_object_count(0);
        auto value = lexer.object_depth(0);
        out.reach = lexer.position();
        if (!value) return out;
        out.dict.set(std::string(*key->as_name()), std::move(*value));
    }
}

// The interpreter's reader, when connected, decides the extent.
std::optional<InlineImageRead> confirmed(ByteSpan bytes, std::size_t bi, DictRead& dict,
                                         const InstructionReader& reader) {
    if (!reader || bi >= bytes.size()) return std::nullopt;
    const ByteSpan given = bytes.subspan(bi);
    const FirstInstruction first = reader(given);
    if (!first.inline_image || !first.data) return std::nullopt;
    const std::size_t s = first.data->start;
    const std::size_t e = first.data->end;
    std::size_t r = first.stop;
    if (r > given.size()) return std::nullopt;
    while (r > e && is_white(given[r - 1])) --r;
    if (r < 2 || e > r - 2 || !is_ei(given, r - 2)) return std::nullopt;

    InlineImageRead out;
    out.resume = bi + r;
    if (dict.complete) {
        std::size_t data_end = bi + e;
        const std::size_t data_start = bi + s;
        // A white-space byte just before "EI" separates rather than belongs.
        if (data_start < data_end && is_ei(bytes, data_end) && is_white(bytes[data_end - 1])) {
            --data_end;
        }
        out.image = InlineImage{std::move(dict.dict), copy_range(bytes, data_start, data_end)};
    }
    return out;
}

// Absent, null or an empty array: no filter.
bool no_filter(const cos::Object* v) {
    if (!v || v->is_null()) return true;
    const cos::Array* a = v->as_array();
    return a && a->empty();
}

// The value under the full key, else under its abbreviation.
const cos::Object* either(const cos::Dict& d, std::string_view full, std::string_view abbr) {
    const cos::Object* v = d.get(full);
    return v ? v : d.get(abbr);
}

std::optional<std::uint64_t> positive_dimension(const cos::Object* v) {
    if (!v) return std::nullopt;
    const auto n = v->as_int();
    if (!n || *n <= 0) return std::nullopt;
    return static_cast<std::uint64_t>(*n);
}

// After the data end [end, ...): white space, then "EI" as a keyword. Gives
// the offset after "EI".
std::optional<std::size_t> ei_after_white(ByteSpan bytes, std::size_t end) {
    std::size_t j = end;
    while (j < bytes.size() && is_white(bytes[j])) ++j;
    if (j >= bytes.size() || !is_ei_keyword(bytes, j)) return std::nullopt;
    return j + 2;
}

struct Extent {
    std::size_t data_end;
    std::size_t resume;
};

// Rule E: the length computed from the image's size, for unfiltered images.
std::optional<Extent> computed_length(ByteSpan bytes, const cos::Dict& d, std::size_t start) {
    if (!no_filter(d.get("Filter")) || !no_filter(d.get("F"))) return std::nullopt;
    static constexpr std::string_view pairs[][2] = {{"Width", "W"},
                                                    {"Height", "H"},
                                                    {"ColorSpace", "CS"},
                                                    {"BitsPerComponent", "BPC"},
                                                    {"ImageMask", "IM"}};
    for (const auto& pair : pairs) {
        const cos::Object* full = d.get(pair[0]);
        const cos::Object* abbr = d.get(pair[1]);
        if (full && abbr && !(*full == *abbr)) return std::nullopt;
    }
    const auto width = positive_dimension(either(d, "Width", "W"));
    const auto height = positive_dimension(either(d, "Height", "H"));
    if (!width || !height) return std::nullopt;

    bool mask = false;
    if (const cos::Object* im = either(d, "ImageMask", "IM"); im && !im->is_null()) {
        const auto b = im->as_bool();
        if (!b) return std::nullopt;
        mask = *b;
    }
    std::optional<std::int64_t> bits;
    if (const cos::Object* bpc = either(d, "BitsPerComponent", "BPC"); bpc && !bpc->is_null()) {
        bits = bpc->as_int();
        if (!bits) return std::nullopt;
    }

    std::uint64_t components = 1;
    std::uint64_t bits_per = 1;
    if (mask) {
        if (bits && *bits != 1) return std::nullopt;
    } else {
        const cos::Object* cs = either(d, "ColorSpace", "CS");
        if (!cs) return std::nullopt;
        std::int64_t max_bits = 16;
        if (const auto name = cs->as_name()) {
            if (*name == "G" || *name == "DeviceGray") {
                components = 1;
            } else if (*name == "RGB" || *name == "DeviceRGB") {
                components = 3;
            } else if (*name == "CMYK" || *name == "DeviceCMYK") {
                components = 4;
            } else {
                return std::nullopt;
            }
        } else if (const cos::Array* a = cs->as_array(); a && a->size() == 4) {
            const auto first = (*a)[0].as_name();
            if (!first || (*first != "I" && *first != "Indexed")) return std::nullopt;
            components = 1;
            max_bits = 8;
        } else {
            return std::nullopt;
        }
        if (!bits || *bits <= 0 || (*bits & (*bits - 1)) != 0 || (*bits & 31) == 0 ||
            *bits > max_bits) {
            return std::nullopt;
        }
        bits_per = static_cast<std::uint64_t>(*bits);
    }

    std::uint64_t row_bits = 0;
    std::uint64_t length = 0;
    std::uint64_t end = 0;
    if (__builtin_mul_overflow(*width, components, &row_bits) ||
        __builtin_mul_overflow(row_bits, bits_per, &row_bits)) {
        return std::nullopt;
    }
    const std::uint64_t row_bytes = row_bits / 8 + (row_bits % 8 != 0 ? 1 : 0);
    if (__builtin_mul_overflow(*height, row_bytes, &length) ||
        __builtin_add_overflow(static_cast<std::uint64_t>(start), length, &end)) {
        return std::nullopt;
    }
    if (end >= bytes.size()) return std::nullopt;
    const std::size_t data_end = static_cast<std::size_t>(end);
    // Data ending in white space right before "EI" means the size does not
    // fit the bytes (the white space would be the separator).
    if (!is_white(bytes[data_end]) && data_end > start && is_white(bytes[data_end - 1])) {
        return std::nullopt;
    }
    const auto after = ei_after_white(bytes, data_end);
    if (!after) return std::nullopt;
    return Extent{data_end, *after};
}

// Rule L: the declared length.
std::optional<Extent> declared_length(ByteSpan bytes, const cos::Dict& d, std::size_t start) {
    const cos::Object* v = either(d, "L", "Length");
    if (!v) return std::nullopt;
    const auto n = v->as_int();
    if (!n || *n < 0) return std::nullopt;
    std::uint64_t end = 0;
    if (__builtin_add_overflow(static_cast<std::uint64_t>(start), static_cast<std::uint64_t>(*n),
                               &end) ||
        end >= bytes.size()) {
        return std::nullopt;
    }
    const auto after = ei_after_white(bytes, static_cast<std::size_t>(end));
    if (!after) return std::nullopt;
    return Extent{static_cast<std::size_t>(end), *after};
}

// The bytes that end an ASCII-encoded image's data, which may stand directly
// before "EI".
std::string_view terminator_of(const cos::Dict& d) {
    const cos::Object* f = either(d, "Filter", "F");
    if (!f) return {};
    std::optional<std::string_view> name = f->as_name();
    if (const cos::Array* a = f->as_array(); a && !a->empty()) name = (*a)[0].as_name();
    if (!name) return {};
    if (*name == "AHx" || *name == "ASCIIHexDecode") return ">";
    if (*name == "A85" || *name == "ASCII85Decode") return "~>";
    return {};
}

// "BI" as a keyword inside the gap: at its start or after white space, and
// followed by white space, a delimiter or the gap's end.
bool gap_holds_bi(ByteSpan gap) {
    for (std::size_t i = 0; i + 2 <= gap.size(); ++i) {
        if (gap[i] != 'B' || gap[i + 1] != 'I') continue;
        if (i > 0 && !is_white(gap[i - 1])) continue;
        if (i + 2 == gap.size() || ends_token(gap[i + 2])) return true;
    }
    return false;
}

bool all_ascii(ByteSpan gap) {
    for (const std::uint8_t b : gap) {
        if (b >= 0x80) return false;
    }
    return true;
}

// Rule S: scan for EI; an EI followed by binary bytes and no new inline image
// lay inside the data, so the scan moves on to the next one.
Extent scanned(ByteSpan bytes, const cos::Dict& d, std::size_t start) {
    const std::string_view terminator = terminator_of(d);
    auto candidate = end_of_image(bytes, start, terminator);
    if (!candidate) return {bytes.size(), bytes.size()};
    for (;;) {
        const auto next = end_of_image(bytes, candidate->after, terminator);
        if (!next) break;
        const std::size_t from = candidate->after;
        const std::size_t to = std::min(next->data_end, bytes.size());
        const ByteSpan gap = to > from ? bytes.subspan(from, to - from) : ByteSpan{};
        if (gap.empty() || all_ascii(gap) || gap_holds_bi(gap)) break;
        candidate = next;
    }
    return {candidate->data_end, candidate->after};
}

} // namespace

std::optional<ImageEnd> end_of_image(ByteSpan bytes, std::size_t p, std::string_view t) {
    const std::size_t n = bytes.size();
    if (p > n || n - p < 2) return std::nullopt;
    if (is_ei_keyword(bytes, p)) return ImageEnd{p, p + 2};
    const std::uint8_t* base = bytes.data();
    std::size_t q = p + 1;
    while (q + 1 < n) {
        const void* hit = std::memchr(base + q, 'E', n - 1 - q);
        if (!hit) break;
        q = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - base);
        if (bytes[q + 1] == 'I' && (q + 2 == n || ends_token(bytes[q + 2]))) {
            if (is_white(bytes[q - 1])) return ImageEnd{q - 1, q + 2};
            if (!t.empty() && q - p >= t.size() &&
                std::memcmp(base + q - t.size(), t.data(), t.size()) == 0) {
                return ImageEnd{q, q + 2};
            }
        }
        ++q;
    }
    return std::nullopt;
}

InlineImageRead inline_image(ByteSpan bytes, std::size_t bi, std::size_t after_bi,
                             const InstructionReader& reader) {
    const std::size_t n = bytes.size();
    DictRead dict = read_dict(bytes, after_bi);

    // Only white space and comments after the last entry: the stream ends
    // inside the dictionary, and there is nothing to be ambiguous about.
    if (!dict.complete && dict.position >= n) {
        return {InlineImage{std::move(dict.dict), {}}, n, false, dict.reach};
    }
    const std::size_t reach = dict.reach;
    if (auto read = confirmed(bytes, bi, dict, reader)) {
        read->dict_reach = reach;
        return std::move(*read);
    }

    InlineImageRead out;
    out.ambiguous = true;
    out.dict_reach = reach;
    if (!dict.complete) {
        const auto end = end_of_image(bytes, dict.position, {});
        out.resume = end ? end->after : n;
        return out;
    }
    // The one byte after "ID" separates the dictionary from the data,
    // whatever it is.
    const std::size_t start = std::min(dict.position + 1, n);
    std::optional<Extent> extent = computed_length(bytes, dict.dict, start);
    if (!extent) extent = declared_length(bytes, dict.dict, start);
    if (!extent) extent = scanned(bytes, dict.dict, start);
    out.resume = extent->resume;
    out.image = InlineImage{std::move(dict.dict), copy_range(bytes, start, extent->data_end)};
    return out;
}

} // namespace quillery::content
