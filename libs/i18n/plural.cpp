#include "i18n/plural.hpp"

#include <algorithm>

namespace quillery::i18n {

unsigned plural_none(std::uint64_t) { return 0; }
unsigned plural_one_other(std::uint64_t n) { return n == 1 ? 0 : 1; }
unsigned plural_fr(std::uint64_t n) { return n <= 1 ? 0 : 1; }
unsigned plural_cs(std::uint64_t n) {
    if (n == 1) return 0;
    if (n >= 2 && n <= 4) return 1;
    return 2;
}
unsigned plural_ro(std::uint64_t n) {
    if (n == 1) return 0;
    const std::uint64_t m = n % 100;
    if (n == 0 || (m >= 1 && m <= 19)) return 1;
    return 2;
}
unsigned plural_sl(std::uint64_t n) {
    switch (n % 100) {
    case 1: return 0;
    case 2: return 1;
    case 3:
    case 4: return 2;
    default: return 3;
    }
}
unsigned plural_russian(std::uint64_t n) {
    const std::uint64_t m100 = n % 100, m10 = n % 10;
    if (m100 >= 11 && m100 <= 14) return 2;
    if (m10 == 1) return 0;
    if (m10 >= 2 && m10 <= 4) return 1;
    return 2;
}
unsigned plural_polish(std::uint64_t n) {
    if (n == 1) return 0;
    const std::uint64_t m100 = n % 100, m10 = n % 10;
    if (m100 >= 12 && m100 <= 14) return 2;
    if (m10 >= 2 && m10 <= 4) return 1;
    return 2;
}
unsigned plural_lithuanian(std::uint64_t n) {
    const std::uint64_t m100 = n % 100, m10 = n % 10;
    if (m10 == 0) return 2;
    if (m10 == 1) return m100 == 11 ? 2 : 0;
    if (m100 >= 12 && m100 <= 19) return 2;
    return 1;
}
unsigned plural_arabic(std::uint64_t n) {
    if (n <= 2) return static_cast<unsigned>(n);
    const std::uint64_t m = n % 100;
    if (m >= 3 && m <= 10) return 3;
    if (m >= 11) return 4;
    return 5;
}

unsigned plural_forms(PluralRule rule) {
    unsigned most = 0;
    for (std::uint64_t n = 0; n <= 1000; ++n) most = std::max(most, rule(n));
    return most + 1;
}

} // namespace quillery::i18n
