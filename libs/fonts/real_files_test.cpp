// Document fonts read from files that other programs made (Ghostscript,
// cairo) and from hand-made files with predefined CMaps, embedded subsets and
// broken or missing ToUnicode maps: the text of every shown string must agree
// with pdftotext, and the summed widths must put every character where
// mutool puts it.
//
// The content walk here is the least that measures shown strings: text state,
// text and graphics matrices, no forms, no Type 3 glyph procedures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <map>
#include <sstream>

#include <fmt/format.h>

#include "content/reader.hpp"
#include "cos/budget.hpp"
#include "cos/document.hpp"
#include "fonts/encoding_cmap.hpp"
#include "fonts/pdf.hpp"
#include "fonts/utf.hpp"
#include "model/page_tree.hpp"
#include "testing/pdf_fixture.hpp"
#include "testing/tools.hpp"

namespace quillery::fonts {
namespace {

constexpr const char* PYTHON = "/usr/bin/python3";

struct M {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
    // this, then `next`
    M then(const M& n) const {
        return {a * n.a + b * n.c, a * n.b + b * n.d,       c * n.a + d * n.c,
                c * n.b + d * n.d, e * n.a + f * n.c + n.e, e * n.b + f * n.d + n.f};
    }
};

struct Glyph {
    std::string text;
    double x = 0, y = 0; // page space with the origin at the top left, as mutool gives it
};

using Pages = std::vector<std::vector<Glyph>>;

class Walker {
public:
    Walker(const cos::Document& doc, const model::Page& page)
        : doc_(doc) {
        const auto crop = page.crop(doc);
        x0_ = crop.x0;
        y1_ = crop.y1;
        if (const cos::Object* r = page.dict.get("Resources"))
            if (const auto res = doc.dict(*r))
                if (const cos::Object* f = res->get("Font"))
                    if (const auto fonts = doc.dict(*f)) fonts_ = *fonts;
    }

    std::vector<Glyph> run(base::ByteSpan content) {
        content::Ops ops(content);
        while (auto op = ops.next()) apply(*op);
        return std::move(out_);
    }

private:
    void apply(const content::Op& op) {
        const std::string& k = op.keyword;
        const auto& args = op.operands;
        if (k == "q") {
            stack_.push_back(ctm_);
        } else if (k == "Q") {
            if (!stack_.empty()) {
                ctm_ = stack_.back();
                stack_.pop_back();
            }
        } else if (k == "cm") {
            if (const auto n = op.nums<6>())
                ctm_ = M{(*n)[0], (*n)[1], (*n)[2], (*n)[3], (*n)[4], (*n)[5]}.then(ctm_);
        } else if (k == "BT") {
            tm_ = tlm_ = M{};
        } else if (k == "Tf" && args.size() == 2) {
            font_ = metrics(std::string(args[0].as_name().value_or("")));
            size_ = args[1].as_f64().value_or(0);
        } else if (k == "Tc") {
            tc_ = op.nums<1>().value_or(std::array<double, 1>{0})[0];
        } else if (k == "Tw") {
            tw_ = op.nums<1>().value_or(std::array<double, 1>{0})[0];
        } else if (k == "Tz") {
            th_ = op.nums<1>().value_or(std::array<double, 1>{100})[0] / 100;
        } else if (k == "TL") {
            tl_ = op.nums<1>().value_or(std::array<double, 1>{0})[0];
        } else if (k == "Ts") {
            rise_ = op.nums<1>().value_or(std::array<double, 1>{0})[0];
        } else if (k == "Td" || k == "TD") {
            if (const auto n = op.nums<2>()) {
                if (k == "TD") tl_ = -(*n)[1];
                move((*n)[0], (*n)[1]);
            }
        } else if (k == "Tm") {
            if (const auto n = op.nums<6>())
                tm_ = tlm_ = M{(*n)[0], (*n)[1], (*n)[2], (*n)[3], (*n)[4], (*n)[5]};
        } else if (k == "T*") {
            move(0, -tl_);
        } else if (k == "Tj" && !args.empty()) {
            show(args.back());
        } else if (k == "'" && !args.empty()) {
            move(0, -tl_);
            show(args.back());
        } else if (k == "\"" && args.size() == 3) {
            tw_ = args[0].as_f64().value_or(0);
            tc_ = args[1].as_f64().value_or(0);
            move(0, -tl_);
            show(args[2]);
        } else if (k == "TJ" && !args.empty()) {
            if (const cos::Array* list = args.back().as_array()) {
                for (const cos::Object& e : *list) {
                    if (e.as_string())
                        show(e);
                    else if (const auto n = e.as_f64())
                        tm_ = M{1, 0, 0, 1, -*n / 1000 * size_ * th_, 0}.then(tm_);
                }
            }
        }
    }

