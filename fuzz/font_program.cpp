// Font programs come embedded in documents: outside data. The input is one
// program, read by the bounded OpenType reader, patched with a Unicode
// character map, and read through document fonts that embed it (a simple
// TrueType font for its widths and character map, a subset CIDFontType2 font
// for its outlined CIDs).
#include <cstdint>
#include <vector>

#include "cos/document.hpp"
#include "fonts/embedded_program.hpp"
#include "fonts/opentype.hpp"
#include "fonts/pdf.hpp"

namespace {

using namespace quillery;

void read_face(base::ByteSpan input) {
    auto face = fonts::OpenTypeFace::open(input, 0);
    if (!face) return;
    (void)face->table("head");
    for (std::uint32_t code = 0; code < 0x120; ++code) {
        (void)face->lookup_any(code);
        if (const auto glyph = face->glyph_index(code)) (void)face->advance(*glyph);
    }
    std::vector<std::pair<char32_t, std::uint16_t>> pairs;
    for (const auto& table : face->char_maps()) {
        // At most 256 pairs per subtable: the walk itself is bounded, but a
        // whole walk per input would slow the fuzzer down.
        std::size_t taken = 0;
        table.for_each_mapping([&](std::uint32_t code, std::uint16_t glyph) {
            if (pairs.size() < 256 && (pairs.empty() || pairs.back().first < code))
                pairs.emplace_back(code, glyph);
            return ++taken < 256;
        });
    }
    if (pairs.empty()) pairs.emplace_back(U'A', 1);
    if (auto patched = fonts::with_unicode_cmap(input, pairs)) {
        if (auto again = fonts::OpenTypeFace::open_single(*patched)) (void)again->glyph_index(U'A');
    }
}

void read_fonts(base::ByteSpan input) {
    cos::Document doc = cos::Document::new_empty();
    const cos::ObjRef program = doc.add(cos::Object(
        cos::Stream::from_raw(cos::Dict{}, base::ByteVector(input.begin(), input.end()))));
    const cos::ObjRef descriptor = doc.add(cos::Dict{{"FontFile2", cos::Object(program)}});
    const cos::ObjRef to_unicode = doc.add(cos::Object(cos::Stream::from_raw(
        cos::Dict{}, base::to_vector("beginbfrange <20> <7E> <0020> endbfrange"))));

    const cos::Dict simple{{"Subtype", cos::Object::name("TrueType")},
                           {"BaseFont", cos::Object::name("Some-Font")},
                           {"FontDescriptor", cos::Object(descriptor)},
                           {"ToUnicode", cos::Object(to_unicode)}};
    const fonts::Metrics m = fonts::Metrics::from_dict(doc, simple);
    for (std::uint32_t code = 0; code < 256; ++code) (void)m.width(code);
    (void)m.encode("Hello");
    (void)fonts::embedded_sfnt(doc, simple);

    const cos::Dict subset_program{{"Subtype", cos::Object::name("TrueType")},
                                   {"BaseFont", cos::Object::name("ABCDEF+Some-Font")},
                                   {"Encoding", cos::Object::name("MacRomanEncoding")},
                                   {"FontDescriptor", cos::Object(descriptor)}};
    (void)fonts::embedded_sfnt(doc, subset_program);

    const cos::Dict composite{
        {"Subtype", cos::Object::name("Type0")},
        {"BaseFont", cos::Object::name("ABCDEF+Some-Font")},
        {"Encoding", cos::Object::name("Identity-H")},
        {"DescendantFonts", cos::Object(cos::Array{cos::Object(
                                cos::Dict{{"Subtype", cos::Object::name("CIDFontType2")},
                                          {"FontDescriptor", cos::Object(descriptor)}})})}};
    const fonts::Metrics c = fonts::Metrics::from_dict(doc, composite);
    (void)c.shows(1, U'A');
    (void)fonts::embedded_sfnt(doc, composite);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const quillery::base::ByteSpan input(data, size);
    read_face(input);
    read_fonts(input);
    return 0;
}
