// Font programs come from files users pick and from documents: outside data.
// The input is one program, put through the embedding gate and the names,
// counted and cut down to a few of its glyphs with their IDs kept; a subset
// must read back with the same glyph count and keep the glyphs it was asked
// for.
#include <cstdint>
#include <cstdlib>
#include <set>

#include "fonts/subset.hpp"
#include "fonts/validate.hpp"

namespace {

using namespace quillery;

// Glyph IDs from the input's last bytes, so the fuzzer steers them.
std::set<std::uint16_t> requested(base::ByteSpan input, std::uint16_t count) {
    std::set<std::uint16_t> out;
    for (std::size_t i = 0; i < 8 && i * 2 + 1 < input.size(); ++i) {
        const std::size_t at = input.size() - 2 * (i + 1);
        const auto id = static_cast<std::uint16_t>(input[at] << 8 | input[at + 1]);
        out.insert(static_cast<std::uint16_t>(id % (count + 1u))); // sometimes one too far
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const base::ByteSpan program(data, size);
    (void)fonts::validate(program);
    (void)fonts::names(program);
    (void)fonts::covers(program, "Aé\n日");
    const std::uint8_t codes[] = {'A', 0x80, 0xE9};
    (void)fonts::simple_gids(program, "WinAnsiEncoding", codes);

    const auto count = fonts::glyph_count(program);
    if (!count) return 0;
    const std::set<std::uint16_t> glyphs = requested(program, *count);
    const auto subset = fonts::retain_gids(program, glyphs);
    if (!subset) return 0;
    if (fonts::glyph_count(*subset) != count) std::abort();
    const auto in = fonts::tables(program);
    const auto out = fonts::tables(*subset);
    if (!in || !out) std::abort();
    for (const std::uint16_t g : glyphs) {
        const auto before = fonts::glyph(*in, g), after = fonts::glyph(*out, g);
        if (!before || !after || (after->size() + 1) / 2 != (before->size() + 1) / 2) std::abort();
    }
    return 0;
}