    void move(double tx, double ty) {
        tlm_ = M{1, 0, 0, 1, tx, ty}.then(tlm_);
        tm_ = tlm_;
    }

    const Metrics* metrics(const std::string& name) {
        if (auto it = cache_.find(name); it != cache_.end()) return &it->second;
        const cos::Object* ref = fonts_.get(name);
        std::optional<cos::Dict> font = ref ? doc_.dict(*ref) : std::nullopt;
        Metrics m = font ? Metrics::from_dict(doc_, *font) : Metrics::fallback();
        return &cache_.emplace(name, std::move(m)).first->second;
    }

    void show(const cos::Object& string) {
        const cos::PdfString* s = string.as_string();
        if (!s || !font_) return;
        for (const auto& [code, length] : font_->codes(s->content)) {
            const M trm = M{size_ * th_, 0, 0, size_, 0, rise_}.then(tm_).then(ctm_);
            if (auto text = font_->text(code)) out_.push_back({*text, trm.e - x0_, y1_ - trm.f});
            const double w0 = font_->width(code);
            const double tx = (w0 * size_ + tc_ + (length == 1 && code == 32 ? tw_ : 0)) * th_;
            tm_ = M{1, 0, 0, 1, tx, 0}.then(tm_);
        }
    }

    const cos::Document& doc_;
    double x0_ = 0, y1_ = 0;
    cos::Dict fonts_;
    std::map<std::string, Metrics> cache_;
    std::vector<M> stack_;
    M ctm_, tm_, tlm_;
    const Metrics* font_ = nullptr;
    double size_ = 0, tc_ = 0, tw_ = 0, th_ = 1, tl_ = 0, rise_ = 0;
    std::vector<Glyph> out_;
};

Pages walk(const std::string& bytes) {
    auto doc = cos::Document::open(base::share(base::to_vector(bytes)));
    EXPECT_TRUE(doc);
    Pages pages;
    if (!doc) return pages;
    for (const model::Page& page : model::pages(*doc)) {
        base::ByteVector content;
        if (const cos::Object* contents = page.dict.get("Contents")) {
            cos::DecodeBudget budget(std::uint64_t{1} << 30);
            for (auto& part : budget.decode_contents(*doc, *contents)) {
                if (!part) continue;
                content.insert(content.end(), part->begin(), part->end());
                content.push_back('\n');
            }
        }
        pages.push_back(Walker(*doc, page).run(content));
    }
    return pages;
}

std::string xml_unescape(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '&') {
            out.push_back(s[i]);
            continue;
        }
        const std::size_t end = s.find(';', i);
        const std::string_view entity = s.substr(i + 1, end - i - 1);
        if (entity == "amp")
            out += '&';
        else if (entity == "lt")
            out += '<';
        else if (entity == "gt")
            out += '>';
        else if (entity == "quot")
            out += '"';
        else if (entity == "apos")
            out += '\'';
        else if (entity.starts_with("#x"))
            utf::append(out, std::stoul(std::string(entity.substr(2)), nullptr, 16));
        else if (entity.starts_with("#"))
            utf::append(out, std::stoul(std::string(entity.substr(1))));
        i = end;
    }
    return out;
}

std::string attribute(std::string_view element, std::string_view name) {
    const std::string key = " " + std::string(name) + "=\"";
    const std::size_t at = element.find(key);
    if (at == std::string_view::npos) return {};
    const std::size_t start = at + key.size();
    return std::string(element.substr(start, element.find('"', start) - start));
}

