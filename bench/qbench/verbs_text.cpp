// Verbs of page text extraction.
#include "qbench.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "base/bytes.hpp"
#include "render/page_renderer.hpp"
#include "text/extract.hpp"

namespace {

using namespace quillery;

// The page text with one line per text line and a blank line where a new
// block starts: the next line runs another way, or, measured across its
// reading direction, lies more than a line height below the last one or
// above it (the next column).
std::string block_text(const text::PageText& page) {
    struct Line {
        std::size_t start, end;
        float top, bottom; // across the reading direction
        text::Point2 dir;
    };
    std::vector<Line> lines;
    for (std::size_t i = 0; i < page.glyphs.size(); ++i) {
        const text::TextGlyph& g = page.glyphs[i];
        if (lines.empty() || page.lines[i] != page.lines[i - 1])
            lines.push_back({i, i, INFINITY, -INFINITY, g.dir});
        Line& l = lines.back();
        l.end = i + 1;
        for (const text::Point2& p : g.quad) {
            const float across = p.y * l.dir.x - p.x * l.dir.y;
            l.top = std::min(l.top, across);
            l.bottom = std::max(l.bottom, across);
        }
    }
    std::string out;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        if (k > 0) {
            const Line& a = lines[k - 1];
            const Line& b = lines[k];
            const float h = std::max(a.bottom - a.top, b.bottom - b.top);
            const bool turned = std::fabs(a.dir.x - b.dir.x) > 0.01f || std::fabs(a.dir.y - b.dir.y) > 0.01f;
            const bool new_block = turned || b.top - a.bottom > 0.8f * h || b.top < a.top;
            out += new_block ? "\n\n" : "\n";
        }
        out += page.text(lines[k].start, lines[k].end);
    }
    return out;
}

// Prints the page text in reading order: one line per text line, a blank
// line between blocks and between pages; the facts line goes to standard
// error so that the text can be compared with other tools' output.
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
    const interpreter::InterpreterSettings settings;
    const interpreter::InterpreterCache cache = interpreter::InterpreterCache::make();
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
        out += block_text(*page);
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
