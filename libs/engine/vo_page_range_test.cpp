#include "engine/vo_page_range.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quillery::engine::vo_page_range {
namespace {

using ::testing::ElementsAreArray;

struct Good {
    const char* text;
    std::size_t pages;
    std::vector<std::size_t> want;
};

TEST(PageRange, SelectionsInFirstMentionOrder) {
    const Good cases[] = {
        {"", 5, {}},
        {"   ", 5, {}},
        {"  ", 0, {}},
        {":odd", 5, {0, 2, 4}},
        {":even", 5, {1, 3}},
        {"5-3", 5, {4, 3, 2}},
        {"3,1-4", 5, {2, 0, 1, 3}},
        {"x2", 4, {0, 2, 3}},
        {"x2,1-3", 4, {0, 2}},
        {"1-3,x2", 4, {0, 2}},
        {"1-4,x2-3:odd", 4, {0}},
        {"-", 4, {0, 1, 2, 3}},
        {"3-", 5, {2, 3, 4}},
        {"-2", 5, {0, 1}},
        {"r2-r1", 5, {3, 4}},
        {"z", 5, {4}},
        {"1;3", 5, {0, 2}},
        {"\xD9\xA1-\xD9\xA3", 5, {0, 1, 2}},          // Arabic-Indic digits
        {"1\xE2\x80\x93" "3", 5, {0, 1, 2}},            // en dash
        {"1\xD8\x8C" "3", 5, {0, 2}},                   // Arabic comma
        {" 2 - 3 : even ", 5, {1}},
    };
    for (const Good& c : cases) {
        auto got = parse(c.text, c.pages);
        ASSERT_TRUE(got) << c.text << ": " << got.error().text();
        EXPECT_THAT(*got, ElementsAreArray(c.want)) << c.text;
    }
}

struct Bad {
    std::string text;
    std::size_t pages;
    std::string message;
};

TEST(PageRange, ErrorsWithTheirMessages) {
    const std::string invalid_empty = "Invalid page selection: . Use 1-3, r1, z, :odd or x3-4.";
    const std::string limit = "The page selection exceeds the safety limit.";
    const std::string filter = "Use one final filter: :odd or :even.";
    const std::string none = "The page selection contains no pages.";
    const Bad cases[] = {
        {"7-3", 5, "Page 7 is outside this document (1 to 5)."},
        {"1,2,", 5, invalid_empty},
        {"x", 5, invalid_empty},
        {"1-3-5", 5, "Invalid page selection: 3-5. Use 1-3, r1, z, :odd or x3-4."},
        {"+1", 5, "Invalid page selection: +1. Use 1-3, r1, z, :odd or x3-4."},
        {"0", 5, "Page 0 is outside this document (1 to 5)."},
        {"r0", 5, "Page r0 is outside this document (1 to 5)."},
        {"1:odd:even", 5, filter},
        {"1-3:ODD", 5, filter},
        {"1-3:", 5, filter},
        {"Z", 5, "Invalid page selection: Z. Use 1-3, r1, z, :odd or x3-4."},
        {"R1", 5, "Invalid page selection: R1. Use 1-3, r1, z, :odd or x3-4."},
        {"X3", 5, "Invalid page selection: X3. Use 1-3, r1, z, :odd or x3-4."},
        {"1-2", 0, none},
        {":odd", 0, none},
        {"1", 0, "Page 1 is outside this document (1 to 0)."},
        {"z", 0, "Page z is outside this document (1 to 0)."},
        {"2:odd", 5, none},
        {std::string(16'385, '1'), 5, limit},
        {"1", 1'000'001, limit},
        {"1-1000000,1", 1'000'000, limit},
        {"99999999999999999999999", 5,
         "Invalid page selection: 99999999999999999999999. Use 1-3, r1, z, :odd or x3-4."},
    };
    for (const Bad& c : cases) {
        auto got = parse(c.text, c.pages);
        ASSERT_FALSE(got) << c.text.substr(0, 40);
        EXPECT_EQ(got.error().text(), c.message) << c.text.substr(0, 40);
    }
}

TEST(PageRange, MillionPagesFitTheBudget) {
    auto all = parse("1-1000000", 1'000'000);
    ASSERT_TRUE(all);
    EXPECT_EQ(all->size(), 1'000'000u);
}

TEST(PageRange, TokensAreCutOnlyWhenInvalid) {
    const std::string long_word(100, 'q');
    auto invalid = parse(long_word, 5);
    ASSERT_FALSE(invalid);
    EXPECT_EQ(std::get<RangeError::Invalid>(invalid.error().value()).token, std::string(80, 'q'));
    const std::string long_number = "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000007";
    auto outside = parse(long_number, 5);
    ASSERT_FALSE(outside);
    EXPECT_EQ(std::get<RangeError::Outside>(outside.error().value()).token, long_number);
}

TEST(PageRange, SaidUsesTheCatalogueThenFillsPlaceholders) {
    const RangeError error(RangeError::Outside{"9", 5});
    auto arabic = [](std::string_view english) -> std::optional<std::string> {
        if (english == "Page {token} is outside this document (1 to {count}).")
            return "الصفحة {token} خارج هذا المستند (من 1 إلى {count}).";
        return std::nullopt;
    };
    EXPECT_EQ(error.said(arabic), "الصفحة 9 خارج هذا المستند (من 1 إلى 5).");
    EXPECT_EQ(RangeError(RangeError::NoPages{}).said(arabic), "The page selection contains no pages.");
}

TEST(PageRange, NormalizeReplacesOnlyTheListedCharacters) {
    EXPECT_EQ(normalize("\xDB\xB4\xE2\x80\x94\xD9\xA9\xD8\x9B" "a"), "4-9;a");
}

TEST(PageRange, FilterPagesByParityAndOrientation) {
    std::vector<render::inspect::PageInfo> pages(6);
    for (auto& p : pages) p.width = 100, p.height = 200;
    pages[1].width = 300;  // landscape
    pages[3].width = 200;  // square
    EXPECT_THAT(filter_pages(pages, {0, 1, 2, 3, 4, 5}, Parity::EvenPages, Orientation::Any),
                ElementsAreArray({1u, 3u, 5u}));
    EXPECT_THAT(filter_pages(pages, {5, 9, 0, 0}, Parity::All, Orientation::Any),
                ElementsAreArray({5u, 0u, 0u}));
    EXPECT_THAT(filter_pages(pages, {1, 3}, Parity::All, Orientation::Portrait),
                ElementsAreArray({3u}));
    EXPECT_THAT(filter_pages(pages, {1, 3}, Parity::All, Orientation::Landscape),
                ElementsAreArray({1u}));
    EXPECT_TRUE(filter_pages(pages, {0, 2}, Parity::EvenPages, Orientation::Any).empty());
}

} // namespace
} // namespace quillery::engine::vo_page_range
