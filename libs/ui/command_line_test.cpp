#include "ui/command_line.hpp"

#include <gtest/gtest.h>

#include "testing/tools.hpp"
#include "ui/logging.hpp"
#include "ui/preferences.hpp"

namespace quillery::ui {
namespace {

using Args = std::vector<std::string>;
using Options = std::vector<std::pair<std::string, std::string>>;

TEST(CommandLine, Grammar) {
    const struct {
        Args args;
        Args files;
        Options options;
        std::optional<std::string> control;
    } cases[] = {
        {{"a.pdf", "--zoom", "150", "b.pdf"}, {"a.pdf", "b.pdf"}, {{"zoom", "150"}}, std::nullopt},
        {{"--page", "--version"}, {}, {{"page", "--version"}}, std::nullopt},
        {{"--control", "c.json", "--control"}, {}, {}, std::nullopt},
        {{"--control", "c.json", "x.pdf"}, {"x.pdf"}, {}, "c.json"},
        {{"--zoom"}, {}, {{"zoom", ""}}, std::nullopt},
        {{"----zoom", "2"}, {}, {{"zoom", "2"}}, std::nullopt},
        {{"--zoom=150", "x"}, {}, {{"zoom=150", "x"}}, std::nullopt},
        // "--" ends option reading: what follows is a file even when it looks like an option.
        {{"--", "--zoom", "-h", "a.pdf"}, {"--zoom", "-h", "a.pdf"}, {}, std::nullopt},
        {{"-", "", "-x"}, {"-", "", "-x"}, {}, std::nullopt},
        {{"--new-window", "--create-images", "i.png"}, {"i.png"}, {}, std::nullopt},
        {{"file:///Users/me/My%20File.pdf"}, {"/Users/me/My File.pdf"}, {}, std::nullopt},
        {{"file://localhost/tmp/a.pdf"}, {"/tmp/a.pdf"}, {}, std::nullopt},
        {{"file://server/share/a.pdf"}, {"file://server/share/a.pdf"}, {}, std::nullopt},
        {{"file:///tmp/100%.pdf"}, {"/tmp/100%.pdf"}, {}, std::nullopt},
        {{"file:///tmp/a%2x.pdf"}, {"/tmp/a%2x.pdf"}, {}, std::nullopt},
        {{"file:///tmp/a%+1.pdf"}, {"/tmp/a%+1.pdf"}, {}, std::nullopt},
        {{"file:///tmp/a+b.pdf"}, {"/tmp/a+b.pdf"}, {}, std::nullopt},
        {{"file:///tmp/%FF.pdf"}, {"file:///tmp/%FF.pdf"}, {}, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto cl = parse_command_line(c.args);
        EXPECT_EQ(cl.files, c.files) << c.args.front();
        EXPECT_EQ(cl.options, c.options) << c.args.front();
        EXPECT_EQ(cl.control_path, c.control) << c.args.front();
        EXPECT_FALSE(cl.print);
    }
}

TEST(CommandLine, HelpAndVersionPrintAndStop) {
    EXPECT_EQ(parse_command_line({"a.pdf", "--version", "b.pdf"}).print, "Velqo PDF 0.8.0 r18");
    const auto help = parse_command_line({"-h"});
    ASSERT_TRUE(help.print);
    EXPECT_TRUE(help.print->starts_with("Usage: VelqoPDF [options] [files\u2026]\n\nOpens the files"));
    EXPECT_TRUE(help.files.empty());
    EXPECT_EQ(parse_command_line({"--help", "--version"}).print, help.print);
}

TEST(CommandLine, RejoinsPathsSplitAtSpaces) {
    testing::TempDir dir;
    const std::string base = dir.path().string();
    testing::write_file(dir.path() / "My Report Final.pdf", "x");
    testing::write_file(dir.path() / "plain.pdf", "x");
    EXPECT_EQ(rejoin_split_paths({base + "/My", "Report", "Final.pdf", base + "/plain.pdf"}),
              (Args{base + "/My Report Final.pdf", base + "/plain.pdf"}));
    // The longer join wins over a shorter one that also exists.
    testing::write_file(dir.path() / "My Report", "x");
    EXPECT_EQ(rejoin_split_paths({base + "/My", "Report", "Final.pdf"}), (Args{base + "/My Report Final.pdf"}));
    // A folder does not count, and more than 32 pieces are not joined.
    std::filesystem::create_directories(dir.path() / "a b");
    EXPECT_EQ(rejoin_split_paths({base + "/a", "b"}), (Args{base + "/a", "b"}));
    Args many{base + "/x"};
    std::string joined = base + "/x";
    for (int i = 0; i < 32; ++i) {
        many.push_back("p");
        joined += " p";
    }
    testing::write_file(joined, "x");
    EXPECT_EQ(rejoin_split_paths(many).size(), many.size());
}

TEST(CommandLine, AbsolutePathsKeepDots) {
    EXPECT_EQ(absolute_paths({"docs/a.pdf", "./a.pdf", "../a.pdf", "/x.pdf", ""}, "/Users/me"),
              (Args{"/Users/me/docs/a.pdf", "/Users/me/./a.pdf", "/Users/me/../a.pdf", "/x.pdf", ""}));
}

TEST(Preferences, RestoreRepairsAndKeepsDefaults) {
    const struct {
        std::string text;
        std::string theme;
        float zoom;
        std::size_t recent;
    } cases[] = {
        {"", "System", 1.0f, 0},
        {"not json", "System", 1.0f, 0},
        {R"({"theme":"Dark","default_zoom":2.5})", "Dark", 2.5f, 0},
        {R"({"theme":"dark","default_zoom":1000})", "System", 64.0f, 0},
        {R"({"theme":7,"default_zoom":-1})", "System", 0.1f, 0},
        {R"({"default_zoom":"big"})", "System", 1.0f, 0},
        {R"({"recent_files":["/a","/a","",3,"/b"]})", "System", 1.0f, 2},
    };
    for (const auto& c : cases) {
        const auto p = Preferences::restore(c.text);
        EXPECT_EQ(p.theme, c.theme) << c.text;
        EXPECT_FLOAT_EQ(p.default_zoom, c.zoom) << c.text;
        EXPECT_EQ(p.recent_files.size(), c.recent) << c.text;
    }
    Preferences p;
    p.theme = "Dark";
    p.recent_files = {"/x"};
    const auto text = p.persist();
    EXPECT_EQ(Preferences::restore(text).persist(), text);
    EXPECT_LT(text.find("\"animations\""), text.find("\"theme\"")); // members in name order
    const auto big = WindowGeometry::restore(R"({"width":100000,"height":10})");
    EXPECT_EQ(big.width, 8192.0f);
    EXPECT_EQ(big.height, 320.0f);
}

TEST(Logging, LinesAndShownTargets) {
    EXPECT_EQ(logging::shown_target("quillery"), "lumvo");
    EXPECT_EQ(logging::shown_target("quillery_ui::portable"), "lumvo_ui::portable");
    EXPECT_EQ(logging::shown_target("quillery::ui"), "lumvo::ui");
    EXPECT_EQ(logging::shown_target("quillerybox"), "quillerybox");
    EXPECT_EQ(logging::format_line("2026-01-02T03:04:05.006Z", base::log::Level::Info, "main", "quillery::ui", "hi"),
              "2026-01-02T03:04:05.006Z INFO  [main] lumvo::ui: hi\n");
}

} // namespace
} // namespace quillery::ui
