// ObjRef: an indirect reference, object number and generation.
#pragma once

#include <compare>
#include <cstdint>
#include <functional>
#include <string>

namespace quillery::cos {

// An indirect reference.
struct ObjRef {
    std::uint32_t num = 0;
    std::uint16_t generation = 0;

    auto operator<=>(const ObjRef&) const = default;

    // "12 0 R"
    std::string display() const;
    // "ObjRef { num: 12, generation: 0 }"
    std::string debug() const;
};

} // namespace quillery::cos

template <>
struct std::hash<quillery::cos::ObjRef> {
    std::size_t operator()(const quillery::cos::ObjRef& r) const noexcept {
        return std::hash<std::uint64_t>{}((static_cast<std::uint64_t>(r.num) << 16) | r.generation);
    }
};
