#include "fonts/installed.hpp"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fonts/test_programs.hpp"
#include "testing/tools.hpp"

namespace quillery::fonts::installed {
namespace {

namespace fs = std::filesystem;

const std::string AMIRI = "/usr/share/fonts/opentype/fonts-hosny-amiri/Amiri-Regular.ttf";
const std::string NOTO_THAI = "/usr/share/fonts/truetype/noto/NotoSansThai-Regular.ttf";
const std::string NOTICE =
    "Copyright 2020 The Authors\n\nThis Font Software is licensed under the SIL Open Font "
    "License, Version 1.1.\n";

std::string text_of(const base::ByteVector& b) {
    return std::string(b.begin(), b.end());
}

std::string sha(const std::string& s) {
    return sha256_hex(base::ByteSpan(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()));
}

// A program that passes the font gate, with the name records given.
std::string program(std::string family,
                    std::string copyright = "Copyright The Test Project Authors",
                    std::string maker = "",
                    std::string licence = "Licensed under the SIL Open Font License 1.1") {
    test::Program p;
    p.names = {{.id = 0, .text = copyright},
               {.id = 1, .text = family},
               {.id = 8, .text = maker},
               {.id = 13, .text = licence}};
    std::erase_if(p.names, [](const test::NameEntry& e) { return e.text.empty(); });
    return p.build();
}

struct Face {
    std::string family;
    std::string style = "Regular";
    std::string path;
    std::string bytes;
    std::string scripts = "Latn";
    std::string notice = "OFL.txt";
};

std::string line(const Face& f) {
    return fmt::format("{} | {} | {} | {} | OFL-1.1 | {} | {} | https://example.org/fonts",
                       f.family, f.style, f.path, f.scripts, f.notice, sha(f.bytes));
}

// Writes a pack: its font files, OFL.txt and a manifest of the faces' lines
// (plus `extra` lines first).
void write_pack(const fs::path& dir, const std::vector<Face>& faces,
                const std::string& extra = "") {
    fs::create_directories(dir);
    testing::write_file(dir / "OFL.txt", NOTICE);
    std::string manifest = "# a test pack\n" + extra;
    for (const Face& f : faces) {
        fs::create_directories((dir / f.path).parent_path());
        testing::write_file(dir / f.path, f.bytes);
        manifest += line(f) + "\n";
    }
    testing::write_file(dir / "manifest.txt", manifest);
}

struct Folder {
    testing::TempDir tmp;
    fs::path root = fs::canonical(tmp.path()) / "fonts";
    Folder() { fs::create_directories(root); }
};

TEST(FontPacks, RealOflPackLoads) {
    if (!fs::exists(AMIRI)) GTEST_SKIP() << "fonts-hosny-amiri is not installed";
    Folder f;
    const std::string amiri = text_of(test::read_font_file(AMIRI));
    write_pack(f.root / "amiri",
               {Face{"Amiri", "Regular", "fonts/Amiri-Regular.ttf", amiri, "Arab, Latn"}});
    const auto report = inspect_directory(f.root);
    EXPECT_THAT(report.skipped, ::testing::IsEmpty());
    ASSERT_EQ(report.fonts.size(), 1u);
    EXPECT_EQ(report.fonts[0].family, "Amiri");
    EXPECT_EQ(report.fonts[0].scripts, (std::vector<std::string>{"Arab", "Latn"}));
    EXPECT_EQ(report.fonts[0].file.postscript_name, "Amiri-Regular");
    EXPECT_EQ(report.fonts[0].file.path, f.root / "amiri" / "fonts" / "Amiri-Regular.ttf");
    ASSERT_EQ(report.licenses.size(), 1u);
    EXPECT_EQ(report.licenses[0].pack, "amiri");
    EXPECT_EQ(report.licenses[0].notice_text, NOTICE);
    EXPECT_EQ(report.licenses[0].license, "OFL-1.1");

    const Catalog cat = into_catalog(inspect_directory(f.root));
    ASSERT_EQ(cat.faces.size(), 1u);
    EXPECT_TRUE(cat.faces[0].has_script("Arab"));
    ASSERT_TRUE(cat.faces[0].data());
    EXPECT_EQ(cat.faces[0].data()->size(), amiri.size());
}

TEST(FontPacks, ExcludedManufacturerIsRefused) {
    if (!fs::exists(NOTO_THAI)) GTEST_SKIP() << "fonts-noto-core is not installed";
    Folder f;
    write_pack(f.root / "thai", {Face{"Noto Sans Thai", "Regular", "NotoSansThai-Regular.ttf",
                                      text_of(test::read_font_file(NOTO_THAI)), "Thai"}});
    const auto report = inspect_directory(f.root);
    EXPECT_TRUE(report.fonts.empty());
    EXPECT_THAT(report.skipped, ::testing::ElementsAre(
                                    "installed font pack thai skipped: NotoSansThai-Regular.ttf: "
                                    "font manufacturer is excluded by the asset policy"));
}

TEST(FontPacks, FolderLevelRefusals) {
    Folder f;
    EXPECT_TRUE(inspect_directory(f.root / "absent").skipped.empty());

    write_pack(f.root / "good", {Face{"Test Sans", "Regular", "a.ttf", program("Test Sans")}});
    fs::create_directory_symlink(f.root, f.root.parent_path() / "linked");
    EXPECT_THAT(inspect_directory(f.root.parent_path() / "linked").skipped,
                ::testing::ElementsAre("installed font pack root skipped: the font directory must "
                                       "be a real directory, not a link"));

    fs::create_directory_symlink(f.root / "good", f.root / "link");
    auto report = inspect_directory(f.root);
    EXPECT_EQ(report.fonts.size(), 1u);
    EXPECT_THAT(report.skipped,
                ::testing::ElementsAre(
                    "installed font pack link skipped: pack must be a real directory, not a link"));

    for (int i = 0; i < 31; ++i) fs::create_directory(f.root / fmt::format("p{:02}", i));
    report = inspect_directory(f.root);
    EXPECT_TRUE(report.fonts.empty());
    EXPECT_THAT(report.skipped,
                ::testing::ElementsAre(
                    "installed font pack root skipped: more than 32 pack directory entries"));
    fs::remove(f.root / "p00");
    report = inspect_directory(f.root); // 32 entries: every one is looked at
    EXPECT_EQ(report.fonts.size(), 1u);
    EXPECT_EQ(report.skipped.size(), 31u);
}

TEST(FontPacks, PackNamesAndOrder) {
    Folder f;
    write_pack(f.root / "b-pack", {Face{"Bee Sans", "Regular", "b.ttf", program("Bee Sans")}});
    write_pack(f.root / "a-pack", {Face{"Aye Sans", "Regular", "a.ttf", program("Aye Sans")}});
    write_pack(f.root / "Fonts", {Face{"Cee Sans", "Regular", "c.ttf", program("Cee Sans")}});
    write_pack(f.root / ".hidden", {Face{"Dee Sans", "Regular", "d.ttf", program("Dee Sans")}});
    write_pack(f.root / "bad\xFFname", {Face{"Eee Sans", "Regular", "e.ttf", program("Eee Sans")}});
    testing::write_file(f.root / "stray.txt", "x");
    const auto report = inspect_directory(f.root);
    ASSERT_EQ(report.fonts.size(), 2u);
    EXPECT_EQ(report.fonts[0].family, "Aye Sans");
    EXPECT_EQ(report.fonts[1].family, "Bee Sans");
    const std::string bad_name = "installed font pack invalid-name skipped: pack names must use "
                                 "lowercase ASCII letters, digits or hyphens";
    EXPECT_THAT(report.skipped, ::testing::ElementsAre(bad_name, bad_name, bad_name, bad_name));
}

TEST(FontPacks, ManifestLineRefusals) {
    const std::string ok = program("Test Sans");
    const std::string sum = sha(ok);
    const auto with = [&](std::string family, std::string scripts, std::string licence,
                          std::string checksum, std::string source) {
        return fmt::format("{} | Regular | a.ttf | {} | {} | OFL.txt | {} | {}", family, scripts,
                           licence, checksum, source);
    };
    const std::string good = with("Test Sans", "Latn", "OFL-1.1", sum, "https://example.org/x");
    struct Case {
        std::string manifest;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"Test Sans | Regular | a.ttf | Latn | OFL-1.1 | OFL.txt | " + sum,
         "manifest needs exactly eight dorix-fonts fields per face"},
        {"Test Sans | Regular |a.ttf | Latn | OFL-1.1 | OFL.txt | " + sum +
             " | https://example.org/x",
         "manifest needs exactly eight dorix-fonts fields per face"},
        {with("Source Han Sans", "Latn", "OFL-1.1", sum, "https://example.org/x"),
         "manifest family or style is invalid or excluded by the asset policy"},
        {with(std::string(129, 'a'), "Latn", "OFL-1.1", sum, "https://example.org/x"),
         "manifest family or style is invalid or excluded by the asset policy"},
        {with("Test Sans", "Latn", "OFL-1.0", sum, "https://example.org/x"),
         "installed packs require OFL-1.1 and an HTTPS source URL"},
        {with("Test Sans", "Latn", "OFL-1.1", sum, "http://example.org/x"),
         "installed packs require OFL-1.1 and an HTTPS source URL"},
        {with("Test Sans", "Latn", "OFL-1.1", sum.substr(1), "https://example.org/x"),
         "manifest must contain a 64-digit SHA-256"},
        {with("Test Sans", "", "OFL-1.1", sum, "https://example.org/x"),
         "manifest scripts must be ISO 15924 four-letter codes"},
        {with("Test Sans", "Lat", "OFL-1.1", sum, "https://example.org/x"),
         "manifest scripts must be ISO 15924 four-letter codes"},
        {with("Test Sans", "Lat1", "OFL-1.1", sum, "https://example.org/x"),
         "manifest scripts must be ISO 15924 four-letter codes"},
        {good + "\n" + with("TEST SANS", "Latn", "OFL-1.1", sum, "https://example.org/x"),
         "manifest repeats a face or font path"},
        {"# license-sha256: OFL.txt " + sum, "malformed OFL SHA-256 comment"},
        {"# license-sha256: OFL.txt | " + sum.substr(2), "invalid OFL SHA-256 comment"},
        {"# license-sha256: OFL.txt | " + sum + "\n# license-sha256: OFL.txt | " + sum,
         "duplicate OFL SHA-256 comment"},
        {"# license-sha256: OFL.txt | " + sum + "\n" + good, "OFL.txt: OFL SHA-256 mismatch"},
        {"# only comments", "manifest contains no font faces"},
        {std::string(8193, 'x'), "manifest exceeds the line or face limit"},
        {"\xFF", "manifest must be UTF-8"},
        {with("Test Sans", "Latn", "OFL-1.1", std::string(64, '0'), "https://example.org/x"),
         "a.ttf: SHA-256 mismatch"},
        {with("Test Sans Extra", "Latn", "OFL-1.1", sum, "https://example.org/x"),
         "a.ttf: manifest family Test Sans Extra differs from the font's own family Test Sans"},
        {"Test Sans | Regular | ../a.ttf | Latn | OFL-1.1 | OFL.txt | " + sum +
             " | https://example.org/x",
         "manifest path must be a normal relative path inside its pack"},
    };
    for (const Case& c : cases) {
        testing::TempDir tmp;
        const fs::path dir = fs::canonical(tmp.path());
        testing::write_file(dir / "a.ttf", ok);
        testing::write_file(dir / "OFL.txt", NOTICE);
        testing::write_file(dir / "manifest.txt", c.manifest);
        std::uint64_t budget = MAX_TOTAL_READ;
        const auto r = load_pack(dir, "p", budget);
        ASSERT_FALSE(r) << c.manifest;
        EXPECT_EQ(r.error().text(), c.message) << c.manifest;
    }
}

TEST(FontPacks, ManifestVariantsThatLoad) {
    const std::string ok = program("Test Sans");
    const std::string upper_notice_pin = "# license-sha256: OFL.txt | " + [] {
        std::string s = sha(NOTICE);
        for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return s;
    }();
    std::string upper_sum = sha(ok);
    for (char& c : upper_sum) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::vector<std::string> manifests = {
        "  Test-Sans | Regular | a.ttf | Arab, Latn | OFL-1.1 | OFL.txt | " + sha(ok) +
            " | https://example.org/x\r\n\r\n",
        upper_notice_pin + "\n#license-sha256: OFL.txt | " + std::string(64, '0') +
            "\n# license-sha256: other.txt | " + std::string(64, '1') +
            "\nTest Sans | Regular | a.ttf | Latn | OFL-1.1 | OFL.txt | " + upper_sum +
            " | https://example.org/x",
    };
    for (const std::string& m : manifests) {
        testing::TempDir tmp;
        const fs::path dir = fs::canonical(tmp.path());
        testing::write_file(dir / "a.ttf", ok);
        testing::write_file(dir / "OFL.txt", NOTICE);
        testing::write_file(dir / "manifest.txt", m);
        std::uint64_t budget = MAX_TOTAL_READ;
        const auto r = load_pack(dir, "p", budget);
        ASSERT_TRUE(r) << m << "\n" << r.error().text();
        EXPECT_EQ(budget, MAX_TOTAL_READ - m.size() - NOTICE.size() - ok.size());
    }
}

TEST(FontPacks, NoticeRules) {
    const std::string ok = program("Test Sans");
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"sil open font license version 1.1", ""},
        {"Open Font License, Version 1.1",
         "installed OFL notice is missing the SIL Open Font License 1.1 text"},
        {"\xFF sil open font license version 1.1", "OFL notice must be UTF-8"},
        {"", "OFL.txt: file is empty, not regular or exceeds its size budget"},
    };
    for (const auto& [notice, message] : cases) {
        testing::TempDir tmp;
        const fs::path dir = fs::canonical(tmp.path());
        write_pack(dir, {Face{"Test Sans", "Regular", "a.ttf", ok}});
        testing::write_file(dir / "OFL.txt", notice);
        std::uint64_t budget = MAX_TOTAL_READ;
        const auto r = load_pack(dir, "p", budget);
        if (message.empty()) {
            EXPECT_TRUE(r) << notice;
        } else {
            ASSERT_FALSE(r) << notice;
            EXPECT_EQ(r.error().text(), message);
        }
    }
}

