// Verbs of script text: rows of any script drawn into a one-page PDF with the
// faces the face selection picks.
#include "qbench.hpp"

#include <chrono>
#include <set>

#include "cos/document.hpp"
#include "cos/writer_full.hpp"
#include "fonts/text_layout.hpp"

namespace {

using quillery::cos::Array;
using quillery::cos::Dict;
using quillery::cos::Document;
using quillery::cos::Object;
using quillery::fonts::script_text::Row;
using quillery::fonts::script_text::Text;

// A4 portrait, rows at 14 pt from a 36 pt margin.
constexpr double PAGE_WIDTH = 595;
constexpr double PAGE_HEIGHT = 842;
constexpr double MARGIN = 36;
constexpr double SIZE = 14;

int draw_rows(qbench::Args args) {
    const auto pos = qbench::positional(args);
    if (pos.size() < 2) return qbench::fail("usage: qbench draw-rows OUT.pdf TEXT...");
    const auto start = std::chrono::steady_clock::now();
    std::vector<Text> texts;
    std::size_t missing = 0;
    std::size_t glyphs = 0;
    std::set<std::size_t> faces;
    for (std::size_t i = 1; i < pos.size(); ++i) {
        auto t = Text::with_direction(pos[i], "Helvetica", std::nullopt);
        if (!t) return qbench::fail(fmt::format("row {}: {}", i, t.error().text()));
        missing += t->missing.has_value();
        glyphs += t->glyphs.size();
        for (const auto& g : t->glyphs) faces.insert(g.face);
        texts.push_back(std::move(*t));
    }
    std::vector<Row> rows;
    double y = PAGE_HEIGHT - MARGIN;
    for (const Text& t : texts) {
        const auto [ascent, descent] = t.vertical();
        y -= ascent * SIZE;
        // Right-to-left rows end at the right margin.
        const double x = t.rtl ? PAGE_WIDTH - MARGIN - t.width * SIZE : MARGIN;
        rows.push_back(Row{&t, x, y, SIZE});
        y -= -descent * SIZE + SIZE * 0.3;
    }

    Document doc = Document::new_empty();
    Dict fonts;
    quillery::base::ByteVector content;
    if (auto drawn = Text::draw_rows(doc, fonts, content, rows); !drawn)
        return qbench::fail(drawn.error().text());
    const auto contents = doc.add(Object(quillery::cos::Stream::flate(Dict{}, content)));
    Dict resources;
    resources.set("Font", Object(fonts));
    Dict page;
    page.set("Type", Object::name("Page"));
    page.set("Parent", Object(quillery::cos::ObjRef{1, 0}));
    page.set("MediaBox",
             Object(Array{Object(0), Object(0), Object(PAGE_WIDTH), Object(PAGE_HEIGHT)}));
    page.set("Resources", Object(std::move(resources)));
    page.set("Contents", Object(contents));
    const auto page_ref = doc.add(std::move(page));
    Dict pages;
    pages.set("Type", Object::name("Pages"));
    pages.set("Kids", Object(Array{Object(page_ref)}));
    pages.set("Count", Object(1));
    doc.set(1, 0, std::move(pages));
    auto bytes =
        quillery::cos::write_full_with_flate_level(doc, {}, quillery::cos::default_flate_level);
    if (!bytes) return qbench::fail(bytes.error().text());
    if (!qbench::write_output(pos[0], *bytes)) return 1;
    const auto ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    fmt::print("rows={} glyphs={} faces={} missing={} bytes={} ms={:.2f}\n", rows.size(), glyphs,
               faces.size(), missing, bytes->size(), ms);
    return 0;
}

QBENCH_VERB("draw-rows",
            "OUT.pdf TEXT...  (one page, each TEXT a row drawn with the faces it selects)",
            draw_rows);

} // namespace
