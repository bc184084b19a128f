// One loaded interface font face: character-to-glyph resolution, advances in
// font units, vertical metrics per size, and glyph images in the atlas.
//
// Outlines, character maps and metrics come from FreeType; the face also keeps
// HarfBuzz's per-face data for shaping. Glyph images are drawn from the outline
// with cairo at one of four quarter-pixel horizontal offsets (kana and CJK
// ideographs use whole pixels only) and cached per (glyph, size, bin, location).
// A face is used from one thread at a time (the font set is the owner).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/bytes.hpp"
#include "gui_text/atlas.hpp"
#include "gui_text/error.hpp"
#include "gui_text/geometry.hpp"

typedef struct FT_LibraryRec_* FT_Library;
typedef struct FT_FaceRec_* FT_Face;
typedef struct hb_font_t hb_font_t;

namespace quillery::gui_text {

using FontFaceKey = std::uint32_t;

// A variation-axis setting: four-letter tag packed big-endian, and its value.
struct Variation {
    std::uint32_t tag = 0;
    float value = 0.0F;
    bool operator==(const Variation&) const = default;
};
using Variations = std::vector<Variation>;
constexpr std::uint32_t axis_tag(const char (&t)[5]) {
    return (std::uint32_t(std::uint8_t(t[0])) << 24) | (std::uint32_t(std::uint8_t(t[1])) << 16) |
           (std::uint32_t(std::uint8_t(t[2])) << 8) | std::uint32_t(std::uint8_t(t[3]));
}

struct FontTweak {
    Variations variations;
    float scale = 1.0F;
    float y_offset_factor = 0.0F;
    float y_offset = 0.0F;
    float thin_space_width = 0.5F;
    float tab_width = 4.0F;
    std::optional<bool> hinting_override;
    std::optional<bool> subpixel_override;
};

struct FontSetOptions {
    // Unhinted outlines by default: interface text is drawn at quarter-pixel
    // positions, which hinting to whole pixels would undo.
    bool hinting = false;
    bool subpixel = true;
};

// Normalised variation coordinates (16.16 fixed point) and their digest; an
// empty location is the default one, with hash 0.
struct Location {
    std::vector<long> coords;
    std::uint64_t hash = 0;
};

struct StyledMetrics {
    Location location;
    float pixels_per_point = 1.0F;
    float px_scale_factor = 0.0F; // physical pixels per font unit
    float scale = 0.0F;           // font size in physical pixels
    float y_offset_in_points = 0.0F;
    float ascent = 0.0F;
    float row_height = 0.0F;
};

struct UvRect {
    Vec2 offset; // from the glyph origin to the image's top-left, points
    Vec2 size;   // points
    std::uint16_t min[2] = {0, 0};
    std::uint16_t max[2] = {0, 0};
    bool is_nothing() const { return min[0] == max[0] && min[1] == max[1]; }
    bool operator==(const UvRect&) const = default;
};

struct GlyphIdResolution {
    enum class Kind { Found, Invisible, NotAvailable };
    Kind kind = Kind::NotAvailable;
    std::uint32_t glyph_id = 0;
};

struct GlyphRequest {
    std::uint32_t glyph_id = 0;
    float x = 0.0F; // glyph origin, physical pixels
    bool whole_pixel = false;
};

struct GlyphAllocation {
    UvRect uv_rect;
    int pixel_x = 0; // whole-pixel x of the glyph origin
};

// Whether a character is drawn at whole pixels only (kana and CJK ideographs).
bool is_whole_pixel_char(char32_t c);
// x rounded half away from zero to a whole pixel (NaN gives 0, saturating).
int round_to_pixel(float x);
// The pixel and quarter-pixel bin of an x position (bin b is an offset of b/4).
struct SubpixelBin {
    int pixel = 0;
    int bin = 0;
};
SubpixelBin subpixel_bin(float x, bool use_bins);

class FontFace {
public:
    static GuiTextResult<std::unique_ptr<FontFace>>
    create(FT_Library library, const FontSetOptions& options, std::string name,
           base::ByteSpan bytes, std::shared_ptr<const void> keep_alive, std::uint32_t index,
           const FontTweak& tweak);
    ~FontFace();
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;

    const std::string& name() const { return name_; }
    bool ignore_character(char32_t c) const;
    GlyphIdResolution glyph_id_resolution(char32_t c);
    // Advance in font units at a location (cached per character and location).
    float advance_width_unscaled(char32_t c, const Location& location);
    // The glyph's image in the atlas (drawn on first use) and its whole-pixel x.
    GlyphAllocation allocate_glyph(TextureAtlas& atlas, const StyledMetrics& metrics,
                                   const GlyphRequest& request);
    // The metrics of this face at a size, with its own variations followed by
    // `extra` (later settings of one axis win).
    StyledMetrics styled_metrics(float pixels_per_point, float font_size,
                                 const Variations& extra) const;

    // HarfBuzz's font for this face at its default location.
    hb_font_t* hb_font() const { return hb_font_; }
    const Variations& variations() const { return variations_; }
    float thin_space_width() const { return thin_space_width_; }
    float tab_width() const { return tab_width_; }
    std::uint16_t units_per_em() const { return units_per_em_; }
    float ascent_units() const { return ascent_; }
    float descent_units() const { return descent_; }
    float line_gap_units() const { return line_gap_; }
    // Number of glyph images cached (all sizes and bins).
    std::size_t cached_images() const { return images_.size(); }

private:
    FontFace() = default;
    void set_location(const Location& location);
    Location locate(const Variations& settings) const;

    std::string name_;
    std::shared_ptr<const void> keep_alive_; // owner of the font bytes, if any
    FT_Face face_ = nullptr;
    hb_font_t* hb_font_ = nullptr;
    Variations variations_;
    float scale_ = 1.0F, y_offset_factor_ = 0.0F, y_offset_ = 0.0F;
    float thin_space_width_ = 0.5F, tab_width_ = 4.0F;
    bool hinting_ = false;
    bool subpixel_ = true;
    std::uint16_t units_per_em_ = 1000;
    float ascent_ = 0.0F, descent_ = 0.0F, line_gap_ = 0.0F;
    std::uint64_t current_location_hash_ = 0;
    long current_size_26_6_ = 0;

    std::unordered_map<char32_t, GlyphIdResolution> glyph_ids_;
    std::unordered_map<std::uint64_t, float> advances_;
    std::unordered_map<std::uint64_t, UvRect> images_;
};

} // namespace quillery::gui_text
