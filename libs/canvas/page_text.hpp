// The page text as the canvas uses it: glyph boxes in page view coordinates,
// lines and columns, words, text between positions, rectangles of ranges and
// matches of a query. Find and text selection read only this interface.
//
// GlyphText answers it from the glyph records that rendering hands over with
// a text request (glyphs in reading order with their line numbers). It takes
// a visual position to be a glyph position and the page as one column; a
// fuller text model can stand behind the same interface.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "canvas/geometry.hpp"
#include "render/page_renderer.hpp"

namespace quillery::canvas {

// [start, end) of glyphs.
struct GlyphSpan {
    std::size_t start = 0;
    std::size_t end = 0;
    bool operator==(const GlyphSpan&) const = default;
};

struct FindOptions {
    bool case_sensitive = false;
    bool whole_words = false;
    bool match_diacritics = false;
};

class PageText {
public:
    virtual ~PageText() = default;

    virtual std::size_t glyph_count() const = 0;
    // The glyph's box in page view coordinates (y down).
    virtual Rect glyph_box(std::size_t glyph) const = 0;
    // The line number of each glyph (equal numbers for one line).
    virtual const std::vector<std::uint32_t>& line_numbers() const = 0;
    // Line records as glyph ranges, and columns as line ranges.
    virtual const std::vector<GlyphSpan>& lines() const = 0;
    virtual const std::vector<GlyphSpan>& columns() const = 0;

    // First and last glyph (both included) of the word holding `glyph`.
    virtual std::optional<std::pair<std::size_t, std::size_t>> word_at(std::size_t glyph) const = 0;
    // Text of glyphs [start, end) (end may be SIZE_MAX), line breaks between lines.
    virtual std::string text_of(std::size_t start, std::size_t end) const = 0;
    // One rectangle per line piece of glyphs [start, end).
    virtual std::vector<Rect> line_rects(std::size_t start, std::size_t end) const = 0;
    virtual std::vector<std::size_t> glyphs_in(const Rect& r) const = 0;
    virtual std::string column_text(const std::vector<std::size_t>& glyphs) const = 0;
    virtual std::vector<Rect> glyph_rects(const std::vector<std::size_t>& glyphs) const = 0;
    virtual std::vector<GlyphSpan> find(std::string_view query, FindOptions options,
                                        std::size_t limit) const = 0;
    // The glyph containing the point, else the nearest; none without glyphs.
    virtual std::optional<std::size_t> nearest(Point p) const = 0;

    // Visual positions of the caret model: text and rectangles between two.
    virtual std::string region_text(std::size_t lo, std::size_t hi) const = 0;
    virtual std::vector<Rect> region_rects(std::size_t lo, std::size_t hi) const = 0;
    // The position under a point, or none.
    virtual std::optional<std::size_t> position_at(Point p) const = 0;
};

using SharedPageText = std::shared_ptr<const PageText>;

class GlyphText final : public PageText {
public:
    explicit GlyphText(std::shared_ptr<const render::PageText> records);

    std::size_t glyph_count() const override;
    Rect glyph_box(std::size_t glyph) const override;
    const std::vector<std::uint32_t>& line_numbers() const override;
    const std::vector<GlyphSpan>& lines() const override { return lines_; }
    const std::vector<GlyphSpan>& columns() const override { return columns_; }
    std::optional<std::pair<std::size_t, std::size_t>> word_at(std::size_t glyph) const override;
    std::string text_of(std::size_t start, std::size_t end) const override;
    std::vector<Rect> line_rects(std::size_t start, std::size_t end) const override;
    std::vector<std::size_t> glyphs_in(const Rect& r) const override;
    std::string column_text(const std::vector<std::size_t>& glyphs) const override;
    std::vector<Rect> glyph_rects(const std::vector<std::size_t>& glyphs) const override;
    std::vector<GlyphSpan> find(std::string_view query, FindOptions options,
                                std::size_t limit) const override;
    std::optional<std::size_t> nearest(Point p) const override;
    std::string region_text(std::size_t lo, std::size_t hi) const override;
    std::vector<Rect> region_rects(std::size_t lo, std::size_t hi) const override;
    std::optional<std::size_t> position_at(Point p) const override;

private:
    bool is_break(std::size_t glyph) const;
    std::shared_ptr<const render::PageText> records_;
    std::vector<GlyphSpan> lines_;
    std::vector<GlyphSpan> columns_;
};

// A glyph text built from glyph strings and boxes, one line per entry of
// `line_of`; for tests and simple callers.
SharedPageText make_glyph_text(std::vector<render::TextGlyph> glyphs,
                               std::vector<std::uint32_t> line_of,
                               std::vector<std::uint8_t> space_before = {});

} // namespace quillery::canvas
