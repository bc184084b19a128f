// Verbs of the foundation.
#include "qbench.hpp"

#include "base/siphash.hpp"

namespace {

int siphash(qbench::Args args) {
    const auto pos = qbench::positional(args);
    if (pos.size() != 1) return qbench::fail("usage: qbench siphash FILE");
    const auto data = qbench::read_input(pos[0]);
    if (!data) return 1;
    const std::uint64_t h = quillery::base::siphash13_64(*data);
    fmt::print("bytes={} siphash13={:016x}\n", data->size(), h);
    return 0;
}

QBENCH_VERB("siphash", "FILE  (SipHash-1-3 of the file, zero key)", siphash);

} // namespace