// mutool's characters, page by page.
Pages mutool_chars(const std::filesystem::path& file) {
    const auto r =
        testing::run_tool({"mutool", "draw", "-q", "-F", "stext", "-o", "-", file.string()});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    Pages pages;
    std::istringstream in(r.out);
    std::string line;
    while (std::getline(in, line)) {
        if (line.starts_with("<page ")) pages.emplace_back();
        const std::size_t at = line.find("<char ");
        if (at == std::string::npos || pages.empty()) continue;
        const std::string_view element = std::string_view(line).substr(at);
        pages.back().push_back({xml_unescape(attribute(element, "c")),
                                std::stod(attribute(element, "x")),
                                std::stod(attribute(element, "y"))});
    }
    return pages;
}

std::vector<std::string> words(std::string_view text) {
    std::vector<std::string> out;
    std::string word;
    for (const char c : text) {
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f') {
            if (!word.empty()) out.push_back(std::move(word));
            word.clear();
        } else {
            word.push_back(c);
        }
    }
    if (!word.empty()) out.push_back(word);
    return out;
}

bool blank(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t'; }) ||
           text == "\u00A0";
}

struct Agreement {
    std::size_t words = 0, words_found = 0;
    std::size_t glyphs = 0, glyphs_placed = 0;
    std::vector<std::string> misses;
};

// Compares our text and positions with pdftotext -raw and mutool.
Agreement compare(const std::filesystem::path& file) {
    const std::string bytes = testing::read_file(file);
    const Pages ours = walk(bytes);
    Agreement a;

    const auto text = testing::run_tool({"pdftotext", "-raw", "-enc", "UTF-8", file.string(), "-"});
    EXPECT_EQ(text.exit_code, 0) << text.err;
    std::vector<std::string> page_texts;
    std::size_t start = 0;
    while (start <= text.out.size()) {
        const std::size_t end = std::min(text.out.find('\f', start), text.out.size());
        page_texts.push_back(text.out.substr(start, end - start));
        start = end + 1;
    }
    for (std::size_t p = 0; p < ours.size(); ++p) {
        std::string joined; // our text of the page without white space
        for (const Glyph& g : ours[p])
            for (const char c : g.text)
                if (c != ' ' && c != '\n' && c != '\r' && c != '\t') joined.push_back(c);
        std::size_t cursor = 0;
        for (const std::string& w : words(p < page_texts.size() ? page_texts[p] : "")) {
            ++a.words;
            const std::size_t at = joined.find(w, cursor);
            if (at != std::string::npos) {
                ++a.words_found;
                cursor = at + w.size();
            } else if (a.misses.size() < 20) {
                a.misses.push_back(fmt::format("page {} word \"{}\"", p + 1, w));
            }
        }
    }

    const Pages theirs = mutool_chars(file);
    EXPECT_EQ(theirs.size(), ours.size());
    for (std::size_t p = 0; p < ours.size() && p < theirs.size(); ++p) {
        for (const Glyph& g : ours[p]) {
            if (blank(g.text) || g.text.empty()) continue;
            ++a.glyphs;
            std::size_t pos = 0;
            std::string first;
            utf::append(first, utf::next(g.text, pos));
            const bool placed =
                std::any_of(theirs[p].begin(), theirs[p].end(), [&](const Glyph& t) {
                    return t.text == first && std::abs(t.x - g.x) <= 0.01 &&
                           std::abs(t.y - g.y) <= 0.01;
                });
            if (placed)
                ++a.glyphs_placed;
            else if (a.misses.size() < 40)
                a.misses.push_back(
                    fmt::format("page {} \"{}\" at {:.4f} {:.4f}", p + 1, g.text, g.x, g.y));
        }
    }
    return a;
}

