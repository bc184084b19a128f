// The application end to end: started under a virtual X server and driven
// through the control channel as a script would.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include "testing/pdf_fixture.hpp"
#include "testing/tools.hpp"
#include "testing/ui_app.hpp"

namespace quillery::testing {
namespace {

// A one-page document with a solid square, so that its pixels are easy to find.
std::string square_pdf() {
    const std::string content = "0.2 0.4 0.8 rg 100 400 200 200 re f\n";
    PdfFixture pdf;
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 700] /Contents 4 0 R >>")
        .stream(4, "", content)
        .trailer("/Root 1 0 R");
    return pdf.build();
}

class AppTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!tool_available("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
        file_ = files_.path() / "square.pdf";
        write_file(file_, square_pdf());
    }
    TempDir files_;
    std::filesystem::path file_;
};

TEST_F(AppTest, StartsWithAFileShowsItAndQuits) {
    UiApp app({.args = {file_.string()}});
    ASSERT_TRUE(app.started()) << app.failure();
    Json state = app.call("ui.state");
    ASSERT_TRUE(state.contains("documents")) << state.dump();
    ASSERT_EQ(state["documents"].size(), 1u) << state.dump();
    EXPECT_EQ(state["documents"][0]["name"], "square.pdf");
    EXPECT_EQ(state["documents"][0]["pages"], 1);
    EXPECT_EQ(state["home"], false);
    EXPECT_GT(state["window"]["width"].get<double>(), 0);
    EXPECT_EQ(app.quit(), 0) << app.log();
}

// Lists widgets until the count satisfies `enough`, for at most 30 s of frames.
template <class P>
Json inspect_until(UiApp& app, const Json& query, P&& enough) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    Json listing = app.call("ui.inspect", query);
    while (!enough(listing.value("count", 0)) && std::chrono::steady_clock::now() < end)
        listing = app.call("ui.inspect", query);
    return listing;
}

TEST_F(AppTest, ListsClicksTypesAndRunsCommands) {
    UiApp app({});
    ASSERT_TRUE(app.started()) << app.failure();
    // The first frames have drawn the home screen by the time ui.state answers.
    Json state = app.call("ui.state");
    EXPECT_EQ(state["home"], true);
    // Under load the first frames may still be the start-up splash: ask again
    // (each answer comes after a frame) until the home screen is listed.
    Json listing = inspect_until(app, {{"query", "open"}}, [](int n) { return n > 0; });
    ASSERT_GT(listing["count"].get<int>(), 0) << listing.dump();

    // The File menu opens by label, its Open entry by id.
    Json clicked = app.call("ui.click", {{"label", "File"}});
    ASSERT_TRUE(clicked.contains("clicked")) << clicked.dump();
    Json items = inspect_until(app, {{"role", "MenuItem"}, {"query", "open…"}}, [](int n) { return n == 1; });
    ASSERT_EQ(items["count"], 1) << items.dump();
    EXPECT_EQ(items["widgets"][0]["label"], "Open…");
    const std::string open_id = items["widgets"][0]["id"];
    app.call("ui.click", {{"id", open_id}});
    state = app.call("ui.state");
    EXPECT_EQ(state["dialog"], "OpenFile") << state.dump();

    // Type the path into the focused field and press Enter.
    app.call("ui.focus", {{"label", "File path"}});
    app.call("ui.type", {{"text", file_.string()}});
    Json field = app.call("ui.inspect", {{"role", "TextInput"}});
    ASSERT_EQ(field["count"], 1) << field.dump();
    EXPECT_EQ(field["widgets"][0]["value"], file_.string());
    app.call("ui.key", {{"key", "Enter"}});
    auto opened = app.wait_state([](const Json& s) { return s["documents"].size() == 1; });
    ASSERT_TRUE(opened) << app.log();
    EXPECT_EQ((*opened)["dialog"], nullptr);

    // Commands run by id, refuse with their reason, and list their shortcuts.
    Json ran = app.call("ui.command", {{"id", "help.about"}});
    EXPECT_EQ(ran["ran"], "help.about") << ran.dump();
    EXPECT_EQ(app.call("ui.state")["dialog"], "About");
    app.call("ui.click", {{"label", "OK"}});
    EXPECT_EQ(app.call("ui.state")["dialog"], nullptr);
    EXPECT_EQ(app.error_of("ui.command", {{"id", "edit.undo"}}), "edit.undo is disabled right now");
    Json commands = app.call("ui.commands");
    bool found = false;
    for (const auto& c : commands["commands"])
        if (c["id"] == "file.open") found = c["shortcut"] == "\u2318O" && c["menu"] == "File";
    EXPECT_TRUE(found) << commands.dump();

    // A shortcut: Ctrl+W closes the document.
    app.call("ui.key", {{"key", "W"}, {"modifiers", {"ctrl"}}});
    EXPECT_TRUE(app.wait_state([](const Json& s) { return s["documents"].empty(); }));
    EXPECT_EQ(app.quit(), 0) << app.log();
}

