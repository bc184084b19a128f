// The Unicode bidirectional algorithm (ICU) over UTF-8 text, by byte offset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace quillery::gui_text::bidi {

struct Paragraph {
    std::size_t start = 0; // bytes
    std::size_t end = 0;
    std::uint8_t level = 0; // base level
};

// The resolved levels of every byte of a text (each byte of a character has the
// character's level) and its paragraphs. `default_level` 1 forces right-to-left
// paragraphs; absent, each paragraph takes its first strong character's
// direction (left to right when it has none).
class Analysis {
public:
    Analysis(std::string_view text, std::optional<std::uint8_t> default_level);

    const std::vector<std::uint8_t>& levels() const { return levels_; }
    const std::vector<Paragraph>& paragraphs() const { return paragraphs_; }
    std::uint8_t level_at(std::size_t byte) const { return byte < levels_.size() ? levels_[byte] : 0; }
    // Levels of the bytes of [start, end) of one paragraph with rule L1
    // applied inside the range (trailing white space takes the paragraph level);
    // returned for the whole text, other bytes as resolved.
    std::vector<std::uint8_t> line_levels(const Paragraph& para, std::size_t start,
                                          std::size_t end) const;

private:
    struct Icu; // the analysed text as ICU holds it (absent for text without right-to-left characters)
    std::shared_ptr<const Icu> icu_;
    std::vector<std::uint8_t> levels_;
    std::vector<Paragraph> paragraphs_;
};

// Rule L2: for each visual position from the left, the logical index shown there.
std::vector<std::size_t> visual_order(const std::vector<std::uint8_t>& levels);

// Whether a character's bidi class is L, R or AL; R and AL set `rtl`.
bool strong_direction(char32_t c, bool& rtl);

} // namespace quillery::gui_text::bidi
