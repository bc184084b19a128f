// The plain-text comparison report: both file names, the counts of changes by
// kind and one numbered entry per change.
#pragma once

#include <string>
#include <string_view>

#include "compare/compare.hpp"

namespace quillery::compare {

// The report of a comparison; names and word texts are inserted as they are.
std::string report(const Comparison& comparison, std::string_view old_name,
                   std::string_view new_name);

} // namespace quillery::compare
