// Content streams of files from other producers (Ghostscript's PDF writer,
// cairo, and the writers' corpus of Ghostscript output transformed by qpdf)
// read into operations without damage, and a file whose pages' content is
// replaced by those operations written back draws the same pixels in mutool.
//
// Inline images are read here without the page interpreter's reader (this
// component cannot link it), so each one counts as ambiguous and its extent
// comes from the fallback rules; the pixels show whether those rules found
// the producer's extent.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <filesystem>
#include <string>
#include <vector>

#include "content/pieces.hpp"
#include "content/reader.hpp"
#include "cos/writer_full.hpp"
#include "cos/writer_test_support.hpp"
#include "model/page_tree.hpp"

namespace quillery::model {
namespace {

namespace fs = std::filesystem;
using cos::writer_test::render;
using testing::run_tool;

// Text in several fonts, paths with dashes and curves, clips, an image
// XObject and small images that the PDF writer puts inline as binary data
// (one of them holds the bytes "EI" followed by white space), over two pages.
constexpr std::string_view gs_program = R"(%!PS
/Helvetica findfont 24 scalefont setfont
72 700 moveto (Hello, content streams) show
/Times-Roman findfont 12 scalefont setfont
72 680 moveto (Second line with \(parens\) and \\ backslash) show
newpath 72 600 moveto 200 600 lineto 200 650 lineto closepath 2 setlinewidth
0.2 0.4 0.6 setrgbcolor stroke
newpath 300 600 50 0 360 arc 0.9 0.1 0.1 setrgbcolor fill
gsave newpath 400 500 100 60 rectclip 0 1 0 setrgbcolor 350 450 300 300 rectfill grestore
gsave 100 400 translate 64 64 scale
4 4 8 [4 0 0 -4 0 4] {<00ff00ff ff00ff00 00ff00ff ff00ff00>} image grestore
gsave 100 200 translate 30 30 scale
2 2 8 [2 0 0 -2 0 2] {<10e020f0 45 49 20 0a 80 90>} false 3 colorimage grestore
gsave 300 200 translate 40 40 scale
8 8 8 [8 0 0 -8 0 8] {<4549204549 0a4549 20 fffefdfc 00010245 490d0a45 49808182 83848586
  8788898a 8b8c8d8e 8f909192 93949596 9798999a 9b9c9d9e 9fa0a1a2 a3a4a5a6 a7a8a9aa abacadae
  afb0b1b2 b3>} image grestore
gsave 300 400 translate 40 40 scale
16 16 true [16 0 0 -16 0 16]
{<f0f00f0ff0f00f0f45492045 49200a0affff0000aaaa5555 123456789abcdef0>} imagemask grestore
gsave 250 50 translate 128 128 scale
32 32 8 [32 0 0 -32 0 32] {<)"
                                        "%HEX%"
                                        R"(>} image grestore
showpage
/Courier findfont 10 scalefont setfont
72 720 moveto (Page two) show
[3 2] 0 setdash 72 700 moveto 400 700 lineto stroke
newpath 100 100 moveto 200 300 300 0 400 200 curveto 0 0 1 setrgbcolor 4 setlinewidth stroke
showpage
)";

// Paths, text, gradients, transparency, an image and a group on two pages.
constexpr const char* cairo_script = R"(
import cairo, math, sys
s = cairo.PDFSurface(sys.argv[1], 595, 842)
c = cairo.Context(s)
c.set_source_rgb(1, 0, 0); c.rectangle(50, 50, 200, 100); c.fill()
c.set_source_rgb(0, 0, 1); c.set_line_width(4); c.arc(300, 300, 80, 0, 2*math.pi); c.stroke()
c.save(); c.arc(150, 400, 60, 0, 2*math.pi); c.clip()
c.set_source_rgb(0, 0.6, 0); c.paint(); c.restore()
c.set_dash([6, 3]); c.move_to(50, 600); c.line_to(500, 650); c.stroke(); c.set_dash([])
c.select_font_face("DejaVu Sans"); c.set_font_size(20); c.set_source_rgb(0, 0, 0)
c.move_to(50, 700); c.show_text("Cairo text (with parens) \\ and glyphs!")
c.show_page()
g = cairo.LinearGradient(50, 0, 300, 0); g.add_color_stop_rgb(0, 1, 0, 0); g.add_color_stop_rgb(1, 0, 0, 1)
c.set_source(g); c.rectangle(50, 50, 250, 100); c.fill()
c.set_source_rgba(0, 0, 1, 0.5); c.rectangle(100, 250, 200, 100); c.fill()
img = cairo.ImageSurface(cairo.FORMAT_RGB24, 16, 16)
ic = cairo.Context(img); ic.set_source_rgb(0.2, 0.7, 0.3); ic.paint()
ic.set_source_rgb(1, 1, 1); ic.rectangle(4, 4, 8, 8); ic.fill()
c.save(); c.translate(350, 300); c.scale(8, 8); c.set_source_surface(img, 0, 0); c.paint(); c.restore()
c.push_group(); c.set_source_rgb(0.5, 0, 0.5); c.rectangle(300, 500, 150, 150); c.fill()
c.pop_group_to_source(); c.paint_with_alpha(0.4)
c.show_page()
s.finish()
)";

