// Layout jobs (what to lay out) and galleys (the immutable laid-out text), with
// the caret model that text fields use on a galley.
//
// Glyphs stay in logical order in their rows. Rows laid out with
// `bidi_reorder` carry on every glyph the x of the caret before and after its
// character; on those rows the caret moves by caret stops in screen order, and
// one logical index may show at two x positions (the `prefer_next_row` flag of
// the cursor picks one).
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gui_text/font_set.hpp"
#include "gui_text/geometry.hpp"

namespace quillery::gui_text {

struct Stroke {
    float width = 0.0F;
    Color32 color;
    bool is_empty() const { return width <= 0.0F || color.is_transparent(); }
    bool operator==(const Stroke&) const = default;
};

enum class VAlign : std::uint8_t { Top = 0, Center = 1, Bottom = 2 };
enum class HAlign : std::uint8_t { Left = 0, Center = 1, Right = 2 };

struct TextFormat {
    FontId font_id;
    float extra_letter_spacing = 0.0F;
    std::optional<float> line_height;
    Variations variations;
    Color32 color = Color32::rgba(128, 128, 128);
    Color32 background;
    float expand_bg = 1.0F;
    bool italics = false;
    Stroke underline;
    Stroke strikethrough;
    VAlign valign = VAlign::Bottom;

    static TextFormat simple(FontId font_id, Color32 color) {
        TextFormat f;
        f.font_id = std::move(font_id);
        f.color = color;
        return f;
    }
    bool operator==(const TextFormat&) const = default;
};

struct LayoutSection {
    float leading_space = 0.0F;
    std::size_t byte_start = 0;
    std::size_t byte_end = 0;
    TextFormat format;
    bool operator==(const LayoutSection&) const = default;
};

struct TextWrapping {
    float max_width = std::numeric_limits<float>::infinity();
    std::size_t max_rows = std::numeric_limits<std::size_t>::max();
    bool break_anywhere = false;
    std::optional<char32_t> overflow_character = U'\u2026';
    bool operator==(const TextWrapping&) const = default;
};

struct LayoutJob {
    std::string text;
    std::vector<LayoutSection> sections;
    TextWrapping wrap;
    float first_row_min_height = 0.0F;
    bool break_on_newline = true;
    bool justify = false;
    bool round_output_to_gui = true;
    bool keep_trailing_whitespace = false;
    bool bidi_reorder = false;
    bool neutral_text_rtl = false;
    HAlign halign = HAlign::Left;

    // One section over the whole text with a plain format of the font and colour.
    static LayoutJob simple(std::string text, FontId font_id, Color32 color, float wrap_width);
    // Extends the last section when the format is the same and there is no leading space.
    void append(std::string_view text, float leading_space, TextFormat format);
    std::uint64_t hash() const;
    bool operator==(const LayoutJob&) const = default;
};

struct GlyphBidi {
    std::uint32_t cluster_start = 0;
    float logical_start_x = 0.0F;
    float logical_end_x = 0.0F;
    bool rtl = false;
};

struct GlyphInk {
    UvRect uv_rect;
    float x_offset = 0.0F;
    std::uint32_t first_vertex = 0;
};

struct Glyph {
    char32_t chr = 0;
    // The face's glyph id of the image (0 for continuation glyphs); kept so
    // that shaping can be checked against the shaping engine's own tools.
    std::uint32_t glyph_id = 0;
    Vec2 pos;
    float advance_width = 0.0F;
    float line_height = 0.0F;
    float font_ascent = 0.0F;
    float font_height = 0.0F;
    float font_face_ascent = 0.0F;
    float font_face_height = 0.0F;
    UvRect uv_rect;
    std::uint32_t section_index = 0;
    std::uint32_t first_vertex = 0;
    std::vector<GlyphInk> ink;
    std::optional<GlyphBidi> bidi;

