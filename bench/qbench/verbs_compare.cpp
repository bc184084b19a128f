// Verbs of document comparison.
#include "qbench.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "compare/page_words.hpp"
#include "compare/report.hpp"
#include "compare/visual_regions.hpp"
#include "render/page_renderer.hpp"

namespace {

using namespace quillery;

// The threshold the engine compares page rasters with.
constexpr std::uint8_t kVisualThreshold = 24;

// Compares OLD with NEW word by word (the words of every page's text, in
// reading order) and page by page as rasters (the new page is the grid, as the
// engine does); prints the report, then the counts.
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
    std::vector<compare::Word> old_words, new_words;
    auto gather = [](render::PageRenderer& renderer, std::size_t pages, const std::string& name,
                     std::vector<compare::Word>& words) -> bool {
        for (std::size_t page = 0; page < pages; ++page) {
            auto text = renderer.filtered_text(page, {});
            if (!text) {
                qbench::fail(fmt::format("{} page {}: {}", name, page + 1, text.error()));
                return false;
            }
            compare::append_page_words(*text, page, words);
        }
        return true;
    };
    if (!gather(old_renderer, old_pages, pos[0], old_words)) return 1;
    if (!gather(new_renderer, new_pages, pos[1], new_words)) return 1;
    const compare::Comparison comparison = compare::compare(old_words, new_words);
    fmt::print("{}", compare::report(comparison, pos[0], pos[1]));
    fmt::print("old_pages={} new_pages={} pages_compared={} pages_differing={} visual_regions={} "
               "old_words={} new_words={} changes={}\n",
               old_pages, new_pages, compared, differing, regions, comparison.old_words,
               comparison.new_words, comparison.changes.size());
    return 0;
}

QBENCH_VERB("compare",
            "OLD.pdf NEW.pdf [--scale S]  (word report, then page raster counts)",
            compare_documents);

} // namespace