std::string pseudo_random_hex(std::size_t bytes) {
    std::string hex;
    std::uint32_t x = 12345;
    static const char digits[] = "0123456789abcdef";
    for (std::size_t i = 0; i < bytes; ++i) {
        x = x * 1103515245u + 12345u;
        hex += digits[(x >> 16) & 15];
        hex += digits[(x >> 20) & 15];
    }
    return hex;
}

// The files of the test: made here, plus the writers' corpus.
std::vector<fs::path> corpus(const testing::TempDir& dir) {
    std::vector<fs::path> files;
    std::string program(gs_program);
    program.replace(program.find("%HEX%"), 5, pseudo_random_hex(32 * 32));
    testing::write_file(dir / "gs.ps", program);
    const auto gs =
        run_tool({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite",
                  "-sOutputFile=" + (dir / "gs_content.pdf").string(), (dir / "gs.ps").string()});
    EXPECT_EQ(gs.exit_code, 0) << gs.err;
    files.push_back(dir / "gs_content.pdf");
    const auto cairo =
        run_tool({"/usr/bin/python3", "-", (dir / "cairo.pdf").string()}, cairo_script);
    EXPECT_EQ(cairo.exit_code, 0) << "python3-cairo: " << cairo.err;
    files.push_back(dir / "cairo.pdf");
    const auto& writers = cos::writer_test::Corpus::get();
    for (const std::string& name : writers.names()) files.push_back(writers.file(name));
    return files;
}

// The streams of a page's /Contents (a stream or an array of them).
std::vector<cos::SharedObject> content_streams(const cos::Document& doc, const Page& page) {
    std::vector<cos::SharedObject> out;
    const cos::Object* contents = page.dict.get("Contents");
    if (!contents) return out;
    const cos::SharedObject value = doc.resolve(*contents);
    if (value->as_stream()) {
        out.push_back(value);
    } else if (const cos::Array* parts = value->as_array()) {
        for (const cos::Object& part : *parts) {
            cos::SharedObject s = doc.resolve(part);
            if (s->as_stream()) out.push_back(std::move(s));
        }
    }
    return out;
}

// mutool ignores the /XRefStm of a hybrid file: its pixels are taken from
// qpdf's plain rewrite of that file.
fs::path pixel_reference(const fs::path& in, const testing::TempDir& dir) {
    if (in.filename() != "hybrid.pdf") return in;
    const fs::path plain = dir / "hybrid_plain.pdf";
    run_tool({"qpdf", in.string(), plain.string()});
    return plain;
}

TEST(ContentRoundTripOracle, RealPagesReadCleanlyAndRedrawTheSame) {
    if (!testing::tool_available("gs") || !testing::tool_available("mutool") ||
        !testing::tool_available("qpdf"))
        GTEST_SKIP() << "gs, mutool or qpdf is missing";
    const testing::TempDir dir;
    std::size_t total_ops = 0, total_images = 0;
    for (const fs::path& in : corpus(dir)) {
        SCOPED_TRACE(in.filename().string());
        auto doc = cos::Document::open(cos::fixtures::share(testing::read_file(in)));
        ASSERT_TRUE(doc) << doc.error().text();
        const std::vector<Page> list = pages(*doc);
        ASSERT_FALSE(list.empty());
        for (std::size_t i = 0; i < list.size(); ++i) {
            SCOPED_TRACE(fmt::format("page {}", i + 1));
            std::vector<base::ByteVector> decoded;
            for (const cos::SharedObject& s : content_streams(*doc, list[i])) {
                auto bytes = s->as_stream()->decoded_within(cos::max_decoded_size);
                ASSERT_TRUE(bytes) << bytes.error().text();
                decoded.push_back(std::move(*bytes));
            }
            const content::Pieces pieces =
                content::Pieces::join(std::span<const base::ByteVector>(decoded));
            const content::Parsed parsed = content::parse_pieces(pieces);
            std::size_t images = 0;
            for (const content::Op& op : parsed.ops) images += op.image ? 1 : 0;
            EXPECT_EQ(parsed.skipped, 0u);
            EXPECT_EQ(parsed.ambiguous_images, images);
            total_ops += parsed.ops.size();
            total_images += images;

            const base::ByteVector ops = content::serialize_ops(parsed.ops);
            cos::Stream written = cos::Stream::flate(cos::Dict{}, ops);
            const cos::ObjRef ref = doc->add(cos::Object(std::move(written)));
            auto changed = doc->update_dict(
                list[i].id, [&](cos::Dict& d) { d.set("Contents", cos::Object(ref)); });
            ASSERT_TRUE(changed) << changed.error().text();
        }
        auto out = cos::write_full_with_flate_level(*doc, {}, cos::default_flate_level);
        ASSERT_TRUE(out) << out.error().text();
        const fs::path rewritten = dir / ("rewritten_" + in.filename().string());
        testing::write_file(rewritten, std::string(out->begin(), out->end()));
        const auto original = render(pixel_reference(in, dir));
        ASSERT_EQ(original.size(), list.size());
        const auto redrawn = render(rewritten);
        ASSERT_EQ(redrawn.size(), original.size());
        for (std::size_t p = 0; p < original.size(); ++p)
            EXPECT_TRUE(redrawn[p] == original[p]) << "page " << p + 1 << " draws differently";
    }
    EXPECT_GT(total_ops, 200u);
    // The Ghostscript file's four small images are inline.
    EXPECT_GE(total_images, 4u);
}

} // namespace
} // namespace quillery::model
