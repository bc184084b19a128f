// The command search over the engine's real command table, in English and
// Arabic, and edit labels of the engine in the interface language.
#include <gtest/gtest.h>

#include "engine/commands.hpp"
#include "i18n/translate.hpp"
#include "ui_support/command_search.hpp"
#include "ui_support/engine_labels.hpp"
#include "ui_support/search_text.hpp"

namespace quillery::ui_support {
namespace {

search::Index command_index() {
    const i18n::ScopedLanguage ar(*i18n::Lang::from_code("ar"));
    std::vector<search::Entry> entries;
    for (const engine::commands::CommandSpec& c : engine::commands::all()) {
        search::Entry e;
        e.id = std::string(c.id);
        e.title.en = std::string(c.label);
        // The Arabic title in logical order, as typed.
        e.title.ar = i18n::logical(i18n::t(c.label));
        e.icon = std::string(c.icon);
        if (c.shortcut) e.shortcut = c.shortcut->label(false);
        entries.push_back(std::move(e));
    }
    return search::Index(std::move(entries));
}

std::string best(const search::Index& index, std::string_view query) {
    const auto groups = index.search(query, 12, {});
    if (groups.empty()) return "-";
    return index.entries()[groups[0].hits[0].entry].id;
}

TEST(EngineCommands, EnglishQueriesFindTheCommand) {
    const search::Index index = command_index();
    ASSERT_GT(index.entries().size(), 20U);
    EXPECT_EQ(best(index, "open…"), "file.open");
    EXPECT_EQ(best(index, "Open"), "file.open");
    // Typed with the Arabic layout active: o p e n.
    EXPECT_EQ(best(index, search::qwerty_to_arabic("open")), "file.open");
}

TEST(EngineLabels, TranslatedInTheInterfaceLanguage) {
    const engine::Label change = engine::Label::with("Change {key}", "Author");
    EXPECT_EQ(edit_label(change), "Change Author");
    const i18n::ScopedLanguage ar(*i18n::Lang::from_code("ar"));
    const std::string shown = edit_label(change);
    EXPECT_NE(shown, "Change Author");
    EXPECT_NE(shown.find("Author"), std::string::npos) << shown;
    EXPECT_EQ(edit_label(engine::Label::plain("Rotate pages")), "Rotate pages");
}

} // namespace
} // namespace quillery::ui_support
