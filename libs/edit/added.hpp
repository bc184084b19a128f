// Added content and page marks (headers and footers, watermarks,
// backgrounds) found in page content. Recognising them is not built yet: the
// scan finds none, so the commands that update or remove a mark stay off.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "cos/document.hpp"

namespace quillery::edit::added {

enum class MarkKind : std::uint8_t { HeaderFooter, Watermark, Background };

struct PageMark {
    std::size_t page = 0;
    MarkKind kind = MarkKind::HeaderFooter;
};

struct MarkerScan {
    std::vector<PageMark> marks;
    bool has(MarkKind kind) const {
        for (const PageMark& m : marks)
            if (m.kind == kind) return true;
        return false;
    }
};

MarkerScan scan_markers(const cos::Document& doc);

} // namespace quillery::edit::added
