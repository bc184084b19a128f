// Verbs of document comparison.
#include "qbench.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "compare/visual_regions.hpp"
#include "render/page_renderer.hpp"

namespace {

using namespace quillery;

// The threshold the engine compares page rasters with.
constexpr std::uint8_t kVisualThreshold = 24;

// Compares OLD with NEW page by page as rasters (the new page is the grid, as
// the engine does) and prints the counts. The word report needs the documents'
// page text, which this build cannot extract yet: that part ends in an error.
int compare_documents(qbench::Args args) {
    const auto pos = qbench::positional(args);
    if (pos.size() != 2) return qbench::fail("usage: qbench compare OLD.pdf NEW.pdf [--scale S]");
    float scale = 1;
    if (const auto s = qbench::option(args, "scale")) {
        char* end = nullptr;
        scale = std::strtof(s->c_str(), &end);
        if (end == s->c_str() || *end != '\0' || !(scale > 0))
            return qbench::fail("--scale must be a positive number");
    }
    auto old_bytes = qbench::read_input(pos[0]);
    if (!old_bytes) return 1;
    auto new_bytes = qbench::read_input(pos[1]);
    if (!new_bytes) return 1;
    const auto old_shared = base::share(std::move(*old_bytes));
    const auto new_shared = base::share(std::move(*new_bytes));

    // The page counts come from opening the documents; the renderers open them
    // again for rendering.
    const auto old_doc = render::open_document(old_shared, nullptr);
    if (!old_doc) return qbench::fail(pos[0] + ": " + old_doc.error().text());
    const auto new_doc = render::open_document(new_shared, nullptr);
    if (!new_doc) return qbench::fail(pos[1] + ": " + new_doc.error().text());
    const std::size_t old_pages = (*old_doc)->pages.size();
    const std::size_t new_pages = (*new_doc)->pages.size();

    render::PageRenderer old_renderer(old_shared, render::RenderConfig{});
    render::PageRenderer new_renderer(new_shared, render::RenderConfig{});
    std::size_t compared = 0, differing = 0, regions = 0;
    for (std::size_t page = 0; page < std::min(old_pages, new_pages); ++page) {
        render::RenderRequest request;
        request.page = page;
        request.scale = scale;
        request.tag = render::TAG_OWN_COLORS;
        const auto a = new_renderer.render(request);
        if (a.error) return qbench::fail(fmt::format("{} page {}: {}", pos[1], page + 1, *a.error));
        const auto b = old_renderer.render(request);
        if (b.error) return qbench::fail(fmt::format("{} page {}: {}", pos[0], page + 1, *b.error));
        const auto found = compare::visual_regions({a.pixels, a.width, a.height},
                                                   {b.pixels, b.width, b.height}, kVisualThreshold);
        ++compared;
        if (!found.empty()) ++differing;
        regions += found.size();
    }
    fmt::print("old_pages={} new_pages={} pages_compared={} pages_differing={} visual_regions={}\n",
               old_pages, new_pages, compared, differing, regions);
    std::fflush(stdout);
    return qbench::fail("comparing needs page text, which is not available yet");
}

QBENCH_VERB("compare",
            "OLD.pdf NEW.pdf [--scale S]  (page rasters compared; the word report needs page text)",
            compare_documents);

} // namespace
