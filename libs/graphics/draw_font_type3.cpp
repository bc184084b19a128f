// Type 3 fonts: glyph procedures by code through the encoding's names, the
// font matrix, and the test whether a procedure paints in its own colours.
#include <cmath>

#include "base/siphash.hpp"
#include "graphics/draw_font_data.hpp"
#include "graphics/draw_font_encoding.hpp"
#include "graphics/objects.hpp"

namespace quillery::graphics {
namespace {

// The FontMatrix entry when it holds six finite numbers and can be inverted;
// else the matrix of outline fonts.
content::Matrix type3_matrix(const cos::Document& doc, const cos::Dict& font) {
    const content::Matrix fallback{0.001, 0, 0, 0.001, 0, 0};
    const auto numbers = number_array(doc, font, "FontMatrix");
    if (!numbers || numbers->size() != 6) return fallback;
    for (const double v : *numbers)
        if (!std::isfinite(v)) return fallback;
    const content::Matrix m{(*numbers)[0], (*numbers)[1], (*numbers)[2],
                            (*numbers)[3], (*numbers)[4], (*numbers)[5]};
    if (!m.invert()) return fallback;
    return m;
}

} // namespace

bool type3_uses_own_colours(base::ByteSpan decoded_procedure) {
    // A plain token scan, linear in the length: only the keywords matter, so
    // no operand is built (hostile nesting costs nothing), and strings and
    // comments are passed over so that a "d0" inside them does not count.
    const auto is_space = [](std::uint8_t c) {
        return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32;
    };
    const auto is_delimiter = [](std::uint8_t c) {
        return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' ||
               c == '}' || c == '/' || c == '%';
    };
    const base::ByteSpan d = decoded_procedure;
    std::size_t i = 0;
    while (i < d.size()) {
        const std::uint8_t c = d[i];
        if (is_space(c)) {
            ++i;
        } else if (c == '%') {
            while (i < d.size() && d[i] != 10 && d[i] != 13) ++i;
        } else if (c == '(') {
            int depth = 0;
            for (; i < d.size(); ++i) {
                if (d[i] == '\\') {
                    ++i;
                } else if (d[i] == '(') {
                    ++depth;
                } else if (d[i] == ')' && --depth == 0) {
                    ++i;
                    break;
                }
            }
        } else if (c == '<' && i + 1 < d.size() && d[i + 1] != '<') {
            while (i < d.size() && d[i] != '>') ++i;
            ++i;
        } else if (is_delimiter(c) && c != '/') {
            ++i;
        } else {
            // A name, number or keyword: up to the next space or delimiter.
            const std::size_t start = i++;
            while (i < d.size() && !is_space(d[i]) && !is_delimiter(d[i])) ++i;
            if (c == '/' || i - start != 2 || d[start] != 'd') continue;
            if (d[start + 1] == '0') return true;
            if (d[start + 1] == '1') return false;
        }
    }
    return false;
}

GraphicsResult<SharedDrawFont> DrawFontBuilder::type3(const LoadContext& ctx,
                                                      const cos::Dict& font) {
    const Resolved char_procs = entry(ctx.doc, font, "CharProcs");
    if (!char_procs || !char_procs->as_dict())
        return fail("The Type 3 font has no glyph procedures");
    const cos::Dict& procs = *char_procs->as_dict();

    auto out = std::make_shared<DrawFont>();
    out->kind_ = FontKind::Type3;
    out->metrics_ = fonts::Metrics::from_dict(ctx.doc, font);
    out->font_matrix_ = type3_matrix(ctx.doc, font);
    auto data = std::make_unique<DrawFont::Data>();

    std::shared_ptr<const cos::Dict> resources;
    if (const Resolved r = entry(ctx.doc, font, "Resources"); r && r->as_dict())
        resources = std::make_shared<const cos::Dict>(*r->as_dict());

    // A Type 3 font has no encoding of its own: codes without a name show nothing.
    const SimpleEncoding encoding = read_simple_encoding(ctx.doc, font);
    for (unsigned code = 0; code < 256; ++code) {
        const std::string name = encoding.name(static_cast<std::uint8_t>(code), std::nullopt);
        if (name.empty()) continue;
        const cos::Object* raw = procs.get(name);
        if (!raw || !raw->as_ref()) continue; // a stream is always indirect
        cos::SharedObject stream = ctx.doc.resolve(*raw);
        if (!stream || !stream->as_stream()) continue;
        data->procedures[code] = std::make_shared<const Type3Procedure>(
            Type3Procedure{std::move(stream), resources, out->font_matrix_});
    }

    // Unique for as long as the font lives: its glyphs are procedures, never
    // cached outlines, so the identity only has to tell fonts apart.
    const auto address = reinterpret_cast<std::uintptr_t>(data.get());
    std::uint8_t bytes[6 + sizeof address] = {'T', 'y', 'p', 'e', '3', 0};
    for (std::size_t i = 0; i < sizeof address; ++i)
        bytes[6 + i] = static_cast<std::uint8_t>(address >> (8 * i));
    out->identity_ = base::siphash13_128(base::ByteSpan(bytes, sizeof bytes));

    out->data_ = std::move(data);
    return out;
}

} // namespace quillery::graphics
