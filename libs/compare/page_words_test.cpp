#include "compare/page_words.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillery::compare {
namespace {

TEST(ComparePageWords, WordsFromSpacesLinesAndWhitespaceGlyphs) {
    text::PageText page;
    auto add = [&](std::string t, float x, std::uint32_t line, bool space) {
        text::TextGlyph g;
        g.text = std::move(t);
        g.rect = {x, float(line) * 10, x + 5, float(line) * 10 + 8};
        page.glyphs.push_back(std::move(g));
        page.lines.push_back(line);
        page.space_before.push_back(space);
    };
    add("a", 0, 0, false);
    add("b", 5, 0, false);
    add("c", 15, 0, true);
    add("d", 0, 1, false);    // line change ends "c"
    add("e f", 5, 1, false);  // whitespace inside a glyph
    add(" ", 10, 1, false);   // a space glyph
    add("g", 15, 1, false);
    std::vector<Word> words;
    append_page_words(page, 3, words);
    std::vector<std::string> texts;
    for (const Word& w : words) texts.push_back(w.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"ab", "c", "de", "f", "g"}));
    EXPECT_EQ(words[0].rect, (Box{0, 0, 10, 8}));
    EXPECT_EQ(words[0].page, 3u);
}

} // namespace
} // namespace quillery::compare
