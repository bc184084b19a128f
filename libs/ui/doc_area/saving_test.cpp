// Saving from the interface: the file is replaced whole through a temporary
// file in its folder, keeps its permissions, and a refused save leaves the
// target as it was with no temporary file behind.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "testing/pdf_fixture.hpp"
#include "testing/tools.hpp"
#include "testing/ui_app.hpp"

namespace quillery::testing {
namespace {

std::string one_page() {
    PdfFixture pdf;
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R >>")
        .stream(4, "", "0 0 1 rg 10 10 100 100 re f\n")
        .trailer("/Root 1 0 R");
    return pdf.build();
}

unsigned mode_of(const std::filesystem::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mode & 07777;
}

std::size_t entries(const std::filesystem::path& dir) {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir), {}));
}

class SavingTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!tool_available("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
        std::filesystem::create_directories(folder_);
        write_file(file_, one_page());
    }
    // Changes the title through the properties dialog and saves.
    static void change_and_save(UiApp& app, const std::string& title) {
        app.call("ui.command", {{"id", "file.properties"}});
        app.call("ui.focus", {{"label", "Title"}});
        app.call("ui.type", {{"text", title}});
        app.call("ui.key", {{"key", "Enter"}});
        ASSERT_TRUE(
            app.wait_state([](const Json& s) { return s["documents"][0]["dirty"] == true; }));
        app.call("ui.command", {{"id", "file.save"}});
    }
    TempDir files_;
    std::filesystem::path folder_ = files_.path() / "docs";
    std::filesystem::path file_ = folder_ / "report.pdf";
};

TEST_F(SavingTest, SaveKeepsPermissionsAndLeavesNoTemporaryFile) {
    ::chmod(file_.c_str(), 0640);
    UiApp app({.args = {file_.string()}, .env = {}, .runtime_dir = {}, .data_dir = {}});
    ASSERT_TRUE(app.started()) << app.failure();
    change_and_save(app, "Kept");
    ASSERT_TRUE(app.wait_state([](const Json& s) { return s["documents"][0]["dirty"] == false; }))
        << app.log();
    EXPECT_EQ(mode_of(file_), 0640u);
    EXPECT_EQ(entries(folder_), 1u);
    EXPECT_NE(read_file(file_).find("Kept"), std::string::npos);
    if (tool_available("qpdf")) {
        auto r = run_tool({"qpdf", "--check", file_.string()});
        EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    }
    EXPECT_EQ(app.quit(), 0) << app.log();
}

TEST_F(SavingTest, AReadOnlyTargetIsRefusedAndStaysAsItWas) {
    ::chmod(file_.c_str(), 0444);
    const std::string before = read_file(file_);
    UiApp app({.args = {file_.string()}, .env = {}, .runtime_dir = {}, .data_dir = {}});
    ASSERT_TRUE(app.started()) << app.failure();
    change_and_save(app, "Refused");
    auto refused = app.wait_state([](const Json& s) {
        return s["notice"].is_string() &&
               s["notice"].get<std::string>().find("read-only") != std::string::npos;
    });
    ASSERT_TRUE(refused) << app.call("ui.state").dump();
    EXPECT_NE((*refused)["notice"].get<std::string>().find(
                  "the file is read-only; save a copy with Save As"),
              std::string::npos);
    EXPECT_EQ((*refused)["documents"][0]["dirty"], true);
    EXPECT_EQ(read_file(file_), before);
    EXPECT_EQ(entries(folder_), 1u);
    app.call("ui.quit", Json::object());
    app.call("ui.click", {{"label", "Quit Without Saving"}});
    app.wait_exit(std::chrono::seconds(30));
}

TEST_F(SavingTest, AFileChangedByAnotherProgramIsNotOverwritten) {
    UiApp app({.args = {file_.string()}, .env = {}, .runtime_dir = {}, .data_dir = {}});
    ASSERT_TRUE(app.started()) << app.failure();
    ASSERT_TRUE(app.wait_state([](const Json& s) { return s["documents"].size() == 1; }));
    // Only the permissions change: the contents are what was read, so saving goes ahead.
    ::chmod(file_.c_str(), 0600);
    change_and_save(app, "First");
    ASSERT_TRUE(app.wait_state([](const Json& s) { return s["documents"][0]["dirty"] == false; }))
        << app.log();
    // Another program replaces the file: the next save refuses and writes nothing.
    const std::string theirs = one_page() + "% their edit\n";
    write_file(file_, theirs);
    change_and_save(app, "Second");
    auto refused = app.wait_state([](const Json& s) {
        return s["notice"].is_string() && s["notice"].get<std::string>().find(
                                              "changed by another program") != std::string::npos;
    });
    ASSERT_TRUE(refused) << app.call("ui.state").dump();
    EXPECT_EQ(read_file(file_), theirs);
    EXPECT_EQ(entries(folder_), 1u);
    app.call("ui.quit", Json::object());
    app.call("ui.click", {{"label", "Quit Without Saving"}});
    app.wait_exit(std::chrono::seconds(30));
}

// A page turned from the interface shows turned at once, undo and redo turn
// it in the view too, and it is saved turned.
TEST_F(SavingTest, ARotatedPageShowsTurnedAndIsSavedTurned) {
    PdfFixture pdf;
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 400] /Contents 4 0 R >>")
        .stream(4, "", "0 0 1 rg 10 10 100 100 re f\n")
        .trailer("/Root 1 0 R");
    write_file(file_, pdf.build());
    UiApp app({.args = {file_.string()}, .env = {}, .runtime_dir = {}, .data_dir = {}});
    ASSERT_TRUE(app.started()) << app.failure();
    // Wide when the shown page's rectangle is wider than high.
    auto shown = [](bool wide) {
        return [wide](const Json& s) {
            const Json& on = s["active"]["pages_on_screen"];
            if (!on.is_array() || on.empty() || on[0]["rendered"] != true) return false;
            const Json& r = on[0]["rect"];
            const double w = r[2].get<double>() - r[0].get<double>();
            const double h = r[3].get<double>() - r[1].get<double>();
            return wide ? w > h : h > w;
        };
    };
    ASSERT_TRUE(app.wait_state(shown(false))) << app.log();
    app.call("ui.command", {{"id", "page.rotate"}});
    ASSERT_TRUE(app.wait_state([](const Json& s) { return s["documents"][0]["dirty"] == true; }))
        << app.log();
    ASSERT_TRUE(app.wait_state(shown(true))) << app.log();
    app.call("ui.command", {{"id", "edit.undo"}});
    ASSERT_TRUE(app.wait_state(shown(false))) << app.log();
    app.call("ui.command", {{"id", "edit.redo"}});
    ASSERT_TRUE(app.wait_state(shown(true))) << app.log();
    app.call("ui.command", {{"id", "file.save"}});
    ASSERT_TRUE(app.wait_state([](const Json& s) { return s["documents"][0]["dirty"] == false; }))
        << app.log();
    EXPECT_NE(read_file(file_).find("/Rotate 90"), std::string::npos);
    if (tool_available("qpdf")) {
        auto r = run_tool({"qpdf", "--check", file_.string()});
        EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    }
    EXPECT_EQ(app.quit(), 0) << app.log();
}

} // namespace
} // namespace quillery::testing
