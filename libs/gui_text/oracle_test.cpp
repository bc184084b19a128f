// Shaping and drawing checked against HarfBuzz's own tools on the same text
// and face: hb-shape (glyph ids and clusters) and hb-view (pixels).
#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>

#include "fonts/dorix.hpp"
#include "gui_text/offscreen.hpp"
#include "gui_text/text_layout.hpp"

namespace quillery::gui_text {
namespace {

std::string run(const std::string& command) {
    std::string out;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return out;
    std::array<char, 4096> buf{};
    while (std::size_t n = std::fread(buf.data(), 1, buf.size(), pipe.get())) out.append(buf.data(), n);
    return out;
}

std::string shell_quoted(const std::string& s) { return "'" + s + "'"; }

struct ArabicFace {
    std::string path;
    std::unique_ptr<FontSet> fonts;
};

// A font set whose only family is Noto Sans Arabic, so every character of a
// text comes from the face the tools are given.
ArabicFace arabic_face() {
    ArabicFace out;
    const auto faces = fonts::ui_arabic_fonts();
    if (faces.empty()) return out;
    const auto bytes = faces.front()->data();
    if (!bytes) return out;
    out.path = faces.front()->file->path()->string();
    FontDefinitions defs;
    FontData d;
    d.bytes = *bytes;
    defs.font_data["arabic"] = d;
    defs.families[FontFamily::proportional()] = {"arabic"};
    auto set = FontSet::create(defs);
    if (set) out.fonts = std::move(*set);
    return out;
}

const char* const ARABIC_ROWS[] = {
    "مرحبا بكم في البرنامج",
    "حفظ الملف",
    "بِسْمِ",
    "لا إله",
    "الصفحة ١٢٣",
};

TEST(ShapingOracle, ArabicRowsEqualHbShape) {
    ArabicFace face = arabic_face();
    ASSERT_TRUE(face.fonts) << "Noto Sans Arabic is not installed";
    for (const char* text : ARABIC_ROWS) {
        // hb-shape: [gid=cluster|...] in visual order.
        const std::string out = run("hb-shape --utf8-clusters --no-glyph-names --no-positions " + shell_quoted(face.path) +
                                    " " + shell_quoted(text));
        std::vector<std::pair<unsigned, unsigned>> expected;
        const std::regex item(R"((\d+)=(\d+))");
        for (auto it = std::sregex_iterator(out.begin(), out.end(), item); it != std::sregex_iterator(); ++it)
            expected.emplace_back(std::stoul((*it)[1]), std::stoul((*it)[2]));
        ASSERT_FALSE(expected.empty()) << out;

        // Without reordering the row keeps the engine's order: compare glyph ids.
        LayoutJob plain = LayoutJob::simple(text, FontId{20.0F, FontFamily::proportional()},
                                            Color32::rgba(0, 0, 0), INFINITY);
        const auto g = layout(*face.fonts, std::make_shared<const LayoutJob>(plain), 1.0F);
        std::vector<unsigned> ids;
        for (const Glyph& gl : g->rows[0].row->glyphs)
            if (gl.glyph_id != 0) ids.push_back(gl.glyph_id);
        std::vector<unsigned> expected_ids;
        for (const auto& [gid, cl] : expected) expected_ids.push_back(gid);
        EXPECT_EQ(ids, expected_ids) << text;

        // With reordering, every glyph image keeps its cluster: the (glyph, cluster)
        // pairs, images of a cluster's extra glyphs included, are hb-shape's.
        LayoutJob bidi = plain;
        bidi.bidi_reorder = true;
        const auto b = layout(*face.fonts, std::make_shared<const LayoutJob>(bidi), 1.0F);
        std::vector<std::pair<unsigned, unsigned>> ours;
        for (const Glyph& gl : b->rows[0].row->glyphs) {
            ASSERT_TRUE(gl.bidi);
            if (gl.glyph_id != 0) ours.emplace_back(gl.glyph_id, gl.bidi->cluster_start);
        }
        std::vector<std::pair<unsigned, unsigned>> sorted = expected;
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const auto& a, const auto& c) { return a.second < c.second; });
        // A cluster keeps at most one glyph per character; the engine's
        // further glyphs of the cluster become ink of its first glyph.
        std::size_t inks = 0;
        for (const Glyph& gl : b->rows[0].row->glyphs) inks += gl.ink.size();
        std::map<unsigned, std::vector<unsigned>> by_cluster_ours, by_cluster_theirs;
        for (const auto& [gid, cl] : ours) by_cluster_ours[cl].push_back(gid);
        for (const auto& [gid, cl] : sorted) by_cluster_theirs[cl].push_back(gid);
        EXPECT_EQ(ours.size() + inks, sorted.size()) << text;
        for (const auto& [cl, ids_ours] : by_cluster_ours) {
            const auto& t = by_cluster_theirs[cl];
            ASSERT_LE(ids_ours.size(), t.size()) << text << " cluster " << cl;
            EXPECT_TRUE(std::equal(ids_ours.begin(), ids_ours.end(), t.begin())) << text << " cluster " << cl;
        }
        EXPECT_EQ(by_cluster_ours.size(), by_cluster_theirs.size()) << text;
    }
}

