#include "compare/page_words.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "text/unicode.hpp"

namespace quillery::compare {

void append_page_words(const text::PageText& text, std::uint64_t page, std::vector<Word>& words) {
    std::optional<Word> word;
    auto flush = [&] {
        if (word && !word->text.empty()) words.push_back(std::move(*word));
        word.reset();
    };
    for (std::size_t i = 0; i < text.glyphs.size(); ++i) {
        const text::TextGlyph& g = text.glyphs[i];
        const bool line_change = i > 0 && i < text.lines.size() && text.lines[i] != text.lines[i - 1];
        const bool tab = i < text.tab_before.size() && text.tab_before[i];
        const bool space = i < text.space_before.size() && text.space_before[i];
        if (line_change || tab || space) flush();
        const Box r{g.rect.x0, g.rect.y0, g.rect.x1, g.rect.y1};
        auto add = [&](const std::string& piece) {
            if (piece.empty() || !text::has_visible(piece)) return;
            if (!word) {
                word = Word{{}, page, r};
            } else {
                auto& b = word->rect;
                b = {std::fmin(b[0], r[0]), std::fmin(b[1], r[1]), std::fmax(b[2], r[2]),
                     std::fmax(b[3], r[3])};
            }
            word->text += piece;
        };
        // Whitespace inside a glyph's text separates words too.
        std::string piece;
        for (const char c : g.text) {
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
                add(piece);
                piece.clear();
                flush();
            } else {
                piece += c;
            }
        }
        add(piece);
    }
    flush();
}

} // namespace quillery::compare
