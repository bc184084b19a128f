// The export checked with Ghostscript: our PostScript rendered by gs against
// the source PDF rendered by mutool, the bounding boxes gs measures, EPS
// accepted by ps2pdf, and the refusals of files that need transparency.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cos/document.hpp"
#include "model/page_tree.hpp"
#include "raster/page_render.hpp"
#include "render/postscript.hpp"
#include "render/postscript_test_support.hpp"
#include "testing/pdf_fixture.hpp"
#include "testing/tools.hpp"

namespace quillery::render {
namespace {

using namespace ps_testing;
namespace fs = std::filesystem;

// Python with cairo, reportlab and PIL: the system interpreter (a
// virtual environment on PATH may lack them).
std::string python() {
    return fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
}

bool tools_present() {
    for (const char* tool : {"gs", "mutool", "ps2pdf", "pdfinfo"})
        if (!testing::tool_available(tool)) return false;
    return true;
}

// Runs a Python script that writes argv[1].
void generate(const std::string& script, const fs::path& out) {
    const testing::TempDir dir;
    testing::write_file(dir / "gen.py", script);
    const auto r = testing::run_tool({python(), (dir / "gen.py").string(), out.string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
}

std::string export_file(const fs::path& pdf, std::vector<std::uint64_t> pages, bool eps = false) {
    const auto out = run_export(testing::read_file(pdf), std::move(pages), eps);
    EXPECT_TRUE(out.ok) << pdf << ": " << out.error;
    return out.text;
}

struct Raster {
    int width = 0;
    int height = 0;
    std::string rgb;
};

// A binary PPM (P6, maxval 255).
Raster read_ppm(const fs::path& path) {
    Raster r;
    const std::string data = testing::read_file(path);
    std::istringstream in(data);
    // Header fields, skipping comment lines.
    const auto field = [&in](auto& value) {
        while (in >> std::ws && in.peek() == '#') in.ignore(1 << 20, '\n');
        in >> value;
    };
    std::string magic;
    int maxval = 0;
    field(magic);
    field(r.width);
    field(r.height);
    field(maxval);
    in.get();
    if (magic != "P6" || maxval != 255) return {};
    r.rgb = data.substr(static_cast<std::size_t>(in.tellg()));
    if (r.rgb.size() < static_cast<std::size_t>(r.width) * r.height * 3) return {};
    return r;
}

struct Difference {
    double big_percent = 100; // pixels off by more than 48 in any channel
    double mean = 255;        // mean absolute difference per channel
};

// Over the common area (the two renderers may round the page size apart by
// a pixel).
Difference compare(const Raster& a, const Raster& b) {
    const int w = std::min(a.width, b.width), h = std::min(a.height, b.height);
    if (w <= 0 || h <= 0 || std::abs(a.width - b.width) > 1 || std::abs(a.height - b.height) > 1)
        return {};
    std::uint64_t big = 0, total = 0;
    for (int y = 0; y < h; ++y) {
        const auto* pa = reinterpret_cast<const unsigned char*>(a.rgb.data()) + 3 * y * a.width;
        const auto* pb = reinterpret_cast<const unsigned char*>(b.rgb.data()) + 3 * y * b.width;
        for (int x = 0; x < 3 * w; x += 3) {
            int worst = 0;
            for (int c = 0; c < 3; ++c) {
                const int d = std::abs(pa[x + c] - pb[x + c]);
                worst = std::max(worst, d);
                total += static_cast<std::uint64_t>(d);
            }
            if (worst > 48) ++big;
        }
    }
    const double pixels = static_cast<double>(w) * h;
    return {100.0 * static_cast<double>(big) / pixels, static_cast<double>(total) / (3 * pixels)};
}

// Renders our PostScript of `pdf` with gs and the PDF with mutool, both
// at 150 dpi with anti-aliasing (gs draws without it unless told), and
// compares every page. Page heights should be whole pixels at 150 dpi (see
// the cairo script).
void expect_same_rendering(const fs::path& pdf, int pages) {
    const testing::TempDir dir;
    std::vector<std::uint64_t> all;
    for (int i = 0; i < pages; ++i) all.push_back(static_cast<std::uint64_t>(i));
    const std::string ps = export_file(pdf, all);
    ASSERT_FALSE(ps.empty());
    testing::write_file(dir / "out.ps", ps);
    const auto gs =
        testing::run_tool({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=ppmraw",
                           "-r150", "-dTextAlphaBits=4", "-dGraphicsAlphaBits=4", "-o",
                           (dir / "ours-%d.ppm").string(), (dir / "out.ps").string()});
    ASSERT_EQ(gs.exit_code, 0) << gs.err << gs.out;
    const auto mu = testing::run_tool(
        {"mutool", "draw", "-q", "-r", "150", "-o", (dir / "ref-%d.ppm").string(), pdf.string()});
    ASSERT_EQ(mu.exit_code, 0) << mu.err;
    for (int p = 1; p <= pages; ++p) {
        const Raster ours = read_ppm(dir / ("ours-" + std::to_string(p) + ".ppm"));
        const Raster ref = read_ppm(dir / ("ref-" + std::to_string(p) + ".ppm"));
        ASSERT_GT(ours.width, 0) << "page " << p;
        ASSERT_GT(ref.width, 0) << "page " << p;
        const Difference d = compare(ours, ref);
        EXPECT_LE(d.big_percent, 1.0) << pdf.filename() << " page " << p;
        EXPECT_LE(d.mean, 3.0) << pdf.filename() << " page " << p;
    }

    // Everything gs draws lies inside the bounding box of the header.
    const auto bbox = testing::run_tool({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE",
                                         "-sDEVICE=bbox", (dir / "out.ps").string()});
    ASSERT_EQ(bbox.exit_code, 0) << bbox.err;
    double hx = 0, hy = 0;
    {
        const auto at = ps.find("%%HiResBoundingBox: 0 0 ");
        ASSERT_NE(at, std::string::npos);
        std::istringstream in(ps.substr(at + 24));
        in >> hx >> hy;
    }
    std::istringstream lines(bbox.err + bbox.out);
    std::string line;
    int boxes = 0;
    while (std::getline(lines, line)) {
        if (!line.starts_with("%%HiResBoundingBox:")) continue;
        std::istringstream in(line.substr(19));
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        in >> x0 >> y0 >> x1 >> y1;
        ++boxes;
        EXPECT_GE(x0, 0);
        EXPECT_GE(y0, 0);
        EXPECT_LE(x1, hx + 0.01);
        EXPECT_LE(y1, hy + 0.01);
    }
    EXPECT_EQ(boxes, pages);
}

// Page `index` of `pdf` through our own page raster at 150 dpi (white
// background), as RGB.
Raster own_raster(const std::string& pdf, std::size_t index) {
    auto doc = cos::Document::open(share(pdf));
    if (!doc) return {};
    const auto pages = model::pages(*doc);
    if (index >= pages.size()) return {};
    const graphics::PageView page(*doc, pages[index]);
    raster::RenderCache cache;
    raster::PageRasterSettings settings;
    settings.scale_x = settings.scale_y = static_cast<float>(150.0 / 72.0);
    const auto [w, h] = raster::render_size(page, settings);
    std::vector<std::uint8_t> rgba(std::size_t(w) * h * 4);
    raster::render_into(page, cache, interpreter::InterpreterSettings{}, settings, rgba);
    Raster r;
    r.width = w;
    r.height = h;
    r.rgb.reserve(std::size_t(w) * h * 3);
    for (std::size_t i = 0; i < rgba.size(); i += 4)
        r.rgb.append({static_cast<char>(rgba[i]), static_cast<char>(rgba[i + 1]),
                      static_cast<char>(rgba[i + 2])});
    return r;
}

// Our PostScript of every page rendered by gs against our own raster of
// the same page.
void expect_same_as_own_raster(const fs::path& pdf, int pages) {
    const testing::TempDir dir;
    std::vector<std::uint64_t> all;
    for (int i = 0; i < pages; ++i) all.push_back(static_cast<std::uint64_t>(i));
    const std::string bytes = testing::read_file(pdf);
    const std::string ps = export_file(pdf, all);
    ASSERT_FALSE(ps.empty());
    testing::write_file(dir / "out.ps", ps);
    const auto gs =
        testing::run_tool({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=ppmraw",
                           "-r150", "-dTextAlphaBits=4", "-dGraphicsAlphaBits=4", "-o",
                           (dir / "ours-%d.ppm").string(), (dir / "out.ps").string()});
    ASSERT_EQ(gs.exit_code, 0) << gs.err << gs.out;
    for (int p = 1; p <= pages; ++p) {
        const Raster ours = read_ppm(dir / ("ours-" + std::to_string(p) + ".ppm"));
        const Raster own = own_raster(bytes, static_cast<std::size_t>(p - 1));
        ASSERT_GT(ours.width, 0) << "page " << p;
        ASSERT_GT(own.width, 0) << "page " << p;
        const Difference d = compare(ours, own);
        EXPECT_LE(d.big_percent, 1.0) << pdf.filename() << " page " << p;
        EXPECT_LE(d.mean, 3.0) << pdf.filename() << " page " << p;
    }
}

const char* const cairo_script = R"(
import cairo, math, sys
s = cairo.PDFSurface(sys.argv[1], 612, 792)
c = cairo.Context(s)
c.set_source_rgb(0.9, 0.2, 0.1); c.rectangle(50, 50, 200, 100); c.fill()
c.set_source_rgb(0.1, 0.3, 0.8); c.arc(400, 120, 60, 0, 2 * math.pi); c.fill()
c.set_source_rgb(0, 0.5, 0); c.set_line_width(6); c.set_dash([12, 6])
c.move_to(50, 250); c.curve_to(150, 150, 300, 350, 550, 250); c.stroke(); c.set_dash([])
c.set_source_rgb(0, 0, 0); c.select_font_face("DejaVu Sans"); c.set_font_size(24)
c.move_to(50, 350); c.show_text("Hello PostScript export, quick brown fox")
c.select_font_face("DejaVu Serif", cairo.FONT_SLANT_ITALIC, cairo.FONT_WEIGHT_BOLD)
c.set_font_size(36); c.move_to(50, 420); c.show_text("Serif Bold Italic 123")
c.save(); c.rectangle(50, 450, 150, 150); c.clip(); c.set_source_rgb(0.5, 0, 0.5)
c.arc(125, 525, 100, 0, 2 * math.pi); c.fill(); c.restore()
img = cairo.ImageSurface(cairo.FORMAT_RGB24, 64, 48)
ic = cairo.Context(img)
g = cairo.LinearGradient(0, 0, 64, 0); g.add_color_stop_rgb(0, 1, 0, 0); g.add_color_stop_rgb(1, 0, 0, 1)
ic.set_source(g); ic.paint(); ic.set_source_rgb(1, 1, 0); ic.rectangle(10, 10, 20, 20); ic.fill()
c.save(); c.translate(300, 450); c.scale(3, 3); c.set_source_surface(img, 0, 0); c.paint(); c.restore()
c.show_page()
# 595.2 points are 1240 pixels at 150 dpi: PostScript places the page from
# its lower edge and mutool from its upper edge, so a height of a fractional
# pixel count would shift one raster against the other.
s.set_size(842, 595.2)
c.set_source_rgb(0, 0, 0); c.select_font_face("DejaVu Sans Mono"); c.set_font_size(16)
for i in range(12):
    c.move_to(40, 60 + i * 40); c.show_text("Line %02d: the quick brown fox jumps over" % i)
c.set_line_width(1.5); c.set_source_rgb(0.2, 0.2, 0.2); c.rectangle(30, 25, 780, 540); c.stroke()
c.show_page()
s.finish()
)";

const char* const reportlab_script = R"(
import sys
from reportlab.pdfgen import canvas
from reportlab.lib.utils import ImageReader
from PIL import Image
c = canvas.Canvas(sys.argv[1], pagesize=(612, 792))
c.setFont("Helvetica", 28); c.drawString(60, 700, "Helvetica standard font")
c.setFont("Times-Bold", 28); c.drawString(60, 650, "Times Bold, not embedded")
c.setFont("Courier", 20); c.drawString(60, 610, "Courier 0123456789")
c.setFillColorCMYK(0.1, 0.7, 0.2, 0.05); c.rect(60, 450, 200, 120, fill=1, stroke=0)
c.setStrokeColorRGB(0.1, 0.1, 0.6); c.setLineWidth(4); c.setDash(10, 4); c.line(300, 450, 550, 570)
c.setDash()
g = Image.new('L', (40, 30)); g.putdata([(x * 6 + y * 2) % 256 for y in range(30) for x in range(40)])
c.drawInlineImage(g, 60, 250, 160, 120)
rgb = Image.new('RGB', (32, 32)); rgb.putdata([(x * 8, y * 8, 128) for y in range(32) for x in range(32)])
c.drawImage(ImageReader(rgb), 300, 250, 200, 200)
c.showPage()
c.setPageRotation(90)
c.setFont("Helvetica-Oblique", 36); c.drawString(60, 700, "Rotated page text")
c.setFillColorRGB(0, 0.6, 0.3); c.circle(300, 400, 100, fill=1, stroke=1)
c.showPage()
c.save()
)";

class PostScriptOracle : public ::testing::Test {
protected:
    void SetUp() override {
        if (!tools_present()) GTEST_SKIP() << "gs, mutool, ps2pdf or pdfinfo missing";
    }
    testing::TempDir dir;
};

TEST_F(PostScriptOracle, CairoFileRendersLikeTheSource) {
    generate(cairo_script, dir / "cairo.pdf");
    expect_same_rendering(dir / "cairo.pdf", 2);
}

TEST_F(PostScriptOracle, ReportlabFileRendersLikeTheSource) {
    generate(reportlab_script, dir / "reportlab.pdf");
    expect_same_rendering(dir / "reportlab.pdf", 2);
}

TEST_F(PostScriptOracle, RendersLikeOurOwnRaster) {
    generate(cairo_script, dir / "cairo.pdf");
    expect_same_as_own_raster(dir / "cairo.pdf", 2);
    generate(reportlab_script, dir / "reportlab.pdf");
    expect_same_as_own_raster(dir / "reportlab.pdf", 2);
}

TEST_F(PostScriptOracle, Type3GlyphsRenderLikeTheSource) {
    // A shape glyph (d1, painted in the text colour) and a coloured glyph
    // (d0, its own colours), shown large.
    const std::string pdf = document(
        {{"BT /T3 200 Tf 1 0 0 rg 60 300 Td (abab) Tj ET", "<< /Font << /T3 100 0 R >> >>"}},
        {obj(100, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 10 10] "
                  "/FontMatrix [0.1 0 0 0.1 0 0] /CharProcs << /a 101 0 R /b 102 0 R >> "
                  "/Encoding << /Differences [97 /a /b] >> /FirstChar 97 /LastChar 98 "
                  "/Widths [12 12] >>"),
         stm(101, "", "12 0 0 0 10 10 d1 0 0 m 10 0 l 5 10 l h f"),
         stm(102, "", "12 0 d0 0 0 1 rg 1 1 8 8 re f 1 1 0 rg 3 3 4 4 re f")});
    testing::write_file(dir / "type3.pdf", pdf);
    expect_same_rendering(dir / "type3.pdf", 1);
}

TEST_F(PostScriptOracle, EpsIsAcceptedWithItsBoundingBox) {
    generate(reportlab_script, dir / "reportlab.pdf");
    for (const std::uint64_t page : {0u, 1u}) {
        const std::string eps = export_file(dir / "reportlab.pdf", {page}, true);
        testing::write_file(dir / "page.eps", eps);
        const auto r = testing::run_tool(
            {"ps2pdf", "-dEPSCrop", (dir / "page.eps").string(), (dir / "page.pdf").string()});
        ASSERT_EQ(r.exit_code, 0) << r.err << r.out;
        const auto info = testing::run_tool({"pdfinfo", (dir / "page.pdf").string()});
        ASSERT_EQ(info.exit_code, 0) << info.err;
        // Letter upright; the second page is a landscape media box turned
        // a quarter, upright again.
        EXPECT_THAT(info.out, ::testing::HasSubstr("Page size:       612 x 792 pts"));
    }
}

TEST_F(PostScriptOracle, TransparencyIsRefusedWithTheExactMessage) {
    const char* const alpha_fill = R"(
import cairo, sys
s = cairo.PDFSurface(sys.argv[1], 200, 200)
c = cairo.Context(s)
c.set_source_rgba(1, 0, 0, 0.5); c.rectangle(10, 10, 100, 100); c.fill()
s.finish()
)";
    generate(alpha_fill, dir / "alpha.pdf");
    EXPECT_EQ(run_export(testing::read_file(dir / "alpha.pdf"), {0}).error,
              "Page 1: Selected-page resources contain non-opaque alpha (including unused "
              "entries); PostScript cannot preserve transparency. Flatten a separate PDF copy "
              "first");
    const char* const soft_masked_image = R"(
import cairo, sys
s = cairo.PDFSurface(sys.argv[1], 200, 200)
c = cairo.Context(s)
img = cairo.ImageSurface(cairo.FORMAT_ARGB32, 16, 16)
ic = cairo.Context(img); ic.set_source_rgba(0, 0, 1, 0.4); ic.paint()
c.set_source_surface(img, 20, 20); c.paint()
s.finish()
)";
    generate(soft_masked_image, dir / "masked.pdf");
    const auto masked = run_export(testing::read_file(dir / "masked.pdf"), {0});
    EXPECT_FALSE(masked.ok);
    EXPECT_THAT(masked.error, ::testing::StartsWith("Page 1: "));
    const char* const blend = R"(
