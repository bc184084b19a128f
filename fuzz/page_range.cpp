// Parses arbitrary text as a page selection; the first two bytes give the
// page count. Every page listed must lie inside the document, once.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string_view>

#include "engine/vo_page_range.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quillery::engine::vo_page_range;
    if (size < 2) return 0;
    const std::size_t pages = (std::size_t(data[0]) << 8 | data[1]) * 3;
    const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);
    auto got = parse(text, pages);
    if (got) {
        std::set<std::size_t> seen;
        for (std::size_t i : *got)
            if (i >= pages || !seen.insert(i).second) std::abort();
    } else {
        (void)got.error().text();
    }
    (void)endpoint(normalize(text), pages);
    return 0;
}
