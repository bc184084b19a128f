// Text selections of the page view: the one-page text selection and the area
// selection of the "Multi-select" mode (a rectangle on one page and text
// ranges on several pages).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "canvas/geometry.hpp"
#include "canvas/page_text.hpp"

namespace quillery::canvas {

struct Selection {
    // Positions of the caret model, either order.
    struct Regions {
        std::size_t start = 0;
        std::size_t end = 0;
        bool operator==(const Regions&) const = default;
    };
    // Glyph indices, both ends included, either order.
    struct Glyphs {
        std::size_t anchor = 0;
        std::size_t head = 0;
        bool operator==(const Glyphs&) const = default;
    };
    // A rectangle of page view coordinates: the glyphs inside it.
    struct Column {
        Rect rect;
        bool operator==(const Column&) const = default;
    };
    std::variant<Regions, Glyphs, Column> value;

    std::string text(const PageText& t) const;
    std::vector<Rect> rects(const PageText& t) const;
    bool operator==(const Selection&) const = default;
};

// The text unit under a multiple click as an inclusive glyph range: the word
// for two clicks, the line for three, the column for more.
std::optional<std::pair<std::size_t, std::size_t>>
click_unit(const PageText& text, std::uint32_t clicks, std::size_t glyph);

struct TextRange {
    std::size_t page = 0;
    std::size_t start = 0; // glyph, included
    std::size_t end = 0;   // glyph, excluded
    bool operator==(const TextRange&) const = default;
};

class AreaSelection {
public:
    struct Area {
        std::size_t page = 0;
        Rect rect; // page view coordinates
    };
    // A selection holds at most this many ranges; more are ignored.
    static constexpr std::size_t MAX_RANGES = 4096;

    const std::optional<Area>& area() const { return area_; }
    void set_area(std::optional<Area> area) { area_ = area; }
    const std::vector<TextRange>& ranges() const { return ranges_; }
    // Adds a range, keeping the list sorted and merging ranges of one page
    // that overlap or touch. Empty ranges are ignored.
    void add_range(TextRange range);
    void clear();
    bool empty() const { return !area_ && ranges_.empty(); }
    // The text of the ranges on a page, or none.
    std::optional<std::string> text_for_page(std::size_t page, const PageText& text) const;
    std::vector<std::size_t> page_glyphs(std::size_t page) const;

private:
    std::optional<Area> area_;
    std::vector<TextRange> ranges_;
};

// The text of the glyphs inside an area rectangle.
std::string area_text(const PageText& text, const Rect& rect);

} // namespace quillery::canvas