import cairo, sys
s = cairo.PDFSurface(sys.argv[1], 200, 200)
c = cairo.Context(s)
c.set_source_rgb(1, 1, 0); c.rectangle(0, 0, 200, 200); c.fill()
c.set_operator(cairo.OPERATOR_MULTIPLY); c.set_source_rgb(0, 1, 1); c.rectangle(50, 50, 100, 100); c.fill()
s.finish()
)";
    generate(blend, dir / "blend.pdf");
    const auto blended = run_export(testing::read_file(dir / "blend.pdf"), {0});
    EXPECT_EQ(blended.error, "Page 1: PostScript does not support PDF blend modes; flatten a "
                             "separate PDF copy first");
}

TEST_F(PostScriptOracle, PasswordProtectedFiles) {
    if (!testing::tool_available("qpdf")) GTEST_SKIP() << "qpdf missing";
    testing::write_file(dir / "plain.pdf", document({{"1 0 0 rg 10 20 30 40 re f"}}));
    const auto r = testing::run_tool({"qpdf", "--encrypt", "user", "owner", "256", "--",
                                      (dir / "plain.pdf").string(), (dir / "locked.pdf").string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string locked = testing::read_file(dir / "locked.pdf");
    EXPECT_EQ(run_export(locked, {0}).error,
              "Cannot read PDF for PostScript: Decryption(PasswordProtected)");
    EXPECT_EQ(run_export(locked, {0}, false, {}, {}, std::string("wrong")).error,
              "Cannot read PDF for PostScript: Decryption(PasswordProtected)");
    const auto opened = run_export(locked, {0}, false, {}, {}, std::string("user"));
    ASSERT_TRUE(opened.ok) << opened.error;
    EXPECT_THAT(opened.text,
                ::testing::HasSubstr("1.000000000 0.000000000 0.000000000 setrgbcolor"));
}

// A stroke with a dash array of a million entries: Ghostscript could not even
// build such an array (/stackoverflow) when the export wrote it out.
TEST(PostScriptDashOracle, AHugeDashArrayExportIsReadByGhostscript) {
    if (!testing::tool_available("gs")) GTEST_SKIP() << "gs is not installed";
    std::string content = "[";
    for (int i = 0; i < 1'000'000; ++i) content += "1 ";
    content += "] 0 d 2 w 10 10 m 200 200 l S";
    testing::PdfFixture pdf;
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R >>")
        .stream(4, "", content)
        .trailer("/Root 1 0 R");
    const auto out = run_export(pdf.build(), {0});
    ASSERT_TRUE(out.ok) << out.error;
    const testing::TempDir dir;
    testing::write_file(dir / "dash.ps", out.text);
    const auto gs = testing::run_tool(
        {"gs", "-q", "-dNOPAUSE", "-dBATCH", "-sDEVICE=nullpage", (dir / "dash.ps").string()});
    EXPECT_EQ(gs.exit_code, 0) << gs.out << gs.err;
    EXPECT_EQ((gs.out + gs.err).find("Error"), std::string::npos) << gs.out << gs.err;
}

} // namespace
} // namespace quillery::render
