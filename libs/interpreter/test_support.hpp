// Test helpers of the raster component: one-page documents built from
// content text, and the device calls of interpreting them.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cos/document.hpp"
#include "graphics/budgets.hpp"
#include "graphics/page.hpp"
#include "interpreter/interpret.hpp"
#include "interpreter/recording_device.hpp"
#include "model/page_tree.hpp"
#include "testing/pdf_fixture.hpp"

namespace quillery::interpreter::testing_support {

struct ExtraObject {
    std::uint32_t num;
    std::string body;   // dictionary text (or stream dictionary entries)
    std::string stream; // stream data; empty with `is_stream` false: a plain object
    bool is_stream = false;
};

inline ExtraObject object(std::uint32_t num, std::string body) {
    return {num, std::move(body), {}, false};
}
inline ExtraObject stream(std::uint32_t num, std::string entries, std::string data) {
    return {num, std::move(entries), std::move(data), true};
}

// Objects 1 (catalog, with `catalog_extra` entries), 2 (pages), 3 (the page
// with `resources`), 4 (the content), then `extra`.
inline std::string one_page_pdf(std::string_view content, std::string_view resources = "<<>>",
                                const std::vector<ExtraObject>& extra = {},
                                std::string_view catalog_extra = "") {
    testing::PdfFixture pdf;
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R " + std::string(catalog_extra) + " >>");
    pdf.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources " +
                      std::string(resources) + " /Contents 4 0 R >>");
    pdf.stream(4, "", content);
    for (const auto& e : extra) {
        if (e.is_stream) {
            pdf.stream(e.num, e.body, e.stream);
        } else {
            pdf.object(e.num, e.body);
        }
    }
    pdf.trailer("/Root 1 0 R");
    return pdf.build();
}

struct Run {
    std::vector<std::string> lines;
    std::vector<InterpreterWarning> warnings;
    ContentPass pass;

    std::size_t count(std::string_view name) const {
        std::size_t n = 0;
        for (const auto& l : lines)
            if (l.starts_with(name) && (l.size() == name.size() || l[name.size()] == ' ')) ++n;
        return n;
    }
    // Lines without the soft-mask and blend-mode reports before each paint.
    std::vector<std::string> paints() const {
        std::vector<std::string> out;
        for (const auto& l : lines)
            if (!l.starts_with("set_soft_mask") && !l.starts_with("set_blend_mode"))
                out.push_back(l);
        return out;
    }
};

// Interprets the first page of `pdf` under the identity transform with the
// page's box as clip box. `before` may change the context first.
template <class Before>
Run run_pdf(const std::string& pdf, InterpreterSettings settings, Before before,
            bool single_fill = false) {
    Run out;
    auto doc = cos::Document::open(base::share(base::ByteVector(pdf.begin(), pdf.end())));
    if (!doc) return out;
    const auto pages = model::pages(*doc);
    if (pages.empty()) return out;
    const graphics::PageView page(*doc, pages[0]);
    settings.warning_sink = std::make_shared<const WarningSink>(
        [&out](InterpreterWarning w) { out.warnings.push_back(w); });
    Context context(*doc, Matrix{}, Rect{0, 0, 612, 792}, InterpreterCache::make(),
                    std::move(settings));
    before(context);
    RecordingDevice device;
    device.single_fill = single_fill;
    graphics::ContentReader reader = page.content(graphics::thread_budgets().content_left);
    out.pass = interpret_content(reader, page.resources(), context, device);
    out.lines = device.lines();
    return out;
}

inline Run run_pdf(const std::string& pdf, InterpreterSettings settings = {}) {
    return run_pdf(pdf, std::move(settings), [](Context&) {});
}

inline Run run_content(std::string_view content, std::string_view resources = "<<>>",
                       const std::vector<ExtraObject>& extra = {}) {
    return run_pdf(one_page_pdf(content, resources, extra));
}

} // namespace quillery::interpreter::testing_support
