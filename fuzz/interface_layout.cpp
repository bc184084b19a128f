// Any string the interface may draw (a file name, a document's text, user
// input) laid out in the ways the interface lays text out: with and without
// bidirectional reordering, wrapped, elided and aligned; then the caret model
// walks it.
#include <cstdint>
#include <string_view>

#include "gui_text/text_layout.hpp"
#include "gui_text/interface_fonts.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quillery::gui_text;
    static FontSet* fonts = [] {
        auto defs = interface_font_definitions();
        if (!defs) return static_cast<FontSet*>(nullptr);
        auto set = FontSet::create(*defs);
        return set ? set->release() : nullptr;
    }();
    if (!fonts || size < 1) return 0;
    const std::uint8_t flags = data[0];
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    LayoutJob job = LayoutJob::simple(std::string(text), FontId{13.0F, FontFamily::proportional()},
                                      Color32::rgba(0, 0, 0), (flags & 1) ? 60.0F : INFINITY);
    job.bidi_reorder = flags & 2;
    job.neutral_text_rtl = flags & 4;
    job.justify = flags & 8;
    job.halign = static_cast<HAlign>((flags >> 4) % 3);
    if (flags & 64) job.wrap.max_rows = 2;
    job.wrap.break_anywhere = flags & 128;
    const auto galley = layout(*fonts, std::make_shared<const LayoutJob>(job), (flags & 32) ? 2.0F : 1.0F);
    CCursor c;
    for (int i = 0; i < 64; ++i) {
        (void)galley->pos_from_cursor(c);
        const auto next = galley->bidi_visual_step(c, i % 3 != 0);
        c = next ? *next : CCursor{c.index + 1, true};
        c = galley->clamp_cursor(c);
    }
    (void)galley->cursor_from_pos({30.0F, 5.0F});
    for (const PlacedRow& r : galley->rows) (void)r.row->selection_x_ranges(0, r.row->glyphs.size());
    return 0;
}
