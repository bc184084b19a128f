#include "fonts/installed.hpp"

namespace quillery::fonts {

std::span<const DorixFont> installed_faces() {
    return {};
}

} // namespace quillery::fonts
