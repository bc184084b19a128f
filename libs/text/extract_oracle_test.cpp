// Text extraction against pdftotext and mutool on files that ReportLab,
// cairo (through pango, which shapes Arabic and Hebrew and stores the glyphs
// in visual order) and Ghostscript make:
// - the word sequence agrees with `pdftotext -raw` on at least 99% of its
//   words (longest common subsequence), pages turned by /Rotate included;
// - every glyph's left edge, right edge and baseline lie within 0.5 pt of
//   mutool's character quads (`mutool draw -F stext`), characters paired in
//   reading order by their text;
// - right-to-left lines come out in logical order, where pdftotext and
//   mutool hand back visual-order fragments.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "base/bytes.hpp"
#include "cos/document.hpp"
#include "model/page_tree.hpp"
#include "testing/tools.hpp"
#include "text/extract.hpp"
#include "text/unicode.hpp"

namespace quillery::text {
namespace {

namespace fs = std::filesystem;
using testing::run_tool;
using testing::TempDir;

std::string python() { return fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3"; }

const char* const kMakeDocuments = R"PY(
import sys, random
out = sys.argv[1]
from reportlab.pdfgen import canvas
from reportlab.pdfbase import pdfmetrics
from reportlab.pdfbase.ttfonts import TTFont
random.seed(7)
words = "the quick brown fox jumps over lazy dog while seven wizards hex jovial bankers".split()
c = canvas.Canvas(out + "/reportlab.pdf")
c.setFont("Helvetica-Bold", 16); c.drawString(72, 780, "Heading over two columns")
c.setFont("Times-Roman", 10)
for x in (72, 310):
    y = 750
    for line in range(30):
        c.drawString(x, y, " ".join(random.choice(words) for _ in range(5))); y -= 13
c.showPage()
pdfmetrics.registerFont(TTFont("DejaVu", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"))
c.setFont("DejaVu", 11)
for i in range(30):
    c.drawString(60, 780 - 15 * i, "TrueType line %d: naïve café façade résumé %d" % (i, i * 7))
c.showPage(); c.save()
c = canvas.Canvas(out + "/turned.pdf")
for rot in (90, 180, 270):
    c.setPageRotation(rot)
    c.setFont("Times-Roman", 11)
    for i in range(12):
        c.drawString(72, 500 - 15 * i, "Page turned %d degrees, line %d with a few words" % (rot, i))
    c.showPage()
c.save()

import cairo, gi
gi.require_version("Pango", "1.0"); gi.require_version("PangoCairo", "1.0")
from gi.repository import Pango, PangoCairo
def lines(ctx, texts, font, y=50):
    for t in texts:
        layout = PangoCairo.create_layout(ctx)
        layout.set_font_description(Pango.FontDescription(font))
        layout.set_text(t, -1)
        ctx.move_to(60, y); PangoCairo.show_layout(ctx, layout); y += 24
s = cairo.PDFSurface(out + "/cairo.pdf", 595, 842); ctx = cairo.Context(s)
lines(ctx, ["Cairo draws Latin text with DejaVu Sans here.",
            "Second line: numbers 12345 and punctuation, done.",
            "日本語のテキストも表示します。", "Mixed 日本 and English words."], "DejaVu Sans 12")
ctx.show_page()
lines(ctx, ["مرحبا بالعالم هذا نص عربي", "النص العربي مع أرقام 123 وكلمة PDF هنا",
            "שלום עולם זה טקסט עברי", "עברית עם מספר 42 ומילה PDF כאן"], "DejaVu Sans 14")
ctx.show_page(); s.finish()
)PY";

const char* const kPostScript = R"PS(%!PS
/Times-Roman findfont 11 scalefont setfont
/y 760 def
0 1 30 { /i exch def 72 y moveto (Ghostscript line with plain words and a number ) show
  i 10 string cvs show /y y 15 sub def } for
showpage
)PS";

struct Fixture {
    TempDir dir;
    bool made = false;
    std::string why;
    Fixture() {
        const auto py = run_tool({python(), "-c", kMakeDocuments, dir.path().string()});
        if (py.exit_code != 0) {
            why = "python3 with reportlab, cairo and pango: " + py.err;
            return;
        }
        testing::write_file(dir / "gs.ps", kPostScript);
        const auto gs = run_tool({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-sDEVICE=pdfwrite",
                                  "-sOutputFile=" + (dir / "gs.pdf").string(), (dir / "gs.ps").string()});
        if (gs.exit_code != 0) {
            why = "ghostscript: " + gs.err;
            return;
        }
        made = true;
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

struct Opened {
    cos::Document doc;
    std::vector<model::Page> pages;
};

Opened open(const fs::path& path) {
    const std::string bytes = testing::read_file(path);
    auto doc = cos::Document::open(base::share(base::ByteVector(bytes.begin(), bytes.end())));
    EXPECT_TRUE(doc) << path;
    Opened o{std::move(*doc), {}};
    o.pages = model::pages(o.doc);
    return o;
}

PageText page_text(const Opened& o, std::size_t page) {
    auto t = extract_page_filtered(o.doc, o.pages, page, {}, {});
    EXPECT_TRUE(t) << (t ? "" : t.error());
    return t ? std::move(*t) : PageText{};
}

std::vector<std::string> split(const std::string& s) {
    std::istringstream in(s);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

template <typename T, typename Eq>
std::size_t common(const std::vector<T>& a, const std::vector<T>& b, Eq eq) {
    std::vector<std::size_t> prev(b.size() + 1, 0), cur(b.size() + 1, 0);
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j)
            cur[j] = eq(a[i - 1], b[j - 1]) ? prev[j - 1] + 1 : std::max(prev[j], cur[j - 1]);
        std::swap(prev, cur);
    }
    return prev[b.size()];
}

TEST(TextExtractionOracle, WordsAgreeWithPdftotext) {
    Fixture& f = fixture();
    if (!f.made) GTEST_SKIP() << f.why;
    struct Case {
        const char* file;
        int page; // from 1
    };
    for (const Case c : {Case{"reportlab.pdf", 1}, Case{"reportlab.pdf", 2}, Case{"cairo.pdf", 1},
                         Case{"gs.pdf", 1}, Case{"turned.pdf", 1}, Case{"turned.pdf", 2},
                         Case{"turned.pdf", 3}}) {
        SCOPED_TRACE(std::string(c.file) + " page " + std::to_string(c.page));
        const auto path = f.dir / c.file;
        const auto ref = run_tool({"pdftotext", "-raw", "-f", std::to_string(c.page), "-l",
                                   std::to_string(c.page), path.string(), "-"});
        ASSERT_EQ(ref.exit_code, 0);
        const Opened o = open(path);
        const auto theirs = split(ref.out);
        const auto ours = split(page_text(o, std::size_t(c.page - 1)).text());
        const std::size_t same = common(theirs, ours, std::equal_to<>());
        EXPECT_GE(double(same), 0.99 * double(theirs.size()))
            << same << " of " << theirs.size() << " words; ours has " << ours.size();
    }
}

struct Char {
    std::string text;
    double x0, x1, baseline;
};

// mutool's characters of one page: text, quad left and right, origin y.
std::vector<Char> mutool_chars(const fs::path& path, int page) {
    const auto r = run_tool({"mutool", "draw", "-q", "-F", "stext", "-o", "-", path.string(),
                             std::to_string(page)});
    std::vector<Char> out;
    const std::regex ch(R"re(<char quad="([-0-9.e]+) [-0-9.e]+ ([-0-9.e]+) [^"]*" x="[-0-9.e]+" y="([-0-9.e]+)"[^>]* c="([^"]*)"/>)re");
    for (auto it = std::sregex_iterator(r.out.begin(), r.out.end(), ch); it != std::sregex_iterator(); ++it) {
        std::string c = (*it)[4];
        if (c == "&amp;") c = "&";
        else if (c == "&lt;") c = "<";
        else if (c == "&gt;") c = ">";
        else if (c == "&quot;") c = "\"";
        else if (c.starts_with("&#x") && c.ends_with(";")) {
            std::string utf8;
            append_utf8(utf8, char32_t(std::stoul(c.substr(3, c.size() - 4), nullptr, 16)));
            c = utf8;
        }
        if (c == " ") continue;
        out.push_back({c, std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3])});
    }
    return out;
}

TEST(TextExtractionOracle, GlyphBoxesAgreeWithMutool) {
    Fixture& f = fixture();
    if (!f.made) GTEST_SKIP() << f.why;
    for (const auto& [file, page] : {std::pair{"reportlab.pdf", 1}, std::pair{"reportlab.pdf", 2},
                                     std::pair{"gs.pdf", 1}, std::pair{"cairo.pdf", 1}}) {
        SCOPED_TRACE(std::string(file) + " page " + std::to_string(page));
        const auto path = f.dir / file;
        const auto theirs = mutool_chars(path, page);
        const Opened o = open(path);
        const PageText text = page_text(o, std::size_t(page - 1));
        std::vector<Char> ours;
        for (const TextGlyph& g : text.glyphs) {
            if (all_white_space(g.text)) continue;
            // The em box reaches 0.2 em below the baseline.
            const double h = g.rect.y1 - g.rect.y0;
            ours.push_back({g.text, g.rect.x0, g.rect.x1, g.rect.y1 - 0.2 * h});
        }
        ASSERT_FALSE(theirs.empty());
        // Pair the characters in order by text (longest common subsequence),
        // then compare the paired boxes.
        const std::size_t paired = common(theirs, ours, [](const Char& a, const Char& b) { return a.text == b.text; });
        EXPECT_GE(double(paired), 0.99 * double(theirs.size()));
        std::size_t j = 0, off = 0, checked = 0;
        for (const Char& t : theirs) {
            // Greedy pairing: the next glyph of ours with the same text.
            std::size_t k = j;
            while (k < ours.size() && ours[k].text != t.text && k < j + 4) ++k;
            if (k >= ours.size() || ours[k].text != t.text) continue;
            const Char& g = ours[k];
            ++checked;
            if (std::fabs(g.x0 - t.x0) > 0.5 || std::fabs(g.x1 - t.x1) > 0.5 ||
                std::fabs(g.baseline - t.baseline) > 0.5) {
                if (off++ < 5)
                    ADD_FAILURE() << "'" << t.text << "' ours " << g.x0 << ".." << g.x1 << " @" << g.baseline
                                  << ", mutool " << t.x0 << ".." << t.x1 << " @" << t.baseline;
            }
            j = k + 1;
        }
        EXPECT_EQ(off, 0u);
        EXPECT_GE(double(checked), 0.95 * double(theirs.size()));
    }
}

TEST(TextExtractionOracle, RightToLeftLinesInLogicalOrder) {
    Fixture& f = fixture();
    if (!f.made) GTEST_SKIP() << f.why;
    const Opened o = open(f.dir / "cairo.pdf");
    EXPECT_EQ(page_text(o, 1).text(),
              "مرحبا بالعالم هذا نص عربي\n"
              "النص العربي مع أرقام 123 وكلمة PDF هنا\n"
              "שלום עולם זה טקסט עברי\n"
              "עברית עם מספר 42 ומילה PDF כאן");
    // The peers hand these lines back broken up or in visual order.
    const auto raw = run_tool({"pdftotext", "-raw", "-f", "2", "-l", "2", (f.dir / "cairo.pdf").string(), "-"});
    EXPECT_EQ(raw.out.find("النص العربي مع أرقام"), std::string::npos);
}

} // namespace
} // namespace quillery::text
