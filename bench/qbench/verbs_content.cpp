// Verbs of the content-stream reader.
#include "qbench.hpp"

#include <cstdio>

#include "content/reader.hpp"
#include "graphics/operators.hpp"

namespace {

using namespace quillery;

// Reads a decoded content stream and writes its operations back to standard
// output, one per line; the facts go to standard error so that the output
// stays pure content. Inline images end where the page interpreter's reader
// ends them.
int content_verb(qbench::Args args) {
    const auto pos = qbench::positional(args);
    if (pos.size() != 1) return qbench::fail("usage: qbench content FILE.bin");
    const auto data = qbench::read_input(pos[0]);
    if (!data) return 1;
    const content::Parsed parsed =
        content::parse_with_limit(*data, content::no_limit, graphics::inline_image_confirmation());
    const base::ByteVector written = content::serialize_ops(parsed.ops);
    if (!written.empty() &&
        std::fwrite(written.data(), 1, written.size(), stdout) != written.size()) {
        return qbench::fail("cannot write the content to standard output");
    }
    if (std::fflush(stdout) != 0)
        return qbench::fail("cannot write the content to standard output");
    fmt::print(stderr, "bytes={} ops={} skipped={} ambiguous_images={} written={}\n", data->size(),
               parsed.ops.size(), parsed.skipped, parsed.ambiguous_images, written.size());
    return 0;
}

QBENCH_VERB("content", "FILE.bin  (reads a decoded content stream, writes it back to stdout)",
            content_verb);

} // namespace
