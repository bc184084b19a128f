// Verbs of the interface text layer.
#include "qbench.hpp"

#include <hb.h>

#include <chrono>
#include <string>
#include <vector>

#include "gui_text/text_system.hpp"
#include "i18n/catalog.hpp"
#include "i18n/language.hpp"

namespace {

using namespace quillery;
using Clock = std::chrono::steady_clock;

// Short interface labels: English, Arabic, mixed, with numbers, all different.
std::vector<std::string> labels(std::size_t n) {
    static const char* const WORDS[] = {"Open", "Save", "حفظ", "ملف", "Export PDF", "صفحة",
                                        "Rotate", "تدوير", "Zoom", "Print", "طباعة", "Page"};
    std::vector<std::string> out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        out.push_back(std::string(WORDS[i % 12]) + " " + WORDS[(i / 12) % 12] + " " + std::to_string(i));
    return out;
}

double seconds_since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

int ui_text_layout(qbench::Args args) {
    const auto pos = qbench::positional(args);
    const std::size_t n = pos.empty() ? 10000 : std::stoul(pos[0]);
    auto system = gui_text::TextSystem::create();
    if (!system) return qbench::fail(system.error().text());
    gui_text::TextSystem& text = **system;
    const gui_text::FontId font{13.0F, gui_text::FontFamily::proportional()};
    const auto items = labels(n);
    auto job_of = [&](const std::string& s) {
        gui_text::LayoutJob job = gui_text::LayoutJob::simple(s, font, gui_text::Color32::rgba(0, 0, 0), INFINITY);
        job.bidi_reorder = true;
        return job;
    };
    // Glyph images first, so that the figures are about layout.
    text.begin_frame(1.0F);
    for (const auto& s : items) text.layout(job_of(s));

    text.cache().clear();
    auto t = Clock::now();
    for (const auto& s : items) text.layout(job_of(s));
    const double cold = seconds_since(t);
    t = Clock::now();
    for (const auto& s : items) text.layout(job_of(s));
    const double warm = seconds_since(t);

    // Peer: HarfBuzz shaping alone of the same labels with Inter.
    gui_text::FontSet& fonts = text.fonts();
    hb_font_t* inter = fonts.face(fonts.font(font.family).faces().front())->hb_font();
    hb_buffer_t* buf = hb_buffer_create();
    t = Clock::now();
    for (const auto& s : items) {
        hb_buffer_clear_contents(buf);
        hb_buffer_add_utf8(buf, s.data(), static_cast<int>(s.size()), 0, static_cast<int>(s.size()));
        hb_buffer_guess_segment_properties(buf);
        hb_shape(inter, buf, nullptr, 0);
    }
    const double shape = seconds_since(t);
    hb_buffer_destroy(buf);

    fmt::print("labels={} cold_labels_per_s={:.0f} warm_labels_per_s={:.0f} hb_shape_labels_per_s={:.0f} "
               "cold_to_hb_shape_ratio={:.2f}\n",
               n, n / cold, n / warm, n / shape, cold / shape);
    return 0;
}

int ui_text_atlas(qbench::Args) {
    auto system = gui_text::TextSystem::create();
    if (!system) return qbench::fail(system.error().text());
    gui_text::TextSystem& text = **system;
    // Every English source and Arabic translation of the catalogue, at two sizes.
    const auto ar = *i18n::Lang::from_code("ar");
    const auto parsed = i18n::parse_entries(ar.info().catalog_text, 6);
    std::size_t strings = 0;
    text.begin_frame(1.0F);
    for (float size : {13.0F, 20.0F})
        for (const auto& e : parsed.entries) {
            for (const std::string* s : {&e.source, &e.translation}) {
                gui_text::LayoutJob job = gui_text::LayoutJob::simple(
                    *s, {size, gui_text::FontFamily::proportional()}, gui_text::Color32::rgba(0, 0, 0), INFINITY);
                job.bidi_reorder = true;
                text.layout(job);
                ++strings;
            }
        }
    const auto& atlas = text.atlas();
    fmt::print("strings={} atlas_width={} atlas_height={} atlas_bytes={} used_texels={} fill={:.3f}\n", strings,
               atlas.width(), atlas.height(), atlas.memory_bytes(), atlas.used_texels(),
               static_cast<double>(atlas.used_texels()) / (static_cast<double>(atlas.width()) * atlas.height()));
    return 0;
}

QBENCH_VERB("ui-text-layout", "[COUNT]  (labels per second: cold and warm galley cache, HarfBuzz alone)",
            ui_text_layout);
QBENCH_VERB("ui-text-atlas", "(atlas memory after the English and Arabic interface strings at 13 and 20 pt)",
            ui_text_atlas);

} // namespace

#include "gui_text/offscreen.hpp"

namespace {

int ui_text_render(qbench::Args args) {
    const auto pos = qbench::positional(args);
    if (pos.size() != 2) return qbench::fail("usage: qbench ui-text-render TEXT OUT.png [--size PT] [--width PT] [--rtl]");
    auto system = gui_text::TextSystem::create();
    if (!system) return qbench::fail(system.error().text());
    const float size = qbench::option(args, "size") ? std::stof(*qbench::option(args, "size")) : 20.0F;
    const float width = qbench::option(args, "width") ? std::stof(*qbench::option(args, "width")) : INFINITY;
    gui_text::LayoutJob job = gui_text::LayoutJob::simple(pos[0], {size, gui_text::FontFamily::proportional()},
                                                          gui_text::Color32::rgba(20, 20, 20), width);
    job.bidi_reorder = true;
    if (std::find(args.begin(), args.end(), "--rtl") != args.end()) {
        job.neutral_text_rtl = true;
        job.halign = gui_text::HAlign::Right;
    }
    (*system)->begin_frame(1.0F);
    const auto g = (*system)->layout(job);
    const int w = static_cast<int>(std::ceil(g->rect.width())) + 16;
    const int h = static_cast<int>(std::ceil(g->rect.height())) + 16;
    gui_text::Image img = gui_text::Image::filled(w, h, gui_text::Color32::rgba(255, 255, 255));
    gui_text::draw_galley(img, *g, {8.0F - g->rect.min.x, 8.0F}, (*system)->atlas());
    if (!gui_text::write_png(img, pos[1])) return qbench::fail("cannot write " + pos[1]);
    fmt::print("rows={} width={} height={} vertices={}\n", g->rows.size(), g->rect.width(), g->rect.height(),
               g->num_vertices);
    return 0;
}

QBENCH_VERB("ui-text-render", "TEXT OUT.png [--size PT] [--width PT] [--rtl]  (a galley drawn off screen)",
            ui_text_render);

} // namespace
