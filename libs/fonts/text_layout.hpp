// One row of text in any script laid out for a PDF content stream: every
// character gets a face, runs are put in visual order by the Unicode
// bidirectional algorithm, each stretch of one face is shaped by HarfBuzz, and
// every glyph gets its position in em units (x to the right from the row's left
// edge, y upwards from the baseline).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/bytes.hpp"
#include "cos/object.hpp"
#include "fonts/error.hpp"
#include "fonts/face_selection.hpp"

namespace quillery::cos {
class Document;
}

namespace quillery::fonts::script_text {

// Glyphs are drawn with two-byte codes: a row has fewer than 65,535 glyphs.
inline constexpr std::size_t MAX_ROW_GLYPHS = 65534;

struct Glyph {
    std::string text;     // the cluster's text on its first glyph, empty on the others
    std::size_t face = 0; // index into the face set
    double x = 0;
    double y = 0;
    std::size_t cluster = 0; // index into Text::clusters
    std::uint32_t id = 0;    // never 0
};

struct Cluster {
    double x = 0;
    double width = 0;
    std::size_t chars = 1;
};

// The cells of a comb field: each cluster takes as many cells as it has
// characters.
struct Comb {
    double cell_width = 0;
    std::size_t cells = 0;
};

struct Text;

// One row of a page of text.
struct Row {
    const Text* text = nullptr;
    double x = 0;
    double y = 0;
    double size = 0;
};

struct Text {
    std::string text;          // the row, tabs as spaces: the ActualText of the drawing
    std::vector<Glyph> glyphs; // visual order, left to right
    std::vector<Cluster> clusters;
    double width = 0;
    std::optional<char32_t> missing; // the first character no face could draw
    bool rtl = false;

    // Lays out one row with the faces `select` picks for the requested font (a
    // PDF font name or a document font catalogue identifier). `rtl` absent:
    // the direction of the text's first strong character.
    static FontResult<Text> with_direction(std::string_view row, std::string_view requested,
                                           std::optional<bool> rtl, const FaceSet& set = faces());

    // (ascent, descent) in em of the faces the row uses, at least (0.8, -0.2).
    std::pair<double, double> vertical(const FaceSet& set = faces()) const;

    // Draws the row with its baseline's left end at (x, y), writing its fonts
    // into the document and the font resources and one marked-content sequence
    // into the content.
    FontResult<void> draw_at(cos::Document& doc, cos::Dict& fonts, base::ByteVector& content,
                             std::optional<Comb> comb, double x, double y, double size,
                             const FaceSet& set = faces()) const;

    // Draws up to 512 rows of one page with one font per face.
    static FontResult<void> draw_rows(cos::Document& doc, cos::Dict& fonts,
                                      base::ByteVector& content, std::span<const Row> rows,
                                      const FaceSet& set = faces());
};

// A number for content streams: four decimals at most, no trailing zeros.
std::string n(double value);

// Turns the font just written under `name` into a named subset: a six-letter
// tag from its object number before its names, and its program recompressed.
FontResult<void> mark_subset(cos::Document& doc, const cos::Dict& fonts, std::string_view name);

} // namespace quillery::fonts::script_text
