// The installed font-pack catalogue.
//
// Font packs are not read yet: the catalogue is empty, so every face list holds
// only built-in faces.
#pragma once

#include <span>

#include "fonts/dorix.hpp"

namespace quillery::fonts {

// The faces of the installed font packs, in catalogue order; they live until
// the process ends.
std::span<const DorixFont> installed_faces();

} // namespace quillery::fonts
