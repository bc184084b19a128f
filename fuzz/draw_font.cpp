// Fonts for drawing take their dictionaries, programs, CMaps and glyph
// procedures from documents: outside data. The input is a font dictionary in
// object syntax, optionally followed by a line "%%", one byte saying what the
// rest is, and the rest:
//   0 FontFile, 1 FontFile2, 2 FontFile3 /Type1C, 3 FontFile3 /OpenType,
//   4 FontFile3 /CIDFontType0C, 5 the Encoding CMap stream, 6 the
//   CIDToGIDMap stream, 7 every CharProcs procedure.
// The font is loaded and every code of a string of all byte values and of
// some two-byte codes gives its glyph, outline, widths and placement.
#include <cstdint>
#include <string_view>

#include "cos/document.hpp"
#include "cos/parser.hpp"
#include "graphics/draw_font.hpp"

namespace {

using namespace quillery;

// Outlines decomposed per input, at most: each is one FreeType glyph load.
constexpr int MAX_OUTLINES = 64;

const graphics::FontResolvers& resolvers() {
    // Shared over all inputs so that the built-in faces are read once.
    static const graphics::FontResolvers r{graphics::default_font_resolver(),
                                           graphics::default_cmap_resolver()};
    return r;
}

cos::Object stream_of(base::ByteSpan bytes, cos::Dict dict = {}) {
    return cos::Object(
        cos::Stream::from_raw(std::move(dict), base::ByteVector(bytes.begin(), bytes.end())));
}

void place_program(cos::Document& doc, cos::Dict& font, std::uint8_t kind, base::ByteSpan rest) {
    cos::Dict* target = &font;
    if (cos::Object* list = font.get_mut("DescendantFonts"); list && list->as_array() &&
                                                             !list->as_array()->empty() &&
                                                             list->as_array()->front().as_dict())
        target = list->as_array()->front().as_dict();
    switch (kind % 8) {
    case 5: font.set("Encoding", cos::Object(doc.add(stream_of(rest)))); return;
    case 6: target->set("CIDToGIDMap", cos::Object(doc.add(stream_of(rest)))); return;
    case 7: {
        const cos::ObjRef proc = doc.add(stream_of(rest));
        if (cos::Object* procs = font.get_mut("CharProcs"); procs && procs->as_dict()) {
            cos::Dict replaced;
            for (const auto& [name, value] : *procs->as_dict())
                replaced.set(name, cos::Object(proc));
            *procs = cos::Object(std::move(replaced));
        }
        return;
    }
    default: break;
    }
    static constexpr std::string_view keys[] = {"FontFile", "FontFile2", "FontFile3", "FontFile3",
                                                "FontFile3"};
    static constexpr std::string_view subtypes[] = {"", "", "Type1C", "OpenType", "CIDFontType0C"};
    cos::Dict stream_dict;
    if (!subtypes[kind % 8].empty())
        stream_dict.set("Subtype", cos::Object::name(subtypes[kind % 8]));
    const cos::ObjRef program = doc.add(stream_of(rest, std::move(stream_dict)));
    cos::Dict descriptor;
    if (const cos::Object* old = target->get("FontDescriptor"); old && old->as_dict())
        descriptor = *old->as_dict();
    descriptor.set(std::string(keys[kind % 8]), cos::Object(program));
    target->set("FontDescriptor", cos::Object(doc.add(std::move(descriptor))));
}

void exercise(const graphics::DrawFont& font) {
    base::ByteVector shown;
    for (int b = 0; b < 256; ++b) shown.push_back(static_cast<std::uint8_t>(b));
    for (int b = 0; b < 64; ++b) {
        shown.push_back(static_cast<std::uint8_t>(b * 7));
        shown.push_back(static_cast<std::uint8_t>(b * 13 + 1));
    }
    int outlines = 0;
    const graphics::TextParams params{12, 0.5, 1, 90, 2};
    for (const graphics::ShownCode& code : font.codes(shown)) {
        const graphics::Glyph glyph = font.glyph(code.code);
        if (glyph.kind() == graphics::Glyph::Kind::Outline && outlines++ < MAX_OUTLINES)
            (void)glyph.outline()->bounds();
        if (const auto* proc = glyph.type3())
            if (auto bytes = proc->stream->as_stream()->decoded_within(1 << 20))
                (void)graphics::type3_uses_own_colours(*bytes);
        (void)glyph.cache_key();
        (void)font.width(code.code);
        (void)font.vertical_metrics(code.code);
        (void)font.place(code, params);
        (void)font.text(code.code);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find("\n%%\n");
    const std::string_view dict_text = input.substr(0, split);
    cos::Lexer lexer(base::as_span(dict_text));
    auto object = lexer.object();
    if (!object || !object->as_dict()) return 0;
    cos::Document doc = cos::Document::new_empty();
    cos::Dict font = *object->as_dict();
    if (split != std::string_view::npos && split + 4 < input.size()) {
        const auto kind = static_cast<std::uint8_t>(input[split + 4]);
        place_program(doc, font, kind, base::as_span(input.substr(split + 5)));
    }
    const cos::ObjRef ref = doc.add(cos::Object(font));
    graphics::FontCache cache;
    auto loaded = cache.resolve(doc, cos::Object(ref), resolvers());
    if (loaded) exercise(**loaded);
    return 0;
}