void expect_agreement(const std::filesystem::path& file, std::size_t min_glyphs) {
    if (const char* keep = std::getenv("QUILLERY_KEEP_FIXTURES"))
        std::filesystem::copy_file(file, std::filesystem::path(keep) / file.filename(),
                                   std::filesystem::copy_options::overwrite_existing);
    const Agreement a = compare(file);
    std::string misses;
    for (const auto& m : a.misses) misses += "\n  " + m;
    // The figures of each file, for the record.
    std::cout << fmt::format("{}: words {}/{} agree with pdftotext, glyphs {}/{} within 0.01 pt "
                             "of mutool\n",
                             file.filename().string(), a.words_found, a.words, a.glyphs_placed,
                             a.glyphs);
    EXPECT_GE(a.glyphs, min_glyphs) << file;
    EXPECT_GE(a.words_found * 100, a.words * 99) << file << misses;
    EXPECT_GE(a.glyphs_placed * 100, a.glyphs * 99) << file << misses;
}

bool have(std::initializer_list<const char*> tools) {
    for (const char* t : tools)
        if (!testing::tool_available(t) && !std::filesystem::exists(t)) return false;
    return true;
}

TEST(RealFiles, GhostscriptType1AndStandardFonts) {
    if (!have({"gs", "pdftotext", "mutool"})) GTEST_SKIP() << "gs, pdftotext or mutool is missing";
    testing::TempDir dir;
    testing::write_file(dir / "t.ps", R"(%!PS
/reenc { findfont dup length dict begin { 1 index /FID ne { def } { pop pop } ifelse } forall
  /Encoding ISOLatin1Encoding def currentdict end definefont pop } def
/NR /NimbusRoman-Regular reenc
/NR findfont 12 scalefont setfont
72 700 moveto (Nimbus Roman with Latin-1: caf\351 na\357ve \374ber fi fl) show
/URWBookman-Light findfont 11 scalefont setfont
72 680 moveto (Bookman light, ligatures fi ffl and \(parens\) 1234567890) show
/Times-Roman findfont 10 scalefont setfont
72 660 moveto (Times not embedded: AVAWAY To.) show
72 640 moveto 2 0 (spaced out with ashow) ashow
72 620 moveto 3 0 32 (widthshow adds to spaces) widthshow
/Helvetica-Bold findfont 9 scalefont setfont
72 600 moveto (Helvetica Bold [brackets] {braces} 50% off!) show
/Courier findfont 8 scalefont setfont
72 580 moveto (Courier: if \(a < b\) return c;) show
showpage
/C059-Italic findfont 14 scalefont setfont
100 500 moveto (Second page in C059 italic) show
gsave 300 300 translate 30 rotate 0 0 moveto (rotated C059 text) show grestore
/NimbusSans-Regular findfont 7 scalefont setfont
50 100 moveto (Small Nimbus Sans at seven points, quite a long line of words.) show
showpage
)");
    for (const char* level : {"1.1", "1.7"}) {
        const auto pdf = dir / fmt::format("gs-{}.pdf", level);
        const auto r =
            testing::run_tool({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite",
                               fmt::format("-dCompatibilityLevel={}", level),
                               "-sOutputFile=" + pdf.string(), (dir / "t.ps").string()});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        expect_agreement(pdf, 300);
    }
}

