// DrawFont's per-code answers, glyph handles, placement, loading by subtype
// and the per-document font cache.
#include "graphics/draw_font.hpp"

#include <array>
#include <map>
#include <mutex>
#include <optional>

#include "base/siphash.hpp"
#include "fonts/utf.hpp"
#include "graphics/draw_font_data.hpp"

namespace quillery::graphics {

FontQuery FontQuery::standard_font(fonts::Std14 font) {
    FontQuery q;
    q.kind = Kind::Standard;
    q.standard = font;
    q.name = std::string(font.base_font());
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

// ---- Glyph ----

Glyph Glyph::outline_glyph(std::shared_ptr<FontFace> face, std::uint32_t glyph_id) {
    Glyph g;
    g.kind_ = Kind::Outline;
    g.id_ = glyph_id;
    if (face) g.identity_ = face->identity();
    g.face_ = std::move(face);
    return g;
}

Glyph Glyph::type3_glyph(std::shared_ptr<const Type3Procedure> procedure, std::uint32_t code,
                         const FontIdentity& identity) {
    Glyph g;
    g.kind_ = procedure ? Kind::Type3 : Kind::None;
    g.id_ = code;
    g.identity_ = identity;
    g.type3_ = std::move(procedure);
    return g;
}

SharedOutline Glyph::outline() const {
    if (kind_ != Kind::Outline || !face_) return std::make_shared<const OutlinePath>();
    return std::make_shared<const OutlinePath>(face_->outline(id_));
}

std::array<std::uint8_t, 16> Glyph::cache_key() const {
    std::array<std::uint8_t, 20> bytes{};
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(id_ >> (8 * i));
    std::copy(identity_.begin(), identity_.end(), bytes.begin() + 4);
    return base::siphash13_128(bytes);
}

// ---- DrawFont ----

DrawFont::DrawFont()
    : data_(std::make_unique<Data>()) {}
DrawFont::~DrawFont() = default;

std::vector<ShownCode> DrawFont::codes(base::ByteSpan shown) const {
    std::vector<ShownCode> out;
    if (kind_ != FontKind::Type0) {
        out.reserve(shown.size());
        for (const std::uint8_t b : shown) out.push_back({b, 1, b == 32});
        return out;
    }
    const auto pairs = metrics_.codes(shown);
    out.reserve(pairs.size());
    for (const auto& [code, length] : pairs)
        out.push_back({code, static_cast<std::uint8_t>(length), code == 32 && length == 1});
    return out;
}

Glyph DrawFont::glyph(std::uint32_t code) const {
    const Data& d = *data_;
    switch (kind_) {
    case FontKind::Type3:
        return Glyph::type3_glyph(code < 256 ? d.procedures[code] : nullptr, code, identity_);
    case FontKind::Type1:
    case FontKind::TrueType: return Glyph::outline_glyph(d.face, code < 256 ? d.glyphs[code] : 0);
    case FontKind::Type0: break;
    }
    const std::uint32_t cid = metrics_.cid(code);
    std::uint32_t gid = 0;
    switch (d.cid_mapping) {
    case Data::CidMapping::Identity: gid = cid; break;
    case Data::CidMapping::Table: gid = cid < d.cid_to_gid.size() ? d.cid_to_gid[cid] : 0; break;
    case Data::CidMapping::Unicode: {
        const auto t = text(code);
        if (!t || t->empty()) break;
        std::size_t pos = 0;
        const char32_t c = fonts::utf::next(*t, pos);
        if (pos == t->size() && d.face) gid = d.face->glyph_by_unicode(c).value_or(0);
        break;
    }
    }
    return Glyph::outline_glyph(d.face, gid);
}

double DrawFont::width(std::uint32_t code) const {
    const Data& d = *data_;
    switch (kind_) {
    case FontKind::Type0: return metrics_.width(code);
    case FontKind::Type3: {
        const auto& m = metrics_;
        const double w = code >= m.first_char && code - m.first_char < m.widths.size()
                             ? m.widths[code - m.first_char]
                             : m.missing_width;
        return w * font_matrix_.a;
    }
    case FontKind::Type1:
    case FontKind::TrueType:
        if (d.program_widths) return code < 256 ? d.advances[code] : 0.0;
        return metrics_.width(code);
    }
    return 0;
}

VerticalMetrics DrawFont::vertical_metrics(std::uint32_t code) const {
    const Data& d = *data_;
    VerticalMetrics out;
    out.vx = width(code) / 2;
    if (kind_ != FontKind::Type0) return out;
    out.w1y = d.dw2_w1 / 1000;
    out.vy = d.dw2_vy / 1000;
    const std::uint32_t cid = metrics_.cid(code);
    const W2Metrics* m = nullptr;
    if (const auto it = d.w2.find(cid); it != d.w2.end())
        m = &it->second;
    else if (const auto* e = d.w2_ranges.find(cid))
        m = &e->value;
    if (m) out = VerticalMetrics{m->w1y / 1000, m->vx / 1000, m->vy / 1000};
    return out;
}

std::optional<std::string> DrawFont::text(std::uint32_t code) const {
    return metrics_.text(code);
}

GlyphPlacement DrawFont::place(const ShownCode& code, const TextParams& p) const {
    const double th = p.horizontal_scaling / 100;
    const content::Matrix size{p.size * th, 0, 0, p.size, 0, p.rise};
    const double spacing = p.char_spacing + (code.word_space ? p.word_spacing : 0);
    GlyphPlacement out;
    if (!vertical_) {
        out.glyph_to_text = font_matrix_.then(size);
        out.tx = (width(code.code) * p.size + spacing) * th;
        return out;
    }
    const VerticalMetrics v = vertical_metrics(code.code);
    // The position vector is in text space at size 1, like the widths.
    out.glyph_to_text = font_matrix_.then(content::Matrix{1, 0, 0, 1, -v.vx, -v.vy}).then(size);
    out.ty = v.w1y * p.size + spacing;
    return out;
}

// ---- Loading ----

namespace {

GraphicsResult<SharedDrawFont> load_with(const LoadContext& ctx, const cos::Dict& font) {
    const std::string_view subtype = font.name("Subtype").value_or("Type1");
    if (subtype == "Type0") return DrawFontBuilder::composite(ctx, font);
    if (subtype == "Type3") return DrawFontBuilder::type3(ctx, font);
    if (subtype == "TrueType") return DrawFontBuilder::simple(ctx, font, FontKind::TrueType);
    if (subtype == "Type1" || subtype == "MMType1")
        return DrawFontBuilder::simple(ctx, font, FontKind::Type1);
    return fail("The font type " + std::string(subtype) + " cannot be drawn");
}

} // namespace

GraphicsResult<SharedDrawFont> load_font(const cos::Document& doc, const cos::Dict& font,
                                         const FontResolvers& resolvers) {
    const SharedFontResolver font_resolver =
        resolvers.font ? resolvers.font : default_font_resolver();
    const SharedCMapResolver cmap_resolver =
        resolvers.cmap ? resolvers.cmap : default_cmap_resolver();
    return load_with(LoadContext{doc, *font_resolver, *cmap_resolver, nullptr}, font);
}

GraphicsResult<SharedDrawFont> standard_font(fonts::Std14 font, const FontResolvers& resolvers) {
    const SharedFontResolver font_resolver =
        resolvers.font ? resolvers.font : default_font_resolver();
    const SharedCMapResolver cmap_resolver =
        resolvers.cmap ? resolvers.cmap : default_cmap_resolver();
    const cos::Document doc = cos::Document::new_empty();
    return DrawFontBuilder::standard(LoadContext{doc, *font_resolver, *cmap_resolver, nullptr},
                                     font);
}

// ---- FontCache ----

struct FontCache::State {
    mutable std::mutex mutex;
    std::map<cos::ObjRef, GraphicsResult<SharedDrawFont>> fonts;
    std::array<std::optional<GraphicsResult<SharedDrawFont>>, fonts::Std14::COUNT> standard;
    FaceCache faces;
    // Stand-ins for resolvers the caller leaves out, kept so that their own
    // caches serve every font of the document.
    SharedFontResolver default_font = default_font_resolver();
    SharedCMapResolver default_cmap = default_cmap_resolver();

    LoadContext context(const cos::Document& doc, const FontResolvers& r) {
        return LoadContext{doc, r.font ? *r.font : *default_font, r.cmap ? *r.cmap : *default_cmap,
                           &faces};
    }
};

FontCache::FontCache()
    : state_(std::make_unique<State>()) {}
FontCache::~FontCache() = default;

GraphicsResult<SharedDrawFont> FontCache::resolve(const cos::Document& doc,
                                                  const cos::Object& entry,
                                                  const FontResolvers& resolvers) {
    const auto ref = entry.as_ref();
    if (ref) {
        std::lock_guard lock(state_->mutex);
        if (auto it = state_->fonts.find(*ref); it != state_->fonts.end()) return it->second;
    }
    // Loaded outside the lock: loading may take a while, and another thread
    // may load the same font meanwhile; the first one stored is kept.
    const auto dict = doc.dict(entry);
    GraphicsResult<SharedDrawFont> loaded =
        dict ? load_with(state_->context(doc, resolvers), *dict)
             : GraphicsResult<SharedDrawFont>(fail("The font resource is not a dictionary"));
    if (!ref) return loaded;
    std::lock_guard lock(state_->mutex);
    if (auto it = state_->fonts.find(*ref); it != state_->fonts.end()) return it->second;
    if (state_->fonts.size() < MAX_CACHED_FONTS) state_->fonts.emplace(*ref, loaded);
    return loaded;
}

GraphicsResult<SharedDrawFont> FontCache::standard(fonts::Std14 font,
                                                   const FontResolvers& resolvers) {
    {
        std::lock_guard lock(state_->mutex);
        if (const auto& held = state_->standard[font.index()]) return *held;
    }
    const cos::Document doc = cos::Document::new_empty();
    auto loaded = DrawFontBuilder::standard(state_->context(doc, resolvers), font);
    std::lock_guard lock(state_->mutex);
    auto& slot = state_->standard[font.index()];
    if (!slot) slot = loaded;
    return *slot;
}

std::size_t FontCache::size() const {
    std::lock_guard lock(state_->mutex);
    std::size_t n = state_->fonts.size();
    for (const auto& s : state_->standard) n += s.has_value();
    return n;
}

} // namespace quillery::graphics