    float max_x() const { return pos.x + advance_width; }
};

struct Vertex {
    Vec2 pos;
    Vec2 uv; // atlas texels, not normalised
    Color32 color;
};

struct Mesh {
    std::vector<std::uint32_t> indices;
    std::vector<Vertex> vertices;
};

struct RowVisuals {
    Mesh mesh;
    Rect mesh_bounds = Rect::nothing();
    std::uint32_t glyph_index_start = 0;
    std::pair<std::uint32_t, std::uint32_t> glyph_vertex_range{0, 0};
};

struct Row {
    std::uint32_t section_index_at_start = 0;
    std::vector<Glyph> glyphs;
    Vec2 size;
    RowVisuals visuals;

    std::string text() const;
    bool is_bidi() const { return !glyphs.empty() && glyphs.front().bidi.has_value(); }
    // Caret stops: (index within the row, prefer_next_row, x).
    struct Stop {
        std::size_t index;
        bool prefer_next_row;
        float x;
    };
    std::vector<Stop> bidi_stops() const;
    std::pair<std::size_t, bool> bidi_cursor_at(float x) const;
    std::vector<std::pair<float, float>> selection_x_ranges(std::size_t start,
                                                            std::size_t end) const;
};

struct PlacedRow {
    std::shared_ptr<Row> row;
    Vec2 pos;
    bool ends_with_newline = false;

    // The row, copied first when another galley shares it.
    Row& row_mut() {
        if (row.use_count() > 1) row = std::make_shared<Row>(*row);
        return *row;
    }
    Rect rect() const { return Rect::from_min_size(pos, row->size); }
};

struct CCursor {
    std::size_t index = 0;
    bool prefer_next_row = false;
    bool operator==(const CCursor&) const = default;
};

struct Galley {
    std::shared_ptr<const LayoutJob> job;
    std::vector<PlacedRow> rows;
    bool elided = false;
    Rect rect;
    Rect mesh_bounds = Rect::nothing();
    std::size_t num_vertices = 0;
    std::size_t num_indices = 0;
    Vec2 intrinsic_size;
    float pixels_per_point = 1.0F;

    Vec2 size() const { return {rect.width(), rect.height()}; }
    std::string_view text() const { return job ? std::string_view(job->text) : std::string_view(); }

    CCursor end() const;
    CCursor cursor_from_pos(Vec2 pos) const;
    Rect pos_from_cursor(CCursor cursor) const;
    CCursor clamp_cursor(CCursor cursor) const;
    CCursor cursor_begin_of_row(CCursor cursor) const;
    CCursor cursor_end_of_row(CCursor cursor) const;
    CCursor cursor_begin_of_paragraph(CCursor cursor) const;
    CCursor cursor_end_of_paragraph(CCursor cursor) const;
    std::pair<CCursor, std::optional<float>> cursor_up_one_row(CCursor cursor,
                                                               std::optional<float> h) const;
    std::pair<CCursor, std::optional<float>> cursor_down_one_row(CCursor cursor,
                                                                 std::optional<float> h) const;
    std::optional<CCursor> bidi_visual_step(CCursor cursor, bool right) const;

    static Galley concat(std::shared_ptr<const LayoutJob> job,
                         const std::vector<std::shared_ptr<const Galley>>& parts,
                         float pixels_per_point);

    // Row index, row start offset and column of a cursor.
    struct RowAt {
        std::size_t row;
        std::size_t start;
        std::size_t column;
    };
    RowAt locate(CCursor cursor) const;
    // Rounds row sizes and the rectangle to the 1/32-point grid; the galley
    // does not report itself wider than `max_width` unless its content is
    // more than one point wider.
    void round_to_gui(float max_width);
    std::size_t row_start(std::size_t row) const;
};

// The pieces of a section's text between newlines (with a trailing empty piece
// after a final newline), or the whole text when newlines do not break.
std::vector<std::string_view> split_or_whole(std::string_view text, bool break_on_newline);

} // namespace quillery::gui_text
