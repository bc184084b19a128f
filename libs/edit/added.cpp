#include "edit/added.hpp"

namespace quillery::edit::added {

MarkerScan scan_markers(const cos::Document&) {
    return {};
}

} // namespace quillery::edit::added
