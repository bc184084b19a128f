#include <gtest/gtest.h>

#include "i18n/display_registry.hpp"
#include "i18n/translate.hpp"

namespace quillery::i18n {
namespace {

Lang lang(std::string_view code) { return *Lang::from_code(code); }

TEST(PluralRules, FormIndexPerLanguage) {
    struct Case {
        PluralRule rule;
        std::vector<std::pair<std::uint64_t, unsigned>> counts;
    };
    const Case cases[] = {
        {plural_one_other, {{0, 1}, {1, 0}, {2, 1}}},
        {plural_fr, {{0, 0}, {1, 0}, {2, 1}}},
        {plural_cs, {{0, 2}, {1, 0}, {2, 1}, {4, 1}, {5, 2}}},
        {plural_ro, {{0, 1}, {1, 0}, {19, 1}, {20, 2}, {101, 1}, {120, 2}}},
        {plural_sl, {{1, 0}, {2, 1}, {3, 2}, {4, 2}, {5, 3}, {101, 0}, {102, 1}}},
        {plural_russian, {{1, 0}, {2, 1}, {5, 2}, {11, 2}, {21, 0}, {22, 1}, {112, 2}}},
        {plural_polish, {{1, 0}, {2, 1}, {5, 2}, {12, 2}, {22, 1}, {25, 2}, {21, 2}}},
        {plural_lithuanian, {{1, 0}, {2, 1}, {10, 2}, {11, 2}, {12, 2}, {21, 0}, {22, 1}}},
        {plural_arabic, {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {11, 4}, {100, 5}, {102, 5}, {110, 3}}},
        {plural_none, {{0, 0}, {1, 0}, {7, 0}}},
    };
    for (const Case& c : cases)
        for (const auto& [n, form] : c.counts) EXPECT_EQ(c.rule(n), form) << n;
}

TEST(Fmt, Placeholders) {
    EXPECT_EQ(fmt("Opened {n} days ago", {{"n", "3"}}), "Opened 3 days ago");
    EXPECT_EQ(fmt("{a} and {missing}", {{"a", "x"}}), "x and {missing}");
    EXPECT_EQ(fmt("tail {open", {{"open", "no"}}), "tail {open");
    EXPECT_EQ(fmt("{a}{a}", {{"a", "{a}"}, {"a", "second"}}), "{a}{a}");
}

TEST(Trn, EnglishAndFallbackToTheEnglishRule) {
    EXPECT_EQ(trn(Lang::english(), 1, "{n} page", "{n} pages"), "1 page");
    EXPECT_EQ(trn(Lang::english(), 0, "{n} page", "{n} pages"), "0 pages");
    // No plural row in Russian: the English rule decides, 21 is plural.
    EXPECT_EQ(trn(lang("ru"), 21, "{n} unknown", "{n} unknowns"), "21 unknowns");
    EXPECT_EQ(trn(Lang::english(), 2, "{n} in {list}", "{n} in {list}"), "2 in {list}");
}

TEST(Trn, ArabicFormsFromTheCatalogue) {
    const ScopedLanguage scope(lang("ar"));
    const Lang ar = lang("ar");
    const auto* forms = ar.catalog().plural("{n} page", "{n} pages");
    ASSERT_NE(forms, nullptr);
    ASSERT_EQ(forms->size(), 6U);
    const std::pair<std::uint64_t, unsigned> cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {11, 4}, {100, 5}};
    for (const auto& [n, form] : cases)
        EXPECT_EQ(trn(ar, n, "{n} page", "{n} pages"),
                  fmt((*forms)[form], {{"n", std::to_string(n)}}))
            << n;
    // fmt in a right-to-left interface registers what it fills in.
    EXPECT_TRUE(is_display_text(trn(ar, 3, "{n} page", "{n} pages")));
}

TEST(Translate, EnglishAndMissingRows) {
    EXPECT_EQ(t("Open"), "Open");
    const ScopedLanguage scope(lang("ar"));
    EXPECT_EQ(t("A text nobody translated"), "A text nobody translated");
    EXPECT_NE(t("Ready"), "Ready");
}

TEST(Labels, ActionAndCommandLabels) {
    EXPECT_EQ(action_label("Insert pages from a.pdf"), "Insert pages from a.pdf");
    EXPECT_EQ(action_label("Delete 3 fields"), "Delete 3 fields");
    EXPECT_EQ(action_label("Delete +1 fields"), "Delete 1 field");
    EXPECT_EQ(action_label("Delete -1 fields"), "Delete -1 fields");
    EXPECT_EQ(command_label("Undo Change Title"), "Undo Change Title");
    EXPECT_EQ(edit_label(EditLabel::with("Change {key}", "Author")), "Change Author");
    EXPECT_EQ(edit_label(EditLabel::with("{batch}", "Rotate pages")), "Rotate pages");
    EXPECT_EQ(EditLabel::with("Close} {x", "v").text, "Close} {x");
}

TEST(Labels, PolishDeleteCounts) {
    const ScopedLanguage scope(lang("pl"));
    // Without a Polish plural row the English forms come back; the index rule
    // is checked in PluralRules.
    EXPECT_EQ(action_label("Delete 22 fields"), "Delete 22 fields");
}

TEST(Labels, CaseHelpers) {
    {
        const ScopedLanguage scope(lang("tr"));
        EXPECT_EQ(in_sentence("Insert"), "\u0131nsert");
        EXPECT_EQ(upper_label("Open"), "OPEN");
    }
    {
        const ScopedLanguage scope(lang("de"));
        EXPECT_EQ(in_sentence("Neue Datei"), "Neue Datei");
    }
    EXPECT_EQ(in_sentence("Open File"), "open file");
    EXPECT_EQ(upper_label("General"), "GENERAL");
}

TEST(Logical, MapsDisplayTextBack) {
    EXPECT_EQ(logical("Plain"), "Plain");
    const ScopedLanguage scope(lang("ar"));
    const std::string shown(t("Version {version}"));
    const std::string back = logical(shown);
    EXPECT_TRUE(back.ends_with("{version}")) << back;
    EXPECT_EQ(logical("Latin only"), "Latin only");
}

TEST(DisplayRegistry, DynamicRegistryIsBounded) {
    for (std::size_t i = 0; dynamic_text_count() < DYNAMIC_TEXT_LIMIT; ++i)
        register_dynamic_text("ملف " + std::to_string(i) + " x");
    EXPECT_EQ(dynamic_text_count(), DYNAMIC_TEXT_LIMIT);
    register_dynamic_text("ملف 1 x"); // already held
    EXPECT_EQ(dynamic_text_count(), DYNAMIC_TEXT_LIMIT);
    register_dynamic_text("ملف جديد");
    EXPECT_EQ(dynamic_text_count(), 1U);
    register_dynamic_text("latin only");
    EXPECT_FALSE(is_display_text("latin only"));
    EXPECT_TRUE(has_rtl_for_rewrap("\uFEFE"));
}

} // namespace
} // namespace quillery::i18n

namespace quillery::i18n {
namespace {

TEST(Labels, ArabicUndoAndDelete) {
    const ScopedLanguage scope(*Lang::from_code("ar"));
    const std::string undo = command_label("Undo Change Title");
    // The catalogue holds display text; its logical form names the action.
    EXPECT_EQ(logical(std::string(t("Undo {action}"))), "تراجع عن {action}");
    EXPECT_NE(undo.find(std::string(t("Title"))), std::string::npos) << undo;
    EXPECT_NE(action_label("Delete 2 fields"), "Delete 2 fields");
    EXPECT_EQ(key_name("Space"), std::string_view(*Lang::from_code("ar")->catalog().contextual("key", "Space")));
    EXPECT_EQ(key_name("F13"), "F13");
}

} // namespace
} // namespace quillery::i18n