TEST(RealFiles, CairoTrueTypeCffAndCidFonts) {
    if (!have({PYTHON, "pdftotext", "mutool"}))
        GTEST_SKIP() << "python3, pdftotext or mutool is missing";
    testing::TempDir dir;
    const auto pdf = dir / "cairo.pdf";
    const auto r = testing::run_tool({PYTHON, "-c", R"(
import sys
try:
    import cairo
except ImportError:
    sys.exit(3)
s = cairo.PDFSurface(sys.argv[1], 595, 842)
c = cairo.Context(s)
def line(face, size, y, text, slant=cairo.FONT_SLANT_NORMAL, weight=cairo.FONT_WEIGHT_NORMAL):
    c.select_font_face(face, slant, weight); c.set_font_size(size); c.move_to(50, y); c.show_text(text)
line("DejaVu Sans", 12, 60, "DejaVu Sans simple TrueType text, with numbers 0123456789.")
line("DejaVu Serif", 11, 80, "Serif italic words: naïve café façade – “quotes” …", cairo.FONT_SLANT_ITALIC)
line("Nimbus Roman", 13, 100, "Nimbus Roman from the URW fonts: CFF outlines")
line("BIZ UDGothic", 12, 120, "日本語のテキスト、東京都。ひらがなカタカナ mixed")
line("DejaVu Sans", 10, 140, "Ελληνικά и кириллица together")
line("DejaVu Sans Mono", 10.5, 160, "Mono 0O1lI {}[]()<>")
c.save(); c.translate(300, 400); c.rotate(0.3); c.move_to(0, 0)
c.select_font_face("DejaVu Sans"); c.set_font_size(14); c.show_text("Rotated text line"); c.restore()
c.save(); c.scale(1.5, 0.8); c.move_to(40, 300); c.select_font_face("DejaVu Serif"); c.set_font_size(10)
c.show_text("Scaled text in a stretched space"); c.restore()
c.show_page()
line("Nimbus Sans", 9, 60, "Second page, Nimbus Sans bold, small size.", weight=cairo.FONT_WEIGHT_BOLD)
line("Nimbus Mono PS", 10, 80, "Mono spaced 0O1lI")
for i in range(30):
    line("DejaVu Sans", 8, 100 + 12 * i, "Line %d of a longer passage with plain words and some punctuation; ok?" % i)
s.finish()
)",
                                      pdf.string()});
    if (r.exit_code == 3) GTEST_SKIP() << "python3-cairo is missing";
    ASSERT_EQ(r.exit_code, 0) << r.err;
    expect_agreement(pdf, 1000);
}

std::string hex(std::string_view bytes) {
    std::string out = "<";
    for (const char c : bytes) out += fmt::format("{:02X}", static_cast<std::uint8_t>(c));
    return out + ">";
}

