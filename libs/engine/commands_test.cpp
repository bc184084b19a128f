#include "engine/commands.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "engine/test_documents.hpp"

namespace quillery::engine::commands {
namespace {

TEST(CommandTable, HasEveryRecordOnce) {
    const auto table = all();
    ASSERT_EQ(table.size(), 279u);
    std::set<std::string_view> ids;
    int shortcuts = 0, outside_text_fields = 0, without_menu = 0;
    std::map<EnableRule, int> rules;
    for (const CommandSpec& c : table) {
        EXPECT_TRUE(ids.insert(c.id).second) << c.id;
        EXPECT_FALSE(c.label.empty());
        EXPECT_FALSE(c.icon.empty());
        shortcuts += c.shortcut.has_value();
        outside_text_fields += !c.in_text_fields;
        without_menu += !c.menu.has_value();
        ++rules[c.enable.rule];
    }
    EXPECT_EQ(shortcuts, 23);
    EXPECT_EQ(outside_text_fields, 3);
    EXPECT_EQ(without_menu, 181);
    const std::map<EnableRule, int> want = {
        {EnableRule::Always, 56},          {EnableRule::HasDocument, 72},
        {EnableRule::Modify, 49},          {EnableRule::Annotate, 34},
        {EnableRule::Copy, 22},            {EnableRule::Assemble, 20},
        {EnableRule::HasFields, 7},        {EnableRule::HasComments, 3},
        {EnableRule::HasMark, 5},          {EnableRule::Undo, 2},
        {EnableRule::HasRedactionMarks, 2}, {EnableRule::Print, 1},
        {EnableRule::FillForm, 1},         {EnableRule::SetPassword, 1},
        {EnableRule::RemoveSecurity, 1},   {EnableRule::Unlock, 1},
        {EnableRule::Redo, 1},             {EnableRule::CoverPage, 1},
    };
    EXPECT_EQ(rules, want);
    for (const char* id : {"edit.undo", "edit.redo", "edit.delete"})
        EXPECT_FALSE(command(id)->in_text_fields) << id;
    EXPECT_EQ(command("edit.background.update")->enable, Enable::has_mark(MarkKind::Background));
    EXPECT_EQ(command("edit.background.remove")->enable.rule, EnableRule::Modify);
}

TEST(CommandTable, LookupIsExact) {
    const CommandSpec* open = command("file.open");
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open - all().data(), 15); // position 16
    EXPECT_EQ(open->label, "Open…");
    EXPECT_EQ(open->menu, "File");
    for (const char* id : {"File.open", "file.ope", "file.open "}) EXPECT_EQ(command(id), nullptr);
}

TEST(CommandTable, ShortcutLabels) {
    EXPECT_EQ(command("file.save_as")->shortcut->label(true), "⇧⌘S");
    EXPECT_EQ(command("file.save_as")->shortcut->label(false), "Ctrl+Shift+S");
    EXPECT_EQ(command("view.previous_tab")->shortcut->label(true), "⌃⇧Tab");
    EXPECT_EQ(command("view.read_mode")->shortcut->label(true), "⌃⌘H");
    EXPECT_EQ(command("view.read_mode")->shortcut->label(false), "Ctrl+H");
    EXPECT_EQ(command("app.preferences")->shortcut->label(true), "⌘,");
}

std::size_t enabled_count(const Session& s, std::optional<DocId> id) {
    std::size_t n = 0;
    for (const CommandSpec& c : all()) n += is_enabled(c, s, id);
    return n;
}

TEST(CommandRules, WithoutADocumentOnlyAlwaysCommands) {
    Session s;
    EXPECT_EQ(enabled_count(s, std::nullopt), 56u);
    EXPECT_EQ(enabled_count(s, DocId{42}), 56u);
}

TEST(CommandRules, PlainDocumentAndHistories) {
    Session s;
    auto id = s.open("a.pdf", std::nullopt, test::share(test::pages_pdf(2)), std::nullopt);
    ASSERT_TRUE(id);
    auto on = [&](const char* cmd) { return is_enabled(*command(cmd), s, *id); };
    EXPECT_TRUE(on("protect.password"));
    EXPECT_FALSE(on("protect.remove"));
    EXPECT_FALSE(on("protect.unlock"));
    EXPECT_FALSE(on("file.revert"));
    EXPECT_FALSE(on("edit.undo"));
    EXPECT_FALSE(on("edit.header_footer.update")); // may modify, but no header
    EXPECT_TRUE(on("edit.background.remove"));
    EXPECT_FALSE(on("form.clear"));                // no fields
    EXPECT_EQ(current_label(*command("edit.undo"), s, *id), "Undo");

    ASSERT_TRUE(s.apply(*id, Edit::change_info("Title", "New")));
    EXPECT_TRUE(on("edit.undo"));
    EXPECT_TRUE(on("file.revert"));
    EXPECT_EQ(current_label(*command("edit.undo"), s, *id), "Undo Change Title");
    ASSERT_TRUE(s.undo(*id));
    EXPECT_EQ(current_label(*command("edit.undo"), s, *id), "Undo");
    EXPECT_EQ(current_label(*command("edit.redo"), s, *id), "Redo Change Title");
    EXPECT_FALSE(on("file.revert"));
}

TEST(CommandRules, DocumentWithoutObjectStore) {
    Session s;
    auto prepared = Session::build_document(
        s.trust, "broken.pdf", std::nullopt, test::share(test::pages_pdf(1)), DocInfo{},
        StoreOutcome{std::nullopt, cos::CosError::syntax("bad", 0)}, std::nullopt, std::nullopt);
    const DocId id = s.commit_open(PreparedDocument{std::move(prepared)});
    for (const CommandSpec& c : all()) {
        const bool want = c.enable.rule == EnableRule::Always ||
                          c.enable.rule == EnableRule::HasDocument ||
                          c.enable.rule == EnableRule::Copy || c.enable.rule == EnableRule::Print ||
                          c.enable.rule == EnableRule::CoverPage;
        EXPECT_EQ(is_enabled(c, s, id), want) << c.id;
    }
}

TEST(CommandRules, PasswordProtectedDocument) {
    const std::string plain = test::pages_pdf(1);
    // Print and copy allowed, modification not.
    const std::string file = test::encrypted(plain, "user", "owner", 4 | 16);
    ASSERT_FALSE(file.empty());
    Session s;
    auto user = s.open("u.pdf", std::nullopt, test::share(file), "user");
    ASSERT_TRUE(user) << user.error().text();
    auto on = [&](DocId id, const char* cmd) { return is_enabled(*command(cmd), s, id); };
    EXPECT_TRUE(on(*user, "protect.unlock"));
    EXPECT_TRUE(on(*user, "protect.password"));
    EXPECT_TRUE(on(*user, "protect.remove"));
    EXPECT_FALSE(on(*user, "edit.text"));      // Modify
    EXPECT_FALSE(on(*user, "page.rotate"));    // Assemble
    EXPECT_TRUE(on(*user, "edit.copy"));       // Copy
    EXPECT_TRUE(on(*user, "print.dialog"));

    auto owner = s.open("o.pdf", std::nullopt, test::share(file), "owner");
    ASSERT_TRUE(owner);
    EXPECT_FALSE(on(*owner, "protect.unlock"));
    EXPECT_TRUE(on(*owner, "edit.text"));
}

} // namespace
} // namespace quillery::engine::commands
