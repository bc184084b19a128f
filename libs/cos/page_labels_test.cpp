#include "cos/page_labels.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace quillery::cos {
namespace {

constexpr std::size_t any = std::numeric_limits<std::size_t>::max();

struct Case {
    std::uint64_t number;
    std::size_t limit;
    std::optional<std::string> expected;
};

TEST(PageLabels, RomanNumerals) {
    const Case cases[] = {
        {0, any, ""},
        {1, any, "i"},
        {4, any, "iv"},
        {9, any, "ix"},
        {14, any, "xiv"},
        {40, any, "xl"},
        {90, any, "xc"},
        {400, any, "cd"},
        {1994, any, "mcmxciv"},
        {3999, any, "mmmcmxcix"},
        {4000, any, "mmmm"},
        {1000000, any, std::string(1000, 'm')},
        {1024000, any, std::string(1024, 'm')}, // exactly the cap
        {1025000, any, std::nullopt},           // one past it
        {2000000, any, std::nullopt},
        {8, 3, std::nullopt}, // viii needs 4 bytes
        {8, 4, "viii"},
        {0, 0, ""},
        {1, 0, std::nullopt},
        {std::numeric_limits<std::uint64_t>::max(), any, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(roman(c.number, c.limit), c.expected) << c.number << " limit " << c.limit;
    }
}

TEST(PageLabels, LetterNumerals) {
    const Case cases[] = {
        {0, any, "a"},
        {1, any, "a"},
        {2, any, "b"},
        {26, any, "z"},
        {27, any, "aa"},
        {52, any, "zz"},
        {53, any, "aaa"},
        {702, any, std::string(27, 'z')},
        {27, 1, std::nullopt},
        {27, 2, "aa"},
        {1, 0, std::nullopt},
        {26624, any, std::string(1024, 'z')}, // the longest the cap allows
        {26625, any, std::nullopt},
        {std::numeric_limits<std::uint64_t>::max(), any, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(alpha(c.number, c.limit), c.expected) << c.number << " limit " << c.limit;
    }
}

} // namespace
} // namespace quillery::cos