// Predefined CMaps over an embedded TrueType subset, without ToUnicode: the
// text comes from the Adobe-Japan1 collection through the CMap's CIDs.
TEST(RealFiles, PredefinedCMapsWithAnEmbeddedSubset) {
    const std::string font = "/usr/share/fonts/truetype/bizud-gothic/BIZUDGothic-Regular.ttf";
    if (!have({PYTHON, "pdftotext", "mutool"}) || !std::filesystem::exists(font))
        GTEST_SKIP() << "python3, pdftotext, mutool or BIZ UDGothic is missing";
    if (!predefined_cmap("90ms-RKSJ-H") || !collection_text("Adobe-Japan1"))
        GTEST_SKIP() << "poppler-data is missing";
    const std::string text = "日本語のテキスト、東京都。ひらがなカタカナ ABC 123 全角ＡＢＣ";
    testing::TempDir dir;
    testing::write_file(dir / "text.txt", text);
    const auto r =
        testing::run_tool({PYTHON, "-c", R"(
import sys
from fontTools.ttLib import TTFont
from fontTools import subset
f = TTFont(sys.argv[1])
text = open(sys.argv[2], encoding='utf-8').read()
s = subset.Subsetter(subset.Options())
s.populate(text=text)
s.subset(f)
best = f['cmap'].getBestCmap()
upem = f['head'].unitsPerEm
for ch in text:
    g = best[ord(ch)]
    print(ch.encode('cp932').hex(), ch.encode('utf-16-be').hex(), f.getGlyphID(g),
          round(f['hmtx'][g][0] * 1000 / upem))
f.save(sys.argv[3])
)",
                           font, (dir / "text.txt").string(), (dir / "subset.ttf").string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    struct Char {
        std::string sjis, ucs2;
        std::uint32_t glyph = 0;
        int advance = 0;
    };
    std::vector<Char> chars;
    std::istringstream lines(r.out);
    for (std::string sjis, ucs2; lines >> sjis >> ucs2;) {
        Char c;
        lines >> c.glyph >> c.advance;
        const auto bytes = [](const std::string& h) {
            std::string out;
            for (std::size_t i = 0; i + 1 < h.size(); i += 2)
                out.push_back(static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16)));
            return out;
        };
        c.sjis = bytes(sjis);
        c.ucs2 = bytes(ucs2);
        chars.push_back(c);
    }
    ASSERT_FALSE(chars.empty());
    const std::string program = testing::read_file(dir / "subset.ttf");

    testing::PdfFixture pdf;
    std::string content;
    int font_num = 10;
    std::string resources;
    double y = 760;
    for (const char* cmap_name : {"90ms-RKSJ-H", "UniJIS-UCS2-H", "90ms-RKSJ-H", "UniJIS-UCS2-H"}) {
        const bool sjis = std::string_view(cmap_name).starts_with("90");
        const auto cmap = predefined_cmap(cmap_name);
        ASSERT_TRUE(cmap);
        Metrics probe = Metrics::fallback();
        probe.composite = true;
        probe.cid_ranges.entries = cmap->cids;
        probe.cid_ranges.rebuild();
        std::map<std::uint32_t, std::pair<std::uint32_t, int>> by_cid; // CID to glyph, width
        std::string shown;
        for (const Char& c : chars) {
            const std::string& code = sjis ? c.sjis : c.ucs2;
            shown += code;
            std::uint32_t value = 0;
            for (const char b : code) value = value << 8 | static_cast<std::uint8_t>(b);
            by_cid[probe.cid(value)] = {c.glyph, c.advance};
        }
        std::string map(2 * (by_cid.rbegin()->first + 1), '\0');
        std::string w = "[";
        for (const auto& [cid, gw] : by_cid) {
            map[2 * cid] = static_cast<char>(gw.first >> 8);
            map[2 * cid + 1] = static_cast<char>(gw.first);
            w += fmt::format(" {} [{}]", cid, gw.second);
        }
        w += " ]";
        const int n = font_num;
        pdf.object(n, fmt::format("<< /Type /Font /Subtype /Type0 /BaseFont /ABCDEF+BIZUDGothic "
                                  "/Encoding /{} /DescendantFonts [{} 0 R] >>",
                                  cmap_name, n + 1));
        pdf.object(n + 1, fmt::format("<< /Type /Font /Subtype /CIDFontType2 /BaseFont "
                                      "/ABCDEF+BIZUDGothic /CIDSystemInfo << /Registry (Adobe) "
                                      "/Ordering (Japan1) /Supplement {} >> /FontDescriptor {} 0 R "
                                      "/DW 1000 /W {} /CIDToGIDMap {} 0 R >>",
                                      sjis ? 2 : 6, n + 2, w, n + 3));
        pdf.object(n + 2, fmt::format("<< /Type /FontDescriptor /FontName /ABCDEF+BIZUDGothic "
                                      "/Flags 4 /FontBBox [0 -120 1000 880] /ItalicAngle 0 "
                                      "/Ascent 880 /Descent -120 /CapHeight 700 /StemV 80 "
                                      "/FontFile2 {} 0 R >>",
                                      n + 4));
        pdf.stream(n + 3, "", map);
        pdf.stream(n + 4, "", program);
        resources += fmt::format(" /F{} {} 0 R", n, n);
        content += fmt::format("BT /F{} {} Tf 40 {} Td {} Tj ET\n", n, 10 + n % 7, y, hex(shown));
        content += fmt::format("BT /F{} 9 Tf 1 0.2 0 1 40 {} Tm 2 Tc [{} -300 {}] TJ ET\n", n,
                               y - 30, hex(shown.substr(0, sjis ? 4 : 4)), hex(shown.substr(4)));
        y -= 80;
        font_num += 10;
    }
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .object(3, fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources "
                               "<< /Font <<{} >> >> /Contents 4 0 R >>",
                               resources))
        .stream(4, "", content)
        .trailer("/Root 1 0 R");
    const auto file = dir / "predefined.pdf";
    testing::write_file(file, pdf.build());
    expect_agreement(file, 4 * 2 * chars.size() - 40);
}

