// Laying out a job into a galley: section shaping, row breaking, row
// finishing (alignment, bidirectional reordering, placement, meshes).
#pragma once

#include <memory>
#include <vector>

#include "gui_text/galley.hpp"

typedef struct hb_buffer_t hb_buffer_t;

namespace quillery::gui_text {

// One newline-separated piece of a job, between section shaping and row breaking.
struct Paragraph {
    std::vector<Glyph> glyphs;
    float cursor_x_px = 0.0F;
    std::uint32_t section_index_at_start = 0;
    float empty_paragraph_height = 0.0F;
};

// The whole layout: every text the interface draws goes through here. Never fails.
std::shared_ptr<const Galley> layout(FontSet& fonts, std::shared_ptr<const LayoutJob> job,
                                     float pixels_per_point);

// Shapes one section into the paragraph list (appending glyphs, opening a new
// paragraph at every newline) and gives the shaping buffer back.
hb_buffer_t* layout_section(Font& font, hb_buffer_t* buffer, const LayoutJob& job,
                            std::uint32_t section_index, const LayoutSection& section,
                            float pixels_per_point, std::vector<Paragraph>& paragraphs);

// Adds one textured quad for a glyph image; returns the mesh's vertex count on entry.
std::uint32_t tessellate_glyph_ink(const std::vector<LayoutSection>& sections,
                                   std::uint32_t section_index, const UvRect& uv, Mesh& mesh,
                                   float pixels_per_point, float x, float y);

// Row breaking of one paragraph wider than the wrap width.
void wrap_paragraph(Paragraph& paragraph, const LayoutJob& job, std::vector<PlacedRow>& rows,
                    bool& elided);
// Puts the job's overflow character at the end of an elided row.
void append_overflow_character(FontSet& fonts, float pixels_per_point, const LayoutJob& job,
                               Row& row);

// Row finishing.
void align_row(PlacedRow& row, HAlign halign, float max_width, bool justify,
               bool keep_trailing_whitespace, float pixels_per_point);
void reorder_rows(const LayoutJob& job, std::vector<PlacedRow>& rows);
Galley place_rows(std::shared_ptr<const LayoutJob> job, std::vector<PlacedRow> rows,
                  float pixels_per_point, bool elided, Vec2 intrinsic_size);

bool is_cjk(char32_t c);
bool is_unicode_whitespace(char32_t c);

} // namespace quillery::gui_text
