// Verb of the linearized writer: a file written for fast web view, accepted
// only when the linearization checker passes it (as a save does).
#include <string>
#include <vector>

#include "qbench.hpp"

#include "base/bytes.hpp"
#include "cos/document.hpp"
#include "cos/vo_linearization_check.hpp"
#include "cos/vo_linearized_writer.hpp"

namespace {

using namespace quillery;

int linearize(qbench::Args args) {
    const auto pos = qbench::positional(args);
    if (pos.size() != 2) return qbench::fail("usage: qbench linearize IN OUT");
    auto data = qbench::read_input(pos[0]);
    if (!data) return 1;
    auto doc = cos::Document::open(base::share(std::move(*data)));
    if (!doc) return qbench::fail(doc.error().text());
    cos::WriteOptions options;
    const auto bytes = cos::write_linearized(*doc, options);
    if (!bytes) return qbench::fail(bytes.error().text());
    const auto summary = cos::check_linearization(*bytes);
    if (!summary)
        return qbench::fail("the written file fails the check: " + summary.error().text());
    if (!qbench::write_output(pos[1], *bytes)) return 1;
    fmt::print("bytes={} pages={} hint_streams={} shared_groups={}\n", bytes->size(),
               summary->pages, summary->hint_streams, summary->shared_groups);
    return 0;
}

QBENCH_VERB("linearize", "IN OUT  (write IN for fast web view; the output must pass the check)",
            linearize);

} // namespace
