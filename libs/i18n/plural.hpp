// The plural rules of the interface languages: a count to the index of the
// plural form, in the order the catalogue lists a row's forms.
#pragma once

#include <cstdint>

namespace quillery::i18n {

using PluralRule = unsigned (*)(std::uint64_t n);

unsigned plural_none(std::uint64_t n);
unsigned plural_one_other(std::uint64_t n);
unsigned plural_fr(std::uint64_t n);
unsigned plural_cs(std::uint64_t n);
unsigned plural_ro(std::uint64_t n);
unsigned plural_sl(std::uint64_t n);
unsigned plural_russian(std::uint64_t n);
unsigned plural_polish(std::uint64_t n);
unsigned plural_lithuanian(std::uint64_t n);
unsigned plural_arabic(std::uint64_t n);

// One more than the largest form index of the rule over the counts 0 to 1000.
unsigned plural_forms(PluralRule rule);

} // namespace quillery::i18n
