// Verb of page search: every page's text extracted, then searched in its
// folded form.
#include "qbench.hpp"

#include <chrono>
#include <cstdlib>
#include <limits>

#include "base/bytes.hpp"
#include "render/page_renderer.hpp"
#include "text/extract.hpp"

namespace {

using namespace quillery;

// The rectangles of a hit: one per line it covers, the union of its glyphs' boxes there.
std::string hit_rects(const text::PageText& page, const text::GlyphRange& r) {
    std::string out;
    text::Box box{};
    for (std::size_t i = r.start; i < r.end && i < page.glyphs.size(); ++i) {
        const text::Box& g = page.glyphs[i].rect;
        const bool new_line = i == r.start || page.lines[i] != page.lines[i - 1];
        if (new_line) {
            if (i != r.start) out += fmt::format("{}[{:.2f},{:.2f},{:.2f},{:.2f}]", out.empty() ? "" : " ", box.x0, box.y0, box.x1, box.y1);
            box = g;
        } else {
            box = {std::min(box.x0, g.x0), std::min(box.y0, g.y0), std::max(box.x1, g.x1), std::max(box.y1, g.y1)};
        }
    }
    out += fmt::format("{}[{:.2f},{:.2f},{:.2f},{:.2f}]", out.empty() ? "" : " ", box.x0, box.y0, box.x1, box.y1);
    return out;
}

// Prints one line per hit (page from 1, glyph range, rectangles in page
// space) and then the facts line.
int search(qbench::Args args) {
    static constexpr std::string_view usage =
        "usage: qbench search FILE.pdf QUERY [--case] [--diacritics] [--whole-words] [--limit N]";
    std::vector<std::string> pos;
    bool match_case = false, diacritics = false, whole_words = false;
    std::size_t limit = std::numeric_limits<std::size_t>::max();
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--case") match_case = true;
        else if (a == "--diacritics") diacritics = true;
        else if (a == "--whole-words") whole_words = true;
        else if (a == "--limit") {
            if (i + 1 >= args.size()) return qbench::fail("--limit needs a number");
            const std::string& v = args[++i];
            char* end = nullptr;
            const unsigned long long n = std::strtoull(v.c_str(), &end, 10);
            if (v.empty() || end == v.c_str() || *end != '\0' || v[0] == '-')
                return qbench::fail("--limit must be a number of hits");
            limit = static_cast<std::size_t>(n);
        } else if (a.starts_with("--")) {
            return qbench::fail(fmt::format("unknown option {}; {}", a, usage));
        } else {
            pos.push_back(a);
        }
    }
    if (pos.size() != 2) return qbench::fail(usage);
    auto bytes = qbench::read_input(pos[0]);
    if (!bytes) return 1;
    const auto start = std::chrono::steady_clock::now();
    const auto doc = render::open_document(base::share(std::move(*bytes)), nullptr);
    if (!doc) return qbench::fail(pos[0] + ": " + doc.error().text());
    const auto& pages = (*doc)->pages;
    const interpreter::InterpreterSettings settings;
    const interpreter::InterpreterCache cache = interpreter::InterpreterCache::make();
    std::size_t hits = 0, searched = 0;
    std::string out;
    for (std::size_t i = 0; i < pages.size() && hits < limit; ++i) {
        auto page = text::extract_page_filtered((*doc)->doc, pages, i, settings, {}, &cache);
        if (!page) return qbench::fail(fmt::format("page {}: {}", i + 1, page.error()));
        ++searched;
        for (const text::GlyphRange& r :
             page->find_opts_diacritics_limited(pos[1], match_case, whole_words, diacritics, limit - hits)) {
            ++hits;
            out = fmt::format("page={} glyphs={}..{} rects={}\n", i + 1, r.start, r.end, hit_rects(*page, r));
            std::fwrite(out.data(), 1, out.size(), stdout);
        }
    }
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    fmt::print("hits={} pages={} ms={}\n", hits, searched, ms);
    return 0;
}

QBENCH_VERB("search",
            "FILE.pdf QUERY [--case] [--diacritics] [--whole-words] [--limit N]  (one line per hit, then the facts)",
            search);

} // namespace
