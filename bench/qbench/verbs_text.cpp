// Verbs of page text extraction.
#include "qbench.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "base/bytes.hpp"
#include "render/page_renderer.hpp"
#include "text/extract.hpp"

namespace {

using namespace quillery;

// Prints the page text in reading order: one line per text line, a blank
// line between pages; the facts line goes to standard error so that the
// text can be compared with other tools' output.
int text_of(qbench::Args args) {
    const auto pos = qbench::positional(args);
    if (pos.size() != 1) return qbench::fail("usage: qbench text FILE.pdf [--page N]");
    std::optional<std::size_t> only;
    if (const auto p = qbench::option(args, "page")) {
        char* end = nullptr;
        const unsigned long n = std::strtoul(p->c_str(), &end, 10);
        if (end == p->c_str() || *end != '\0' || n == 0)
            return qbench::fail("--page must be a page number from 1");
        only = n - 1;
    }
    auto bytes = qbench::read_input(pos[0]);
    if (!bytes) return 1;
    const auto start = std::chrono::steady_clock::now();
    const auto doc = render::open_document(base::share(std::move(*bytes)), nullptr);
    if (!doc) return qbench::fail(pos[0] + ": " + doc.error().text());
    const auto& pages = (*doc)->pages;
    if (only && *only >= pages.size())
        return qbench::fail(fmt::format("page {} is past the last page ({})", *only + 1, pages.size()));
    const raster::InterpreterSettings settings;
    const raster::InterpreterCache cache = raster::InterpreterCache::make();
    std::size_t glyphs = 0, count = 0;
    const std::size_t first = only ? *only : 0;
    const std::size_t last = only ? *only + 1 : pages.size();
    std::string out;
    for (std::size_t i = first; i < last; ++i) {
        auto page = text::extract_page_filtered((*doc)->doc, pages, i, settings, {}, &cache);
        if (!page) return qbench::fail(fmt::format("page {}: {}", i + 1, page.error()));
        glyphs += page->glyphs.size();
        ++count;
        out.clear();
        if (i > first) out += '\n';
        out += page->text();
        if (!page->glyphs.empty()) out += '\n';
        std::fwrite(out.data(), 1, out.size(), stdout);
    }
    std::fflush(stdout);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count();
    fmt::print(stderr, "pages={} glyphs={} ms={}\n", count, glyphs, ms);
    return 0;
}

QBENCH_VERB("text", "FILE.pdf [--page N]  (page text in reading order on stdout; facts on stderr)",
            text_of);

} // namespace
