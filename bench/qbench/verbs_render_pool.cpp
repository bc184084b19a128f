// Verbs of the render pool: every page of a file through the pool's workers.
#include "qbench.hpp"

#include <chrono>
#include <thread>

#include "base/bytes.hpp"
#include "cos/document.hpp"
#include "model/page_tree.hpp"
#include "render/render_pool.hpp"

namespace {

using namespace quillery;

// Renders every page of FILE at D dots per inch through a render pool
// (the engine's worker count unless --threads says otherwise), taking the
// results the way the page canvas does; prints the page count, the total
// time and the time to the first raster.
int render_pool(qbench::Args args) {
    const auto pos = qbench::positional(args);
    if (pos.size() != 1)
        return qbench::fail("usage: qbench render-pool FILE --dpi D [--threads N]");
    auto data = qbench::read_input(pos[0]);
    if (!data) return 1;
    double dpi = 72;
    if (auto d = qbench::option(args, "dpi")) {
        char* end = nullptr;
        dpi = std::strtod(d->c_str(), &end);
        if (end == d->c_str() || *end != '\0' || !(dpi > 0) || dpi > 28800)
            return qbench::fail("--dpi must be a number above 0 and at most 28800");
    }
    std::size_t threads = render::engine_render_threads();
    if (auto t = qbench::option(args, "threads")) {
        char* end = nullptr;
        const long n = std::strtol(t->c_str(), &end, 10);
        if (end == t->c_str() || *end != '\0' || n < 1 || n > 64)
            return qbench::fail("--threads must be from 1 to 64");
        threads = static_cast<std::size_t>(n);
    }
    const base::SharedBuffer bytes = base::share(std::move(*data));
    const auto doc = render::open_document(bytes, nullptr);
    if (!doc) return qbench::fail(doc.error().text());
    const std::size_t count = (*doc)->pages.size();

    const auto start = std::chrono::steady_clock::now();
    render::RenderPool pool =
        render::RenderPool::with_mode(bytes, threads, render::RenderConfig{}, false);
    std::vector<render::RenderRequest> wanted;
    for (std::size_t i = 0; i < count; ++i) {
        render::RenderRequest r;
        r.page = i;
        r.scale = static_cast<float>(dpi / 72.0);
        wanted.push_back(r);
    }
    pool.set_queue(wanted);
    std::size_t received = 0, errors = 0;
    std::uint64_t pixels = 0;
    double first_ms = 0;
    std::string first_error;
    while (received < count) {
        auto page = pool.try_recv();
        if (!page) {
            // The canvas polls once a frame; a millisecond is a fast frame.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        if (received == 0)
            first_ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count();
        ++received;
        if (page->error) {
            ++errors;
            if (first_error.empty()) first_error = *page->error;
        }
        pixels += std::uint64_t(page->width) * page->height;
    }
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::move(pool).retire();
    fmt::print("pages={} threads={} dpi={} ms={:.1f} first_ms={:.1f} pixels={} errors={}{}\n",
               count, threads, dpi, ms, first_ms, pixels, errors,
               first_error.empty() ? "" : " first_error=\"" + first_error + "\"");
    return 0;
}

} // namespace

QBENCH_VERB("render-pool", "FILE --dpi D [--threads N]  (every page through the render pool)",
            render_pool);
