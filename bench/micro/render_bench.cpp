// Page rendering: a text page at 150 dpi with glyph coverage stamps (the
// page render entry's way) and with every glyph filled as a path, and a page
// of line art.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cos/document.hpp"
#include "graphics/budgets.hpp"
#include "graphics/page.hpp"
#include "interpreter/context.hpp"
#include "interpreter/interpret.hpp"
#include "model/page_tree.hpp"
#include "raster/page_render.hpp"

namespace {

using namespace quillery;

std::string letter_page(const std::string& content, const std::string& resources) {
    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources " + resources +
            " /Contents 4 0 R >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
    };
    std::string pdf = "%PDF-1.7\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t off : offsets) {
        std::string n = std::to_string(off);
        pdf += std::string(10 - n.size(), '0') + n + " 00000 n \n";
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

// 60 lines of 10-point text in two standard fonts.
std::string text_page() {
    std::string c = "BT 0 g ";
    for (int line = 0; line < 60; ++line) {
        c += line % 2 ? "/F1 10 Tf " : "/F2 10 Tf ";
        c += "1 0 0 1 36 " + std::to_string(760 - line * 12) + " Tm ";
        c += "(Rendering a page of running text at one hundred and fifty dots per inch.) Tj ";
    }
    c += "ET";
    return letter_page(c, "<< /Font << /F1 5 0 R /F2 6 0 R >> >>");
}

std::string line_art_page() {
    std::string c;
    for (int i = 0; i < 400; ++i) {
        c += std::to_string(i % 3 * 0.3) + " 0.2 0.5 RG " + std::to_string(0.2 + i % 7) + " w ";
        c += std::to_string(20 + i) + " 20 m " + std::to_string(590 - i) + " 770 l S ";
        if (i % 4 == 0) c += std::to_string(i) + " " + std::to_string(i) + " 30 20 re f ";
    }
    return letter_page(c, "<<>>");
}

void render(benchmark::State& state, const std::string& pdf, bool stamps) {
    auto doc = cos::Document::open(base::share(base::ByteVector(pdf.begin(), pdf.end())));
    const graphics::PageView page(*doc, model::pages(*doc)[0]);
    const float scale = 150.0f / 72.0f;
    raster::RenderCache cache;
    for (auto _ : state) {
        raster::PageRasterSettings r;
        r.scale_x = r.scale_y = scale;
        const auto [w, h] = raster::render_size(page, r);
        std::vector<std::uint8_t> rgba(std::size_t(w) * h * 4);
        if (stamps) {
            raster::render_into(page, cache, {}, r, rgba);
        } else {
            // The same steps without stamps: background, content, raster.
            const graphics::Matrix start =
                page.initial_transform().then(graphics::Matrix{scale, 0, 0, scale, 0, 0});
            interpreter::Context context(*doc, start, {0, 0, double(w), double(h)},
                                         cache.interpreter, {});
            raster::Renderer renderer(w, h, &context, cache.glyph_outlines, std::nullopt, false);
            renderer.canvas().set_paint(raster::SolidPaint{1, 1, 1, 1});
            renderer.canvas().fill_all();
            graphics::ContentReader reader = page.content(graphics::content_budget);
            const graphics::Resources resources = page.resources();
            interpreter::interpret_content(reader, resources, context, renderer);
            renderer.finish(rgba);
        }
        benchmark::DoNotOptimize(rgba.data());
    }
}

void BM_RenderTextPageStamps(benchmark::State& state) {
    render(state, text_page(), true);
}
void BM_RenderTextPagePaths(benchmark::State& state) {
    render(state, text_page(), false);
}
void BM_RenderLineArtPage(benchmark::State& state) {
    render(state, line_art_page(), true);
}

BENCHMARK(BM_RenderTextPageStamps)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderTextPagePaths)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderLineArtPage)->Unit(benchmark::kMillisecond);

} // namespace
