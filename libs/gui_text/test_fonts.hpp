// The interface font set for tests, made once per test program.
#pragma once

#include <gtest/gtest.h>

#include "gui_text/interface_fonts.hpp"
#include "gui_text/text_layout.hpp"

namespace quillery::gui_text::testing {

inline FontSet& interface_fonts() {
    static FontSet* const set = [] {
        auto defs = interface_font_definitions();
        if (!defs) {
            ADD_FAILURE() << defs.error().text();
            std::abort();
        }
        auto s = FontSet::create(*defs);
        if (!s) {
            ADD_FAILURE() << s.error().text();
            std::abort();
        }
        return s->release();
    }();
    return *set;
}

inline constexpr Color32 BLACK = Color32::rgba(0, 0, 0);

inline std::shared_ptr<const Galley> lay(const LayoutJob& job, float ppp = 1.0F) {
    return layout(interface_fonts(), std::make_shared<const LayoutJob>(job), ppp);
}

inline LayoutJob job_of(std::string text, float size = 14.0F,
                        float wrap = std::numeric_limits<float>::infinity()) {
    return LayoutJob::simple(std::move(text), FontId{size, FontFamily::proportional()}, BLACK, wrap);
}

} // namespace quillery::gui_text::testing