TEST(FontPacks, AssetPolicy) {
    struct Case {
        std::string family;
        std::string font;
        std::string message; // empty: accepted
    };
    const std::vector<Case> cases = {
        {"Test Sans", program("Test Sans", "Copyright Adobe Systems", "", "SIL Open Font License"),
         "font authorship is excluded by the asset policy"},
        {"Test Sans",
         program("Test Sans", "Copyright X", "Microsoft Corp", "SIL Open Font License"),
         "font authorship is excluded by the asset policy"},
        {"Noto Sans Symbols 2",
         program("Noto Sans Symbols 2", "Copyright Google Inc.", "Monotype Imaging Inc.",
                 "SIL OPEN FONT LICENSE"),
         ""},
        {"Noto Sans",
         program("Noto Sans", "Copyright Google Inc.", "Monotype Imaging Inc.",
                 "SIL Open Font License"),
         "font manufacturer is excluded by the asset policy"},
        {"Test Sans", program("Test Sans", "Copyright X", "", "Apache License"),
         "installed fonts must declare the SIL Open Font License in their name table"},
        {"Test Sans", program("Test Sans", "Copyright X", "", ""),
         "installed fonts must declare the SIL Open Font License in their name table"},
        {"Frank Ruhl Libre",
         program("Frank Ruhl Libre", "Copyright The Frank Ruhl Libre Project Authors", "", ""),
         "installed fonts must declare the SIL Open Font License in their name table"},
    };
    for (const Case& c : cases) {
        testing::TempDir tmp;
        const fs::path dir = fs::canonical(tmp.path());
        write_pack(dir, {Face{c.family, "Regular", "a.ttf", c.font}});
        std::uint64_t budget = MAX_TOTAL_READ;
        const auto r = load_pack(dir, "p", budget);
        if (c.message.empty()) {
            EXPECT_TRUE(r) << c.family << ": " << r.error().text();
        } else {
            ASSERT_FALSE(r) << c.family;
            EXPECT_EQ(r.error().text(), "a.ttf: " + c.message);
        }
    }
    // A PostScript name of a barred family refuses the face whatever its family.
    test::Program p;
    p.names = {{.id = 1, .text = "Plain"},
               {.id = 6, .text = "Ubuntu-Regular"},
               {.id = 13, .text = "SIL Open Font License"}};
    testing::TempDir tmp;
    const fs::path dir = fs::canonical(tmp.path());
    write_pack(dir, {Face{"Plain", "Regular", "a.ttf", p.build()}});
    std::uint64_t budget = MAX_TOTAL_READ;
    const auto r = load_pack(dir, "p", budget);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), "a.ttf: font family is excluded by the asset policy");
}

