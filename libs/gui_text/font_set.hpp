// Font families and the font set that owns the faces, the atlas and the
// shaping buffer.
//
// A `Font` is one family: an ordered list of faces with fallback from one to
// the next, and a per-character cache of which face draws the character. The
// `FontSet` is created from `FontDefinitions` (font bytes by name and the face
// names of each family) and is used from one thread at a time.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gui_text/font_face.hpp"

typedef struct hb_buffer_t hb_buffer_t;

namespace quillery::gui_text {

struct FontFamily {
    enum class Kind { Proportional, Monospace, Named };
    Kind kind = Kind::Proportional;
    std::string name; // Kind::Named only

    static FontFamily proportional() { return {}; }
    static FontFamily monospace() { return {Kind::Monospace, {}}; }
    static FontFamily named(std::string n) { return {Kind::Named, std::move(n)}; }
    bool operator==(const FontFamily&) const = default;
    auto operator<=>(const FontFamily&) const = default;
};

struct FontId {
    float size = 14.0F; // points
    FontFamily family;
    bool operator==(const FontId&) const = default;
};

// Font bytes: a view and, when the bytes are not kept for the whole process,
// their owner.
struct FontData {
    base::ByteSpan bytes;
    std::shared_ptr<const void> owner;
    std::uint32_t index = 0;
    FontTweak tweak;

    static FontData owned(base::ByteVector bytes, FontTweak tweak = {});
};

struct FontDefinitions {
    std::map<std::string, FontData> font_data;
    std::map<FontFamily, std::vector<std::string>> families;
};

struct ResolvedGlyph {
    FontFaceKey face = 0;
    std::optional<std::uint32_t> glyph_id; // absent for invisible characters
    float advance_unscaled = 0.0F;
};

class FontSet;

class Font {
public:
    Font(FontSet& set, std::vector<FontFaceKey> faces);

    const std::vector<FontFaceKey>& faces() const { return faces_; }
    FontFaceKey resolve_face_slow(char32_t c);
    FontFaceKey face_for(char32_t c);
    ResolvedGlyph glyph_info(char32_t c, const StyledMetrics& metrics);
    // Metrics of the family's first face (all zero for a family without faces).
    StyledMetrics styled_metrics(float pixels_per_point, float font_size,
                                 const Variations& variations) const;
    FontSet& set() { return *set_; }

private:
    FontSet* set_;
    std::vector<FontFaceKey> faces_;
    std::unordered_map<char32_t, FontFaceKey> face_cache_;
    FontFaceKey replacement_face_ = 0;
    char32_t replacement_char_ = U'?';
    bool has_replacement_ = false;
};

class FontSet {
public:
    static GuiTextResult<std::unique_ptr<FontSet>> create(const FontDefinitions& definitions,
                                                          FontSetOptions options = {},
                                                          CoverageRule coverage = {});
    ~FontSet();
    FontSet(const FontSet&) = delete;
    FontSet& operator=(const FontSet&) = delete;

    // The family's font; an unknown family falls back to the proportional one.
    Font& font(const FontFamily& family);
    FontFace* face(FontFaceKey key) { return key < faces_.size() ? faces_[key].get() : nullptr; }
    std::size_t face_count() const { return faces_.size(); }
    TextureAtlas& atlas() { return atlas_; }
    const TextureAtlas& atlas() const { return atlas_; }

    // The reusable shaping buffer: taken for a layout and given back after it.
    hb_buffer_t* take_shaping_buffer();
    void give_back_shaping_buffer(hb_buffer_t* buffer);

private:
    FontSet() = default;

    FT_Library library_ = nullptr;
    std::vector<std::unique_ptr<FontFace>> faces_;
    std::map<FontFamily, std::unique_ptr<Font>> fonts_;
    TextureAtlas atlas_;
    hb_buffer_t* shaping_buffer_ = nullptr;
};

} // namespace quillery::gui_text
