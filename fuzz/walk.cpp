// Opens arbitrary bytes as a PDF file, loads every object and decodes every
// stream, the way whole-document tools walk a file.
#include <cstddef>
#include <cstdint>

#include "cos/document.hpp"

namespace {
// Decoded streams are capped lower than the store's own limit so that one
// input stays fast; the limit logic is the same.
constexpr std::uint64_t fuzz_decode_limit = 16u << 20;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quillery;
    auto doc = cos::Document::open(base::share(base::ByteVector(data, data + size)));
    if (!doc) return 0;
    auto scan = doc->scan_objects_checked();
    while (auto item = scan.next()) {
        if (!item->object) continue;
        if (const auto* s = (*item->object)->as_stream())
            (void)s->decoded_within(fuzz_decode_limit);
    }
    // The shared caches, the generations and the index questions as well.
    for (std::uint32_t n : doc->object_numbers()) {
        (void)doc->get(n);
        (void)doc->generation(n);
        (void)doc->xref_entry_is_exact(n);
    }
    (void)doc->revision_ends();
    return 0;
}
