// Case folding for comparisons outside page search (palette scores, panel
// filters); page search applies the same case rules while folding.
#pragma once

#include <string>
#include <string_view>

namespace quillery::text {

// Each character's full default lowercase mapping, except that the Greek
// sigmas all become small sigma and I, i, İ and ı all become i.
std::string fold_case(std::string_view s);

// A word character of whole-word search: a letter or digit (Alphabetic, or
// general category Nd, Nl, No); not the underscore.
bool is_word_character(char32_t c);

} // namespace quillery::text
