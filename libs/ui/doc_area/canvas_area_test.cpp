// The page canvas in the running program, driven through the control channel
// under a virtual X server: pages drawn from the renderer's rasters, zoom,
// paging and view rotation.
#include <gtest/gtest.h>

#include <cmath>

#include "testing/pdf_fixture.hpp"
#include "testing/tools.hpp"
#include "testing/ui_app.hpp"

namespace quillery::testing {
namespace {

// Pages of 300 × 400 points, each with a coloured square at another place
// so that a wrong page or a shifted raster shows.
std::string three_pages() {
    PdfFixture pdf;
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .object(2, "<< /Type /Pages /Kids [3 0 R 5 0 R 7 0 R] /Count 3 >>");
    const char* colours[] = {"0.9 0.1 0.1", "0.1 0.6 0.2", "0.1 0.2 0.9"};
    for (int i = 0; i < 3; ++i) {
        const int page = 3 + 2 * i;
        pdf.object(page, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Contents " +
                             std::to_string(page + 1) + " 0 R >>");
        const std::string content = std::string(colours[i]) + " rg " + std::to_string(20 + 60 * i) +
                                    " 250 80 80 re f 0 0 0 rg 30 40 240 6 re f\n";
        pdf.stream(page + 1, "", content);
    }
    pdf.trailer("/Root 1 0 R");
    return pdf.build();
}

class CanvasAreaTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!tool_available("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
        file_ = files_.path() / "three.pdf";
        write_file(file_, three_pages());
    }
    static bool page_rendered(const Json& s, int page) {
        if (!s["active"].is_object()) return false;
        for (const Json& p : s["active"]["pages_on_screen"])
            if (p["page"] == page && p["rendered"] == true) return true;
        return false;
    }
    TempDir files_;
    std::filesystem::path file_;
};

// The screenshot's page area equals the renderer's raster at the view's scale.
void expect_page_pixels(UiApp& app, const Json& state, const std::filesystem::path& file, int page,
                        double dpi, const std::filesystem::path& scratch) {
    Json rect;
    for (const Json& p : state["active"]["pages_on_screen"])
        if (p["page"] == page) rect = p["rect"];
    ASSERT_TRUE(rect.is_array()) << state.dump();
    const double ppp = state["window"]["pixels_per_point"];
    Json shot = app.call("ui.screenshot", Json::object());
    auto png = decode_screenshot(shot);
    ASSERT_TRUE(png);
    const auto qbench = std::filesystem::path(application_path()).parent_path() / "qbench";
    if (!std::filesystem::exists(qbench)) GTEST_SKIP() << "qbench is not built";
    const auto raster = scratch / "page.png";
    auto r = run_tool({qbench.string(), "render", file.string(), "--page", std::to_string(page),
                       "--dpi", std::to_string(dpi * ppp), "--out", raster.string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    auto want = read_png(raster);
    ASSERT_TRUE(want);
    const int x0 = int(std::lround(rect[0].get<double>() * ppp));
    const int y0 = int(std::lround(rect[1].get<double>() * ppp));
    ASSERT_LE(x0 + int(want->width), int(png->width));
    ASSERT_LE(y0 + int(want->height), int(png->height));
    std::size_t differing = 0;
    for (std::uint32_t y = 0; y < want->height; ++y)
        for (std::uint32_t x = 0; x < want->width; ++x)
            for (int c = 0; c < 3; ++c)
                if (want->rgba[(std::size_t(y) * want->width + x) * 4 + c] !=
                    png->rgba[(std::size_t(y0 + y) * png->width + x0 + x) * 4 + c])
                    ++differing;
    EXPECT_EQ(differing, 0u);
}

TEST_F(CanvasAreaTest, ShowsPagesAsTheRendererDrewThem) {
    UiApp app({.args = {file_.string()}, .env = {}, .runtime_dir = {}, .data_dir = {}});
    ASSERT_TRUE(app.started()) << app.failure();
    // 75 % shows one page point as one screen point.
    app.call("ui.set", {{"key", "zoom"}, {"value", "75%"}});
    auto state = app.wait_state([](const Json& s) { return page_rendered(s, 1); });
    ASSERT_TRUE(state) << app.log();
    EXPECT_EQ((*state)["active"]["zoom_percent"], 75.0);
    EXPECT_EQ((*state)["active"]["fit"], "None");
    expect_page_pixels(app, *state, file_, 1, 72, files_.path());
    EXPECT_EQ(app.quit(), 0) << app.log();
}

TEST_F(CanvasAreaTest, GoesToPagesZoomsAndRotates) {
    UiApp app({.args = {file_.string()}, .env = {}, .runtime_dir = {}, .data_dir = {}});
    ASSERT_TRUE(app.started()) << app.failure();
    app.call("ui.set", {{"key", "zoom"}, {"value", "100"}});
    app.call("ui.set", {{"key", "page"}, {"value", "3"}});
    auto third = app.wait_state(
        [](const Json& s) { return s["active"]["page"] == 3 && page_rendered(s, 3); });
    ASSERT_TRUE(third) << app.log();
    EXPECT_EQ((*third)["active"]["back"], 1);
    EXPECT_NE(app.error_of("ui.set", {{"key", "page"}, {"value", "9"}}), "");

    app.call("ui.command", {{"id", "view.zoom_in"}});
    auto zoomed =
        app.wait_state([](const Json& s) { return s["active"]["zoom_percent"] == 125.0; });
    ASSERT_TRUE(zoomed) << app.log();
    // At 100 % zoom a page of 300 points is 400 screen points wide; at 125 %, 500.
    auto wide = app.wait_state([](const Json& s) {
        for (const Json& p : s["active"]["pages_on_screen"])
            if (p["page"] == 3)
                return std::abs(p["rect"][2].get<double>() - p["rect"][0].get<double>() - 500) <
                       0.5;
        return false;
    });
    ASSERT_TRUE(wide) << app.call("ui.state").dump();

    app.call("ui.set", {{"key", "rotation"}, {"value", "90"}});
    auto turned = app.wait_state([](const Json& s) {
        for (const Json& p : s["active"]["pages_on_screen"]) {
            const double w = p["rect"][2].get<double>() - p["rect"][0].get<double>();
            const double h = p["rect"][3].get<double>() - p["rect"][1].get<double>();
            if (std::abs(w - 500 * 4.0 / 3) < 0.5 && std::abs(h - 500) < 0.5) return true;
        }
        return false;
    });
    EXPECT_TRUE(turned) << app.call("ui.state").dump();
    EXPECT_EQ(app.quit(), 0) << app.log();
}

// Find and text selection need the pages' text; a build whose text
// extraction is missing reports the failed pages, and the rest is skipped.
bool texts_missing(const Json& s) {
    return s["active"]["texts"] == 0 && s["active"]["text_failed"].get<int>() > 0;
}

TEST_F(CanvasAreaTest, FindsAWordAndSelectsTextByDragging) {
    const std::string content = "BT /F1 24 Tf 40 300 Td (Hello canvas world) Tj ET\n";
    PdfFixture pdf;
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 400] /Contents 4 0 R "
                   "/Resources << /Font << /F1 5 0 R >> >> >>")
        .stream(4, "", content)
        .object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
        .trailer("/Root 1 0 R");
    const auto file = files_.path() / "hello.pdf";
    write_file(file, pdf.build());
    UiApp app({.args = {file.string()}, .env = {}, .runtime_dir = {}, .data_dir = {}});
    ASSERT_TRUE(app.started()) << app.failure();
    app.call("ui.set", {{"key", "zoom"}, {"value", "75%"}});
    auto state = app.wait_state([](const Json& s) {
        return page_rendered(s, 1) && (s["active"]["texts"] == 1 || texts_missing(s));
    });
    ASSERT_TRUE(state) << app.log();

    // The find bar opens from its command and takes the query.
    app.call("ui.command", {{"id", "edit.find"}});
    app.call("ui.focus", {{"label", "Find"}});
    app.call("ui.type", {{"text", "canvas"}});
    auto searched = app.wait_state([](const Json& s) {
        return s["active"]["find"].is_object() && s["active"]["find"]["searched"] == "canvas";
    });
    ASSERT_TRUE(searched) << app.call("ui.state").dump();
    if (texts_missing(*searched)) GTEST_SKIP() << "page text extraction is not part of this build";
    ASSERT_EQ((*searched)["active"]["find"]["matches"].size(), 1u) << searched->dump();
    EXPECT_EQ((*searched)["active"]["find"]["current"], 0);

    // Drag across the first word: from the left of "H" to inside "o".
    const Json rect = (*searched)["active"]["pages_on_screen"][0]["rect"];
    const double x = rect[0].get<double>(), y = rect[1].get<double>();
    const double line_y = y + (400 - 300 - 8);
    app.call("ui.drag", {{"from", {x + 41, line_y}}, {"to", {x + 88, line_y}}, {"steps", 6}});
    auto selected =
        app.wait_state([](const Json& s) { return s["active"]["selected_text"].is_string(); });
    ASSERT_TRUE(selected) << app.call("ui.state").dump();
    EXPECT_EQ((*selected)["active"]["selected_text"], "Hello");
    EXPECT_EQ(app.quit(), 0) << app.log();
}

TEST_F(CanvasAreaTest, TheWheelTurnsPagesInPageByPageDisplay) {
    UiApp app({.args = {file_.string()}, .env = {}, .runtime_dir = {}, .data_dir = {}});
    ASSERT_TRUE(app.started()) << app.failure();
    app.call("ui.set", {{"key", "layout"}, {"value", "single"}});
    app.call("ui.set", {{"key", "zoom"}, {"value", "50%"}});
    auto shown = app.wait_state([](const Json& s) { return page_rendered(s, 1); });
    ASSERT_TRUE(shown) << app.log();
    EXPECT_EQ((*shown)["active"]["continuous"], false);
    const Json rect = (*shown)["active"]["pages_on_screen"][0]["rect"];
    const double cx = (rect[0].get<double>() + rect[2].get<double>()) / 2;
    const double cy = (rect[1].get<double>() + rect[3].get<double>()) / 2;
    // One notch towards the end turns to the next page; one back returns.
    app.call("ui.scroll", {{"x", cx}, {"y", cy}, {"delta_x", 0}, {"delta_y", 40}});
    EXPECT_TRUE(app.wait_state([](const Json& s) {
        return s["active"]["page"] == 2 && page_rendered(s, 2);
    })) << app.call("ui.state").dump();
    app.call("ui.scroll", {{"x", cx}, {"y", cy}, {"delta_x", 0}, {"delta_y", -40}});
    EXPECT_TRUE(app.wait_state([](const Json& s) { return s["active"]["page"] == 1; }))
        << app.call("ui.state").dump();
    EXPECT_EQ(app.quit(), 0) << app.log();
}

TEST_F(CanvasAreaTest, EncryptedDocumentsAreDrawnWithTheirPassword) {
    if (!tool_available("qpdf")) GTEST_SKIP() << "qpdf is not installed";
    const auto locked = files_.path() / "locked.pdf";
    auto r = run_tool(
        {"qpdf", "--encrypt", "secret", "owner", "256", "--", file_.string(), locked.string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    UiApp app({.args = {locked.string()}, .env = {}, .runtime_dir = {}, .data_dir = {}});
    ASSERT_TRUE(app.started()) << app.failure();
    ASSERT_TRUE(app.wait_state([](const Json& s) { return s["password_prompt"] == true; }))
        << app.log();
    app.call("ui.focus", {{"label", "Password"}});
    app.call("ui.type", {{"text", "secret"}});
    app.call("ui.key", {{"key", "Enter"}});
    auto shown = app.wait_state([](const Json& s) { return page_rendered(s, 1); });
    ASSERT_TRUE(shown) << app.call("ui.state").dump();
    EXPECT_TRUE((*shown)["active"]["page_errors"].empty());
    EXPECT_EQ(app.quit(), 0) << app.log();
}

TEST_F(CanvasAreaTest, KeysGoToTheEndAndBack) {
    UiApp app({.args = {file_.string()}, .env = {}, .runtime_dir = {}, .data_dir = {}});
    ASSERT_TRUE(app.started()) << app.failure();
    ASSERT_TRUE(app.wait_state([](const Json& s) { return page_rendered(s, 1); })) << app.log();
    app.call("ui.key", {{"key", "End"}});
    EXPECT_TRUE(app.wait_state([](const Json& s) { return s["active"]["page"] == 3; }))
        << app.call("ui.state").dump();
    app.call("ui.key", {{"key", "Home"}});
    EXPECT_TRUE(app.wait_state([](const Json& s) { return s["active"]["page"] == 1; }))
        << app.call("ui.state").dump();
    EXPECT_EQ(app.quit(), 0) << app.log();
}

} // namespace
} // namespace quillery::testing