TEST(FontPacks, LicenceException) {
    const LicenceException test_release{"Frank Ruhl Libre", "https://example.org/frl.ttf", "abc",
                                        "frank ruhl libre project authors"};
    EXPECT_TRUE(licence_exception_holds(test_release, "Frank Ruhl Libre",
                                        "https://example.org/frl.ttf", "abc",
                                        "copyright the frank ruhl libre project authors"));
    EXPECT_FALSE(licence_exception_holds(test_release, "Frank Ruhl Libre",
                                         "https://example.org/frl.ttf", "abd",
                                         "copyright the frank ruhl libre project authors"));
    EXPECT_FALSE(licence_exception_holds(test_release, "Frank Ruhl", "https://example.org/frl.ttf",
                                         "abc", "copyright the frank ruhl libre project authors"));
    EXPECT_FALSE(licence_exception_holds(FRANK_RUHL_LIBRE, "Frank Ruhl Libre", "", "",
                                         "frank ruhl libre project authors"));
}

TEST(FontPacks, LicencesPerFamilyAndPack) {
    Folder f;
    const std::string regular = program("Test Sans");
    test::Program bold_program;
    bold_program.names = {{.id = 1, .text = "Test Sans"},
                          {.id = 13, .text = "SIL Open Font License"}};
    bold_program.advances = {500, 600, 700, 900};
    const std::string bold = bold_program.build();
    write_pack(f.root / "one", {Face{"Test Sans", "Regular", "r.ttf", regular},
                                Face{"Test Sans", "Bold", "b.ttf", bold}});
    write_pack(f.root / "two", {Face{"Test Sans", "Regular", "r.ttf", regular}});
    const auto report = inspect_directory(f.root);
    EXPECT_TRUE(report.skipped.empty());
    EXPECT_EQ(report.fonts.size(), 3u);
    ASSERT_EQ(report.licenses.size(), 2u);
    EXPECT_EQ(report.licenses[0].pack, "one");
    EXPECT_EQ(report.licenses[1].pack, "two");
}

