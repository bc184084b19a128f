// The UTF-8 helpers of the fonts subsystem are the base library's.
#pragma once

#include "base/utf8.hpp"

namespace quillery::fonts {
namespace utf = base::utf;
} // namespace quillery::fonts
