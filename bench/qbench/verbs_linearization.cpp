// Verbs of the linearization checker.
#include "qbench.hpp"

#include "cos/vo_linearization_check.hpp"

namespace {

int check_linearization(qbench::Args args) {
    const auto pos = qbench::positional(args);
    if (pos.size() != 1) return qbench::fail("usage: qbench check-linearization FILE");
    const auto data = qbench::read_input(pos[0]);
    if (!data) return 1;
    const auto summary = quillery::cos::check_linearization(*data);
    if (!summary) return qbench::fail(summary.error().text());
    fmt::print("ok length={} pages={} first_page_object={} first_page_end={} first_xref={} "
               "main_xref={} hint_streams={} shared_groups={}\n",
               summary->file_length, summary->pages, summary->first_page_object,
               summary->first_page_end, summary->first_xref_offset, summary->main_xref_offset,
               summary->hint_streams, summary->shared_groups);
    return 0;
}

QBENCH_VERB("check-linearization", "FILE  (verify a linearized file: ok, or the first deviation)",
            check_linearization);

} // namespace
