// The linearization checker reads whole files with its own strict readers:
// outside data. Any input gives a verdict without crashing; an accepted file
// has a summary that agrees with its bytes, and the verdict is the same on a
// second run.
#include "cos/vo_linearization_check.hpp"

#include <cstdint>
#include <cstdlib>

namespace {

using namespace quillery::cos;

void check(bool ok) {
    if (!ok) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ByteSpan bytes(data, size);
    const auto first = check_linearization(bytes);
    const auto again = check_linearization(bytes);
    check(first.has_value() == again.has_value());
    if (!first) {
        check(first.error() == again.error());
        check(!first.error().text().empty());
        return 0;
    }
    const LinearizationSummary& s = *first;
    check(s == *again);
    check(s.file_length == size);
    check(s.pages >= 1 && s.pages <= size);
    check(s.hint_streams == 1 || s.hint_streams == 2);
    check(s.shared_groups >= 1);
    check(s.first_xref_offset < s.first_page_end && s.first_page_end < s.main_xref_offset);
    check(s.main_xref_offset < size);
    return 0;
}
