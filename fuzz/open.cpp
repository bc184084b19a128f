// Opens arbitrary bytes as a PDF file and counts its pages.
#include <cstddef>
#include <cstdint>

#include "cos/document.hpp"
#include "model/page_tree.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quillery;
    auto doc = cos::Document::open(base::share(base::ByteVector(data, data + size)));
    if (doc) (void)model::pages(*doc).size();
    return 0;
}
