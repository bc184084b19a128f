// The interpreter against mutool trace on files that Ghostscript (pdfwrite,
// from small PostScript programs, binary inline images among them), cairo
// and ReportLab make: per page, the numbers of fills, strokes, clips, glyphs
// and images must agree.
//
// Where the two report the same drawing differently the comparison counts
// it the same way:
// - a fill or stroke with a pattern paint is one report here; mutool traces
//   a tiling cell's content (inside <tile>) or a clip and a fill_shade. Both
//   are counted as one "pattern paint" per tile or shading fill.
// - soft-mask groups are drawn by the rasterising device, not reported by
//   the interpreter; mutool traces their content inside <clip_mask>, which
//   is left out.
// - an image's own mask is the device's to decode; mutool adds a
//   clip_image_mask, which is left out.
// - clips: mutool clips around every pattern and shading fill and reports
//   clips that contain the current clip (Ghostscript's forms clip to a
//   square twice their bounding box inside it); the interpreter reports
//   neither, so it may report fewer, never more.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "interpreter/test_support.hpp"
#include "testing/tools.hpp"

namespace quillery::interpreter {
namespace {

using testing::run_tool;
using testing::TempDir;

struct Counts {
    int fills = 0;
    int strokes = 0;
    int clips = 0;
    int glyphs = 0;
    int images = 0;
    int patterns = 0;

