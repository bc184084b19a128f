// The galley cache: a job laid out once is reused for as long as some frame
// asks for it. Galleys not asked for during a whole frame are dropped at the
// next `begin_frame`. Long multi-paragraph texts are laid out paragraph by
// paragraph and stacked with `Galley::concat`, so editing one paragraph lays
// out only that one again.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "gui_text/text_layout.hpp"

namespace quillery::gui_text {

class GalleyCache {
public:
    std::shared_ptr<const Galley> layout(FontSet& fonts, const LayoutJob& job, float pixels_per_point);
    // Drops what the previous frame did not use.
    void begin_frame();
    std::size_t size() const { return entries_.size(); }
    void clear() { entries_.clear(); }

private:
    struct Entry {
        std::shared_ptr<const LayoutJob> job; // as asked for (the galley's may be repaired)
        std::shared_ptr<const Galley> galley;
        std::uint64_t last_frame = 0;
    };
    std::shared_ptr<const Galley> layout_one(FontSet& fonts, const LayoutJob& job, float ppp);

    std::unordered_map<std::uint64_t, Entry> entries_;
    std::uint64_t frame_ = 1;
};

} // namespace quillery::gui_text
