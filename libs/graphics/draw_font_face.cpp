#include "graphics/draw_font_face.hpp"

#include <algorithm>
#include <cstring>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_CID_H
#include FT_FONT_FORMATS_H
#include FT_OUTLINE_H

#include "base/siphash.hpp"

namespace quillery::graphics {

struct FontFace::Ft {
    FT_Library library = nullptr;
    FT_Face face = nullptr;

    ~Ft() {
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }
};

namespace {

// The charmap of that platform and encoding, or nullptr.
FT_CharMap find_map(FT_Face face, std::uint16_t platform, std::uint16_t encoding) {
    for (FT_Int i = 0; i < face->num_charmaps; ++i) {
        FT_CharMap map = face->charmaps[i];
        if (map->platform_id == platform && map->encoding_id == encoding) return map;
    }
    return nullptr;
}

std::optional<std::uint32_t> glyph_in(FT_Face face, FT_CharMap map, std::uint32_t code) {
    if (!map || FT_Set_Charmap(face, map) != 0) return std::nullopt;
    const FT_UInt glyph = FT_Get_Char_Index(face, code);
    if (glyph == 0) return std::nullopt;
    return glyph;
}

// Collects the outline elements, scaled from font units to glyph space.
struct Decomposer {
    OutlinePath path;
    double scale = 1;
    bool open = false;

    Point at(const FT_Vector* v) const {
        return {static_cast<double>(v->x) * scale, static_cast<double>(v->y) * scale};
    }
    void close() {
        if (open) path.close();
        open = false;
    }

    static int move(const FT_Vector* to, void* user) {
        auto& self = *static_cast<Decomposer*>(user);
        self.close();
        self.path.move_to(self.at(to));
        self.open = true;
        return 0;
    }
    static int line(const FT_Vector* to, void* user) {
        auto& self = *static_cast<Decomposer*>(user);
        self.path.line_to(self.at(to));
        return 0;
    }
    static int conic(const FT_Vector* control, const FT_Vector* to, void* user) {
        auto& self = *static_cast<Decomposer*>(user);
        self.path.quad_to(self.at(control), self.at(to));
        return 0;
    }
    static int cubic(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
        auto& self = *static_cast<Decomposer*>(user);
        self.path.cubic_to(self.at(c1), self.at(c2), self.at(to));
        return 0;
    }
};

} // namespace

GraphicsResult<std::shared_ptr<FontFace>> FontFace::open(const FontProgramData& data) {
    if (data.bytes.empty()) return fail("The font program is empty");
    if (data.bytes.size() > MAX_FACE_BYTES) return fail("The font program is too large");
    std::shared_ptr<FontFace> out(new FontFace());
    out->owner_ = data.owner;
    out->ft_ = std::make_unique<Ft>();
    Ft& ft = *out->ft_;
    if (FT_Init_FreeType(&ft.library) != 0) {
        ft.library = nullptr;
        return fail("The font library could not be started");
    }
    if (data.face_index > 0xFFFF) return fail("The font program has no such face");
    if (FT_New_Memory_Face(ft.library, data.bytes.data(), static_cast<FT_Long>(data.bytes.size()),
                           static_cast<FT_Long>(data.face_index), &ft.face) != 0) {
        ft.face = nullptr;
        return fail("The font program could not be read");
    }
    FT_Face face = ft.face;
    if (!FT_IS_SCALABLE(face)) return fail("The font program has no outlines");

    const std::string_view format = FT_Get_Font_Format(face) ? FT_Get_Font_Format(face) : "";
    if (format == "Type 1" || format == "CID Type 1")
        out->format_ = Format::Type1;
    else if (format == "CFF")
        out->format_ = Format::Cff;
    else if (format == "TrueType")
        out->format_ = Format::TrueType;
    out->sfnt_ = FT_IS_SFNT(face);
    out->cid_keyed_ = FT_IS_CID_KEYED(face);
    out->glyph_count_ = face->num_glyphs > 0 ? static_cast<std::uint32_t>(face->num_glyphs) : 0;
    out->units_per_em_ = face->units_per_EM > 0 ? face->units_per_EM : 1000;
    for (FT_Int i = 0; i < face->num_charmaps; ++i)
        out->char_maps_.emplace_back(face->charmaps[i]->platform_id,
                                     face->charmaps[i]->encoding_id);

    const auto digest = base::siphash13_128(data.bytes);
    std::uint8_t keyed[20];
    std::memcpy(keyed, digest.data(), 16);
    for (int i = 0; i < 4; ++i)
        keyed[16 + i] = static_cast<std::uint8_t>(data.face_index >> (8 * i));
    out->identity_ = base::siphash13_128(base::ByteSpan(keyed, sizeof keyed));
    return out;
}

FontFace::~FontFace() = default;

bool FontFace::has_char_map(std::uint16_t platform, std::uint16_t encoding) const {
    return std::find(char_maps_.begin(), char_maps_.end(), std::pair(platform, encoding)) !=
           char_maps_.end();
}

std::optional<std::uint32_t> FontFace::glyph_by_name(std::string_view name) const {
    if (name.empty() || name.size() > 255) return std::nullopt;
    const std::string z(name);
    std::lock_guard lock(mutex_);
    if (!FT_HAS_GLYPH_NAMES(ft_->face)) return std::nullopt;
    const FT_UInt glyph = FT_Get_Name_Index(ft_->face, z.c_str());
    if (glyph == 0) return std::nullopt;
    return glyph;
}

std::optional<std::uint32_t> FontFace::glyph_in_map(std::uint16_t platform, std::uint16_t encoding,
                                                    std::uint32_t code) const {
    std::lock_guard lock(mutex_);
    return glyph_in(ft_->face, find_map(ft_->face, platform, encoding), code);
}

std::optional<std::uint32_t> FontFace::glyph_by_builtin_code(std::uint32_t code) const {
    std::lock_guard lock(mutex_);
    FT_Face face = ft_->face;
    // FreeType lists a Type 1 or CFF program's own encoding under the Adobe platform.
    for (FT_Int i = 0; i < face->num_charmaps; ++i) {
        FT_CharMap map = face->charmaps[i];
        if (map->platform_id == 7) return glyph_in(face, map, code);
    }
    return std::nullopt;
}

std::optional<std::uint32_t> FontFace::glyph_by_unicode(char32_t c) const {
    std::lock_guard lock(mutex_);
    FT_Face face = ft_->face;
    if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0) return std::nullopt;
    const FT_UInt glyph = FT_Get_Char_Index(face, c);
    if (glyph == 0) return std::nullopt;
    return glyph;
}

