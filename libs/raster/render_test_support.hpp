// Test helpers of the rasterising device: small pages built from content
// text, rendered through the page render entry, and pixel reads.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "cos/document.hpp"
#include "graphics/page.hpp"
#include "model/page_tree.hpp"
#include "raster/page_render.hpp"
#include "testing/pdf_fixture.hpp"

namespace quillery::raster::render_testing {

using interpreter::InterpreterWarning;

using Px = std::array<int, 4>;

struct Extra {
    std::uint32_t num;
    std::string body;
    std::string stream; // with is_stream
    bool is_stream = false;
};
inline Extra obj(std::uint32_t num, std::string body) {
    return {num, std::move(body), {}, false};
}
inline Extra strm(std::uint32_t num, std::string entries, std::string data) {
    return {num, std::move(entries), std::move(data), true};
}

// Objects 1 (catalog), 2 (pages), 3 (the page: `box`, `resources`,
// `page_extra` entries), 4 (the content), then `extra`.
inline std::string page_pdf(std::string_view content, std::string_view resources = "<<>>",
                            const std::vector<Extra>& extra = {}, std::string_view page_extra = "",
                            std::string_view box = "[0 0 100 100]") {
    testing::PdfFixture pdf;
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox " + std::string(box) + " /Resources " +
                      std::string(resources) + " /Contents 4 0 R " + std::string(page_extra) +
                      " >>");
    pdf.stream(4, "", content);
    for (const auto& e : extra) {
        if (e.is_stream)
            pdf.stream(e.num, e.body, e.stream);
        else
            pdf.object(e.num, e.body);
    }
    pdf.trailer("/Root 1 0 R");
    return pdf.build();
}

struct Rendered {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;
    std::vector<InterpreterWarning> warnings;

    Px at(std::uint32_t x, std::uint32_t y) const {
        const std::uint8_t* p = rgba.data() + (std::size_t(y) * width + x) * 4;
        return {p[0], p[1], p[2], p[3]};
    }
};

inline Rendered render_pdf(const std::string& pdf, InterpreterSettings settings = {},
                           PageRasterSettings raster = {}) {
    Rendered out;
    auto doc = cos::Document::open(base::share(base::ByteVector(pdf.begin(), pdf.end())));
    if (!doc) return out;
    const auto pages = model::pages(*doc);
    if (pages.empty()) return out;
    const graphics::PageView page(*doc, pages[0]);
    settings.warning_sink = std::make_shared<const interpreter::WarningSink>(
        [&out](InterpreterWarning w) { out.warnings.push_back(w); });
    const auto [w, h] = render_size(page, raster);
    out.width = w;
    out.height = h;
    out.rgba.assign(std::size_t(w) * h * 4, 0);
    RenderCache cache;
    render_into(page, cache, settings, raster, out.rgba);
    return out;
}

inline Rendered render_content(std::string_view content, std::string_view resources = "<<>>",
                               const std::vector<Extra>& extra = {}) {
    return render_pdf(page_pdf(content, resources, extra));
}

} // namespace quillery::raster::render_testing