// Simple fonts whose ToUnicode is missing, undecodable or damaged: the text
// comes from the encoding and its Differences; one non-embedded standard font
// measures with the standard widths.
TEST(RealFiles, BrokenAndMissingToUnicode) {
    const std::string font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    if (!have({PYTHON, "pdftotext", "mutool"}) || !std::filesystem::exists(font))
        GTEST_SKIP() << "python3, pdftotext, mutool or DejaVu Sans is missing";
    const std::string text = "Broken maps still read: cafe, quick brown fox; 42 & more!";
    testing::TempDir dir;
    testing::write_file(dir / "text.txt", text);
    const auto r =
        testing::run_tool({PYTHON, "-c", R"(
import sys
from fontTools.ttLib import TTFont
from fontTools import subset
f = TTFont(sys.argv[1])
text = open(sys.argv[2], encoding='utf-8').read()
s = subset.Subsetter(subset.Options())
s.populate(text=text)
s.subset(f)
best = f['cmap'].getBestCmap()
upem = f['head'].unitsPerEm
for c in range(32, 127):
    g = best.get(c)
    print(round(f['hmtx'][g][0] * 1000 / upem) if g else 0)
f.save(sys.argv[3])
)",
                           font, (dir / "text.txt").string(), (dir / "subset.ttf").string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::string widths = "[";
    {
        std::istringstream in(r.out);
        for (int w; in >> w;) widths += fmt::format(" {}", w);
        widths += " ]";
    }
    const std::string program = testing::read_file(dir / "subset.ttf");

    testing::PdfFixture pdf;
    pdf.stream(20, "", program);
    pdf.object(21, "<< /Type /FontDescriptor /FontName /ABCDEF+DejaVuSans /Flags 32 "
                   "/FontBBox [-1021 -463 1793 1232] /ItalicAngle 0 /Ascent 928 /Descent -236 "
                   "/CapHeight 700 /StemV 80 /FontFile2 20 0 R >>");
    const auto simple = [&](int num, std::string extra) {
        pdf.object(num,
                   fmt::format("<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+DejaVuSans "
                               "/FirstChar 32 /LastChar 126 /Widths {} /FontDescriptor 21 0 R "
                               "{} >>",
                               widths, extra));
    };
    pdf.stream(30, "/Filter /FlateDecode", "this is not flate data at all");
    pdf.stream(31, "",
               "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
               "1 begincodespacerange <00> <FF> endcodespacerange\n"
               "2 beginbfchar <42> <0042> <72> <0072> endbfchar\n"
               "2 beginbfrange <61> <7A> <0061> <20> <2F> <0020> endbfrange\n"
               "1 beginbfrange <3G> <39> <0030> endbfrange\n"
               "endcmap CMapName currentdict /CMap defineresource pop end end\n");
    simple(10, "/Encoding /WinAnsiEncoding");                   // no ToUnicode
    simple(11, "/Encoding /WinAnsiEncoding /ToUnicode 30 0 R"); // undecodable
    simple(12, "/Encoding /WinAnsiEncoding /ToUnicode 31 0 R"); // damaged after a few entries
    simple(13, "/ToUnicode 32 0 R");                            // a reference to nothing
    pdf.object(14,
               "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    pdf.object(15, "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Italic >>");

    std::string literal = "(";
    for (const char c : text) {
        if (c == '(' || c == ')' || c == '\\') literal += '\\';
        literal += c;
    }
    literal += ")";
    std::string content;
    double y = 780;
    for (int f = 10; f <= 15; ++f) {
        content +=
            fmt::format("BT /F{} {} Tf 30 {} Td 0.5 Tw {} Tj ET\n", f, 9 + f % 4, y, literal);
        content += fmt::format("BT /F{} 8 Tf 95 Tz 30 {} Td 14 TL {} ' ({}) Tj ET\n", f, y - 14,
                               literal, "tail");
        y -= 60;
    }
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << "
                   "/F10 10 0 R /F11 11 0 R /F12 12 0 R /F13 13 0 R /F14 14 0 R /F15 15 0 R >> >> "
                   "/Contents 4 0 R >>")
        .stream(4, "", content)
        .trailer("/Root 1 0 R");
    const auto file = dir / "tounicode.pdf";
    testing::write_file(file, pdf.build());
    expect_agreement(file, 6 * 2 * 40);
}

} // namespace
} // namespace quillery::fonts
