// Verbs of the PostScript export.
#include "qbench.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "base/bytes.hpp"
#include "cos/document.hpp"
#include "model/page_tree.hpp"
#include "render/postscript.hpp"

namespace {

using namespace quillery;

// Writes FILE as PostScript (every page) or, with --eps, page N (default 1)
// as EPS; --page N alone writes that one page as PostScript.
int ps(qbench::Args args) {
    bool eps = false;
    std::optional<std::string> page_arg;
    std::vector<std::string> pos;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--eps") {
            eps = true;
        } else if (args[i] == "--page") {
            if (i + 1 >= args.size()) return qbench::fail("--page needs a page number");
            page_arg = args[++i];
        } else if (args[i].starts_with("--")) {
            return qbench::fail("unknown option " + args[i]);
        } else {
            pos.push_back(args[i]);
        }
    }
    if (pos.size() != 2) return qbench::fail("usage: qbench ps FILE OUT.ps [--eps] [--page N]");
    auto data = qbench::read_input(pos[0]);
    if (!data) return 1;
    const base::SharedBuffer bytes = base::share(std::move(*data));

    std::vector<std::uint64_t> pages;
    if (page_arg) {
        char* end = nullptr;
        const long long n = std::strtoll(page_arg->c_str(), &end, 10);
        if (end == page_arg->c_str() || *end != '\0' || n < 1)
            return qbench::fail("--page must be a page number from 1");
        pages.push_back(static_cast<std::uint64_t>(n - 1));
    } else if (eps) {
        pages.push_back(0);
    } else {
        // Every page: the count from a first reading of the document.
        auto doc = cos::Document::open(bytes);
        if (!doc) return qbench::fail(doc.error().text());
        const std::size_t count = model::pages(*doc).size();
        for (std::size_t i = 0; i < count; ++i) pages.push_back(i);
        if (pages.empty()) return qbench::fail("the document has no pages");
    }

    const auto start = std::chrono::steady_clock::now();
    auto out = render::export_postscript(bytes, std::nullopt, interpreter::InterpreterSettings{},
                                         pages, eps, {});
    const auto ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (!out) return qbench::fail(out.error().text());
    if (!qbench::write_output(pos[1], *out)) return 1;
    fmt::print("format={} pages={} bytes={} export_ms={:.1f}\n", eps ? "eps" : "ps", pages.size(),
               out->size(), ms);
    return 0;
}

QBENCH_VERB("ps", "FILE OUT.ps [--eps] [--page N]  (PostScript or EPS export)", ps);

} // namespace
