// FontFace: one font program opened with FreeType, behind its own mutex.
//
// FreeType faces are not thread-safe, so every call that touches the face
// takes the mutex; each face also has a FreeType library of its own, so faces
// never share FreeType state. The program's bytes are kept alive with the face.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "graphics/draw_font.hpp"

namespace quillery::graphics {

// Programs larger than this are not opened: the largest real fonts are a few
// MiB, and the embedded-program limit of the fonts component is the same.
inline constexpr std::size_t MAX_FACE_BYTES = std::size_t{16} << 20;

class FontFace {
public:
    enum class Format : std::uint8_t { Type1, Cff, TrueType, Other };

    // Opens face `data.face_index` of the program; fails when FreeType cannot
    // read it as a scalable font.
    static GraphicsResult<std::shared_ptr<FontFace>> open(const FontProgramData& data);
    ~FontFace();
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;

    // SipHash-1-3 128 of the program bytes and the face index.
    const FontIdentity& identity() const { return identity_; }
    Format format() const { return format_; }
    // An sfnt (TrueType or OpenType) program.
    bool sfnt() const { return sfnt_; }
    // A bare CID-keyed CFF or CID Type 1 program: glyphs are loaded by CID.
    bool cid_keyed() const { return cid_keyed_; }
    std::uint32_t glyph_count() const { return glyph_count_; }
    std::uint32_t units_per_em() const { return units_per_em_; }
    // The (platform, encoding) pairs of the program's character maps, in order.
    const std::vector<std::pair<std::uint16_t, std::uint16_t>>& char_maps() const {
        return char_maps_;
    }
    bool has_char_map(std::uint16_t platform, std::uint16_t encoding) const;

    // Glyph of a name (glyph names of Type 1 and CFF programs, the "post"
    // table of TrueType); nothing for unknown names and glyph 0.
    std::optional<std::uint32_t> glyph_by_name(std::string_view name) const;
    // Glyph of a code in the first character map with that platform and
    // encoding; nothing when there is no such map, the code is not mapped, or
    // it maps to glyph 0.
    std::optional<std::uint32_t> glyph_in_map(std::uint16_t platform, std::uint16_t encoding,
                                              std::uint32_t code) const;
    // Glyph of a code in the program's built-in encoding (Type 1 and CFF).
    std::optional<std::uint32_t> glyph_by_builtin_code(std::uint32_t code) const;
    // Glyph of a character through FreeType's Unicode character map.
    std::optional<std::uint32_t> glyph_by_unicode(char32_t c) const;
    // The table from CID to glyph of a CID-keyed CFF program in an OpenType
    // wrapper (empty for other programs).
    std::vector<std::uint32_t> cid_to_glyph_table() const;

    // Horizontal advance in glyph space (1000 units per em).
    std::optional<double> advance(std::uint32_t glyph) const;
    // The unhinted outline in glyph space (1000 units per em).
    OutlinePath outline(std::uint32_t glyph) const;

private:
    FontFace() = default;
    struct Ft;

    mutable std::mutex mutex_;
    std::unique_ptr<Ft> ft_;
    std::shared_ptr<const void> owner_;
    FontIdentity identity_{};
    Format format_ = Format::Other;
    bool sfnt_ = false;
    bool cid_keyed_ = false;
    std::uint32_t glyph_count_ = 0;
    std::uint32_t units_per_em_ = 1000;
    std::vector<std::pair<std::uint16_t, std::uint16_t>> char_maps_;
};

using SharedFace = std::shared_ptr<FontFace>;

} // namespace quillery::graphics
