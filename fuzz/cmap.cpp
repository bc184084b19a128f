// CMap text (ToUnicode maps, also the token reader of Encoding CMaps) comes
// from documents: outside data. Encoding CMaps use the same reader.
#include <cstdint>
#include <string_view>

#include "fonts/cmap.hpp"
#include "fonts/glyph_names.hpp"
#include "fonts/pdf.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quillery::fonts;
    const quillery::base::ByteSpan input(data, size);

    Lexer lexer(input);
    while (lexer.next()) {}

    Unicode map;
    map.names = {{0x20, "space"}, {0x10000, "far"}};
    parse_to_unicode(input, map);
    for (std::uint32_t code = 0; code < 0x120; ++code) (void)map.text(code);
    for (const Stretch& s : map.stretches) {
        (void)map.text(static_cast<std::uint32_t>(s.start));
        (void)map.text(static_cast<std::uint32_t>(s.start - 1));
    }
    for (const auto& [code, entry] : map.explicit_entries) (void)map.text(code);
    (void)map.text(0xFFFF);
    (void)map.text(0x10000);
    (void)map.text(0xFFFFFFFF);

    // The same text as an Encoding CMap, then shown bytes split by it.
    Metrics encoding = Metrics::fallback();
    encoding.composite = true;
    parse_cmap(input, encoding);
    for (const auto& [code, length] : encoding.codes(input.first(size < 256 ? size : 256)))
        (void)encoding.cid(code);

    const std::string_view name(reinterpret_cast<const char*>(data), size < 64 ? size : 64);
    (void)glyph_text(name);
    return 0;
}