    std::string text() const {
        std::ostringstream o;
        o << "fills=" << fills << " strokes=" << strokes << " clips=" << clips
          << " glyphs=" << glyphs << " images=" << images << " patterns=" << patterns;
        return o.str();
    }
};

Counts mutool_counts(const std::string& trace) {
    Counts c;
    int tile = 0, mask = 0;
    std::istringstream in(trace);
    std::string line;
    while (std::getline(in, line)) {
        const auto at = line.find('<');
        if (at == std::string::npos) continue;
        std::string tag = line.substr(at + 1);
        tag = tag.substr(0, tag.find_first_of(" >/"));
        if (line.compare(at, 2, "</") == 0) {
            const std::string closing = line.substr(at + 2, line.find('>', at) - at - 2);
            if (closing == "tile") --tile;
            if (closing == "clip_mask" || closing == "mask") --mask;
            continue;
        }
        if (tag == "tile") {
            if (!tile && !mask) ++c.patterns;
            ++tile;
            continue;
        }
        if (tag == "clip_mask" || tag == "mask") {
            ++mask;
            continue;
        }
        if (tile || mask) continue;
        if (tag == "fill_path") ++c.fills;
        if (tag == "stroke_path") ++c.strokes;
        if (tag == "clip_path" || tag == "clip_stroke_path" || tag == "clip_text" ||
            tag == "clip_stroke_text")
            ++c.clips;
        if (tag == "g") ++c.glyphs;
        if (tag == "fill_image" || tag == "fill_image_mask") ++c.images;
        if (tag == "fill_shade") ++c.patterns;
    }
    return c;
}

Counts our_counts(const std::string& pdf, std::size_t page_index) {
    Counts c;
    auto doc = cos::Document::open(base::share(base::ByteVector(pdf.begin(), pdf.end())));
    if (!doc) return c;
    const auto pages = model::pages(*doc);
    if (page_index >= pages.size()) return c;
    const graphics::PageView page(*doc, pages[page_index]);
    RecordingDevice device([&c](std::string_view l) {
        const bool pattern = l.find("paint=pattern(") != std::string_view::npos;
        if (l.starts_with("draw_path fill") || l.starts_with("draw_rect fill") ||
            l.starts_with("draw_path stroke") || l.starts_with("draw_rect stroke")) {
            if (pattern) {
                ++c.patterns;
            } else if (l.find(" fill ") != std::string_view::npos) {
                ++c.fills;
            } else {
                ++c.strokes;
            }
        }
        if (l.starts_with("push_clip_path")) ++c.clips;
        if (l.starts_with("draw_glyph")) ++c.glyphs;
        if (l.starts_with("draw_image")) ++c.images;
    });
    device.brief = true;
    Context context(*doc, page.initial_transform(), page.initial_transform().bbox(page.page_box()),
                    InterpreterCache::make(), {});
    graphics::ContentReader reader = page.content(graphics::thread_budgets().content_left);
    interpret_content(reader, page.resources(), context, device);
    return c;
}

void compare_file(const std::filesystem::path& pdf_path, int pages) {
    const std::string pdf = testing::read_file(pdf_path);
    for (int p = 1; p <= pages; ++p) {
        const auto trace = run_tool({"mutool", "trace", pdf_path.string(), std::to_string(p)});
        ASSERT_EQ(trace.exit_code, 0) << trace.err;
        const Counts theirs = mutool_counts(trace.out);
        const Counts ours = our_counts(pdf, static_cast<std::size_t>(p - 1));
        SCOPED_TRACE(pdf_path.filename().string() + " page " + std::to_string(p) + ": ours " +
                     ours.text() + " | mutool " + theirs.text());
        EXPECT_EQ(ours.fills, theirs.fills);
        EXPECT_EQ(ours.strokes, theirs.strokes);
        EXPECT_EQ(ours.glyphs, theirs.glyphs);
        EXPECT_EQ(ours.images, theirs.images);
        EXPECT_EQ(ours.patterns, theirs.patterns);
        EXPECT_LE(ours.clips, theirs.clips);
    }
}

const std::map<std::string, std::string> postscript = {
    {"shapes", R"(%!PS
/Helvetica findfont 14 scalefont setfont
newpath 72 72 moveto 200 72 lineto 200 200 lineto closepath 1 0 0 setrgbcolor fill
newpath 300 300 50 0 360 arc 0 0 1 setrgbcolor 3 setlinewidth stroke
gsave newpath 100 400 200 100 rectclip 0 1 0 setrgbcolor 50 350 300 300 rectfill grestore
72 700 moveto (Hello, traced world!) show
[5 3] 0 setdash 72 650 moveto 500 650 lineto stroke
showpage
/Times-Roman findfont 24 scalefont setfont
72 600 moveto (Second page text) show
newpath 72 72 moveto 300 300 lineto 72 300 lineto closepath gsave 0.5 setgray fill grestore stroke
showpage
)"},
    {"text", R"(%!PS
/Helvetica findfont 18 scalefont setfont
72 700 moveto (Fill text) show
72 660 moveto (Outline text) false charpath 1 setlinewidth stroke
gsave 72 600 moveto (Clipped) true charpath clip newpath 0 0 1 setrgbcolor 60 580 200 50 rectfill grestore
/Courier-Bold findfont 12 scalefont setfont 72 500 moveto (Courier bold) show
/Times-Italic findfont 30 scalefont setfont 72 400 moveto (Italic) show
gsave 300 300 translate 30 rotate 72 0 moveto (Rotated) show grestore
/Symbol findfont 20 scalefont setfont 72 200 moveto (abgd) show
showpage
)"},
    {"images", R"(%!PS
gsave 72 500 translate 100 100 scale
4 4 8 [4 0 0 -4 0 4] {<FF000000FF000000FFFFFF00FF000000FF000000FFFFFF00FF000000FF000000FFFFFF00FF000000FF000000FFFFFF00>} false 3 colorimage
grestore
gsave 300 500 translate 100 100 scale 1 0 0 setrgbcolor
16 16 true [16 0 0 -16 0 16] {<F0F0F0F00F0F0F0FF0F0F0F00F0F0F0FF0F0F0F00F0F0F0FF0F0F0F00F0F0F0FF0F0F0F00F0F0F0FF0F0F0F00F0F0F0FF0F0F0F00F0F0F0FF0F0F0F00F0F0F0F>} imagemask
grestore
gsave 72 200 translate 200 200 scale
64 64 8 [64 0 0 -64 0 64] {<000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F>} image
grestore
showpage
)"},
    {"patterns", R"(%!PS-Adobe-3.0
<< /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 20 20] /XStep 20 /YStep 20
   /PaintProc { pop 1 0 0 setrgbcolor 0 0 10 10 rectfill 0 0 1 setrgbcolor 10 10 10 10 rectfill } >>
matrix makepattern /P1 exch def
P1 setpattern 72 500 200 200 rectfill
<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [300 500 500 500]
   /Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >> shfill
gsave newpath 300 200 100 0 360 arc clip
<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [300 200 0 300 200 100]
   /Function << /FunctionType 2 /Domain [0 1] /C0 [1 1 0] /C1 [0 1 0] /N 1 >> >> shfill
grestore
[/Pattern /DeviceRGB] setcolorspace
<< /PatternType 1 /PaintType 2 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10
   /PaintProc { pop 0 0 5 5 rectfill } >> matrix makepattern /P2 exch def
0 0.5 0 P2 setcolor 72 72 200 100 rectfill
showpage
)"},
    {"inline", R"(%!PS
gsave 100 400 translate 64 64 scale
4 4 8 [4 0 0 -4 0 4] {<00ff00ff ff00ff00 00ff00ff ff00ff00>} image grestore
gsave 100 200 translate 30 30 scale
2 2 8 [2 0 0 -2 0 2] {<10e020f0 45 49 20 0a 80 90>} false 3 colorimage grestore
gsave 300 200 translate 40 40 scale
8 8 8 [8 0 0 -8 0 8] {<4549204549 0a4549 20 fffefdfc 00010245 490d0a45 49808182 83848586
  8788898a 8b8c8d8e 8f909192 93949596 9798999a 9b9c9d9e 9fa0a1a2 a3a4a5a6 a7a8a9aa abacadae
  afb0b1b2 b3>} image grestore
gsave 300 400 translate 40 40 scale 0 0 1 setrgbcolor
16 16 true [16 0 0 -16 0 16]
{<f0f00f0ff0f00f0f45492045 49200a0affff0000aaaa5555 123456789abcdef0>} imagemask grestore
/Helvetica findfont 12 scalefont setfont 72 700 moveto (Inline images) show
showpage
)"},
    {"forms", R"(%!PS
/box { newpath 0 0 moveto 50 0 lineto 50 50 lineto 0 50 lineto closepath } def
/F << /FormType 1 /BBox [0 0 50 50] /Matrix [1 0 0 1 0 0]
      /PaintProc { pop box 0.2 0.4 0.6 setrgbcolor fill 0 0 moveto 50 50 lineto 0 setgray stroke } >> def
0 1 5 { /i exch def gsave i 60 mul 72 add 600 translate F execform grestore } for
0 1 5 { /i exch def gsave i 60 mul 72 add 400 translate 0.5 0.5 scale F execform grestore } for
showpage
)"},
};

const char* cairo_script = R"(
import cairo, math, sys
s = cairo.PDFSurface(sys.argv[1], 595, 842)
c = cairo.Context(s)
c.set_source_rgb(1, 0, 0); c.rectangle(50, 50, 200, 100); c.fill()
c.set_source_rgb(0, 0, 1); c.set_line_width(4); c.arc(300, 300, 80, 0, 2*math.pi); c.stroke()
c.save(); c.arc(150, 400, 60, 0, 2*math.pi); c.clip()
c.set_source_rgb(0, 0.6, 0); c.paint(); c.restore()
c.set_dash([6, 3]); c.move_to(50, 600); c.line_to(500, 650); c.stroke(); c.set_dash([])
c.select_font_face("DejaVu Sans"); c.set_font_size(20); c.set_source_rgb(0, 0, 0)
c.move_to(50, 700); c.show_text("Cairo text, glyphs!")
c.select_font_face("DejaVu Serif", cairo.FONT_SLANT_ITALIC, cairo.FONT_WEIGHT_BOLD)
c.move_to(50, 750); c.show_text("Bold italic serif")
c.show_page()
g = cairo.LinearGradient(50, 0, 300, 0); g.add_color_stop_rgb(0, 1, 0, 0); g.add_color_stop_rgb(1, 0, 0, 1)
c.set_source(g); c.rectangle(50, 50, 250, 100); c.fill()
r = cairo.RadialGradient(400, 150, 10, 400, 150, 80); r.add_color_stop_rgba(0, 1, 1, 0, 1); r.add_color_stop_rgba(1, 0, 1, 0, 0.2)
c.set_source(r); c.arc(400, 150, 80, 0, 2*math.pi); c.fill()
c.set_source_rgba(0, 0, 1, 0.5); c.rectangle(100, 250, 200, 100); c.fill()
img = cairo.ImageSurface(cairo.FORMAT_RGB24, 16, 16)
ic = cairo.Context(img); ic.set_source_rgb(0.2, 0.7, 0.3); ic.paint(); ic.set_source_rgb(1,1,1); ic.rectangle(4,4,8,8); ic.fill()
c.save(); c.translate(350, 300); c.scale(8, 8); c.set_source_surface(img, 0, 0); c.paint(); c.restore()
aimg = cairo.ImageSurface(cairo.FORMAT_ARGB32, 16, 16)
ac = cairo.Context(aimg); ac.set_source_rgba(1, 0, 0, 0.5); ac.paint()
c.save(); c.translate(100, 450); c.scale(6, 6); c.set_source_surface(aimg, 0, 0); c.paint(); c.restore()
c.push_group(); c.set_source_rgb(0.5, 0, 0.5); c.rectangle(300, 500, 150, 150); c.fill()
c.set_source_rgb(0, 0, 0); c.move_to(300, 500); c.line_to(450, 650); c.stroke()
c.pop_group_to_source(); c.paint_with_alpha(0.4)
c.show_page()
s.finish()
)";

