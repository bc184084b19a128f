#include "text/page_search.hpp"

#include "text/arabic_fold.hpp"
#include "text/unicode.hpp"

namespace quillery::text {

std::string fold_case(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for_each_code_point(s, [&](char32_t c) {
        char32_t lower[3];
        const std::size_t n = fold_case_char(c, lower);
        for (std::size_t k = 0; k < n; ++k) append_utf8(out, lower[k]);
    });
    return out;
}

bool is_word_character(char32_t c) {
    if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    return is_alphabetic(c) || is_numeric(c);
}

std::vector<GlyphRange> PageText::find_opts_diacritics_limited(std::string_view query, bool match_case,
                                                               bool whole_words, bool match_diacritics,
                                                               std::size_t limit) const {
    std::vector<GlyphRange> result;
    if (limit == 0) return result;
    std::vector<Mapped> q;
    for_each_code_point(query, [&](char32_t c) { q.push_back({std::nullopt, c}); });
    std::vector<char32_t> pattern = fold_for_search(q, match_case, match_diacritics).folded;
    std::size_t first = 0, last = pattern.size();
    while (first < last && pattern[first] == 0x20) ++first;
    while (last > first && pattern[last - 1] == 0x20) --last;
    if (first == last) return result;
    pattern = std::vector<char32_t>(pattern.begin() + static_cast<std::ptrdiff_t>(first),
                                    pattern.begin() + static_cast<std::ptrdiff_t>(last));
    const SharedIndex index = search.index(*this, match_case, match_diacritics);
    const std::vector<char32_t>& text = index->folded;
    const std::size_t m = pattern.size();
    if (m > text.size()) return result;

    // Knuth-Morris-Pratt: prefix[k] = length of the longest proper border of pattern[0..k].
    std::vector<std::size_t> prefix(m, 0);
    for (std::size_t k = 1, b = 0; k < m; ++k) {
        while (b > 0 && pattern[k] != pattern[b]) b = prefix[b - 1];
        if (pattern[k] == pattern[b]) ++b;
        prefix[k] = b;
    }
    std::vector<std::pair<std::size_t, std::size_t>> matches;
    const auto word_at = [&](std::size_t p) { return is_word_character(text[p]); };
    for (std::size_t p = 0, k = 0; p < text.size(); ++p) {
        while (k > 0 && text[p] != pattern[k]) k = prefix[k - 1];
        if (text[p] == pattern[k]) ++k;
        if (k < m) continue;
        const std::size_t start = p + 1 - m, end = p + 1;
        const bool accepted =
            !whole_words || ((start == 0 || !word_at(start - 1)) && (end == text.size() || !word_at(end)));
        if (accepted) {
            matches.emplace_back(start, end);
            if (matches.size() == limit) break;
            k = 0;
        } else {
            k = prefix[m - 1];
        }
    }
    for (const auto& [start, end] : matches) {
        if (start >= end || end > index->sources.size()) continue;
        std::optional<SourceRange> covered;
        for (std::size_t p = start; p < end; ++p) {
            const auto& s = index->sources[p];
            if (!s) continue;
            if (!covered) covered = *s;
            else covered = SourceRange{std::min(covered->start, s->start), std::max(covered->end, s->end)};
        }
        if (covered) result.push_back({covered->start, covered->end});
    }
    return result;
}

} // namespace quillery::text
