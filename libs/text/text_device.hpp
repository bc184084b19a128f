// The output device of text extraction: records every shown glyph with its
// text, its em box in page space and its reading direction; applies the
// exclusions of marked content; merges ActualText spans into one glyph each;
// and keeps the side tables the later passes read (OCR-layer membership,
// unmapped narrow glyphs, per-glyph spacing). It paints nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "interpreter/device.hpp"
#include "text/flows.hpp"
#include "text/records.hpp"

namespace quillery::text {

// The interpreter text extraction runs on.
namespace interp = quillery::interpreter;

// What a caller leaves out of a page's text.
struct TextExclusions {
    std::set<std::int32_t> excluded_mcids;
    bool exclude_tables = false;
    bool exclude_code = false;
    bool exclude_figures = false; // also every glyph drawn invisibly
};

// Whether QUILLERY_TEXT_DEBUG was present when first asked (read once).
bool text_debug();

// Merges glyphs of one line into one glyph carrying `text`; none when they
// do not lie on one line in one direction.
std::optional<CapturedGlyph> merge(std::span<const CapturedGlyph> glyphs, std::string text);

// Gives the glyphs at `positions` one text (merged into the first when
// several); false when nothing changed.
bool replace_run(std::vector<CapturedGlyph>& glyphs, std::span<const std::size_t> positions,
                 std::string text);

class TextDevice final : public interp::Device {
public:
    explicit TextDevice(TextExclusions exclusions);

    void show_code(const graphics::DrawFont& font, const graphics::ShownCode& code,
                   const graphics::TextParams& params) override;
    void draw_glyph(const graphics::Glyph& glyph, const interp::Matrix& transform,
                    const interp::Matrix& glyph_transform, const interp::Paint& paint,
                    const interp::GlyphDrawMode& mode) override;
    void begin_marked_content(std::string_view tag, std::optional<std::int32_t> mcid) override;
    void actual_text(std::string_view text) override;
    void end_marked_content() override;
    bool single_fill_text() const override { return true; }

    void end_actual_text();
    // After the last interpreter call: closes an open span and carries
    // replacements over to copies of the same glyphs.
    void finish();

    // Read by the extraction after finish.
    std::vector<CapturedGlyph> glyphs;
    std::vector<Replaced> replaced;
    std::vector<std::pair<std::size_t, std::size_t>> repaired;
    std::vector<std::size_t> unrepaired;
    std::vector<std::size_t> unmapped;
    std::unordered_set<std::size_t> ocr_glyphs;
    std::unordered_set<std::size_t> ocr_replacements;
    SpacingMap spacing;
    bool garbled = false;
    bool mixed_span = false;

private:
    struct Span {
        std::size_t depth = 0;
        std::string text;
        std::vector<CapturedGlyph> glyphs;
    };
    struct Code {
        const graphics::DrawFont* font = nullptr;
        graphics::ShownCode code;
        graphics::TextParams params;
    };

    void record(CapturedGlyph glyph);
    void propagate();

    TextExclusions exclusions_;
    std::optional<Code> code_;
    std::optional<std::size_t> ocr_depth_;
    std::optional<std::size_t> skip_depth_;
    std::optional<Span> span_;
    std::size_t depth_ = 0;
    bool span_touched_excluded_ = false;
    bool debug_ = false;
};

} // namespace quillery::text
