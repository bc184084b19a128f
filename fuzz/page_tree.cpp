// Opens arbitrary bytes as a PDF file and walks its page tree, asking every
// page for its geometry.
#include <cstddef>
#include <cstdint>

#include "cos/document.hpp"
#include "model/page_tree.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quillery;
    auto doc = cos::Document::open(base::share(base::ByteVector(data, data + size)));
    if (!doc) return 0;
    for (const model::Page& page : model::pages(*doc)) {
        (void)page.crop(*doc);
        (void)page.display_size(*doc);
        (void)page.view_matrix(*doc);
    }
    return 0;
}
