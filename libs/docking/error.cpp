#include "docking/error.hpp"

#include <array>

namespace quillery::docking {

std::string_view DockError::message() const {
    static constexpr std::array<std::string_view, 8> messages{
        "docking layout exceeds its size or depth limit",
        "panel occurs in more than one docking location",
        "source panel is not present in the docking layout",
        "docking destination is no longer present",
        "active docking tab is out of bounds",
        "docking geometry is not finite and bounded",
        "docking destination does not support this placement",
        "this panel does not allow the requested docking operation",
    };
    return messages[static_cast<std::size_t>(kind)];
}

} // namespace quillery::docking
