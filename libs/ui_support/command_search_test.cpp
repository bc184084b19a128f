#include <gtest/gtest.h>

#include "ui_support/command_search.hpp"

namespace quillery::ui_support::search {
namespace {

Entry entry(std::string id, std::string en, std::string ar = {}, Category c = Category::Commands,
            bool enabled = true) {
    Entry e;
    e.id = std::move(id);
    e.title = {std::move(en), std::move(ar)};
    e.category = c;
    e.enabled = enabled;
    return e;
}

TEST(TextScore, Levels) {
    struct Case {
        const char* q;
        const char* text;
        std::optional<std::int32_t> score;
    };
    const Case cases[] = {
        {"crop", "crop", 10000},   {"cro", "crop tool", 7994}, {"to cr", "crop tool", 5996},
        {"rop", "crop", 3999},     {"cpt", "crop tool", 1991}, {"x", "crop", std::nullopt},
        {"a", "", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(text_score(c.q, c.text), c.score) << c.q << " / " << c.text;
}

TEST(CommandSearch, EnabledDisabledAndSynonyms) {
    const Index index({entry("crop", "Crop"), entry("crop.off", "Crop", "", Category::Tools, false)});
    const auto groups = index.search("crop", 12, {});
    ASSERT_EQ(groups.size(), 2U);
    EXPECT_EQ(groups[0].hits[0], (Hit{0, 10000}));
    EXPECT_EQ(groups[1].hits[0], (Hit{1, 9400}));
    // Found through an Arabic alias of the vocabulary row "Crop Tool|Crop".
    const auto ar = index.search("اقتصاص", 12, {});
    ASSERT_FALSE(ar.empty());
    EXPECT_EQ(ar[0].hits[0], (Hit{0, 9300}));
}

TEST(CommandSearch, OtherKeyboardLayout) {
    const Index index({entry("crop", "Crop"), entry("save", "Save", "حفظ")});
    // c r o p typed with the Arabic layout active.
    const auto groups = index.search("ؤقخح", 12, {});
    ASSERT_FALSE(groups.empty());
    EXPECT_EQ(groups[0].hits[0], (Hit{0, 9800}));
    // p t / typed with the English layout active: the slash counts.
    const auto save = index.search("pt/", 12, {});
    ASSERT_FALSE(save.empty());
    EXPECT_EQ(save[0].hits[0], (Hit{1, 9800}));
}

TEST(CommandSearch, EmptyQueryListsRecentEntries) {
    const Index index({entry("x", "Ex"), entry("y", "Why")});
    EXPECT_TRUE(index.search("", 0, {"x"}).empty());
    const auto groups = index.search("  ", 6, {"x", "zz", "y", "x"});
    ASSERT_EQ(groups.size(), 1U);
    EXPECT_EQ(groups[0].category, Category::Recent);
    EXPECT_EQ(groups[0].hits, (std::vector<Hit>{{0, 120}, {1, 119}}));
    EXPECT_EQ(index.search("?!", 1, {"x", "y"})[0].hits.size(), 1U);
    EXPECT_TRUE(index.search("", 6, {"unknown"}).empty());
}

TEST(CommandSearch, QueryLengthLimit) {
    const Index index({entry("a", std::string(600, 'a'))});
    EXPECT_FALSE(index.search(std::string(512, 'a'), 5, {}).empty());
    EXPECT_TRUE(index.search(std::string(513, 'a'), 5, {}).empty());
}

TEST(CommandSearch, RecencyOrderAndGroups) {
    // Titles outside the vocabulary, so only the titles match.
    std::vector<Entry> entries = {entry("open", "Openx one", "", Category::Commands),
                                  entry("open2", "Openx two", "", Category::Commands),
                                  entry("menu", "Openx menu", "", Category::Menus),
                                  entry("help", "Openxing help", "", Category::Help)};
    const Index index(entries);
    std::vector<std::string> recent(130, "nothing");
    recent[0] = "open2";
    recent[125] = "open";
    const auto groups = index.search("openx", 12, recent);
    ASSERT_EQ(groups.size(), 3U);
    // The first recent position gives 120 points; position 125 gives nothing.
    EXPECT_EQ(groups[0].hits[0], (Hit{1, 7996 + 120}));
    EXPECT_EQ(groups[0].hits[1], (Hit{0, 7996}));
    // The other groups follow by their best score.
    EXPECT_EQ(groups[1].category, Category::Menus);
    EXPECT_EQ(groups[2].category, Category::Help);
}

TEST(CommandSearch, DetailOnlyMatchesStayWeak) {
    Entry e = entry("d", "Something");
    e.detail.en = "crop the page";
    const Index index({e});
    const auto groups = index.search("crop the page", 12, {});
    ASSERT_FALSE(groups.empty());
    EXPECT_EQ(groups[0].hits[0].score, 10000 / 3);
}

TEST(CommandSearch, EqualScoresKeepTheCallersOrder) {
    const Index index({entry("b", "Rotate"), entry("a", "Rotate")});
    const auto groups = index.search("rotate", 12, {});
    ASSERT_EQ(groups[0].hits.size(), 2U);
    EXPECT_EQ(groups[0].hits[0].entry, 0U);
}

} // namespace
} // namespace quillery::ui_support::search