std::vector<std::uint32_t> FontFace::cid_to_glyph_table() const {
    std::vector<std::uint32_t> table;
    if (!sfnt_ || format_ != Format::Cff) return table;
    std::lock_guard lock(mutex_);
    FT_Face face = ft_->face;
    FT_Bool is_cid = 0;
    if (FT_Get_CID_Is_Internally_CID_Keyed(face, &is_cid) != 0 || !is_cid) return table;
    for (std::uint32_t glyph = 0; glyph < glyph_count_; ++glyph) {
        FT_UInt cid = 0;
        if (FT_Get_CID_From_Glyph_Index(face, glyph, &cid) != 0) continue;
        if (cid >= fonts::OUTLINED_CID_LIMIT) continue;
        if (table.size() <= cid) table.resize(cid + 1, 0);
        if (table[cid] == 0) table[cid] = glyph;
    }
    return table;
}

std::optional<double> FontFace::advance(std::uint32_t glyph) const {
    std::lock_guard lock(mutex_);
    FT_Fixed value = 0;
    if (FT_Get_Advance(ft_->face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING, &value) != 0)
        return std::nullopt;
    return static_cast<double>(value) * 1000.0 / units_per_em_;
}

OutlinePath FontFace::outline(std::uint32_t glyph) const {
    std::lock_guard lock(mutex_);
    FT_Face face = ft_->face;
    if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0)
        return {};
    if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return {};
    static const FT_Outline_Funcs funcs = {
        &Decomposer::move, &Decomposer::line, &Decomposer::conic, &Decomposer::cubic, 0, 0,
    };
    // Implied on-curve points of TrueType contours are midpoints, which
    // FreeType computes in whole units: working in 1/64 units keeps them exact.
    constexpr FT_Fixed SUBUNITS = 64;
    FT_Matrix fine{SUBUNITS << 16, 0, 0, SUBUNITS << 16};
    FT_Outline_Transform(&face->glyph->outline, &fine);
    Decomposer d;
    d.scale = 1000.0 / units_per_em_ / SUBUNITS;
    // FreeType holds at most 32,767 points a glyph, which bounds the path.
    if (FT_Outline_Decompose(&face->glyph->outline, &funcs, &d) != 0) return {};
    d.close();
    return std::move(d.path);
}

} // namespace quillery::graphics
