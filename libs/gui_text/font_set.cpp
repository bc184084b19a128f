#include "gui_text/font_set.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>

#include "base/result.hpp"

namespace quillery::gui_text {

FontData FontData::owned(base::ByteVector bytes, FontTweak tweak) {
    auto owner = std::make_shared<const base::ByteVector>(std::move(bytes));
    FontData d;
    d.bytes = base::ByteSpan(*owner);
    d.owner = owner;
    d.tweak = std::move(tweak);
    return d;
}

Font::Font(FontSet& set, std::vector<FontFaceKey> faces)
    : set_(&set), faces_(std::move(faces)) {
    // The replacement for characters no face has: a white medium square, else
    // a question mark, from the first face that has one.
    for (char32_t c : {U'\u25FB', U'?'}) {
        for (FontFaceKey k : faces_) {
            FontFace* f = set_->face(k);
            if (f && f->glyph_id_resolution(c).kind == GlyphIdResolution::Kind::Found) {
                replacement_face_ = k;
                replacement_char_ = c;
                has_replacement_ = true;
                return;
            }
        }
    }
    if (!faces_.empty()) replacement_face_ = faces_.front();
}

FontFaceKey Font::resolve_face_slow(char32_t c) {
    FontFaceKey chosen = replacement_face_;
    for (FontFaceKey k : faces_) {
        FontFace* f = set_->face(k);
        if (f && f->glyph_id_resolution(c).kind != GlyphIdResolution::Kind::NotAvailable) {
            chosen = k;
            break;
        }
    }
    face_cache_[c] = chosen;
    return chosen;
}

FontFaceKey Font::face_for(char32_t c) {
    if (auto it = face_cache_.find(c); it != face_cache_.end()) return it->second;
    return resolve_face_slow(c);
}

ResolvedGlyph Font::glyph_info(char32_t c, const StyledMetrics& metrics) {
    ResolvedGlyph out;
    if (faces_.empty()) return out;
    out.face = face_for(c);
    FontFace* f = set_->face(out.face);
    if (!f) return out;
    char32_t used = c;
    GlyphIdResolution r = f->glyph_id_resolution(c);
    if (r.kind == GlyphIdResolution::Kind::NotAvailable) {
        used = replacement_char_;
        r = has_replacement_ ? f->glyph_id_resolution(used) : GlyphIdResolution{};
        if (r.kind == GlyphIdResolution::Kind::NotAvailable) r.kind = GlyphIdResolution::Kind::Invisible;
    }
    if (r.kind == GlyphIdResolution::Kind::Invisible) return out;
    out.glyph_id = r.glyph_id;
    out.advance_unscaled = f->advance_width_unscaled(used, metrics.location);
    return out;
}

StyledMetrics Font::styled_metrics(float pixels_per_point, float font_size,
                                   const Variations& variations) const {
    if (faces_.empty()) return StyledMetrics{{}, 0.0F, 0.0F, 0.0F, 0.0F, 0.0F, 0.0F};
    const FontFace* f = set_->face(faces_.front());
    if (!f) return StyledMetrics{{}, 0.0F, 0.0F, 0.0F, 0.0F, 0.0F, 0.0F};
    return f->styled_metrics(pixels_per_point, font_size, variations);
}

GuiTextResult<std::unique_ptr<FontSet>> FontSet::create(const FontDefinitions& definitions,
                                                        FontSetOptions options,
                                                        CoverageRule coverage) {
    std::unique_ptr<FontSet> set(new FontSet());
    set->atlas_ = TextureAtlas(1024, 256, coverage);
    if (FT_Init_FreeType(&set->library_) != 0)
        return std::unexpected(GuiTextError("The font library could not be started"));
    std::map<std::string, FontFaceKey> keys;
    for (const auto& [name, data] : definitions.font_data) {
        auto face = QTRY(FontFace::create(set->library_, options, name, data.bytes, data.owner,
                                          data.index, data.tweak));
        keys[name] = static_cast<FontFaceKey>(set->faces_.size());
        set->faces_.push_back(std::move(face));
    }
    for (const auto& [family, names] : definitions.families) {
        std::vector<FontFaceKey> faces;
        for (const std::string& n : names)
            if (auto it = keys.find(n); it != keys.end()) faces.push_back(it->second);
        set->fonts_[family] = std::make_unique<Font>(*set, std::move(faces));
    }
    if (!set->fonts_.contains(FontFamily::proportional()))
        set->fonts_[FontFamily::proportional()] =
            std::make_unique<Font>(*set, std::vector<FontFaceKey>{});
    return set;
}

FontSet::~FontSet() {
    if (shaping_buffer_) hb_buffer_destroy(shaping_buffer_);
    fonts_.clear();
    faces_.clear();
    if (library_) FT_Done_FreeType(library_);
}

Font& FontSet::font(const FontFamily& family) {
    if (auto it = fonts_.find(family); it != fonts_.end()) return *it->second;
    return *fonts_.at(FontFamily::proportional());
}

hb_buffer_t* FontSet::take_shaping_buffer() {
    hb_buffer_t* b = shaping_buffer_;
    shaping_buffer_ = nullptr;
    return b ? b : hb_buffer_create();
}

void FontSet::give_back_shaping_buffer(hb_buffer_t* buffer) {
    if (shaping_buffer_) hb_buffer_destroy(shaping_buffer_);
    hb_buffer_clear_contents(buffer);
    shaping_buffer_ = buffer;
}

} // namespace quillery::gui_text
