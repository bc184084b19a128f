#include "fonts/reuse.hpp"

#include <algorithm>
#include <vector>

#include "cos/stream_filters.hpp"
#include "fonts/utf.hpp"

namespace quillery::fonts {
namespace {

constexpr std::string_view PREFIX = "QLFull";

// The key's bytes as UTF-8, invalid sequences replaced.
std::string key_text(std::string_view key) {
    std::string out;
    std::size_t pos = 0;
    while (pos < key.size()) utf::append(out, utf::next(key, pos));
    return out;
}

// Calls f(written) for the resource entries named QLFull..., at most
// MAX_REUSE_CANDIDATES of them, until f returns true.
template <class F>
void for_each_candidate(const cos::Document& doc, const cos::Dict& fonts, F&& f) {
    std::size_t candidates = 0;
    for (const auto& [key, value] : fonts) {
        if (key.size() < PREFIX.size() || !key.starts_with(PREFIX)) continue;
        if (candidates++ == MAX_REUSE_CANDIDATES) return;
        if (auto w = written(doc, key, value); w && f(*w)) return;
    }
}

bool program_matches(const cos::Document& doc, const cos::Object& program, ProgramMatch& match) {
    const auto ref = program.as_ref();
    if (!ref) return false;
    const cos::SharedObject object = doc.get(ref->num);
    return match.is(doc, ref->num, ref->generation, *object);
}

} // namespace

bool ProgramMatch::is(const cos::Document& doc, std::uint32_t num, std::uint16_t generation,
                      const cos::Object& object) {
    const auto key = std::make_pair(num, generation);
    if (const auto it = verdicts_.find(key); it != verdicts_.end()) return it->second;
    bool verdict = false;
    if (const cos::Stream* s = object.as_stream(); s && s->dict.contains("QLFullFont")) {
        const cos::Object* length1 = s->dict.get("Length1");
        const auto length = length1 ? doc.resolve(*length1)->as_int() : std::nullopt;
        // as_int also takes a real with an integral value.
        if (length && *length >= 0 && static_cast<std::uint64_t>(*length) == program_.size() &&
            decodes_ < MAX_PROGRAM_DECODES) {
            ++decodes_;
            const auto decoded = cos::decoded(doc, *s, program_.size());
            verdict = decoded && std::ranges::equal(*decoded, program_);
        }
    }
    verdicts_.emplace(key, verdict);
    return verdict;
}

std::optional<Written> written(const cos::Document& doc, std::string_view key,
                               const cos::Object& value) {
    auto type0 = doc.dict(value);
    if (!type0) return std::nullopt;
    const cos::Object* descendants = type0->get("DescendantFonts");
    if (!descendants) return std::nullopt;
    const cos::SharedObject list = doc.resolve(*descendants);
    const cos::Array* array = list->as_array();
    if (!array || array->empty()) return std::nullopt;
    auto cid_font = doc.dict(array->front());
    if (!cid_font) return std::nullopt;
    const cos::Object* descriptor_entry = cid_font->get("FontDescriptor");
    const auto descriptor = descriptor_entry ? doc.dict(*descriptor_entry) : std::nullopt;
    if (!descriptor) return std::nullopt;
    const cos::Object* program = descriptor->get("FontFile2");
    if (!program) program = descriptor->get("FontFile3");
    if (!program || !program->as_ref()) return std::nullopt;
    return Written{key_text(key), std::move(*type0), std::move(*cid_font), *program};
}

std::optional<std::string> same_resource(const cos::Document& doc, const cos::Dict& fonts,
                                         std::string_view font_name, ProgramMatch& match,
                                         base::ByteSpan glyph_data, base::ByteSpan to_unicode) {
    std::optional<std::string> found;
    for_each_candidate(doc, fonts, [&](const Written& w) {
        const cos::Object* glyphs = w.cid_font.get("CIDToGIDMap");
        if (!glyphs) glyphs = w.type0.get("Encoding");
        if (w.type0.name("BaseFont") != font_name) return false;
        if (!stream_is(doc, w.type0.get("ToUnicode"), to_unicode) ||
            !stream_is(doc, glyphs, glyph_data))
            return false;
        if (!program_matches(doc, w.program, match)) return false;
        found = w.name;
        return true;
    });
    return found;
}

std::optional<cos::ObjRef> existing_program(const cos::Document& doc, const cos::Dict& fonts,
                                            ProgramMatch& match) {
    std::optional<cos::ObjRef> found;
    for_each_candidate(doc, fonts, [&](const Written& w) {
        if (!program_matches(doc, w.program, match)) return false;
        found = *w.program.as_ref();
        return true;
    });
    if (found) return found;

    std::vector<std::uint32_t> numbers = doc.object_numbers();
    if (numbers.size() > MAX_REUSE_OBJECT_SCAN) numbers.resize(MAX_REUSE_OBJECT_SCAN);
    cos::ObjectReader reader = doc.object_reader();
    for (const std::uint32_t num : numbers) {
        const std::uint16_t generation = doc.generation(num);
        const cos::SharedObject object = reader.get(num);
        if (match.is(doc, num, generation, *object)) return cos::ObjRef{num, generation};
    }
    return std::nullopt;
}

bool stream_is(const cos::Document& doc, const cos::Object* object, base::ByteSpan expected) {
    if (!object) return false;
    const cos::SharedObject resolved = doc.resolve(*object);
    const cos::Stream* s = resolved->as_stream();
    if (!s) return false;
    const auto decoded = cos::decoded(doc, *s, expected.size());
    return decoded && std::ranges::equal(*decoded, expected);
}

} // namespace quillery::fonts
