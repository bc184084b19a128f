#include "compare/compare.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/siphash.hpp"

namespace quillery::compare {
namespace {

// Words of one line each, 10 units apart, on page 0: "a b c" gives three words.
std::vector<Word> words(const std::string& text, std::uint64_t page = 0) {
    std::vector<Word> out;
    std::istringstream in(text);
    std::string w;
    double x = 0;
    while (in >> w) {
        out.push_back(Word{w, page, {x, 100, x + 8, 110}});
        x += 10;
    }
    return out;
}

std::vector<Word> repeated(const std::vector<std::string>& pattern, std::size_t times) {
    std::vector<Word> out;
    for (std::size_t t = 0; t < times; ++t)
        for (const auto& w : pattern) out.push_back(Word{w, 0, {0, 0, 1, 1}});
    return out;
}

std::vector<std::uint64_t> hashes(const std::vector<std::string>& list) {
    std::vector<std::uint64_t> out;
    for (const auto& s : list) out.push_back(hash(s));
    return out;
}

TEST(CompareHash, SipHashOfTheBytesAndAnEndMarker) {
    EXPECT_EQ(hash(""), base::siphash13_64(std::vector<std::uint8_t>{0xFF}));
    EXPECT_EQ(hash("ab"), base::siphash13_64(std::vector<std::uint8_t>{'a', 'b', 0xFF}));
    for (const std::size_t length : {63, 64, 65, 1000}) {
        const std::string word(length, 'q');
        std::vector<std::uint8_t> message(word.begin(), word.end());
        message.push_back(0xFF);
        EXPECT_EQ(hash(word), base::siphash13_64(message)) << length;
    }
    // No folding of case or Unicode form: "é" precomposed and decomposed differ.
    EXPECT_NE(hash("Word"), hash("word"));
    EXPECT_NE(hash("\xC3\xA9"), hash("e\xCC\x81"));
}

// Checks that ops turn a into b: every Equal pairs equal elements and the
// script uses every element once. Returns the number of non-equal steps.
std::size_t check_script(const std::vector<std::uint64_t>& a, const std::vector<std::uint64_t>& b,
                         const std::vector<Op>& ops) {
    std::size_t i = 0, j = 0, edits = 0;
    for (Op op : ops) {
        switch (op) {
        case Op::Equal:
            EXPECT_LT(i, a.size());
            EXPECT_LT(j, b.size());
            if (i < a.size() && j < b.size()) {
                EXPECT_EQ(a[i], b[j]);
            }
            ++i, ++j;
            break;
        case Op::Delete: ++i, ++edits; break;
        case Op::Insert: ++j, ++edits; break;
        }
    }
    EXPECT_EQ(i, a.size());
    EXPECT_EQ(j, b.size());
    return edits;
}

std::size_t lcs(const std::vector<std::uint64_t>& a, const std::vector<std::uint64_t>& b) {
    std::vector<std::vector<std::size_t>> t(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 1; i <= a.size(); ++i)
        for (std::size_t j = 1; j <= b.size(); ++j)
            t[i][j] =
                a[i - 1] == b[j - 1] ? t[i - 1][j - 1] + 1 : std::max(t[i - 1][j], t[i][j - 1]);
    return t[a.size()][b.size()];
}

TEST(CompareDiff, SmallMiddlesGetAShortestScript) {
    std::mt19937 rng(7);
    for (int round = 0; round < 300; ++round) {
        std::uniform_int_distribution<int> len(0, 40), sym(0, 4);
        std::vector<std::uint64_t> a(len(rng)), b(len(rng));
        for (auto& v : a) v = sym(rng);
        for (auto& v : b) v = sym(rng);
        std::vector<Op> ops;
        diff(a, b, ops, 0);
        EXPECT_EQ(check_script(a, b, ops), a.size() + b.size() - 2 * lcs(a, b));
    }
}

TEST(CompareDiff, AnchoredScriptsAreValid) {
    // Large lists, mostly unique elements with repeats and random edits, so
    // that splitting at anchors recurses; the script must still turn a into b.
    std::mt19937 rng(11);
    for (int round = 0; round < 10; ++round) {
        std::uniform_int_distribution<std::uint64_t> element(0, 6000), edit(0, 40);
        std::vector<std::uint64_t> a(4000), b;
        for (auto& v : a) v = element(rng);
        for (const std::uint64_t v : a) {
            const std::uint64_t e = edit(rng);
            if (e == 0) continue;
            if (e == 1) b.push_back(element(rng));
            b.push_back(v);
        }
        std::vector<Op> ops;
        diff(a, b, ops, 0);
        EXPECT_LE(check_script(a, b, ops), a.size() / 5);
    }
}

TEST(CompareDiff, ReplacementDeletesBeforeInserting) {
    std::vector<Op> ops;
    diff(hashes({"p", "x", "s"}), hashes({"p", "y", "s"}), ops, 0);
    EXPECT_EQ(ops, (std::vector<Op>{Op::Equal, Op::Delete, Op::Insert, Op::Equal}));
    ops.clear();
    diff(hashes({}), hashes({"a", "b"}), ops, 0);
    EXPECT_EQ(ops, (std::vector<Op>{Op::Insert, Op::Insert}));
}

// Middles without a word unique to both sides: up to the search limit the
// greedy search finds the two single edits; one word more and the middle is
// replaced whole.
TEST(CompareDiff, SearchLimitBoundary) {
    std::vector<std::uint64_t> a, b;
    for (std::size_t i = 0; i < kMaxSearchedMiddle / 4; ++i) {
        a.insert(a.end(), {1, 2});
        b.insert(b.end(), {2, 1});
    }
    ASSERT_EQ(a.size() + b.size(), kMaxSearchedMiddle);
    std::vector<Op> ops;
    diff(a, b, ops, 0);
    EXPECT_EQ(check_script(a, b, ops), 2u);

    b.push_back(3); // unique to the new side: no anchor
    ops.clear();
    diff(a, b, ops, 0);
    EXPECT_EQ(check_script(a, b, ops), a.size() + b.size());
    EXPECT_EQ(ops.front(), Op::Delete);
    EXPECT_EQ(ops.back(), Op::Insert);
}

// A large middle with unique words on both sides is split at them up to the
// depth limit; past it the same middle is replaced whole.
TEST(CompareDiff, AnchorDepthBoundary) {
    std::vector<std::uint64_t> a, b;
    for (std::uint64_t i = 0; i < 4000; ++i) a.push_back(100 + i);
    b = a;
    a.front() = 1;
    a.back() = 2;
    b.front() = 3;
    b.back() = 4;
    std::vector<Op> ops;
    diff(a, b, ops, kMaxAnchorDepth);
    EXPECT_EQ(check_script(a, b, ops), 4u);
    ops.clear();
    diff(a, b, ops, kMaxAnchorDepth + 1);
    EXPECT_EQ(check_script(a, b, ops), 8000u);
}

TEST(CompareDiff, AnchoredSplittingKeepsTheLongestIncreasingRun) {
    // Unique words 0..4999 with a block moved: the moved block cannot be
    // matched in order, everything else is.
    std::vector<std::uint64_t> a, b;
    for (std::uint64_t i = 0; i < 5000; ++i) a.push_back(i);
    b = a;
    std::rotate(b.begin() + 1000, b.begin() + 1100, b.begin() + 4000); // move 100 words
    a.front() = 90001;
    b.front() = 90002;
    std::vector<Op> ops;
    diff(a, b, ops, 0);
    // The first word replaced, the 100 moved words deleted and inserted.
    EXPECT_EQ(check_script(a, b, ops), 2u + 200u);
}

TEST(Compare, EmptyAndIdenticalDocumentsHaveNoChanges) {
    auto none = compare({}, {});
    EXPECT_TRUE(none.changes.empty());
    EXPECT_EQ(none.old_words, 0u);
    auto same = repeated({"one", "two", "three"}, 20000);
    auto result = compare(same, same);
    EXPECT_TRUE(result.changes.empty());
    EXPECT_EQ(result.old_words, 60000u);
    EXPECT_EQ(result.new_words, 60000u);
}

TEST(Compare, EmptyOldDocumentIsOneInsertionWithoutAnchor) {
    auto added = words("a b c", 2);
    auto result = compare({}, added);
    ASSERT_EQ(result.changes.size(), 1u);
    const Change& c = result.changes[0];
    EXPECT_EQ(c.kind, ChangeKind::Insertion);
    EXPECT_FALSE(c.old_side.at);
    EXPECT_EQ(c.old_side.page, 0u);
    EXPECT_EQ(c.old_side.text, "");
    EXPECT_TRUE(c.old_side.rects.empty());
    EXPECT_EQ(c.new_side.text, "a b c");
    EXPECT_EQ(c.new_side.page, 2u);
    EXPECT_FALSE(c.new_side.at);
}

TEST(Compare, AnchorsAreTheFollowingWordOrTheLastWord) {
    auto old_words = words("a b c");
    old_words[2].page = 4;
    {
        auto result = compare(old_words, words("a x b c"));
        ASSERT_EQ(result.changes.size(), 1u);
        const Change& c = result.changes[0];
        EXPECT_EQ(c.kind, ChangeKind::Insertion);
        ASSERT_TRUE(c.old_side.at);
        EXPECT_EQ(*c.old_side.at, old_words[1].rect); // "b" follows the insertion
        EXPECT_EQ(c.old_side.page, old_words[1].page);
        EXPECT_EQ(c.new_side.text, "x");
    }
    {
        auto result = compare(old_words, words("a b c z"));
        ASSERT_EQ(result.changes.size(), 1u);
        ASSERT_TRUE(result.changes[0].old_side.at);
        EXPECT_EQ(*result.changes[0].old_side.at, old_words[2].rect); // the last word
        EXPECT_EQ(result.changes[0].old_side.page, 4u);
    }
    {
        auto new_words = words("a c");
        auto result = compare(old_words, new_words);
        ASSERT_EQ(result.changes.size(), 1u);
        const Change& c = result.changes[0];
        EXPECT_EQ(c.kind, ChangeKind::Deletion);
        EXPECT_EQ(c.old_side.text, "b");
        ASSERT_TRUE(c.new_side.at);
        EXPECT_EQ(*c.new_side.at, new_words[1].rect);
        EXPECT_FALSE(c.old_side.at);
    }
}

TEST(Compare, CaseChangeIsAReplacementOfThatWordOnly) {
    std::vector<Word> old_words, new_words;
    for (int i = 0; i < 10000; ++i)
        old_words.push_back(Word{"w" + std::to_string(i), std::uint64_t(i / 500), {0, 0, 1, 1}});
    new_words = old_words;
    new_words[5000].text = "W5000";
    auto result = compare(old_words, new_words);
    ASSERT_EQ(result.changes.size(), 1u);
    EXPECT_EQ(result.changes[0].kind, ChangeKind::Replacement);
    EXPECT_EQ(result.changes[0].old_side.text, "w5000");
    EXPECT_EQ(result.changes[0].new_side.text, "W5000");
    EXPECT_EQ(result.changes[0].old_side.page, 10u);
}

TEST(Compare, LargeMiddlesSplitAtUniqueWords) {
    std::vector<Word> old_words, new_words;
    for (int i = 0; i < 6000; ++i) old_words.push_back(Word{"w" + std::to_string(i), 0, {}});
    new_words = old_words;
    new_words[0].text = "first";
    new_words[3000].text = "middle";
    new_words[5999].text = "last";
    new_words.insert(new_words.begin() + 4000, Word{"w10", 0, {}}); // repeated: no anchor
    auto result = compare(old_words, new_words);
    ASSERT_EQ(result.changes.size(), 4u);
    EXPECT_EQ(result.changes[0].new_side.text, "first");
    EXPECT_EQ(result.changes[1].new_side.text, "middle");
    EXPECT_EQ(result.changes[2].kind, ChangeKind::Insertion);
    EXPECT_EQ(result.changes[2].new_side.text, "w10");
    EXPECT_EQ(result.changes[3].old_side.text, "w5999");
}

TEST(Compare, LargeMiddleWithoutUniqueWordsIsOneReplacement) {
    auto old_words = repeated({"a", "b"}, 1000);
    auto new_words = repeated({"b", "a"}, 1000);
    auto result = compare(old_words, new_words);
    ASSERT_EQ(result.changes.size(), 1u);
    EXPECT_EQ(result.changes[0].kind, ChangeKind::Replacement);
    EXPECT_EQ(result.changes[0].old_side.text.size(), 2000u * 2 - 1);
}

TEST(CompareSide, LineBoxes) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        Box second;        // the first word is {0, 100, 10, 110}
        std::size_t boxes; // line boxes after the second word
        Box first_box;     // the first line box afterwards
    };
    const Box first{0, 100, 10, 110};
    const Case cases[] = {
        {"joins on the same line", {15, 101, 25, 111}, 1, {0, 100, 25, 111}},
        // h = 10: a gap of 2 * max(h, 4) = 20 is too far, just under joins.
        {"gap just under the limit", {29.9, 100, 35, 110}, 1, {0, 100, 35, 110}},
        {"gap at the limit", {30, 100, 35, 110}, 2, first},
        // Same line: |dy| < 0.5 * max(h, 1).
        {"top 4.9 lower", {12, 104.9, 20, 114.9}, 1, {0, 100, 20, 114.9}},
        {"top 5 lower", {12, 105, 20, 115}, 2, first},
        // Not to the left: x0 >= box.x0 - 1.
        {"one unit left", {-1, 100, 5, 110}, 1, {-1, 100, 10, 110}},
        {"further left", {-1.5, 100, 5, 110}, 2, first},
        // A tiny word still gets a gap of 2 * 4 and a line tolerance of 0.5.
        {"tiny word close", {17.9, 100, 18, 100.1}, 1, {0, 100, 18, 110}},
        {"tiny word off the line", {12, 100.5, 13, 100.6}, 2, first},
        {"NaN left edge fails", {nan, 100, 20, 110}, 2, first},
        {"NaN right edge keeps the box's", {12, 100, nan, 110}, 1, {0, 100, 10, 110}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Word a{"a", 0, first}, b{"b", 7, c.second};
        const Word* list[] = {&a, &b};
        Side s = side(list, nullptr);
        EXPECT_EQ(s.text, "a b");
        EXPECT_EQ(s.page, 0u);
        EXPECT_FALSE(s.at);
        ASSERT_EQ(s.rects.size(), c.boxes);
        for (int k = 0; k < 4; ++k) EXPECT_DOUBLE_EQ(s.rects[0][k], c.first_box[k]) << k;
    }
}

TEST(CompareSide, OnlyTheLastBoxIsContinued) {
    Word a{"a", 0, {0, 100, 10, 110}}, b{"b", 0, {0, 120, 10, 130}}, c{"c", 1, {12, 100, 20, 110}};
    const Word* list[] = {&a, &b, &c};
    Side s = side(list, nullptr);
    EXPECT_EQ(s.rects.size(), 3u);
    EXPECT_EQ(s.page, 0u);
}

TEST(CompareSide, EmptySideTakesTheAnchor) {
    Word anchor{"z", 3, {1, 2, 3, 4}};
    Side s = side({}, &anchor);
    ASSERT_TRUE(s.at);
    EXPECT_EQ(*s.at, anchor.rect);
    EXPECT_EQ(s.page, 3u);
    EXPECT_TRUE(s.text.empty());
    EXPECT_TRUE(s.rects.empty());
}

TEST(Compare, ChangeAcrossAPageBreakKeepsTheFirstPage) {
    std::vector<Word> old_words = {{"a", 0, {0, 700, 8, 710}},
                                   {"b", 0, {10, 700, 18, 710}},
                                   {"c", 1, {0, 50, 8, 60}},
                                   {"d", 1, {10, 50, 18, 60}}};
    std::vector<Word> new_words = {old_words[0], old_words[3]};
    auto result = compare(old_words, new_words);
    ASSERT_EQ(result.changes.size(), 1u);
    const Side& s = result.changes[0].old_side;
    EXPECT_EQ(s.page, 0u);
    EXPECT_EQ(s.text, "b c");
    ASSERT_EQ(s.rects.size(), 2u);
    EXPECT_EQ(s.rects[1], (Box{0, 50, 8, 60}));
    EXPECT_EQ(result.changes[0].new_side.page, 1u); // the anchor "d"
}

} // namespace
} // namespace quillery::compare
