// Helpers shared by the tests of this component.
#pragma once

#include <string>
#include <string_view>

#include "filters/filters.hpp"

namespace quillery::filters::test {

inline ByteVector bytes(std::string_view s) {
    return ByteVector(s.begin(), s.end());
}
inline std::string text(const ByteVector& b) {
    return std::string(b.begin(), b.end());
}
inline Chain chain_of(std::initializer_list<Filter::Kind> kinds) {
    Chain c;
    for (Filter::Kind k : kinds) c.emplace_back(Filter(k), Params{});
    return c;
}

} // namespace quillery::filters::test