// Standard fonts, shapes, dashes, a clip, an image, a text object over
// several lines, form XObjects and an axial shading.
const char* reportlab_script = R"(
import sys
from reportlab.pdfgen import canvas
from reportlab.lib.colors import red, blue, green, black
from reportlab.lib.utils import ImageReader
from PIL import Image
c = canvas.Canvas(sys.argv[1], pagesize=(595, 842))
c.setFont("Helvetica", 18); c.drawString(72, 780, "ReportLab text, glyphs!")
c.setFont("Times-BoldItalic", 14); c.drawString(72, 750, "Bold italic Times")
c.setFillColor(red); c.rect(72, 600, 150, 100, fill=1, stroke=0)
c.setStrokeColor(blue); c.setLineWidth(3); c.circle(350, 650, 60, fill=0, stroke=1)
c.setDash(6, 3); c.line(72, 560, 500, 560); c.setDash()
c.setFillColor(green); c.roundRect(72, 420, 200, 100, 15, fill=1, stroke=1)
p = c.beginPath(); p.moveTo(300, 420); p.lineTo(450, 520); p.lineTo(500, 420); p.close()
c.setFillColor(black); c.drawPath(p, fill=1, stroke=1)
img = Image.new("RGB", (16, 16), (40, 180, 80))
for x in range(4, 12):
    for y in range(4, 12): img.putpixel((x, y), (255, 255, 255))
