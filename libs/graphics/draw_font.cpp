// Placeholder definitions so that code written against draw_font.hpp links
// while the font service is being built: every load fails clearly.
#include "graphics/draw_font.hpp"

namespace quillery::graphics {

FontQuery FontQuery::standard_font(fonts::Std14 font) {
    FontQuery q;
    q.kind = Kind::Standard;
    q.standard = font;
    return q;
}

FontProgramData FontProgramData::shared(base::SharedBuffer buffer, std::uint32_t face_index) {
    FontProgramData d;
    if (buffer) d.bytes = base::ByteSpan(buffer->data(), buffer->size());
    d.owner = std::move(buffer);
    d.face_index = face_index;
    return d;
}

FontProgramData FontProgramData::permanent(base::ByteSpan bytes, std::uint32_t face_index) {
    FontProgramData d;
    d.bytes = bytes;
    d.face_index = face_index;
    return d;
}

SharedFontResolver default_font_resolver() {
    return std::make_shared<const FontResolver>(
        [](const FontQuery&) -> std::optional<FontProgramData> { return std::nullopt; });
}

SharedCMapResolver default_cmap_resolver() {
    return std::make_shared<const CMapResolver>(
        [](std::string_view) -> std::optional<base::SharedBuffer> { return std::nullopt; });
}

bool type3_uses_own_colours(base::ByteSpan) {
    return false;
}

class FontFace {};

Glyph Glyph::outline_glyph(std::shared_ptr<FontFace> face, std::uint32_t glyph_id) {
    Glyph g;
    g.kind_ = Kind::Outline;
    g.id_ = glyph_id;
    g.face_ = std::move(face);
    return g;
}

Glyph Glyph::type3_glyph(std::shared_ptr<const Type3Procedure> procedure, std::uint32_t code,
                         const FontIdentity& identity) {
    Glyph g;
    g.kind_ = Kind::Type3;
    g.id_ = code;
    g.identity_ = identity;
    g.type3_ = std::move(procedure);
    return g;
}

SharedOutline Glyph::outline() const {
    return std::make_shared<const OutlinePath>();
}

std::array<std::uint8_t, 16> Glyph::cache_key() const {
    return {};
}

struct DrawFont::Data {};

DrawFont::DrawFont() = default;
DrawFont::~DrawFont() = default;

std::vector<ShownCode> DrawFont::codes(base::ByteSpan) const {
    return {};
}
Glyph DrawFont::glyph(std::uint32_t) const {
    return {};
}
double DrawFont::width(std::uint32_t) const {
    return 0;
}
VerticalMetrics DrawFont::vertical_metrics(std::uint32_t) const {
    return {};
}
std::optional<std::string> DrawFont::text(std::uint32_t) const {
    return std::nullopt;
}
GlyphPlacement DrawFont::place(const ShownCode&, const TextParams&) const {
    return {};
}

GraphicsResult<SharedDrawFont> load_font(const cos::Document&, const cos::Dict&,
                                         const FontResolvers&) {
    return fail("Fonts are not available yet");
}

GraphicsResult<SharedDrawFont> standard_font(fonts::Std14, const FontResolvers&) {
    return fail("Fonts are not available yet");
}

struct FontCache::State {};

FontCache::FontCache()
    : state_(std::make_unique<State>()) {}
FontCache::~FontCache() = default;

GraphicsResult<SharedDrawFont> FontCache::resolve(const cos::Document&, const cos::Object&,
                                                  const FontResolvers&) {
    return fail("Fonts are not available yet");
}

GraphicsResult<SharedDrawFont> FontCache::standard(fonts::Std14, const FontResolvers&) {
    return fail("Fonts are not available yet");
}

std::size_t FontCache::size() const {
    return 0;
}

} // namespace quillery::graphics
