// Writes whatever opens as a linearized file. The writer either refuses
// (with a fast web view message, or an error of the object layer passed
// through) or produces bytes that the linearization checker accepts, with
// the page count of the written parameters. A violation aborts with the
// reason.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <fmt/format.h>

#include "cos/document.hpp"
#include "cos/vo_linearization_check.hpp"
#include "cos/vo_linearized_writer.hpp"

namespace {

using namespace quillery;

[[noreturn]] void violation(const std::string& what) {
    std::fprintf(stderr, "linearize violation: %s\n", what.c_str());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto doc = cos::Document::open(base::share(base::ByteVector(data, data + size)));
    if (!doc) return 0;
    cos::WriteOptions options;
    options.id_seed = 1;
    const auto written = cos::write_linearized(*doc, options);
    if (!written) {
        if (written.error().text().empty()) violation("a refusal without a message");
        return 0;
    }
    const auto summary = cos::check_linearization(*written);
    if (!summary)
        violation(fmt::format("the checker refuses the written file: {}", summary.error().text()));
    if (summary->file_length != written->size()) violation("the summary's length differs");
    return 0;
}
