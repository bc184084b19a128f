// The page canvas as a document tab's content: the tab's DocView, its render
// pool and the pages laid out in a scroll area, painted from the pool's
// rasters. `install` makes the application use it for every tab.
#pragma once

#include <memory>

#include "ui/document_area.hpp"

namespace quillery::ui::doc_area {

void install();
std::unique_ptr<DocumentArea> make_canvas_area(const OpenDocument& doc);

} // namespace quillery::ui::doc_area
