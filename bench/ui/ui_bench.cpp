// The interface benchmark: starts the program under a virtual X server with a
// 1,500-page document, drives it through the control channel and prints one
// line of key=value figures: time from launch to the first page drawn (with
// `mutool draw` of that page beside it), the canvas's frame times while
// scrolling through the document and while zooming, the texture memory the
// view holds and the program's peak memory.
//
//   build/bin/ui_bench [--pages N] [--steps N]   (scripts/ui-bench measures start-up and idle)
//
// The frame intervals include the control channel's round trips; the draw
// times are the canvas's own work in a frame (layout, page pass, texture
// uploads, requests).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <fmt/format.h>

#include "../micro/bench_documents.hpp"
#include "testing/tools.hpp"
#include "testing/ui_app.hpp"

using namespace quillery;
using testing::Json;

namespace {

double seconds_since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

bool first_page_drawn(const Json& s) {
    if (!s["active"].is_object())
        return false;
    for (const Json& p : s["active"]["pages_on_screen"])
        if (p["rendered"] == true)
            return true;
    return false;
}

int fail(const std::string& message) {
    std::fprintf(stderr, "ui_bench: %s\n", message.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    std::uint32_t pages = 1500;
    int steps = 260;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--pages")
            pages = static_cast<std::uint32_t>(std::max(1, std::atoi(argv[i + 1])));
        else if (a == "--steps")
            steps = std::max(1, std::atoi(argv[i + 1]));
        else
            return fail("unknown option " + a);
    }
    if (!testing::tool_available("xvfb-run"))
        return fail("xvfb-run is not installed");
    testing::TempDir dir;
    const auto file = dir.path() / "many.pdf";
    const auto& bytes = bench::many_pages(pages);
    testing::write_file(file, base::as_chars(*bytes));

    double mutool_s = -1;
    if (testing::tool_available("mutool")) {
        const auto t = std::chrono::steady_clock::now();
        auto r = testing::run_tool({"mutool", "draw", "-q", "-r", "96", "-o", (dir.path() / "p1.png").string(),
                                    file.string(), "1"});
        if (r.exit_code == 0)
            mutool_s = seconds_since(t);
    }

    const auto launch = std::chrono::steady_clock::now();
    testing::UiApp app({.args = {file.string()}, .env = {}, .runtime_dir = {}, .data_dir = {}});
    if (!app.started())
        return fail(app.failure());
    auto first = app.wait_state(first_page_drawn, std::chrono::seconds(120));
    if (!first)
        return fail("the first page was not drawn within 120 s");
    const double first_page_s = seconds_since(launch);
    app.call("ui.resize", {{"width", 1920}, {"height", 1080}});
    app.wait_state(first_page_drawn, std::chrono::seconds(60));

    // Scrolling through the document with the wheel over the pages, at 50 %
    // (pages 528 points high): 260 steps of 50 wheel lines reach the end.
    app.call("ui.set", {{"key", "zoom"}, {"value", "50%"}});
    app.wait_state(first_page_drawn, std::chrono::seconds(60));
    app.call("ui.set", {{"key", "frame_stats"}, {"value", "reset"}});
    const auto scroll_start = std::chrono::steady_clock::now();
    for (int i = 0; i < steps; ++i)
        app.call("ui.scroll", {{"x", 960}, {"y", 540}, {"delta_x", 0}, {"delta_y", 2000}});
    const double scroll_s = seconds_since(scroll_start);
    const Json scrolled = app.call("ui.state");
    const Json scroll_stats = scrolled["active"]["frame_stats"];
    const int last_page = scrolled["active"]["page"].get<int>();

    // Zooming in and out around the middle.
    app.call("ui.set", {{"key", "frame_stats"}, {"value", "reset"}});
    for (int i = 0; i < 40; ++i)
        app.call("ui.command", {{"id", i % 8 < 4 ? "view.zoom_in" : "view.zoom_out"}});
    const Json zoomed = app.call("ui.state");
    const Json zoom_stats = zoomed["active"]["frame_stats"];
    const Json memory = zoomed["active"]["raster_memory"];

    std::printf("%s\n",
                fmt::format("pages={} first_page_s={:.3f} mutool_draw_s={:.3f} scroll_steps={} scroll_s={:.2f} "
                            "scroll_reached_page={} scroll_frames={} scroll_draw_median_ms={:.2f} "
                            "scroll_draw_p99_ms={:.2f} scroll_interval_median_ms={:.2f} scroll_interval_p99_ms={:.2f} "
                            "zoom_frames={} zoom_draw_median_ms={:.2f} zoom_draw_p99_ms={:.2f} page_textures={} "
                            "page_texture_bytes={} tile_bytes={} peak_rss_kb={}",
                            pages, first_page_s, mutool_s, steps, scroll_s, last_page,
                            scroll_stats["frames"].get<int>(), scroll_stats["draw_median_ms"].get<double>(),
                            scroll_stats["draw_p99_ms"].get<double>(),
                            scroll_stats["interval_median_ms"].get<double>(),
                            scroll_stats["interval_p99_ms"].get<double>(), zoom_stats["frames"].get<int>(),
                            zoom_stats["draw_median_ms"].get<double>(), zoom_stats["draw_p99_ms"].get<double>(),
                            memory["page_count"].get<std::size_t>(), memory["page_bytes"].get<std::size_t>(),
                            memory["tile_bytes"].get<std::size_t>(), zoomed["active"]["peak_rss_kb"].get<long>())
                    .c_str());
    app.quit();
    return 0;
}
