// The reading-colours preferences value from any text: it is read or refused
// with a message, and what is read writes back to JSON that reads as the same
// value.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "render/reading_colors.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quillery::render;
    const std::string_view json(reinterpret_cast<const char*>(data), size);
    const auto colors = reading_colors_from_json(json);
    if (!colors) {
        if (colors.error().empty()) {
            std::fprintf(stderr, "a refusal without a message\n");
            std::abort();
        }
        return 0;
    }
    const auto again = reading_colors_from_json(to_json(*colors));
    if (!again || !(*again == *colors)) {
        std::fprintf(stderr, "the written value does not read back as itself\n");
        std::abort();
    }
    return 0;
}
