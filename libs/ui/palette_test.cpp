#include "ui/palette.hpp"

#include <gtest/gtest.h>

namespace quillery::ui {
namespace {

bool always(const engine::commands::CommandSpec&) { return true; }

TEST(Palette, EmptyQueryListsEnabledCommandsInTableOrder) {
    auto enabled = [](const engine::commands::CommandSpec& c) { return c.enable.rule == engine::commands::EnableRule::Always; };
    const auto hits = palette_hits("  ", enabled);
    ASSERT_EQ(hits.size(), kPaletteHits);
    std::vector<std::string> expected;
    for (const auto& c : engine::commands::all())
        if (enabled(c) && expected.size() < kPaletteHits) expected.emplace_back(c.id);
    for (std::size_t i = 0; i < hits.size(); ++i) {
        EXPECT_EQ(hits[i].id, expected[i]);
        EXPECT_TRUE(hits[i].available);
    }
}

TEST(Palette, LabelsBeforeIdsAndShortcutsAsSecondText) {
    auto hits = palette_hits("About", always);
    ASSERT_FALSE(hits.empty());
    EXPECT_EQ(hits[0].id, "help.about");
    EXPECT_EQ(hits[0].secondary, "Help");
    hits = palette_hits("open…", always);
    ASSERT_FALSE(hits.empty());
    EXPECT_EQ(hits[0].id, "file.open");
    EXPECT_EQ(hits[0].secondary, "Ctrl+O");
    // Only the id matches: found, with the id's extra cost.
    hits = palette_hits("help.about", always);
    ASSERT_FALSE(hits.empty());
    EXPECT_EQ(hits[0].id, "help.about");
    EXPECT_GE(hits[0].score, kIdPenalty);
    EXPECT_TRUE(palette_hits("zzzzqqq", always).empty());
}

TEST(Palette, DisabledCommandsFollowEnabledOnesOfTheSameScore) {
    auto enabled = [](const engine::commands::CommandSpec& c) { return c.id != "file.open"; };
    const auto hits = palette_hits("", enabled);
    for (const auto& h : hits) EXPECT_NE(h.id, "file.open"); // pushed past the first twelve
}

} // namespace
} // namespace quillery::ui