// Coverage of an image: alpha from our buffer, darkness from hb-view's PNG.
struct Gray {
    int w = 0, h = 0;
    std::vector<std::uint8_t> v;
    std::uint8_t at(int x, int y) const {
        return x < 0 || y < 0 || x >= w || y >= h ? 0 : v[static_cast<std::size_t>(y) * w + x];
    }
};

Gray crop_to_ink(const Gray& g) {
    int x0 = g.w, y0 = g.h, x1 = -1, y1 = -1;
    for (int y = 0; y < g.h; ++y)
        for (int x = 0; x < g.w; ++x)
            if (g.at(x, y) > 40) {
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x);
                y1 = std::max(y1, y);
            }
    Gray out;
    if (x1 < 0) return out;
    out.w = x1 - x0 + 1;
    out.h = y1 - y0 + 1;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) out.v.push_back(g.at(x, y));
    return out;
}

// The galley drawn off screen in black on white, as darkness.
Gray render_galley(const Galley& g, const TextureAtlas& atlas, int w, int h) {
    Image img = Image::filled(w, h, Color32::rgba(255, 255, 255));
    draw_galley(img, g, {0, 0}, atlas);
    Gray out;
    out.w = w;
    out.h = h;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) out.v.push_back(static_cast<std::uint8_t>(255 - img.at(x, y).g));
    return out;
}

Gray read_png_darkness(const std::string& path) {
    Gray out;
    cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return out;
    }
    cairo_surface_t* rgb = cairo_image_surface_create(CAIRO_FORMAT_RGB24, cairo_image_surface_get_width(s),
                                                      cairo_image_surface_get_height(s));
    cairo_t* cr = cairo_create(rgb);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_surface(cr, s, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(rgb);
    out.w = cairo_image_surface_get_width(rgb);
    out.h = cairo_image_surface_get_height(rgb);
    const int stride = cairo_image_surface_get_stride(rgb);
    const unsigned char* d = cairo_image_surface_get_data(rgb);
    for (int y = 0; y < out.h; ++y)
        for (int x = 0; x < out.w; ++x) {
            const auto px = reinterpret_cast<const std::uint32_t*>(d + y * stride)[x];
            const int g = static_cast<int>((px >> 8) & 0xFF);
            out.v.push_back(static_cast<std::uint8_t>(255 - g));
        }
    cairo_surface_destroy(rgb);
    cairo_surface_destroy(s);
    return out;
}

TEST(DrawingOracle, RenderedGalleyMatchesHbView) {
    ArabicFace face = arabic_face();
    ASSERT_TRUE(face.fonts) << "Noto Sans Arabic is not installed";
    const auto dir = std::filesystem::temp_directory_path() / "quillery_gui_text_oracle";
    std::filesystem::create_directories(dir);
    for (const char* text : ARABIC_ROWS) {
        const std::string png = (dir / "row.png").string();
        run("hb-view --font-size=40 --margin=8 --foreground=#000000 --background=#FFFFFF -O png -o " +
            shell_quoted(png) + " " + shell_quoted(face.path) + " " + shell_quoted(text));
        const Gray theirs = crop_to_ink(read_png_darkness(png));
        ASSERT_GT(theirs.w, 0) << text;

        LayoutJob job = LayoutJob::simple(text, FontId{40.0F, FontFamily::proportional()},
                                          Color32::rgba(0, 0, 0), INFINITY);
        // hb-view shapes the whole row in one direction without reordering,
        // which is this layer's path for display text.
        const auto g = layout(*face.fonts, std::make_shared<const LayoutJob>(job), 1.0F);
        const Gray ours = crop_to_ink(render_galley(*g, face.fonts->atlas(),
                                                    static_cast<int>(g->rect.width()) + 16,
                                                    static_cast<int>(g->rect.height()) + 16));
        EXPECT_NEAR(ours.w, theirs.w, 2) << text;
        EXPECT_NEAR(ours.h, theirs.h, 2) << text;
        // After alignment (the best offset within two pixels), the coverage
        // differs by little on average and the inked pixels agree.
        double best = 1e9;
        double best_agree = 0;
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx) {
                double diff = 0;
                int both = 0, either = 0;
                const int w = std::max(ours.w, theirs.w), h = std::max(ours.h, theirs.h);
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x) {
                        const int a = ours.at(x, y), b = theirs.at(x + dx, y + dy);
                        diff += std::abs(a - b);
                        both += (a > 127 && b > 127);
                        either += (a > 127 || b > 127);
                    }
                diff /= static_cast<double>(w) * h;
                if (diff < best) {
                    best = diff;
                    best_agree = either ? static_cast<double>(both) / either : 1.0;
                }
            }
        EXPECT_LT(best, 12.0) << text;
        EXPECT_GT(best_agree, 0.85) << text;
        std::printf("%s: mean difference %.2f of 255, inked pixels agreeing %.3f\n", text, best, best_agree);
    }
}

} // namespace
} // namespace quillery::gui_text