TEST_F(AppTest, ScreenshotShowsThePageAsTheRendererDrewIt) {
    UiApp app({.args = {file_.string()}});
    ASSERT_TRUE(app.started()) << app.failure();
    // At 75 % one page point is one screen point (100 % shows it 4/3 as large).
    app.call("ui.set", {{"key", "zoom"}, {"value", "75%"}});
    Json state = app.wait_state([](const Json& s) {
        return s["active"].is_object() && !s["active"]["pages_on_screen"].empty() &&
               s["active"]["pages_on_screen"][0]["rendered"] == true;
    }).value_or(Json());
    ASSERT_TRUE(state.is_object()) << app.log();
    const Json rect = state["active"]["pages_on_screen"][0]["rect"];
    const double ppp = state["window"]["pixels_per_point"];
    Json shot = app.call("ui.screenshot", Json::object());
    auto png = decode_screenshot(shot);
    ASSERT_TRUE(png) << shot.dump().substr(0, 200);
    EXPECT_EQ(png->width, shot["width"].get<std::uint32_t>());

    // Our renderer's raster of the page at the same scale.
    const auto raster = files_.path() / "page.png";
    const auto qbench = std::filesystem::path(application_path()).parent_path() / "qbench";
    if (!std::filesystem::exists(qbench)) GTEST_SKIP() << "qbench is not built";
    auto r = run_tool({qbench.string(), "render", file_.string(), "--page", "1", "--dpi",
                       std::to_string(72.0 * ppp), "--out", raster.string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    Json wrapped = {{"png_base64", ""}};
    // Compare pixel by pixel inside the page rectangle.
    const std::string bytes = read_file(raster);
    static constexpr char table[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string b64;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        std::uint32_t v = std::uint32_t(std::uint8_t(bytes[i])) << 16;
        if (i + 1 < bytes.size()) v |= std::uint32_t(std::uint8_t(bytes[i + 1])) << 8;
        if (i + 2 < bytes.size()) v |= std::uint8_t(bytes[i + 2]);
        b64 += table[v >> 18];
        b64 += table[(v >> 12) & 63];
        b64 += i + 1 < bytes.size() ? table[(v >> 6) & 63] : '=';
        b64 += i + 2 < bytes.size() ? table[v & 63] : '=';
    }
    wrapped["png_base64"] = b64;
    auto page = decode_screenshot(wrapped);
    ASSERT_TRUE(page);
    const int x0 = int(std::lround(rect[0].get<double>() * ppp));
    const int y0 = int(std::lround(rect[1].get<double>() * ppp));
    ASSERT_LE(x0 + int(page->width), int(png->width));
    ASSERT_LE(y0 + int(page->height), int(png->height));
    std::size_t differing = 0;
    for (std::uint32_t y = 0; y < page->height; ++y)
        for (std::uint32_t x = 0; x < page->width; ++x)
            for (int c = 0; c < 3; ++c) {
                const int a = page->rgba[(std::size_t(y) * page->width + x) * 4 + c];
                const int b = png->rgba[(std::size_t(y0 + y) * png->width + x0 + x) * 4 + c];
                if (a != b) ++differing;
            }
    EXPECT_EQ(differing, 0u);
    EXPECT_EQ(app.quit(), 0) << app.log();
}

TEST_F(AppTest, OpensAnEncryptedFileWithItsPassword) {
    if (!tool_available("qpdf")) GTEST_SKIP() << "qpdf is not installed";
    const auto locked = files_.path() / "locked.pdf";
    auto r = run_tool({"qpdf", "--encrypt", "secret", "owner", "256", "--", file_.string(), locked.string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    UiApp app({.args = {locked.string()}});
    ASSERT_TRUE(app.started()) << app.failure();
    auto prompt = app.wait_state([](const Json& s) { return s["password_prompt"] == true; });
    ASSERT_TRUE(prompt) << app.log();
    app.call("ui.focus", {{"label", "Password"}});
    app.call("ui.type", {{"text", "wrong"}});
    // The field never reports what was typed.
    Json field = app.call("ui.inspect", {{"role", "PasswordInput"}});
    ASSERT_EQ(field["count"], 1);
    EXPECT_EQ(field["widgets"][0]["value"], "\u2022\u2022\u2022\u2022\u2022");
    app.call("ui.click", {{"label", "Open"}, {"role", "Button"}});
    auto again = app.wait_state([](const Json& s) { return s["password_prompt"] == true && s["pending_opens"].empty(); });
    ASSERT_TRUE(again);
    // The prompt stays up; the refusal shows in it once the worker has answered.
    Json error = inspect_until(app, {{"query", "not correct"}}, [](int n) { return n == 1; });
    EXPECT_EQ(error["count"], 1) << error.dump();
    app.call("ui.focus", {{"label", "Password"}});
    for (int i = 0; i < 5; ++i) app.call("ui.key", {{"key", "Backspace"}});
    app.call("ui.type", {{"text", "secret"}});
    app.call("ui.key", {{"key", "Enter"}});
    auto opened = app.wait_state([](const Json& s) { return s["documents"].size() == 1; });
    ASSERT_TRUE(opened) << app.log();
    EXPECT_EQ((*opened)["password_prompt"], false);
    EXPECT_EQ(app.quit(), 0) << app.log();
}

TEST_F(AppTest, ASecondStartHandsItsFileToTheRunningWindow) {
    TempDir shared;
    std::filesystem::create_directories(shared.path() / "run");
    UiApp app({.runtime_dir = shared.path() / "run"});
    ASSERT_TRUE(app.started()) << app.failure();
    // Wait until the window listens for other starts (its first frame is done).
    app.call("ui.state");
    const std::string exe = application_path();
    std::vector<std::string> argv = {"env", "XDG_RUNTIME_DIR=" + (shared.path() / "run").string(),
                                     "HOME=" + shared.path().string(), "XDG_DATA_HOME=" + shared.path().string(),
                                     "DISPLAY=", "ASAN_OPTIONS=detect_leaks=0", exe, file_.string()};
    auto r = run_tool(argv);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    auto opened = app.wait_state([](const Json& s) { return s["documents"].size() == 1; });
    ASSERT_TRUE(opened) << app.log();
    EXPECT_EQ((*opened)["documents"][0]["name"], "square.pdf");
    EXPECT_EQ(app.quit(), 0) << app.log();
}

TEST_F(AppTest, AFailingPassIsContainedAndTheNextFrameDraws) {
    UiApp app({.env = {{"QUILLERY_INJECT_PANIC_FRAME", "3"}}});
    ASSERT_TRUE(app.started()) << app.failure();
    auto state = app.wait_state([](const Json& s) { return s["notice"].is_string(); });
    ASSERT_TRUE(state) << app.log();
    EXPECT_EQ((*state)["notice"], "That didn't work: an internal error stopped it (injected failure).");
    // Frames go on: a click is handled after it.
    Json listing = app.call("ui.inspect", {{"role", "Menu"}, {"query", "help"}});
    EXPECT_GE(listing["count"].get<int>(), 1);
    EXPECT_EQ(app.quit(), 0) << app.log();
}

TEST_F(AppTest, DroppedFilesOpen) {
    UiApp app({});
    ASSERT_TRUE(app.started()) << app.failure();
    Json dropped = app.call("ui.drop", {{"paths", {file_.string()}}});
    EXPECT_EQ(dropped.dump(), R"({"accepted":1,"phase":"drop"})");
    EXPECT_TRUE(app.wait_state([](const Json& s) { return s["documents"].size() == 1; }));
    EXPECT_EQ(app.quit(), 0) << app.log();
}

TEST_F(AppTest, QuitWithUnsavedChangesIsAskedAbout) {
    UiApp app({.args = {file_.string()}});
    ASSERT_TRUE(app.started()) << app.failure();
    // Change the document's title: an edit that leaves unsaved changes.
    EXPECT_EQ(app.call("ui.command", {{"id", "file.properties"}})["ran"], "file.properties");
    app.call("ui.focus", {{"label", "Title"}});
    app.call("ui.type", {{"text", "Quarterly"}});
    app.call("ui.click", {{"label", "Apply"}});
    auto dirty = app.wait_state([](const Json& s) { return s["documents"][0]["dirty"] == true; });
    ASSERT_TRUE(dirty) << app.log();
    Json quit = app.call("ui.quit", Json::object());
    EXPECT_EQ(quit.dump(), R"({"needs_confirmation":true,"quitting":false})");
    EXPECT_EQ(app.call("ui.state")["close_prompt"], true);
    // Undo is offered now, and the prompt can be dismissed.
    app.call("ui.click", {{"label", "Cancel"}});
    EXPECT_EQ(app.call("ui.state")["close_prompt"], false);
    app.call("ui.quit", Json::object());
    app.call("ui.click", {{"label", "Quit Without Saving"}});
    EXPECT_EQ(app.wait_exit(std::chrono::seconds(30)), 0) << app.log();
}

TEST_F(AppTest, SavesACopyAndTheDocumentIsCleanAgain) {
    UiApp app({.args = {file_.string()}});
    ASSERT_TRUE(app.started()) << app.failure();
    app.call("ui.command", {{"id", "file.properties"}});
    app.call("ui.focus", {{"label", "Title"}});
    app.call("ui.type", {{"text", "Saved title"}});
    app.call("ui.key", {{"key", "Enter"}});
    ASSERT_TRUE(app.wait_state([](const Json& s) { return s["documents"][0]["dirty"] == true; }));
    const auto copy = files_.path() / "copy.pdf";
    app.call("ui.command", {{"id", "file.save_as"}});
    app.call("ui.focus", {{"label", "File path"}});
    // The field holds the document's own path: erase it and type the new one.
    for (std::size_t i = 0; i < file_.string().size(); ++i) app.call("ui.key", {{"key", "Backspace"}});
    app.call("ui.type", {{"text", copy.string()}});
    app.call("ui.key", {{"key", "Enter"}});
    auto saved = app.wait_state([](const Json& s) { return s["documents"][0]["dirty"] == false; });
    ASSERT_TRUE(saved) << app.log();
    EXPECT_EQ((*saved)["documents"][0]["path"], copy.string());
    EXPECT_NE(read_file(copy).find("Saved title"), std::string::npos);
    EXPECT_EQ(app.quit(), 0) << app.log();
}

TEST_F(AppTest, CommandPaletteRunsWhatIsTyped) {
    UiApp app({});
    ASSERT_TRUE(app.started()) << app.failure();
    EXPECT_EQ(app.call("ui.command", {{"id", "view.palette"}})["ran"], "view.palette");
    EXPECT_EQ(app.call("ui.state")["palette_open"], true);
    app.call("ui.type", {{"text", "about"}});
    Json rows = app.call("ui.inspect", {{"role", "MenuItem"}, {"query", "about"}});
    ASSERT_GE(rows["count"].get<int>(), 1) << rows.dump();
    app.call("ui.key", {{"key", "Enter"}});
    auto state = app.wait_state([](const Json& s) { return s["dialog"] == "About"; });
    ASSERT_TRUE(state) << app.log();
    EXPECT_EQ((*state)["palette_open"], false);
    EXPECT_EQ(app.quit(), 0) << app.log();
}

TEST_F(AppTest, PreferencesPersistAndTheLastSessionComesBack) {
    TempDir data;
    {
        UiApp app({.args = {file_.string(), "--theme", "dark"}, .data_dir = data.path()});
        ASSERT_TRUE(app.started()) << app.failure();
        EXPECT_EQ(app.call("ui.state")["theme"], "Dark");
        EXPECT_EQ(app.quit(), 0) << app.log();
    }
    const auto settings = data.path() / "VelqoPDF" / "settings.json";
    Json stored = Json::parse(read_file(settings));
    Json prefs = Json::parse(stored["quillery"].get<std::string>());
    EXPECT_EQ(prefs["theme"], "Dark");
    EXPECT_EQ(prefs["last_session"], Json::array({file_.string()}));
    EXPECT_EQ(prefs["recent_files"][0], file_.string());
    // Asked to reopen the last session, a start without files opens it.
    prefs["reopen_last_session"] = true;
    stored["quillery"] = prefs.dump();
    write_file(settings, stored.dump());
    UiApp again({.data_dir = data.path()});
    ASSERT_TRUE(again.started()) << again.failure();
    auto state = again.wait_state([](const Json& s) { return s["documents"].size() == 1; });
    ASSERT_TRUE(state) << again.log();
    EXPECT_EQ((*state)["theme"], "Dark");
    EXPECT_EQ(again.quit(), 0) << again.log();
}

TEST_F(AppTest, TheOpenDialogListsFoldersAndDocuments) {
    UiApp app({});
    ASSERT_TRUE(app.started()) << app.failure();
    // The dialog starts in the home folder.
    std::filesystem::create_directories(app.folder() / "home" / "papers");
    std::filesystem::copy_file(file_, app.folder() / "home" / "papers" / "square.pdf");
    write_file(app.folder() / "home" / "notes.txt", "not a PDF");
    app.call("ui.command", {{"id", "file.open"}});
    Json listed = app.call("ui.inspect", {{"role", "MenuItem"}});
    std::vector<std::string> labels;
    for (const auto& w : listed["widgets"]) labels.push_back(w["label"]);
    EXPECT_EQ(labels, (std::vector<std::string>{"..", "papers/"})) << listed.dump();
    app.call("ui.click", {{"label", "papers/"}});
    app.call("ui.click", {{"label", "square.pdf"}});
    app.call("ui.click", {{"label", "Open"}, {"role", "Button"}});
    auto opened = app.wait_state([](const Json& s) { return s["documents"].size() == 1; });
    ASSERT_TRUE(opened) << app.log();
    EXPECT_EQ((*opened)["documents"][0]["name"], "square.pdf");
    EXPECT_EQ(app.quit(), 0) << app.log();
}

} // namespace
} // namespace quillery::testing
