#include "text/quality.hpp"

#include <limits>

#include "text/unicode.hpp"

namespace quillery::text {

namespace {
void bump(std::size_t& n) {
    if (n != std::numeric_limits<std::size_t>::max()) ++n;
}
} // namespace

TextQuality quality(const PageText& page) {
    TextQuality q;
    for (const TextGlyph& g : page.glyphs) {
        for_each_code_point(g.text, [&](char32_t c) {
            if (is_white_space(c)) return;
            bump(q.chars);
            if (is_bad_character(c)) bump(q.suspicious);
            else if (is_alphanumeric(c)) bump(q.alphanumeric);
            else if (is_symbol(c)) bump(q.symbols);
        });
    }
    q.garbled = page.garbled;
    return q;
}

std::string PageText::text(std::size_t start, std::size_t end) const {
    std::string out;
    end = std::min(end, glyphs.size());
    for (std::size_t i = start; i < end; ++i) {
        if (i > start) {
            const bool line_change = i < lines.size() && i - 1 < lines.size() && lines[i] != lines[i - 1];
            if (line_change) out += '\n';
            else if (i < tab_before.size() && tab_before[i]) out += '\t';
            else if (i < space_before.size() && space_before[i]) out += ' ';
        }
        out += glyphs[i].text;
    }
    return out;
}

} // namespace quillery::text
