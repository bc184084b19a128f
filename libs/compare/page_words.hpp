// The words of a page text in reading order, for the word comparison: a word
// ends at a space, a tab, a line change or a glyph of whitespace; its box is
// the union of its glyphs' boxes.
#pragma once

#include <cstdint>
#include <vector>

#include "compare/compare.hpp"
#include "text/records.hpp"

namespace quillery::compare {

// Appends the words of one page (index `page`) to `words`.
void append_page_words(const text::PageText& text, std::uint64_t page, std::vector<Word>& words);

} // namespace quillery::compare
