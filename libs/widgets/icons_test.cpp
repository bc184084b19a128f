#include "widgets/icons.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

namespace quillery::widgets {
namespace {

constexpr std::string_view plain_square =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" stroke="currentColor" )"
    R"(stroke-width="2" fill="none"><rect x="2" y="2" width="20" height="20"/></svg>)";

TEST(IconSet, RecoloursRestrokesAndFallsBack) {
    std::array<IconSource, 2> table{{{"square", plain_square}, {"bad", "\xff<svg/>"}}};
    SvgIconSet set(table, {"#ffffff", "1.75"}, "bytes://icons/", "square");
    auto s = set.source("square");
    EXPECT_EQ(s.uri, "bytes://icons/square.svg");
    EXPECT_NE(s.bytes->find(R"(stroke="#ffffff")"), std::string::npos);
    EXPECT_NE(s.bytes->find(R"(stroke-width="1.75")"), std::string::npos);
    EXPECT_EQ(s.bytes->find("currentColor"), std::string::npos);

    auto missing = set.source("no-such-icon");
    EXPECT_EQ(missing.uri, "bytes://icons/no-such-icon.svg");
    EXPECT_EQ(*missing.bytes, *s.bytes);
    EXPECT_EQ(*set.source("bad").bytes, "\xEF\xBF\xBD<svg/>"); // invalid UTF-8 replaced

    SvgIconSet bare(table, {"red", std::nullopt}, "p/", "nothing");
    EXPECT_TRUE(bare.source("zzz").bytes->empty());
    EXPECT_NE(bare.source("square").bytes->find(R"(stroke-width="2")"), std::string::npos);
}

TEST(IconSet, NamesAreTheListedOnesInThreeFamilies) {
    std::ifstream names(std::string(std::getenv("QUILLERY_SOURCE_DIR") ? std::getenv("QUILLERY_SOURCE_DIR") : ".") +
                        "/libs/widgets/icon_names.txt");
    std::vector<std::string> listed;
    for (std::string line; std::getline(names, line);)
        if (!line.empty() && line[0] != '#')
            listed.push_back(line);
    ASSERT_EQ(listed.size(), icon_count);
    std::set<std::string_view> unique;
    std::size_t t = 0, p = 0;
    for (std::size_t i = 0; i < icon_count; ++i) {
        EXPECT_EQ(icon_table[i].name, listed[i]);
        unique.insert(icon_table[i].name);
        t += icon_table[i].name.starts_with("tool-t-");
        p += icon_table[i].name.starts_with("tool-p-");
    }
    EXPECT_EQ(unique.size(), icon_count);
    EXPECT_EQ(t, 135U);
    EXPECT_EQ(p, 25U);
    EXPECT_EQ(white_icons().size(), icon_count);
}

TEST(IconSet, EveryIconResolvesAndDraws) {
    if (icon_sources_missing != 0)
        GTEST_SKIP() << icon_sources_missing
                     << " icon sources are missing: the icon packages were not installed when the "
                        "build was configured (offline)";
    IconAtlas atlas(white_icons());
    for (const IconSource& src : icon_table) {
        auto s = white_icons().source(src.name);
        EXPECT_EQ(s.bytes->find("currentColor"), std::string::npos) << src.name;
        auto e = atlas.get(src.name, 24);
        ASSERT_TRUE(e) << src.name;
        // something is drawn, and only in white
        std::size_t covered = 0;
        const auto& px = atlas.pages()[e->page].pixels;
        for (int y = e->y; y < e->y + e->h; ++y)
            for (int x = e->x; x < e->x + e->w; ++x) {
                const std::uint8_t* p4 = &px[(std::size_t(y) * IconAtlas::page_side + x) * 4];
                if (p4[3] > 0) {
                    ++covered;
                    EXPECT_EQ(p4[0], 255) << src.name;
                }
            }
        EXPECT_GT(covered, 10U) << src.name;
        EXPECT_LT(covered, 24U * 24U) << src.name;
    }
    EXPECT_EQ(atlas.entries(), icon_count);
    // a second request is the same entry; an unknown name is the square
    auto a = atlas.get("search", 24);
    auto b = atlas.get("search", 24);
    EXPECT_EQ(a->x, b->x);
    auto sq = atlas.get("square", 16);
    auto unknown = atlas.get("no-such-icon", 16);
    EXPECT_EQ(sq->x, unknown->x);
    EXPECT_EQ(sq->y, unknown->y);
}

TEST(IconSet, MirroringAndToolIcons) {
    EXPECT_TRUE(mirrored_in_rtl("chevron-right"));
    EXPECT_FALSE(mirrored_in_rtl("chevron-up"));
    EXPECT_EQ(tool_name("page.cut", "x"), "tool-t-cut");
    EXPECT_EQ(tool_name("edit.undo", "x"), "undo-2");
    EXPECT_EQ(tool_name("no.such.tool", "scissors"), "scissors");
    EXPECT_EQ(tool_name("PAGE.CUT", "x"), "x");
    EXPECT_EQ(tool_name("comment.square", "x"), "square");
    EXPECT_EQ(tool_name("form.export_data", "x"), "tool-t-database-export");
    EXPECT_EQ(tool_name("workflow:bookmark-outdent", "x"), "tool-p-text-outdent");
}

TEST(IconSet, EveryToolIdHasAnIconOfItsOwn) {
    // every mapped icon is in the set, no two ids share one, only the eight
    // directional ones mirror, and only comment.square uses the fallback
    std::set<std::string_view> seen;
    std::size_t mirrored = 0;
    for (const auto& [id, icon] : tool_icon_table()) {
        EXPECT_TRUE(white_icons().contains(icon)) << id;
        EXPECT_TRUE(seen.insert(icon).second) << icon;
        mirrored += mirrored_in_rtl(icon);
        EXPECT_EQ(icon == "square", id == "comment.square") << id;
        EXPECT_EQ(tool_name(id, "zzz"), icon);
    }
    EXPECT_EQ(mirrored, 8U);
    EXPECT_EQ(seen.size(), 244U);
}

TEST(IconSet, RasteriserRefusesBadInput) {
    EXPECT_TRUE(rasterise_svg("not svg at all", 16).empty());
    EXPECT_TRUE(rasterise_svg(plain_square, 0).empty());
    EXPECT_TRUE(rasterise_svg(plain_square, 100000).empty());
    auto img = rasterise_svg(plain_square, 24);
    ASSERT_EQ(img.size(), 24U * 24U * 4U);
    // the outline is drawn, the middle left empty
    EXPECT_GT(img[(2 * 24 + 12) * 4 + 3], 100);
    EXPECT_EQ(img[(12 * 24 + 12) * 4 + 3], 0);
}

} // namespace
} // namespace quillery::widgets
