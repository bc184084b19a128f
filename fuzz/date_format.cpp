// Checks arbitrary text as a date format and formats a date with the ones
// that pass, in a language chosen by the first byte.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/dates.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quillery::engine;
    if (size < 1) return 0;
    const auto languages = dates::languages();
    const auto& language = languages[data[0] % languages.size()];
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    (void)dates::runs(text);
    (void)dates::unwritable(text);
    if (auto format = dates::check_date_format(text)) {
        (void)dates::format_day(*format, Date{2025, 3, 7}, language);
        (void)dates::format_day(*format, Date{-5, 13, 40}, language);
    }
    return 0;
}
