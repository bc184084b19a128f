// The hint tables as the linearization checker's decoders read them back,
// and the hint stream objects byte for byte.
#include <gtest/gtest.h>

#include <string>

#include "cos/vo_linearization_check_records.hpp"
#include "cos/vo_linearized_writer_hints.hpp"

namespace quillery::cos::linearized {
namespace {

std::string text(const ByteVector& v) {
    return std::string(v.begin(), v.end());
}

struct Decoded {
    linearization::PageHints pages;
    linearization::GroupHints groups;
};

Decoded decode(const HintData& h, std::size_t pages) {
    const ByteSpan all(h.data);
    auto p = linearization::page_hints(all.first(h.shared_offset), pages);
    EXPECT_TRUE(p) << p.error().text();
    auto g = linearization::group_hints(all.subspan(h.shared_offset));
    EXPECT_TRUE(g) << g.error().text();
    return {p.value_or(linearization::PageHints{}), g.value_or(linearization::GroupHints{})};
}

TEST(LinearizedHints, OnePageWithoutSharedObjects) {
    HintInput in;
    in.page_objects = {3};
    in.page_lengths = {500};
    in.content_offsets = {120};
    in.content_lengths = {80};
    in.shared_refs = {{}};
    in.group_lengths = {200, 220, 80};
    in.first_page_entries = 3;
    auto h = hints(in);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->shared_offset, 56u); // 36 + 4 * 5
    EXPECT_EQ(h->data.size(), 56u + 24 + 3 * 4 + 1);
    const Decoded d = decode(*h, 1);
    EXPECT_EQ(d.pages.objects, std::vector<std::uint64_t>{3});
    EXPECT_EQ(d.pages.shared, std::vector<std::vector<std::uint32_t>>{{}});
    EXPECT_EQ(d.groups.first_page_groups, 3u);
    EXPECT_EQ(d.groups.lengths.size(), 3u);
    EXPECT_EQ(d.groups.first_shared_number, 0u);
    EXPECT_EQ(d.groups.first_shared_location, 0u);
}

TEST(LinearizedHints, ColumnsHoldDifferencesFromTheLeastValues) {
    HintInput in;
    in.page_objects = {4, 2, 7};
    in.page_lengths = {900, 300, 1200};
    in.content_offsets = {100, 0, 50}; // the second page has no content
    in.content_lengths = {400, 0, 700};
    in.shared_refs = {{}, {0, 4}, {1}};
    in.group_lengths = {10, 20, 30, 40, 50, 60, 70, 80, 90}; // nine groups
    in.first_page_entries = 4;
    in.first_page_location = 777;
    in.first_shared_number = 12;
    in.first_shared_location = 4321;
    auto h = hints(in);
    ASSERT_TRUE(h);
    const ByteSpan all(h->data);
    // Header items as written: least values and 32-bit widths.
    EXPECT_EQ(all[3], 2);                               // least object count
    EXPECT_EQ(all[9], 32);                              // bits for the object count difference
    for (int i = 16; i < 20; ++i) EXPECT_EQ(all[i], 0); // least content offset
    EXPECT_EQ(h->shared_offset, 36u + 4 * (5 * 3 + 3));
    // Two zero flag bytes follow the nine group lengths.
    EXPECT_EQ(h->data.size(), h->shared_offset + 24 + 9 * 4 + 2);
    EXPECT_EQ(h->data[h->data.size() - 1], 0);
    EXPECT_EQ(h->data[h->data.size() - 2], 0);

    const Decoded d = decode(*h, 3);
    EXPECT_EQ(d.pages.objects, (std::vector<std::uint64_t>{4, 2, 7}));
    EXPECT_EQ(d.pages.lengths, (std::vector<std::uint64_t>{900, 300, 1200}));
    EXPECT_EQ(d.pages.content_offsets, (std::vector<std::uint64_t>{100, 0, 50}));
    EXPECT_EQ(d.pages.content_lengths, (std::vector<std::uint64_t>{400, 0, 700}));
    EXPECT_EQ(d.pages.shared, (std::vector<std::vector<std::uint32_t>>{{}, {0, 4}, {1}}));
    EXPECT_EQ(d.pages.first_page_position, 777u);
    EXPECT_EQ(d.groups.first_shared_number, 12u);
    EXPECT_EQ(d.groups.first_shared_location, 4321u);
    EXPECT_EQ(d.groups.first_page_groups, 4u);
    EXPECT_EQ(d.groups.lengths.front(), 10u);
    EXPECT_EQ(d.groups.objects, std::vector<std::uint64_t>(9, 1));
}

TEST(LinearizedHints, PlaceholdersAndFinalValuesHaveTheSameLength) {
    HintInput in;
    in.page_objects = {2, 2};
    in.page_lengths = {10, 20};
    in.content_offsets = {0, 0};
    in.content_lengths = {0, 0};
    in.shared_refs = {{}, {1}};
    in.group_lengths = {5, 5, 7};
    in.first_page_entries = 2;
    const auto first = hints(in);
    in.first_page_location = 0xFFFFFFFF;
    in.first_shared_number = 0xFFFFFFFF;
    in.first_shared_location = 0xFFFFFFFF;
    const auto second = hints(in);
    ASSERT_TRUE(first && second);
    ASSERT_EQ(first->data.size(), second->data.size());
    std::size_t differing = 0;
    for (std::size_t i = 0; i < first->data.size(); ++i)
        differing += first->data[i] != second->data[i];
    EXPECT_EQ(differing, 12u); // page table item 2, shared table items 1 and 2
}

TEST(LinearizedHints, CountsBeyond32BitsAreRefused) {
    HintInput in;
    in.page_objects = {std::uint64_t{1} << 32};
    in.page_lengths = {1};
    in.content_offsets = {0};
    in.content_lengths = {0};
    in.shared_refs = {{}};
    in.group_lengths = {1};
    in.first_page_entries = 1;
    auto h = hints(in);
    ASSERT_FALSE(h);
    EXPECT_EQ(h.error().text(),
              "fast web view: fast web view is limited to 4 GiB and 32-bit hint values");

    in.page_objects = {0xFFFFFFFF};
    EXPECT_TRUE(hints(in));
    in.first_page_entries = std::uint64_t{1} << 32;
    EXPECT_FALSE(hints(in));
}

TEST(LinearizedHints, HintStreamObjects) {
    const ByteVector data{1, 2, 3};
    EXPECT_EQ(text(hint_stream(7, data, 56)),
              std::string("7 0 obj\n<</Length 0000000003 /S 0000000056>>\nstream\n\x01\x02\x03"
                          "\nendstream\nendobj\n"));
    EXPECT_EQ(text(hint_stream(8, ByteSpan(data).first(1), std::nullopt)),
              std::string("8 0 obj\n<</Length 0000000001>>\nstream\n\x01\nendstream\nendobj\n"));
}

} // namespace
} // namespace quillery::cos::linearized