TEST(FontPacks, MetadataLimits) {
    test::Program p;
    for (int i = 0; i < 65; ++i) p.names.push_back({.id = 0, .text = "c"});
    auto bytes = p.bytes();
    auto face = OpenTypeFace::open_single(bytes);
    ASSERT_TRUE(face);
    auto text = metadata_text(*face, 0);
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().text(), "font metadata has too many localized entries");
    test::Program q;
    q.names = {{.id = 0, .text = "Copyright ADOBE"},
               {.platform = 1, .encoding = 0, .language = 0, .id = 0, .text = " and More"}};
    bytes = q.bytes();
    face = OpenTypeFace::open_single(bytes);
    ASSERT_TRUE(face);
    EXPECT_EQ(metadata_text(*face, 0).value(), "copyright adobe and more");
}

TEST(FontPacks, FaceLimitAcrossPacks) {
    // A 129th face line refuses the whole pack.
    std::string manifest;
    const std::string ok = program("Test Sans");
    for (int i = 0; i < 129; ++i)
        manifest += fmt::format(
            "Test Sans | S{} | a.ttf | Latn | OFL-1.1 | OFL.txt | {} | https://example.org/x\n", i,
            sha(ok));
    EXPECT_THAT(
        parse_face_line(trim_white(manifest.substr(0, manifest.find('\n'))), 128).error().text(),
        "manifest exceeds the line or face limit");
    EXPECT_TRUE(parse_face_line(trim_white(manifest.substr(0, manifest.find('\n'))), 127));
}

} // namespace
} // namespace quillery::fonts::installed

namespace quillery::fonts::installed {
namespace {

TEST(FontPacks, SharedBudgetRunsOut) {
    testing::TempDir tmp;
    const fs::path dir = fs::canonical(tmp.path());
    write_pack(dir, {Face{"Test Sans", "Regular", "a.ttf", program("Test Sans")}});
    const std::uint64_t manifest = fs::file_size(dir / "manifest.txt");
    std::uint64_t budget = manifest - 1;
    auto r = load_pack(dir, "p", budget);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(),
              "manifest.txt: file is empty, not regular or exceeds its size budget");
    EXPECT_EQ(budget, manifest - 1);
    // Enough for the manifest and the notice, not the font: what was read stays spent.
    budget = manifest + NOTICE.size();
    r = load_pack(dir, "p", budget);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), "a.ttf: file is empty, not regular or exceeds its size budget");
    EXPECT_EQ(budget, 0u);
}

} // namespace
} // namespace quillery::fonts::installed
