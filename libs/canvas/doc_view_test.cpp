#include <gtest/gtest.h>

#include "canvas/doc_view.hpp"
#include "canvas/test_support.hpp"

namespace quillery::canvas {
namespace {

using namespace testing_support;

TEST(DocViewLifecycle, NewViewHasNoRequests) {
    const DocView v = view_of(4, ViewDefaults{.zoom = 2, .fit = Fit::None, .continuous = false});
    EXPECT_EQ(v.page_input, "1");
    EXPECT_TRUE(v.view_rect.is_empty());
    EXPECT_FALSE(v.scroll_to || v.dest_target || v.zoom_anchor || v.find || v.selection);
    EXPECT_EQ(v.zoom, 2.0f);
    EXPECT_FALSE(v.continuous);
    EXPECT_EQ(v.page_count, 4u);
    EXPECT_EQ(v.page_heights, (std::vector<float>(4, 792)));
    EXPECT_EQ(v.raster_memory(), RasterMemory{});
}

TEST(DocViewLifecycle, FewerPagesClampThePageAndTheSelection) {
    DocView v = view_of(10);
    v.page = 8;
    v.selected_pages = {1, 7, 9};
    v.selection_anchor = 9;
    v.document_changed(letter_pages(5));
    EXPECT_EQ(v.page, 4u);
    EXPECT_EQ(v.selected_pages, (std::set<std::size_t>{1}));
    EXPECT_FALSE(v.selection_anchor);
    EXPECT_FALSE(v.scroll_to);
    EXPECT_TRUE(v.queue_reset);

    v.document_changed({});
    EXPECT_EQ(v.page, 0u);
    EXPECT_EQ(v.page_count, 0u);
}

TEST(DocViewLifecycle, PageChangedWithoutTexturesStillForgetsThePage) {
    DocView v = view_of(3);
    v.texts[1] = text_of_lines({"a"});
    v.errors[1] = "bad";
    v.slow_pages.insert(1);
    v.requested.push_back({});
    v.page_changed(1);
    EXPECT_TRUE(v.pages.empty());
    EXPECT_FALSE(v.texts.contains(1));
    EXPECT_TRUE(v.errors.empty());
    EXPECT_TRUE(v.slow_pages.empty());
    EXPECT_TRUE(v.requested.empty());
}

TEST(DocViewLifecycle, PageChangedKeepsTheTilesOfOneKeyAsStale) {
    DocView v = view_of(3);
    v.pages[1] = {fake_texture(10, 10), 65536};
    v.tiles[{1, 65536, 0, 0}] = fake_texture(8, 8);
    v.tiles[{1, 131072, 0, 0}] = fake_texture(8, 8);
    v.tiles[{1, 131072, 8, 0}] = fake_texture(8, 8);
    v.tiles[{2, 65536, 0, 0}] = fake_texture(8, 8);
    v.selection = std::pair{Selection{Selection::Glyphs{0, 1}}, std::size_t{1}};
    v.page_changed(1);
    EXPECT_EQ(v.pages[1].key, KEY_OUT_OF_DATE);
    EXPECT_EQ(v.tiles.size(), 3u); // the largest key of page 1 stays, page 2 untouched
    EXPECT_EQ(v.stale_tiles, (std::set<TileKey>{{1, 131072, 0, 0}, {1, 131072, 8, 0}}));
    EXPECT_TRUE(v.page_out_of_date(1));
    EXPECT_FALSE(v.selection);
}

TEST(DocViewLifecycle, InvalidateKeepsPagesAndThumbnailsButDropsTilesAndGrid) {
    DocView v = view_of(3);
    v.pages[0] = {fake_texture(10, 10), 65536};
    v.thumbnails[0] = {fake_texture(4, 4), KEY_THUMBNAIL};
    v.tiles[{0, 65536, 0, 0}] = fake_texture(8, 8);
    v.grid_images[0] = {4, fake_texture(4, 4)};
    v.find = found_x();
    v.invalidate_content();
    EXPECT_EQ(v.pages[0].key, KEY_OUT_OF_DATE);
    EXPECT_TRUE(v.page_raster(0));
    EXPECT_TRUE(v.stale_thumbnails.contains(0));
    EXPECT_TRUE(v.tiles.empty());
    EXPECT_TRUE(v.grid_images.empty());
    EXPECT_TRUE(v.find->matches.empty());
    EXPECT_FALSE(v.find->current);
    EXPECT_EQ(v.find->query, "x");
}

TEST(DocViewLifecycle, ReplacedKeepsWhatTheUserSetAndShowsTheLabel) {
    DocView v = view_of(10);
    v.zoom = 1.75f;
    v.go_to_page(8);
    v.find = searching("needle");
    v.selection = std::pair{Selection{Selection::Glyphs{0, 1}}, std::size_t{8}};
    v.selected_pages = {2};
    v.pages[8] = {fake_texture(10, 10), 65536};
    PageList shorter = letter_pages(5);
    shorter[4].label = "iv";
    v.document_replaced(shorter);
    EXPECT_EQ(v.zoom, 1.75f);
    EXPECT_EQ(v.page, 4u);
    EXPECT_EQ(v.back, (std::vector<std::size_t>{0}));
    EXPECT_EQ(v.find->query, "needle");
    EXPECT_FALSE(v.selection);
    EXPECT_TRUE(v.selected_pages.empty());
    EXPECT_EQ(v.page_input, "iv");
    EXPECT_TRUE(v.page_input_changed);
    EXPECT_EQ(v.pages[8].key, KEY_OUT_OF_DATE); // kept on screen until a new raster
    EXPECT_EQ(v.doc, (DocId{7}));
}

TEST(DocViewLifecycle, PageInputIdentityIsStableAndNonZero) {
    EXPECT_EQ(page_input_id(DocId{1}), page_input_id(DocId{1}));
    EXPECT_NE(page_input_id(DocId{1}), page_input_id(DocId{2}));
    EXPECT_NE(page_input_id(DocId{0}), 0u);
}

} // namespace
} // namespace quillery::canvas
