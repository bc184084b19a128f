// How usable a page's text is, by counting its characters by kind. The
// callers (the test whether a page needs recognition) decide with their own
// thresholds.
#pragma once

#include <cstddef>

#include "text/records.hpp"

namespace quillery::text {

struct TextQuality {
    std::size_t chars = 0;        // characters that are not whitespace
    std::size_t alphanumeric = 0; // letters and digits
    std::size_t suspicious = 0;   // U+FFFD, controls, private use, noncharacters
    std::size_t symbols = 0;      // Sm, Sc, Sk, So not counted above
    bool garbled = false;         // the page's own flag
};

TextQuality quality(const PageText& page);

} // namespace quillery::text
