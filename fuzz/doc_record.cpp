// Reads the document record of arbitrary bytes, and checks them for pages.
#include <cstddef>
#include <cstdint>

#include "render/doc_record.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quillery;
    auto bytes = base::share(base::ByteVector(data, data + size));
    if (auto info = render::inspect::inspect(bytes, nullptr))
        (void)render::inspect::check_pages(bytes, nullptr, info->pages.size());
    return 0;
}
