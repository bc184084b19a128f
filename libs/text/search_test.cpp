#include <gtest/gtest.h>

#include <limits>
#include <thread>

#include "text/arabic_fold.hpp"
#include "text/page_search.hpp"
#include "text/unicode.hpp"

namespace quillery::text {
namespace {

constexpr std::size_t kAll = std::numeric_limits<std::size_t>::max();

// One glyph per character of `s`; a space flags the next glyph, a line feed
// starts a new line. Glyph i is a 10-unit box at x = 10 i.
PageText page_of(std::string_view s) {
    PageText p;
    std::uint32_t line = 0;
    bool space = false;
    for_each_code_point(s, [&](char32_t c) {
        if (c == ' ') {
            space = true;
            return;
        }
        if (c == '\n') {
            ++line;
            space = false;
            return;
        }
        TextGlyph g;
        append_utf8(g.text, c);
        const float x = 10.0f * static_cast<float>(p.glyphs.size());
        g.rect = {x, 0, x + 10, 10};
        p.glyphs.push_back(g);
        p.lines.push_back(line);
        p.space_before.push_back(space ? 1 : 0);
        space = false;
    });
    p.width = 600;
    p.height = 800;
    return p;
}

PageText page_of_glyphs(std::vector<std::string> texts) {
    PageText p;
    for (auto& t : texts) {
        TextGlyph g;
        g.text = std::move(t);
        p.glyphs.push_back(g);
        p.lines.push_back(0);
        p.space_before.push_back(0);
    }
    return p;
}

std::vector<Mapped> chars(std::u32string_view s, std::size_t first_glyph = 0) {
    std::vector<Mapped> out;
    for (std::size_t i = 0; i < s.size(); ++i) out.push_back({SourceRange{first_glyph + i, first_glyph + i + 1}, s[i]});
    return out;
}

using R = GlyphRange;

TEST(ArabicFold, LetterAndDigitFolding) {
    const std::pair<char32_t, char32_t> cases[] = {
        {0x0622, 0x0627}, {0x0623, 0x0627}, {0x0625, 0x0627}, {0x0671, 0x0627}, // alef forms
        {0x0629, 0x0647},                                                       // ta marbuta -> heh
        {0x0649, 0x064A},                                                       // alef maksura -> yeh
        {0x0660, U'0'},   {0x0669, U'9'},   {0x06F0, U'0'},   {0x06F9, U'9'},   // digits
        {0x066A, U'%'},   {0x066B, U'.'},   {0x066C, U','},
        // hamza on waw and ya, keheh and Farsi yeh stay themselves
        {0x0624, 0x0624}, {0x0626, 0x0626}, {0x06A9, 0x06A9}, {0x06CC, 0x06CC}, {U'A', U'A'},
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(folded_char(in), want) << std::hex << unsigned(in);
}

TEST(ArabicFold, IndexOfPageCharacters) {
    // Lam-alef ligature at glyph 7 becomes lam, alef, both from glyph 7.
    {
        const Index ix = fold_for_search(chars(U"\uFEFB", 7), true, true);
        EXPECT_EQ(ix.folded, (std::vector<char32_t>{0x0644, 0x0627}));
        EXPECT_EQ(ix.sources[0], (SourceRange{7, 8}));
        EXPECT_EQ(ix.sources[1], (SourceRange{7, 8}));
    }
    // Alef with hamza above and kasra in glyphs 3 and 4.
    {
        const Index ix = fold_for_search(chars(U"\u0623\u0650", 3), false, false);
        EXPECT_EQ(ix.folded, (std::vector<char32_t>{0x0627}));
        EXPECT_EQ(ix.sources[0], (SourceRange{3, 5}));
        const Index kept = fold_for_search(chars(U"\u0623\u0650", 3), false, true);
        EXPECT_EQ(kept.folded, (std::vector<char32_t>{0x0627, 0x0650}));
        EXPECT_EQ(kept.sources[0], (SourceRange{3, 4}));
        EXPECT_EQ(kept.sources[1], (SourceRange{4, 5}));
    }
    // Tatweel goes even when diacritics must match; it widens the letter before.
    {
        const Index ix = fold_for_search(chars(U"\u0643\u0640\u062A"), true, true);
        EXPECT_EQ(ix.folded, (std::vector<char32_t>{0x0643, 0x062A}));
        EXPECT_EQ(ix.sources[0], (SourceRange{0, 2}));
    }
    // A mark at the start or after a space widens nothing.
    {
        const Index ix = fold_for_search(chars(U"\u064E\u0628 \u064E\u0628"), true, false);
        EXPECT_EQ(ix.folded, (std::vector<char32_t>{0x0628, 0x20, 0x0628}));
        EXPECT_EQ(ix.sources[0], (SourceRange{1, 2}));
        EXPECT_EQ(ix.sources[1], (SourceRange{2, 3}));
        EXPECT_EQ(ix.sources[2], (SourceRange{4, 5}));
    }
    // Arabic-Indic digits and separators.
    {
        EXPECT_EQ(fold_for_search(chars(U"\u0663\u066B\u0665\u066A"), true, true).folded,
                  (std::vector<char32_t>{'3', '.', '5', '%'}));
        EXPECT_EQ(fold_for_search(chars(U"\u06F1\u06F2"), true, true).folded, (std::vector<char32_t>{'1', '2'}));
    }
    // Case: I forms and sigmas; sharp s stays.
    {
        EXPECT_EQ(fold_for_search(chars(U"\u0130I\u0131i\u03A3\u03C2\u03C3\u00DF"), false, true).folded,
                  (std::vector<char32_t>{'i', 'i', 'i', 'i', 0x3C3, 0x3C3, 0x3C3, 0xDF}));
    }
    // Outside Arabic runs nothing is normalised.
    {
        EXPECT_EQ(fold_for_search(chars(U"\uFB01e\u0301"), true, true).folded,
                  (std::vector<char32_t>{0xFB01, 'e', 0x301}));
    }
    // Whitespace runs become one space covering every glyph of the run.
    {
        const Index ix = fold_for_search(chars(U"a\u00A0\t b"), true, true);
        EXPECT_EQ(ix.folded, (std::vector<char32_t>{'a', ' ', 'b'}));
        EXPECT_EQ(ix.sources[1], (SourceRange{1, 4}));
    }
}

TEST(ArabicFold, NfkcKeepsSources) {
    // Presentation forms of beh (final) and a composed alef with hamza from
    // alef + hamza above in two glyphs.
    const auto out = nfkc({{SourceRange{0, 1}, 0xFE90}, {SourceRange{1, 2}, 0x0627}, {SourceRange{2, 3}, 0x0654}});
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0], (Mapped{SourceRange{0, 1}, 0x0628}));
    EXPECT_EQ(out[1], (Mapped{SourceRange{1, 3}, 0x0623}));
    // Marks put in canonical order carry their sources: shadda (33) after fatha (30).
    const auto ordered = nfkc({{SourceRange{0, 1}, 0x0628}, {SourceRange{1, 2}, 0x0651}, {SourceRange{2, 3}, 0x064E}});
    ASSERT_EQ(ordered.size(), 3u);
    EXPECT_EQ(ordered[1], (Mapped{SourceRange{2, 3}, 0x064E}));
    EXPECT_EQ(ordered[2], (Mapped{SourceRange{1, 2}, 0x0651}));
}

TEST(ArabicFold, PageIndexSeparatorsAndCache) {
    PageText p = page_of("ab\nc");
    // A space glyph right after a line change is absorbed into the separator.
    TextGlyph space;
    space.text = " ";
    p.glyphs.insert(p.glyphs.begin() + 2, space);
    p.lines.insert(p.lines.begin() + 2, 1);
    p.space_before.insert(p.space_before.begin() + 2, 0);
    p.tab_before = {0, 1, 0, 0}; // tabs play no part
    const SharedIndex ix = p.search.index(p, true, true);
    EXPECT_EQ(ix->folded, (std::vector<char32_t>{'a', 'b', ' ', 'c'}));
    EXPECT_EQ(ix->sources[2], (SourceRange{2, 3}));

    EXPECT_EQ(p.search.filled(), (std::array<bool, 4>{false, false, false, true}));
    const PageText copy = p; // copies share the cache
    EXPECT_EQ(copy.search.index(copy, true, true), ix);
    copy.search.index(copy, false, false);
    EXPECT_EQ(p.search.filled(), (std::array<bool, 4>{true, false, false, true}));
    // Changed text: every slot is emptied, the asked one filled again.
    p.glyphs[0].text = "x";
    const SharedIndex changed = p.search.index(p, false, true);
    EXPECT_EQ(changed->folded.front(), U'x');
    EXPECT_EQ(p.search.filled(), (std::array<bool, 4>{false, true, false, false}));
    EXPECT_EQ(ix->folded.front(), U'a'); // a handed-out index outlives the slot

    EXPECT_TRUE(PageText{}.search.index(PageText{}, false, false)->folded.empty());
}

struct SearchCase {
    const char* name;
    const char* page;
    const char* query;
    bool match_case, whole_words, match_diacritics;
    std::size_t limit;
    std::vector<R> want;
};

TEST(PageSearch, Table) {
    const SearchCase cases[] = {
        {"overlapping matches are not returned", "aaaa", "aa", false, false, false, kAll, {{0, 2}, {2, 4}}},
        {"limit 1 gives the first", "aaaa", "aa", false, false, false, 1, {{0, 2}}},
        {"limit 0 gives nothing", "aaaa", "a", false, false, false, 0, {}},
        {"empty query", "abc", "", false, false, false, kAll, {}},
        {"spaces only", "a b", "   ", false, false, false, kAll, {}},
        {"query trimmed", "a cat", "  cat ", false, false, false, kAll, {{1, 4}}},
        {"longer than the page", "ab", "abc", false, false, false, kAll, {}},
        {"case ignored", "Cat CAT cat", "cat", false, false, false, kAll, {{0, 3}, {3, 6}, {6, 9}}},
        {"case matched", "Cat CAT cat", "cat", true, false, false, kAll, {{6, 9}}},
        {"whole words", "cat concatenate cat", "cat", false, true, false, kAll, {{0, 3}, {14, 17}}},
        {"underscore is no word character", "_a_", "a", false, true, false, kAll, {{1, 2}}},
        {"digit inside a number", "15", "5", false, true, false, kAll, {}},
        {"without whole words", "15", "5", false, false, false, kAll, {{1, 2}}},
        {"across lines", "big\ncat", "g c", false, false, false, kAll, {{2, 4}}},
        {"whitespace run in the query", "big cat", "big \t cat", false, false, false, kAll, {{0, 6}}},
        {"STRASSE is not straße", "straße", "STRASSE", false, false, false, kAll, {}},
        {"dotted capital I", "istanbul", "İSTANBUL", false, false, false, kAll, {{0, 8}}},
        {"dotted capital I kept with case", "istanbul", "İSTANBUL", true, false, false, kAll, {}},
        {"Latin accents are not diacritics here", "café", "cafe", false, false, false, kAll, {}},
        // Arabic: diacritics, alef forms, ta marbuta, alef maksura, tatweel, digits.
        {"harakat ignored, range covers them", "إِسْلَام", "اسلام", false, false, false, kAll, {{0, 8}}},
        {"harakat matched", "إِسْلَام", "اسلام", false, false, true, kAll, {}},
        {"harakat matched, same marks", "إِسْلَام", "اِسْلَام", false, false, true, kAll, {{0, 8}}},
        {"query harakat ignored too", "اسلام", "إِسْلَام", false, false, false, kAll, {{0, 5}}},
        {"alef madda", "آمن", "امن", false, false, false, kAll, {{0, 3}}},
        {"alef wasla", "ٱلله", "الله", true, false, true, kAll, {{0, 4}}},
        {"ta marbuta as heh", "مدرسة", "مدرسه", true, false, true, kAll, {{0, 5}}},
        {"heh as ta marbuta", "مدرسه", "مدرسة", false, false, false, kAll, {{0, 5}}},
        {"alef maksura as yeh", "على", "علي", false, false, false, kAll, {{0, 3}}},
        {"hamza on waw is its own letter", "مؤمن", "مومن", false, false, false, kAll, {}},
        {"hamza on ya is its own letter", "رئيس", "رييس", false, false, false, kAll, {}},
        {"tatweel on the page", "كـتـاب", "كتاب", true, false, true, kAll, {{0, 6}}},
        {"tatweel in the query", "كتاب", "كـتاب", true, false, true, kAll, {{0, 4}}},
        {"Arabic-Indic digits", "سنة ٢٠٢٤", "2024", false, false, false, kAll, {{3, 7}}},
        {"Persian digits", "۱۲۳", "١٢٣", false, false, false, kAll, {{0, 3}}},
        {"Arabic whole word", "الكتاب كتاب", "كتاب", false, true, false, kAll, {{6, 10}}},
        {"Arabic word with a final mark is whole", "كتابٌ جديد", "كتاب", false, true, false, kAll, {{0, 5}}},
        // Hebrew: points are not Arabic marks, so they are not folded away.
        {"Hebrew word", "שלום עולם", "עולם", false, true, false, kAll, {{4, 8}}},
        {"Hebrew points stay", "שָׁלוֹם", "שלום", false, false, false, kAll, {}},
    };
    for (const SearchCase& c : cases) {
        const PageText p = page_of(c.page);
        EXPECT_EQ(p.find_opts_diacritics_limited(c.query, c.match_case, c.whole_words, c.match_diacritics, c.limit),
                  c.want)
            << c.name;
    }
}

TEST(PageSearch, LigatureGlyphs) {
    // Lam-alef as one glyph: either letter finds the whole glyph; the
    // word over presentation forms is found by its base letters.
    const PageText p = page_of_glyphs({"\uFEDF", "\uFEFC", "\u0645"}); // lam, lam-alef final, meem
    EXPECT_EQ(p.find_opts_diacritics_limited("ا", false, false, false, kAll), (std::vector<R>{{1, 2}}));
    EXPECT_EQ(p.find_opts_diacritics_limited("لام", false, false, false, kAll), (std::vector<R>{{1, 3}}));
    EXPECT_EQ(p.find_opts_diacritics_limited("للام", true, true, true, kAll), (std::vector<R>{{0, 3}}));
    // limit 0 does not fill the cache.
    EXPECT_TRUE(p.find_opts_diacritics_limited("ل", false, false, false, 0).empty());
    EXPECT_EQ(p.search.filled(), (std::array<bool, 4>{true, false, false, true}));
}

TEST(PageSearch, ManyThreadsShareOneIndex) {
    std::string s;
    for (int i = 0; i < 200; ++i) s += "word مدرسة ";
    const PageText p = page_of(s);
    std::vector<std::thread> threads;
    std::vector<std::size_t> counts(8);
    for (std::size_t t = 0; t < counts.size(); ++t)
        threads.emplace_back([&, t] {
            counts[t] = p.find_opts_diacritics_limited(t % 2 ? "مدرسه" : "WORD", false, true, t % 4 < 2, kAll).size();
        });
    for (auto& t : threads) t.join();
    for (const std::size_t n : counts) EXPECT_EQ(n, 200u);
}

TEST(FoldCase, Table) {
    EXPECT_EQ(fold_case("ΣΟΦΟΣ"), "σοφοσ");
    EXPECT_EQ(fold_case("σοφος"), "σοφοσ");
    EXPECT_EQ(fold_case("Iİıi"), "iiii");
    EXPECT_EQ(fold_case("ABC déjà"), "abc déjà");
    EXPECT_EQ(fold_case("ÀÉ"), "àé");
    EXPECT_EQ(fold_case("إسلام"), "إسلام"); // no Arabic folding
    EXPECT_EQ(fold_case(""), "");
}

} // namespace
} // namespace quillery::text
