// Object syntax comes straight from files and content streams: outside data.
// Reads the input as a run of objects, then as indirect objects at every
// plausible header, with and without an endstream table and a shared buffer;
// the ways of finding stream ends must agree.
#include "cos/parser.hpp"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

using namespace quillery::cos;

// Bounds the work per input; the parser's own limits bound each object.
constexpr int max_objects_per_input = 4096;
constexpr int max_headers_per_input = 64;

void check(bool ok) {
    if (!ok) std::abort();
}

// Text strings decode without failing and survive a round trip.
void visit(const Object& o) {
    if (const PdfString* s = o.as_string()) {
        const std::string text = s->to_text();
        check(PdfString::text(text).to_text() == text);
    } else if (const Array* a = o.as_array()) {
        for (const Object& e : *a) visit(e);
    } else if (const Dict* d = o.dict_or_stream_dict()) {
        for (const auto& [k, v] : *d) visit(v);
    }
}

void run_lexer(ByteSpan bytes) {
    Lexer lex(bytes);
    for (int i = 0; i < max_objects_per_input && !lex.at_end(); ++i) {
        const std::size_t before = lex.position();
        auto o = lex.object();
        check(lex.position() <= bytes.size());
        if (o) {
            visit(*o);
        } else if (lex.position() == before) {
            lex.set_position(before + 1);
        }
        if (lex.object_count() > max_objects_per_lexer) lex.set_object_count(0);
    }
    Lexer keywords(bytes);
    while (!keywords.at_end()) {
        const std::size_t before = keywords.position();
        if (!keywords.eat_keyword("endobj") && keywords.token().empty()) {
            keywords.set_position(keywords.position() + 1);
        }
        check(keywords.position() > before || keywords.at_end());
    }
}

bool same(const CosResult<IndirectObject>& a, const CosResult<IndirectObject>& b) {
    if (a.has_value() != b.has_value()) return false;
    if (!a) return a.error() == b.error();
    return a->ref == b->ref && a->object == b->object;
}

void run_indirect(const std::uint8_t* data, std::size_t size) {
    const ByteSpan bytes(data, size);
    const SharedBuffer shared = quillery::base::share(ByteVector(data, data + size));
    // A resolver that answers from the input, so indirect lengths are tried.
    const std::uint64_t answer = size > 0 ? data[size - 1] : 0;
    const LengthResolver resolve = [answer](std::uint32_t num, std::uint16_t) {
        return num % 2 ? std::optional<std::uint64_t>(answer) : std::nullopt;
    };
    EndstreamTable table;
    int headers = 0;
    for (std::size_t at = 0; at < size && headers < max_headers_per_input; ++at) {
        const bool boundary = at == 0 || is_white(data[at - 1]) || data[at - 1] == '>';
        if (!boundary || data[at] < '0' || data[at] > '9') continue;
        ++headers;
        const auto plain = parse_indirect_in(bytes, nullptr, at, resolve, nullptr);
        const auto tabled = parse_indirect_in(bytes, nullptr, at, resolve, &table);
        const auto windowed = parse_indirect_in(*shared, &shared, at, resolve, &table);
        check(same(plain, tabled));
        check(same(plain, windowed));
        if (windowed) {
            visit(windowed->object);
            if (const Stream* s = windowed->object.as_stream()) {
                check(s->data.buffer == shared);
                check(s->data.start <= s->data.end && s->data.end <= size);
                check(s->dict.integer("Length") ==
                      static_cast<std::int64_t>(s->data.end - s->data.start));
            }
        }
    }
    (void)parse_indirect_in(bytes, nullptr, size + 1, resolve, nullptr);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    run_lexer(ByteSpan(data, size));
    run_indirect(data, size);
    return 0;
}
