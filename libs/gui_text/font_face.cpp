#include "gui_text/font_face.hpp"
#include "gui_text/hash.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cmath>

#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_MULTIPLE_MASTERS_H
#include FT_OUTLINE_H
#include <hb.h>

namespace quillery::gui_text {
namespace {


bool is_invisible(char32_t c) {
    return c == 0x000D || (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2060 && c <= 0x2064) || (c >= 0x2066 && c <= 0x206F) || c == 0xFEFF;
}

float near32(float v) { return std::round(v * 32.0F) / 32.0F; }

// The outline sink: FreeType's decomposition callbacks append to a cairo path,
// with y flipped (down in pixels) and the sub-pixel offset added; the control
// box of every point is tracked for the image bounds.
struct GlyphPen {
    cairo_t* cr = nullptr; // nullptr while measuring
    double offset = 0.0;
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    bool open = false;

    std::array<double, 2> point(const FT_Vector* v) {
        const double x = v->x / 64.0 + offset;
        const double y = -(v->y / 64.0);
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
        return {x, y};
    }
};

int pen_move(const FT_Vector* to, void* user) {
    auto* p = static_cast<GlyphPen*>(user);
    const auto [x, y] = p->point(to);
    if (p->cr) {
        if (p->open) cairo_close_path(p->cr);
        cairo_move_to(p->cr, x, y);
    }
    p->open = true;
    return 0;
}
int pen_line(const FT_Vector* to, void* user) {
    auto* p = static_cast<GlyphPen*>(user);
    const auto [x, y] = p->point(to);
    if (p->cr) cairo_line_to(p->cr, x, y);
    return 0;
}
int pen_quad(const FT_Vector* c, const FT_Vector* to, void* user) {
    auto* p = static_cast<GlyphPen*>(user);
    const auto [cx, cy] = p->point(c);
    const auto [x, y] = p->point(to);
    if (p->cr) {
        double sx = 0, sy = 0;
        cairo_get_current_point(p->cr, &sx, &sy);
        // A quadratic segment as the equivalent cubic.
        cairo_curve_to(p->cr, sx + 2.0 / 3.0 * (cx - sx), sy + 2.0 / 3.0 * (cy - sy),
                       x + 2.0 / 3.0 * (cx - x), y + 2.0 / 3.0 * (cy - y), x, y);
    }
    return 0;
}
int pen_cubic(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
    auto* p = static_cast<GlyphPen*>(user);
    const auto [ax, ay] = p->point(c1);
    const auto [bx, by] = p->point(c2);
    const auto [x, y] = p->point(to);
    if (p->cr) cairo_curve_to(p->cr, ax, ay, bx, by, x, y);
    return 0;
}
const FT_Outline_Funcs PEN_FUNCS = {pen_move, pen_line, pen_quad, pen_cubic, 0, 0};

} // namespace

bool is_whole_pixel_char(char32_t c) {
    return (c >= 0x3040 && c <= 0x309F) || (c >= 0x30A0 && c <= 0x30FF) ||
           (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
           (c >= 0x2B740 && c <= 0x2B81F);
}

int round_to_pixel(float x) {
    if (std::isnan(x)) return 0;
    const float r = std::round(x);
    if (r >= static_cast<float>(INT_MAX)) return INT_MAX;
    if (r <= static_cast<float>(INT_MIN)) return INT_MIN;
    return static_cast<int>(r);
}

SubpixelBin subpixel_bin(float x, bool use_bins) {
    if (!use_bins || std::isnan(x) || std::fabs(x) > 1e9F) return {round_to_pixel(x), 0};
    const float ip = std::trunc(x);
    const float f = x - ip;
    const int i = static_cast<int>(ip);
    if (x >= 0.0F) {
        if (f < 0.125F) return {i, 0};
        if (f < 0.375F) return {i, 1};
        if (f < 0.625F) return {i, 2};
        if (f < 0.875F) return {i, 3};
        return {i + 1, 0};
    }
    if (f > -0.125F) return {i, 0};
    if (f > -0.375F) return {i - 1, 3};
    if (f > -0.625F) return {i - 1, 2};
    if (f > -0.875F) return {i - 1, 1};
    return {i - 1, 0};
}

GuiTextResult<std::unique_ptr<FontFace>>
FontFace::create(FT_Library library, const FontSetOptions& options, std::string name,
                 base::ByteSpan bytes, std::shared_ptr<const void> keep_alive,
                 std::uint32_t index, const FontTweak& tweak) {
    if (bytes.empty())
        return std::unexpected(
            GuiTextError("Error parsing \"" + name + "\" TTF/OTF font file: no font data"));
    std::unique_ptr<FontFace> f(new FontFace());
    f->name_ = std::move(name);
    f->keep_alive_ = std::move(keep_alive);
    const FT_Error err =
        FT_New_Memory_Face(library, bytes.data(), static_cast<FT_Long>(bytes.size()),
                           static_cast<FT_Long>(index), &f->face_);
    if (err != 0 || !f->face_) {
        f->face_ = nullptr;
        const char* why = FT_Error_String(err);
        return std::unexpected(GuiTextError("Error parsing \"" + f->name_ +
                                            "\" TTF/OTF font file: " +
                                            (why ? why : "not a font at this index")));
    }
    f->units_per_em_ = f->face_->units_per_EM ? f->face_->units_per_EM : 1000;
    f->ascent_ = static_cast<float>(f->face_->ascender);
    f->descent_ = static_cast<float>(f->face_->descender);
    f->line_gap_ = static_cast<float>(f->face_->height - (f->face_->ascender - f->face_->descender));
    if (f->line_gap_ < 0.0F) f->line_gap_ = 0.0F;
    f->hinting_ = tweak.hinting_override.value_or(options.hinting);
    f->subpixel_ = tweak.subpixel_override.value_or(options.subpixel);
    f->variations_ = tweak.variations;
    f->scale_ = tweak.scale;
    f->y_offset_factor_ = tweak.y_offset_factor;
    f->y_offset_ = tweak.y_offset;
    f->thin_space_width_ = tweak.thin_space_width;
    f->tab_width_ = tweak.tab_width;
    // HarfBuzz's own OpenType reader over the same bytes (as its command-line
    // tools use); shaping works in font units, positions are scaled by the caller.
    hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(bytes.data()),
                                     static_cast<unsigned>(bytes.size()),
                                     HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    hb_face_t* hb_face = hb_face_create(blob, index);
    hb_blob_destroy(blob);
    f->hb_font_ = hb_font_create(hb_face);
    hb_face_destroy(hb_face);
    hb_font_set_scale(f->hb_font_, f->units_per_em_, f->units_per_em_);
    return f;
}

FontFace::~FontFace() {
    if (hb_font_) hb_font_destroy(hb_font_);
    if (face_) FT_Done_Face(face_);
}

bool FontFace::ignore_character(char32_t c) const {
    static constexpr std::array<std::string_view, 4> BUILT_IN = {"Hack", "Ubuntu-Light",
                                                                 "NotoEmoji-Regular",
                                                                 "emoji-icon-font"};
    if (std::find(BUILT_IN.begin(), BUILT_IN.end(), name_) == BUILT_IN.end()) return false;
    return c == 0x534D || c == 0x5350 || c == 0xE0FF || c == 0xEFFD || c == 0xF0FF || c == 0xF200;
}

GlyphIdResolution FontFace::glyph_id_resolution(char32_t c) {
    if (auto it = glyph_ids_.find(c); it != glyph_ids_.end()) return it->second;
    using K = GlyphIdResolution::Kind;
    if (ignore_character(c)) return {K::NotAvailable, 0};
    if (c == 0x0009 || c == 0x2009 || c == 0x202F) {
        const GlyphIdResolution space = glyph_id_resolution(U' ');
        if (space.kind == K::NotAvailable) return space;
        glyph_ids_[c] = space;
        return space;
    }
    if (is_invisible(c)) return glyph_ids_[c] = {K::Invisible, 0};
    const FT_UInt id = face_->charmap ? FT_Get_Char_Index(face_, c) : 0;
    if (id == 0) return {K::NotAvailable, 0};
    return glyph_ids_[c] = {K::Found, id};
}

void FontFace::set_location(const Location& location) {
    if (location.hash == current_location_hash_) return;
    if (!FT_HAS_MULTIPLE_MASTERS(face_)) return;
    std::vector<FT_Fixed> coords(location.coords.begin(), location.coords.end());
    FT_Set_Var_Blend_Coordinates(face_, static_cast<FT_UInt>(coords.size()),
                                 coords.empty() ? nullptr : coords.data());
    current_location_hash_ = location.hash;
    current_size_26_6_ = 0;
}

float FontFace::advance_width_unscaled(char32_t c, const Location& location) {
    const std::uint64_t key = hash_mix(static_cast<std::uint64_t>(c), location.hash);
    if (auto it = advances_.find(key); it != advances_.end()) return it->second;
    float adv = 0.0F;
    if (c == 0x0009) {
        adv = advance_width_unscaled(U' ', location) * tab_width_;
    } else if (c == 0x2009 || c == 0x202F) {
        adv = advance_width_unscaled(U' ', location) * thin_space_width_;
    } else {
        const GlyphIdResolution r = glyph_id_resolution(c);
        if (r.kind != GlyphIdResolution::Kind::Found) return 0.0F;
        set_location(location);
        FT_Fixed a = 0;
        if (FT_Get_Advance(face_, r.glyph_id, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING, &a) == 0)
            adv = static_cast<float>(a);
    }
    advances_[key] = adv;
    return adv;
}

Location FontFace::locate(const Variations& settings) const {
    Location loc;
    if (settings.empty() || !FT_HAS_MULTIPLE_MASTERS(face_)) return loc;
    FT_MM_Var* mm = nullptr;
    if (FT_Get_MM_Var(face_, &mm) != 0 || !mm) return loc;
    loc.coords.assign(mm->num_axis, 0);
    bool any = false;
    for (FT_UInt a = 0; a < mm->num_axis; ++a) {
        const FT_Var_Axis& axis = mm->axis[a];
        // The last setting of an axis wins.
        for (const Variation& v : settings) {
            if (v.tag != axis.tag) continue;
            const double def = axis.def / 65536.0, lo = axis.minimum / 65536.0,
                         hi = axis.maximum / 65536.0;
            const double val = std::clamp(static_cast<double>(v.value), lo, hi);
            double n = 0.0;
            if (val < def && def > lo) n = (val - def) / (def - lo);
            if (val > def && hi > def) n = (val - def) / (hi - def);
            // 2.14 precision, kept in 16.16 for FreeType.
            loc.coords[a] = static_cast<long>(std::lround(n * 16384.0)) * 4;
        }
        any = any || loc.coords[a] != 0;
    }
    FT_Done_MM_Var(face_->glyph->library, mm);
    if (!any) {
        loc.coords.clear();
        return loc;
    }
    std::uint64_t h = 0x51ED270B27E5D0A3ULL;
    for (long c : loc.coords) h = hash_mix(h, static_cast<std::uint64_t>(c));
    loc.hash = h == 0 ? 1 : h;
    return loc;
}

StyledMetrics FontFace::styled_metrics(float pixels_per_point, float font_size,
                                       const Variations& extra) const {
    StyledMetrics m;
    Variations all = variations_;
    all.insert(all.end(), extra.begin(), extra.end());
    m.location = locate(all);
    const float scaled = font_size * scale_;
    m.pixels_per_point = pixels_per_point;
    m.scale = pixels_per_point * scaled;
    m.px_scale_factor = m.scale / static_cast<float>(units_per_em_);
    const float k = scaled / static_cast<float>(units_per_em_);
    m.y_offset_in_points = near32(y_offset_factor_ * scaled + y_offset_);
    m.ascent = near32(ascent_ * k);
    m.row_height = m.ascent - near32(descent_ * k) + near32(line_gap_ * k);
    return m;
}

GlyphAllocation FontFace::allocate_glyph(TextureAtlas& atlas, const StyledMetrics& metrics,
                                         const GlyphRequest& request) {
    GlyphAllocation out;
    if (request.glyph_id == 0) {
        out.pixel_x = round_to_pixel(request.x);
        return out;
    }
    const SubpixelBin pb = subpixel_bin(request.x, !request.whole_pixel && subpixel_);
    out.pixel_x = pb.pixel;
    std::uint64_t key = hash_mix(request.glyph_id, std::bit_cast<std::uint32_t>(metrics.pixels_per_point));
    key = hash_mix(key, std::bit_cast<std::uint32_t>(metrics.px_scale_factor));
    key = hash_mix(key, static_cast<std::uint64_t>(pb.bin));
    key = hash_mix(key, metrics.location.hash);
    if (auto it = images_.find(key); it != images_.end()) {
        out.uv_rect = it->second;
        return out;
    }
    UvRect& uv = images_[key]; // all zero until drawn: a failed draw caches "no image"

    set_location(metrics.location);
    const long size = std::lround(static_cast<double>(metrics.scale) * 64.0);
    if (size <= 0) return out;
    if (size != current_size_26_6_) {
        if (FT_Set_Char_Size(face_, 0, size, 72, 72) != 0) return out;
        current_size_26_6_ = size;
    }
    const FT_Int32 flags =
        FT_LOAD_NO_BITMAP | FT_LOAD_NO_AUTOHINT |
        (hinting_ ? FT_LOAD_TARGET_LIGHT : FT_LOAD_NO_HINTING);
    if (FT_Load_Glyph(face_, request.glyph_id, flags) != 0) return out;
    if (face_->glyph->format != FT_GLYPH_FORMAT_OUTLINE || face_->glyph->outline.n_points == 0)
        return out;

    GlyphPen measure;
    measure.offset = pb.bin * 0.25;
    FT_Outline_Decompose(&face_->glyph->outline, &PEN_FUNCS, &measure);
    if (!(measure.x0 <= measure.x1)) return out;
    const double fx0 = std::floor(measure.x0), fy0 = std::floor(measure.y0);
    const double w = std::clamp(std::ceil(measure.x1) - fx0, 0.0, 65535.0);
    const double h = std::clamp(std::ceil(measure.y1) - fy0, 0.0, 65535.0);
    if (w == 0.0 || h == 0.0) return out;
    const auto region = atlas.allocate(static_cast<int>(w), static_cast<int>(h));
    if (!region) return out;

    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_A8, static_cast<int>(w), static_cast<int>(h));
    cairo_t* cr = cairo_create(surface);
    cairo_translate(cr, -fx0, -fy0);
    GlyphPen draw;
    draw.cr = cr;
    draw.offset = measure.offset;
    FT_Outline_Decompose(&face_->glyph->outline, &PEN_FUNCS, &draw);
    cairo_close_path(cr);
    cairo_set_fill_rule(cr, (face_->glyph->outline.flags & FT_OUTLINE_EVEN_ODD_FILL)
                                ? CAIRO_FILL_RULE_EVEN_ODD
                                : CAIRO_FILL_RULE_WINDING);
    cairo_set_source_rgba(cr, 1, 1, 1, 1);
    cairo_fill(cr);
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < region->height; ++y)
        for (int x = 0; x < region->width; ++x)
            atlas.put_coverage(region->x + x, region->y + y, data[y * stride + x]);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);

    const float ppp = metrics.pixels_per_point;
    uv.offset = {static_cast<float>(fx0) / ppp,
                 static_cast<float>(fy0) / ppp + metrics.y_offset_in_points};
    uv.size = {static_cast<float>(w) / ppp, static_cast<float>(h) / ppp};
    uv.min[0] = region->x;
    uv.min[1] = region->y;
    uv.max[0] = static_cast<std::uint16_t>(region->x + region->width);
    uv.max[1] = static_cast<std::uint16_t>(region->y + region->height);
    out.uv_rect = uv;
    return out;
}

} // namespace quillery::gui_text
