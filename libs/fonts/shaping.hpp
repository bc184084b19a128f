// Shaping of Arabic, Hebrew, Thai and Latin runs with the built-in faces:
// contextual forms, ligatures, mark placement and right-to-left order, given
// as clusters of positioned glyphs in em units, each carrying the part of the
// text it draws; and the bidirectional runs of a text.
//
// The four shaping faces are built once per process on first use and then
// only read, from any thread: HarfBuzz fonts are immutable after preparation
// and safe to share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.hpp"
#include "fonts/dorix.hpp"
#include "fonts/opentype.hpp"

struct hb_font_t;

namespace quillery::fonts {

enum class ShapedScript : std::uint8_t { Arabic, Hebrew, Thai, Latin };

// Why a glyph or a shaping result cannot be had.
enum class GlyphError : std::uint8_t {
    NoFont,     // the face to use does not exist or is not an OpenType font
    Missing,    // the face has no usable glyph for the request
    TooComplex, // an outline exceeds its point or contour budget
};

template <class T>
using GlyphResult = std::expected<T, GlyphError>;

// A face prepared for shaping and drawing: the OpenType reader's view of its
// bytes and HarfBuzz's font. The bytes must outlive the face (the built-in
// faces live for the whole process).
class ShapingFace {
public:
    // Nothing unless the bytes are at least 12 long, start with the sfnt
    // version 0x00010000, "OTTO" or "true" and the reader opens them.
    static std::optional<ShapingFace> prepare(base::ByteSpan data);

    const OpenTypeFace& view() const { return view_; }
    hb_font_t* hb_font() const { return font_.get(); }
    // Units per em, 1 when the font says 0.
    double units_per_em() const { return view_.units_per_em() == 0 ? 1.0 : view_.units_per_em(); }

private:
    ShapingFace(OpenTypeFace view, std::shared_ptr<hb_font_t> font)
        : view_(std::move(view))
        , font_(std::move(font)) {}

    OpenTypeFace view_;
    std::shared_ptr<hb_font_t> font_;
};

// One glyph of a cluster: x and y are offsets in em from the cluster's
// origin, y upwards.
struct ClusterGlyph {
    std::uint32_t id = 0;
    double x = 0;
    double y = 0;
    bool operator==(const ClusterGlyph&) const = default;
};

struct ShapedCluster {
    std::vector<ClusterGlyph> glyphs;
    std::string text;   // the part of the input the cluster draws; may be empty
    double advance = 0; // em
    ShapedScript script = ShapedScript::Latin;
};

// The face each script is shaped with: Arabic the first of ui_arabic_fonts(),
// Hebrew the regular Hebrew face of the built-in table, else of the installed
// packs, Thai the first of ui_thai_fonts(), Latin the Latin shaping face.
// nullptr when there is none.
const DorixFont* font_of(ShapedScript script);
// The script's shaping face, built on first use; nullptr when there is none.
const ShapingFace* face(ShapedScript script);

// The text shaped in the face as one run, clusters in visual order (left to
// right on the page). Missing when a glyph is missing; no partial result.
GlyphResult<std::vector<ShapedCluster>> shape_with(const ShapingFace& face, std::string_view text,
                                                   bool rtl, ShapedScript script);
// Hebrew text with Latin runs for the ASCII the Hebrew face lacks.
GlyphResult<std::vector<ShapedCluster>> shape_hebrew(std::string_view text, bool rtl);
// Arabic text in a face chosen by the caller (prepared anew on each call).
GlyphResult<std::vector<ShapedCluster>> shape_arabic_from(const DorixFont& font,
                                                          std::string_view text, bool rtl);

// Whether the script's shaping face maps the character to a glyph.
bool arabic_has(char32_t c);
bool hebrew_has(char32_t c);
bool thai_has(char32_t c);

struct BidiRun {
    std::size_t start = 0; // bytes of the text
    std::size_t end = 0;
    bool rtl = false;
    bool operator==(const BidiRun&) const = default;
};

struct BidiRuns {
    bool rtl = false;          // the base direction: that of the first strong character
    std::vector<BidiRun> runs; // visual order
};

// The text as one line of one paragraph at the base direction, in visual runs.
BidiRuns bidi_runs(std::string_view text);

} // namespace quillery::fonts
