#include <gtest/gtest.h>

#include "i18n/catalog.hpp"
#include "i18n/language.hpp"

namespace quillery::i18n {
namespace {

TEST(CatalogRows, AcceptedAndRejectedRowsWithTheirMessages) {
    const std::string text =
        "# header\n"
        "\tOpen\tÖffnen\n"
        "\tFour\tcolumns\there\n"
        "  # not a comment\n"
        "\n"
        "\tLine\\nbreak\tZeile\\nUmbruch\n"
        "\tBad\\q\tx\n"
        "\tTrail\\\tx\n"
        "\tSave {name}\tSpeichern {other}\n"
        "\tOpen…\tÖffnen...\n"
        "\tOpen\tAuf\n"
        "key\tOpen\tTaste\n"
        "@id\tfile.open\tDatei öffnen…\n"
        "@ID\tx\ty\n"
        "@plural\t{n} page|{n} pages\t{n} Seite|{n} Seiten\n"
        "@plural\t{n} file|{n} files\teine Datei\n"
        "\t\tempty\n"
        "\tSwap {a} {b}\t{b} tauscht {a}\r\n";
    const ParsedEntries p = parse_entries(text, 2);
    const std::vector<std::string> errors = {
        "line 3: expected `context<TAB>source<TAB>translation`",
        "line 4: expected `context<TAB>source<TAB>translation`",
        "line 7: unknown escape \\q; use \\n, \\t or \\\\",
        "line 8: trailing backslash; use \\\\ for a literal backslash",
        "line 9: placeholders differ from the English source",
        "line 10: trailing ellipsis differs from the English source",
        "line 11: duplicate key \"\" / \"Open\"",
        "line 14: unknown reserved context \"@ID\"",
        "line 16: expected 2 nonempty plural forms",
        "line 17: source and translation must be nonempty",
    };
    EXPECT_EQ(p.errors, errors);
    ASSERT_EQ(p.entries.size(), 6U);
    EXPECT_EQ(p.entries[1].source, "Line\nbreak");
    EXPECT_EQ(p.entries.back().translation, "{b} tauscht {a}");

    const Catalog::Parsed c = Catalog::parse(text, 2);
    ASSERT_NE(c.catalog.plain("Open"), nullptr);
    EXPECT_EQ(*c.catalog.plain("Open"), "Öffnen");
    EXPECT_EQ(*c.catalog.contextual("key", "Open"), "Taste");
    EXPECT_EQ(c.catalog.contextual("theme", "Open"), nullptr);
    EXPECT_EQ(*c.catalog.id("file.open"), "Datei öffnen…");
    ASSERT_NE(c.catalog.plural("{n} page", "{n} pages"), nullptr);
    EXPECT_EQ(c.catalog.plural("{n} page", "{n} pages")->at(1), "{n} Seiten");
}

TEST(CatalogRows, PluralPlaceholderRules) {
    // Arabic has six forms; a form may leave out {n} but nothing else.
    const std::string ok = "@plural\t{n} file in {dir}|{n} files in {dir}\t"
                           "لا ملفات في {dir}|ملف واحد في {dir}|ملفان في {dir}|{n} ملفات في {dir}|"
                           "{n} ملفًا في {dir}|{n} ملف في {dir}\n";
    EXPECT_TRUE(parse_entries(ok, 6).errors.empty());
    const std::string lost = "@plural\t{n} file in {dir}|{n} files in {dir}\t"
                             "لا ملفات|ملف واحد في {dir}|ملفان في {dir}|{n} ملفات في {dir}|"
                             "{n} ملفًا في {dir}|{n} ملف في {dir}\n";
    EXPECT_EQ(parse_entries(lost, 6).errors,
              std::vector<std::string>{"line 1: plural placeholders differ from the English source"});
    EXPECT_EQ(parse_entries("@plural\t{n} a|{n} b\tx|y\n", 3).errors,
              std::vector<std::string>{"line 1: expected 3 nonempty plural forms"});
    EXPECT_EQ(parse_entries("@plural\tone\tx\n", 2).errors,
              std::vector<std::string>{"line 1: plural source must be one|other"});
    EXPECT_EQ(parse_entries("@plural\t{n} a|b\tx|y\n", 2).errors,
              std::vector<std::string>{
                  "line 1: English plural forms must be nonempty and have matching placeholders"});
}

TEST(Placeholders, SortedWithDuplicates) {
    EXPECT_EQ(placeholders("{b} and {a} and {b} {tail"), (std::vector<std::string>{"a", "b", "b"}));
    EXPECT_TRUE(placeholders("no braces } {").empty());
}

TEST(Languages, TableAndPluralForms) {
    const auto& langs = languages();
    ASSERT_EQ(langs.size(), 34U);
    EXPECT_EQ(langs.front().code, "en");
    EXPECT_TRUE(langs.front().catalog_text.empty());
    std::size_t rtl = 0;
    for (const LangInfo& l : langs) rtl += l.rtl ? 1 : 0;
    EXPECT_EQ(rtl, 2U);
    EXPECT_EQ(plural_forms(Lang::from_code("ar")->info().plural), 6U);
    EXPECT_EQ(plural_forms(Lang::from_code("sl")->info().plural), 4U);
    EXPECT_EQ(plural_forms(Lang::from_code("ja")->info().plural), 1U);
    // Every shipped catalogue parses without a rejected row.
    for (const LangInfo& l : langs)
        EXPECT_TRUE(Catalog::parse(l.catalog_text, plural_forms(l.plural)).errors.empty()) << l.code;
}

TEST(Languages, RightToLeftCatalogueHoldsDisplayText) {
    const Lang ar = *Lang::from_code("ar");
    const std::string* tr = ar.catalog().plain("Version {version}");
    ASSERT_NE(tr, nullptr);
    // The placeholder stands left of the Arabic word on screen.
    EXPECT_TRUE(tr->starts_with("{version}")) << *tr;
}

} // namespace
} // namespace quillery::i18n