c.drawImage(ImageReader(img), 72, 250, 128, 128)
c.saveState(); p = c.beginPath(); p.circle(400, 300, 60); c.clipPath(p, stroke=0, fill=0)
c.setFillColor(red); c.rect(300, 200, 200, 200, fill=1, stroke=0); c.restoreState()
t = c.beginText(72, 200); t.setFont("Courier", 12); t.textLines("Line one\nLine two\nLine three"); c.drawText(t)
c.showPage()
c.beginForm("F1"); c.setFillColor(blue); c.rect(0, 0, 50, 50, fill=1, stroke=0)
c.setStrokeColor(black); c.line(0, 0, 50, 50); c.endForm()
for i in range(5):
    c.saveState(); c.translate(72 + 70 * i, 700); c.doForm("F1"); c.restoreState()
c.linearGradient(72, 400, 372, 600, (red, blue), extend=False)
c.setFont("Helvetica-Bold", 30); c.setFillColor(black); c.drawString(72, 300, "Second page")
c.showPage()
c.save()
)";

TEST(InterpretOracle, GhostscriptFilesAgreeWithMutoolTrace) {
    if (!testing::tool_available("gs") || !testing::tool_available("mutool"))
        GTEST_SKIP() << "gs or mutool is missing";
    TempDir dir;
    for (const auto& [name, program] : postscript) {
        const auto ps = dir / (name + ".ps");
        const auto pdf = dir / (name + ".pdf");
        testing::write_file(ps, program);
        const auto made =
            run_tool({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite",
                      "-sOutputFile=" + pdf.string(), ps.string()});
        ASSERT_EQ(made.exit_code, 0) << name << ": " << made.err;
        compare_file(pdf, name == "shapes" ? 2 : 1);
    }
}

TEST(InterpretOracle, CairoFilesAgreeWithMutoolTrace) {
    if (!testing::tool_available("mutool") || !std::filesystem::exists("/usr/bin/python3"))
        GTEST_SKIP() << "mutool or python3 is missing";
    TempDir dir;
    const auto pdf = dir / "cairo.pdf";
    const auto made = run_tool({"/usr/bin/python3", "-", pdf.string()}, cairo_script);
    if (made.exit_code != 0) GTEST_SKIP() << "python3-cairo is missing: " << made.err;
    compare_file(pdf, 2);
}

TEST(InterpretOracle, ReportlabFilesAgreeWithMutoolTrace) {
    if (!testing::tool_available("mutool") || !std::filesystem::exists("/usr/bin/python3"))
        GTEST_SKIP() << "mutool or python3 is missing";
    TempDir dir;
    const auto pdf = dir / "reportlab.pdf";
    const auto made = run_tool({"/usr/bin/python3", "-", pdf.string()}, reportlab_script);
    if (made.exit_code != 0) GTEST_SKIP() << "reportlab or Pillow is missing: " << made.err;
    compare_file(pdf, 2);
}

} // namespace
} // namespace quillery::interpreter
