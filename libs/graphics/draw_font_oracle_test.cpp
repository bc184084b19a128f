// Fonts against their oracles: outlines against FreeType's own scaled
// outlines, and glyph origins of whole text lines against mutool's structured
// text, for embedded Type 1, CFF, OpenType and TrueType programs, the standard
// fonts and composite fonts, in hand-made files and in files cairo writes.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>

#include "content/reader.hpp"
#include "fonts/opentype.hpp"
#include "graphics/draw_font.hpp"
#include "graphics/draw_font_test_support.hpp"

#include FT_ADVANCES_H
#include FT_OUTLINE_H
#include "testing/pdf_fixture.hpp"
#include "testing/tools.hpp"

namespace quillery::graphics {
namespace {

using test::FtFace;

// ---- Outlines ----

// FreeType's outline of a glyph scaled to 1000 pixels per em, unhinted: the
// same glyph space our outlines use, computed by FreeType's own scaling.
Path freetype_outline(const FtFace& face, std::uint32_t glyph) {
    FT_Face f = face.get();
    EXPECT_EQ(FT_Set_Char_Size(f, 0, 1000 * 64, 72, 72), 0);
    EXPECT_EQ(FT_Load_Glyph(f, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP), 0);
    struct Out {
        Path path;
        bool open = false;
        static Point at(const FT_Vector* v) { return {v->x / 64.0, v->y / 64.0}; }
    } out;
    FT_Outline_Funcs funcs{};
    funcs.move_to = [](const FT_Vector* to, void* u) {
        auto& o = *static_cast<Out*>(u);
        if (o.open) o.path.close();
        o.path.move_to(Out::at(to));
        o.open = true;
        return 0;
    };
    funcs.line_to = [](const FT_Vector* to, void* u) {
        static_cast<Out*>(u)->path.line_to(Out::at(to));
        return 0;
    };
    funcs.conic_to = [](const FT_Vector* c, const FT_Vector* to, void* u) {
        static_cast<Out*>(u)->path.quad_to(Out::at(c), Out::at(to));
        return 0;
    };
    funcs.cubic_to = [](const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* u) {
        static_cast<Out*>(u)->path.cubic_to(Out::at(c1), Out::at(c2), Out::at(to));
        return 0;
    };
    EXPECT_EQ(FT_Outline_Decompose(&f->glyph->outline, &funcs, &out), 0);
    if (out.open) out.path.close();
    return out.path;
}

// Same verbs, points within FreeType's 1/64 rounding.
void expect_same_outline(const Path& ours, const Path& theirs) {
    ASSERT_EQ(ours.size(), theirs.size());
    ASSERT_FALSE(ours.empty());
    for (std::size_t i = 0; i < ours.size(); ++i) {
        const auto& a = ours.elements()[i];
        const auto& b = theirs.elements()[i];
        ASSERT_EQ(a.verb, b.verb) << i;
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(a.p[k].x, b.p[k].x, 0.02) << i;
            EXPECT_NEAR(a.p[k].y, b.p[k].y, 0.02) << i;
        }
    }
}

// A document of one page that shows `content` with the fonts given as
// objects 10, 11, ... (resource names F0, F1, ...) plus extra objects.
struct Page {
    std::vector<std::string> fonts;
    std::vector<std::pair<std::uint32_t, std::string>> objects;
    std::vector<std::tuple<std::uint32_t, std::string, std::string>> streams;
    std::string content;

    std::string build() const {
        testing::PdfFixture pdf;
        std::string font_refs;
        for (std::size_t i = 0; i < fonts.size(); ++i)
            font_refs += "/F" + std::to_string(i) + " " + std::to_string(10 + i) + " 0 R ";
        pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
            .object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
            .object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 500 400] /Resources << "
                       "/Font << " +
                           font_refs + ">> >> /Contents 4 0 R >>")
            .stream(4, "", content);
        for (std::size_t i = 0; i < fonts.size(); ++i)
            pdf.object(static_cast<std::uint32_t>(10 + i), fonts[i]);
        for (const auto& [num, body] : objects) pdf.object(num, body);
        for (const auto& [num, entries, data] : streams) pdf.stream(num, entries, data);
        pdf.trailer("/Root 1 0 R");
        return pdf.build();
    }
};

cos::Document open_doc(const std::string& bytes) {
    auto doc = cos::Document::open(base::share(base::to_vector(bytes)));
    EXPECT_TRUE(doc);
    return doc ? std::move(*doc) : cos::Document::new_empty();
}

std::string font_file_entries(const std::string& bytes) {
    return "/Length1 " + std::to_string(bytes.size());
}

TEST(DrawFontOracle, EmbeddedProgramsGiveFreeTypesOutlines) {
    const auto t1 = test::font_file(test::URW / "NimbusRoman-Regular.t1");
    const auto otf = test::font_file(test::URW_OTF / "NimbusSans-Bold.otf");
    const auto ttf = test::font_file(test::DEJAVU);
    if (!t1 || !otf || !ttf) GTEST_SKIP() << "fonts-urw-base35 or fonts-dejavu-core is missing";
    // The bare CFF program of the OpenType file, as FontFile3 /Type1C carries it.
    auto face = fonts::OpenTypeFace::open(base::as_span(*otf));
    ASSERT_TRUE(face);
    const auto cff_table = face->table("CFF ");
    ASSERT_TRUE(cff_table);
    const std::string cff(base::as_chars(*cff_table));

    struct Case {
        const char* label;
        std::string subtype;
        std::string file_key;
        std::string file_entries;
        const std::string* program;
        std::string encoding;
    };
    const std::vector<Case> cases = {
        {"Type 1", "Type1", "FontFile", font_file_entries(*t1), &*t1, "/WinAnsiEncoding"},
        {"Type1C", "Type1", "FontFile3", "/Subtype /Type1C", &cff, "/WinAnsiEncoding"},
        {"OpenType CFF", "Type1", "FontFile3", "/Subtype /OpenType", &*otf, "/WinAnsiEncoding"},
        {"OpenType CFF without an encoding", "Type1", "FontFile3", "/Subtype /OpenType", &*otf, ""},
        {"TrueType", "TrueType", "FontFile2", font_file_entries(*ttf), &*ttf, "/WinAnsiEncoding"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Page page;
        page.fonts.push_back(
            "<< /Type /Font /Subtype /" + c.subtype + " /BaseFont /ABCDEF+Embedded " +
            (c.encoding.empty() ? "" : "/Encoding " + c.encoding) + " /FontDescriptor 20 0 R >>");
        page.objects.emplace_back(20, "<< /Type /FontDescriptor /FontName /ABCDEF+Embedded "
                                      "/Flags 32 /" +
                                          c.file_key + " 21 0 R >>");
        page.streams.emplace_back(21, c.file_entries, *c.program);
        const auto doc = open_doc(page.build());
        auto font = load_font(doc, *doc.dict(cos::Object(cos::ObjRef{10, 0})), {});
        ASSERT_TRUE(font) << font.error().text();
        EXPECT_FALSE((*font)->substituted());
        FtFace ft(*c.program);
        for (const std::uint8_t code : {0x41, 0x67, 0x26, 0xE9 /* eacute */, 0x40}) {
            SCOPED_TRACE(code);
            const Glyph glyph = (*font)->glyph(code);
            ASSERT_NE(glyph.id(), 0u);
            expect_same_outline(*glyph.outline(), freetype_outline(ft, glyph.id()));
        }
        // StandardEncoding, the program's own, has Oslash where WinAnsiEncoding has eacute.
        EXPECT_EQ(ft.name((*font)->glyph(0xE9).id()), c.encoding.empty() ? "Oslash" : "eacute");
    }
}

TEST(DrawFontOracle, StandardFontOutlinesAreTheUrwOutlines) {
    const auto t1 = test::font_file(test::URW / "NimbusSans-Regular.t1");
    if (!t1) GTEST_SKIP() << "fonts-urw-base35 is missing";
    auto font = standard_font(fonts::Std14::Helvetica, {});
    ASSERT_TRUE(font);
    FtFace ft(*t1);
    for (const char code : {'a', 'Q', '8', '%'}) {
        const Glyph glyph = (*font)->glyph(code);
        expect_same_outline(*glyph.outline(), freetype_outline(ft, glyph.id()));
    }
}

// ---- Glyph origins against mutool ----

struct Origin {
    double x = 0;
    double y = 0; // from the top of the page, as mutool reports
};

// Walks the text operators of page 1 the way the interpreter does and
// collects each shown glyph's origin in page space.
// Glyphs whose text is more than white space, and those of them without contours.
struct InkCheck {
    int inked_text = 0;
    int blank = 0;
};

std::vector<Origin> our_origins(const cos::Document& doc, double page_height,
                                InkCheck* ink = nullptr) {
    const auto catalog = doc.dict(cos::Object(*doc.root())).value();
    const auto pages = doc.dict(*catalog.get("Pages")).value();
    const auto page = doc.dict(pages.get("Kids")->as_array()->front()).value();
    const auto resources = doc.dict(*page.get("Resources")).value();
    const auto font_dict = doc.dict(*resources.get("Font")).value();
    const auto contents = doc.resolve(*page.get("Contents"));
    const auto bytes = contents->as_stream()->decoded_within(1 << 24).value();

    FontCache cache;
    std::vector<Origin> out;
    std::vector<content::Matrix> ctm_stack{content::Matrix{}};
    content::Matrix tm, tlm;
    SharedDrawFont font;
    TextParams params;
    double leading = 0;
    const auto num = [](const content::Op& op, std::size_t i) {
        return op.operands.size() > i ? op.operands[i].as_f64().value_or(0) : 0.0;
    };
    const auto td = [&](double x, double y) {
        tlm = content::Matrix{1, 0, 0, 1, x, y}.then(tlm);
        tm = tlm;
    };
    const auto show = [&](const std::string& s) {
        if (!font) return;
        for (const ShownCode& code : font->codes(s)) {
            const GlyphPlacement p = font->place(code, params);
            const auto text = font->text(code.code);
            if (ink && text && text->find_first_not_of(" \t\u00a0") != std::string::npos) {
                ++ink->inked_text;
                if (font->glyph(code.code).outline()->empty()) ++ink->blank;
            }
            const content::Matrix full = p.glyph_to_text.then(tm).then(ctm_stack.back());
            // mutool gives vertical glyphs the top of their em square as origin.
            const Point at = apply(full, font->vertical() ? Point{0, 1000} : Point{0, 0});
            out.push_back({at.x, page_height - at.y});
            tm = content::Matrix{1, 0, 0, 1, p.tx, p.ty}.then(tm);
        }
    };
    content::Ops ops(bytes);
    while (auto op = ops.next()) {
        const std::string& k = op->keyword;
        if (k == "q") ctm_stack.push_back(ctm_stack.back());
        if (k == "Q" && ctm_stack.size() > 1) ctm_stack.pop_back();
        if (k == "cm")
            ctm_stack.back() =
                content::Matrix::from_operands(op->operands).value().then(ctm_stack.back());
        if (k == "BT") tm = tlm = content::Matrix{};
        if (k == "Tf") {
            const cos::Object* entry = font_dict.get(*op->operands[0].as_name());
            font = *cache.resolve(doc, *entry, {});
            params.size = num(*op, 1);
        }
        if (k == "Tc") params.char_spacing = num(*op, 0);
        if (k == "Tw") params.word_spacing = num(*op, 0);
        if (k == "Tz") params.horizontal_scaling = num(*op, 0);
        if (k == "Ts") params.rise = num(*op, 0);
        if (k == "TL") leading = num(*op, 0);
        if (k == "Td") td(num(*op, 0), num(*op, 1));
        if (k == "TD") {
            leading = -num(*op, 1);
            td(num(*op, 0), num(*op, 1));
        }
        if (k == "Tm") tm = tlm = content::Matrix::from_operands(op->operands).value();
        if (k == "T*") td(0, -leading);
        if (k == "Tj") show(op->operands[0].as_string()->content);
        if (k == "'") {
            td(0, -leading);
            show(op->operands[0].as_string()->content);
        }
        if (k == "TJ") {
            for (const cos::Object& e : *op->operands[0].as_array()) {
                if (e.as_string()) {
                    show(e.as_string()->content);
                } else if (const auto n = e.as_f64()) {
                    const double d = -*n / 1000 * params.size;
                    if (font && font->vertical())
                        tm = content::Matrix{1, 0, 0, 1, 0, d}.then(tm);
                    else
                        tm = content::Matrix{1, 0, 0, 1, d * params.horizontal_scaling / 100, 0}
                                 .then(tm);
                }
            }
        }
    }
    return out;
}

std::vector<Origin> mutool_origins(const std::filesystem::path& pdf) {
    const auto xml = pdf.string() + ".xml";
    const auto r = testing::run_tool({"mutool", "convert", "-F", "stext", "-O",
                                      "preserve-ligatures,preserve-whitespace,inhibit-spaces", "-o",
                                      xml, pdf.string()});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const std::string text = testing::read_file(xml);
    std::vector<Origin> out;
    static const std::regex ch(R"re(<char [^>]* x="([-0-9.e]+)" y="([-0-9.e]+)")re");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), ch); it != std::sregex_iterator();
         ++it)
        out.push_back({std::stod((*it)[1]), std::stod((*it)[2])});
    return out;
}

// Every origin of ours has a mutool origin within 0.01 pt, one to one.
void expect_same_origins(const std::filesystem::path& pdf, const cos::Document& doc,
                         double page_height) {
    const auto ours = our_origins(doc, page_height);
    auto theirs = mutool_origins(pdf);
    ASSERT_FALSE(ours.empty());
    ASSERT_EQ(ours.size(), theirs.size());
    for (std::size_t i = 0; i < ours.size(); ++i) {
        const Origin& o = ours[i];
        const auto it = std::find_if(theirs.begin(), theirs.end(), [&](const Origin& t) {
            return std::abs(t.x - o.x) <= 0.01 && std::abs(t.y - o.y) <= 0.01;
        });
        EXPECT_NE(it, theirs.end()) << "glyph " << i << " at " << o.x << ", " << o.y;
        if (it != theirs.end()) theirs.erase(it);
    }
}

bool have_mutool() {
    return testing::tool_available("mutool");
}

// The Widths array of codes first..last in a TrueType program (1000 units per em).
std::string widths_of(const std::string& program, const std::string& cmap_chars,
                      std::uint32_t first) {
    FtFace ft(program);
    std::string w = "[";
    for (const char c : cmap_chars) {
        const FT_UInt g = FT_Get_Char_Index(ft.get(), static_cast<std::uint8_t>(c));
        FT_Fixed adv = 0;
        FT_Get_Advance(ft.get(), g, FT_LOAD_NO_SCALE, &adv);
        w += std::to_string(std::lround(adv * 1000.0 / ft.get()->units_per_EM)) + " ";
    }
    (void)first;
    return w + "]";
}

TEST(DrawFontOracle, SimpleFontLinesLandWhereMutoolPutsThem) {
    if (!have_mutool()) GTEST_SKIP() << "mutool is missing";
    const auto ttf = test::font_file(test::DEJAVU);
    if (!ttf || !std::filesystem::exists(test::URW)) GTEST_SKIP() << "fonts are missing";
    std::string printable;
    for (int c = 32; c < 127; ++c) printable.push_back(static_cast<char>(c));
    Page page;
    page.fonts = {
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Times-BoldItalic >>",
        "<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /FirstChar 32 /LastChar 126 "
        "/Widths " +
            widths_of(*ttf, printable, 32) +
            " /Encoding /WinAnsiEncoding /FontDescriptor 20 0 R >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Courier /FirstChar 65 /LastChar 66 "
        "/Widths [900 300] >>",
    };
    page.objects.emplace_back(20, "<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 "
                                  "/FontFile2 21 0 R >>");
    page.streams.emplace_back(21, font_file_entries(*ttf), *ttf);
    page.content = "BT /F0 12 Tf 20 350 Td (Hello, world! AVAW fi) Tj "
                   "2 Tc 5 Tw 0 -20 Td (Spaced out words here) Tj 0 Tc 0 Tw "
                   "80 Tz 0 -20 Td [(Kern)-250(ing)120(  x)] TJ 100 Tz "
                   "/F1 15 Tf 3 Ts 0 -25 Td (Rise & italic) Tj 0 Ts "
                   "14 TL T* (Next line) ' "
                   "/F2 11 Tf 0 -30 Td (DejaVu TrueType: quick brown fox) Tj "
                   "1.5 Tc 3 Tw (  tab) Tj "
                   "/F3 10 Tf 0 -20 Td (ABAB) Tj ET "
                   "q 0.8 0.3 -0.3 0.8 200 100 cm BT /F0 9 Tf 1 0 0 1 10 10 Tm (Turned) Tj ET Q";
    testing::TempDir dir;
    const auto path = dir / "simple.pdf";
    const std::string bytes = page.build();
    testing::write_file(path, bytes);
    expect_same_origins(path, open_doc(bytes), 400);
}

TEST(DrawFontOracle, CompositeFontLinesLandWhereMutoolPutsThem) {
    if (!have_mutool()) GTEST_SKIP() << "mutool is missing";
    const auto ttf = test::font_file(test::DEJAVU);
    if (!ttf) GTEST_SKIP() << "fonts-dejavu-core is missing";
    // Codes are glyph ids (Identity-H, identity CIDToGIDMap); W from the program.
    FtFace ft(*ttf);
    const std::u32string text = U"Ωμέγα — Wave ЖЗИЙ 1234";
    std::string shown;
    std::string w = "[";
    for (const char32_t c : text) {
        const FT_UInt g = FT_Get_Char_Index(ft.get(), c);
        shown.push_back(static_cast<char>(g >> 8));
        shown.push_back(static_cast<char>(g & 0xFF));
        FT_Fixed adv = 0;
        FT_Get_Advance(ft.get(), g, FT_LOAD_NO_SCALE, &adv);
        w += std::to_string(g) + " [" + std::to_string(std::lround(adv * 1000.0 / 2048)) + "] ";
    }
    w += "]";
    std::string hex;
    for (const char c : shown) {
        static const char* digits = "0123456789ABCDEF";
        hex += digits[static_cast<std::uint8_t>(c) >> 4];
        hex += digits[static_cast<std::uint8_t>(c) & 15];
    }
    Page page;
    const std::string descendant = "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /DejaVuSans "
                                   "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) "
                                   "/Supplement 0 >> /FontDescriptor 20 0 R /DW 600 /W " +
                                   w + " /CIDToGIDMap /Identity >>";
    page.fonts = {"<< /Type /Font /Subtype /Type0 /BaseFont /DejaVuSans /Encoding /Identity-H "
                  "/DescendantFonts [" +
                      descendant + "] >>",
                  "<< /Type /Font /Subtype /Type0 /BaseFont /DejaVuSans /Encoding /Identity-V "
                  "/DescendantFonts [22 0 R] >>"};
    page.objects.emplace_back(
        22, descendant.substr(0, descendant.size() - 2) + " /DW2 [900 -1100] /W2 [" +
                std::to_string(FT_Get_Char_Index(ft.get(), U'W')) + " [-800 300 700]] >>");
    page.objects.emplace_back(20, "<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 4 "
                                  "/FontFile2 21 0 R >>");
    page.streams.emplace_back(21, font_file_entries(*ttf), *ttf);
    page.content = "BT /F0 14 Tf 30 300 Td <" + hex + "> Tj 1 Tc 4 Tw 0 -30 Td [<" + hex +
                   ">-300<" + hex.substr(0, 8) + ">] TJ 0 Tc 0 Tw /F1 12 Tf 1 0 0 1 400 380 Tm [<" +
                   hex + ">-500<" + hex.substr(0, 8) + ">] TJ ET";
    testing::TempDir dir;
    const auto path = dir / "composite.pdf";
    const std::string bytes = page.build();
    testing::write_file(path, bytes);
    expect_same_origins(path, open_doc(bytes), 400);
}

TEST(DrawFontOracle, CairoFilesWithType1CTrueTypeAndCidFonts) {
    if (!have_mutool() || !testing::tool_available("python3")) GTEST_SKIP() << "tools missing";
    testing::TempDir dir;
    const auto path = dir / "cairo.pdf";
    const auto r = testing::run_tool({"/usr/bin/python3", "-c", R"(
import sys
try:
    import cairo
except ImportError:
    sys.exit(3)
s = cairo.PDFSurface(sys.argv[1], 500, 400)
c = cairo.Context(s)
def line(face, size, y, text, weight=cairo.FONT_WEIGHT_NORMAL):
    c.select_font_face(face, cairo.FONT_SLANT_NORMAL, weight); c.set_font_size(size)
    c.move_to(30, y); c.show_text(text)
line("Nimbus Roman", 13, 40, "Nimbus Roman CFF outlines: AVA fi")
line("Nimbus Roman", 12, 70, "Nimbus Roman with Greek and Cyrillic: Ωλж")
line("DejaVu Sans", 11, 100, "DejaVu Sans TrueType text 0123456789")
line("DejaVu Sans", 11, 130, "DejaVu composite: Ελληνικά и кириллица")
line("Nimbus Sans", 9, 160, "Nimbus Sans bold", cairo.FONT_WEIGHT_BOLD)
c.save(); c.translate(250, 300); c.rotate(0.4); c.move_to(0, 0)
c.select_font_face("DejaVu Serif"); c.set_font_size(14); c.show_text("Rotated ΩΣ line"); c.restore()
s.finish()
)",
                                      path.string()});
    if (r.exit_code == 3) GTEST_SKIP() << "python3-cairo is missing";
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string bytes = testing::read_file(path);
    const auto doc = open_doc(bytes);
    // cairo writes its own content with a flipped CTM and Tm; the walk above
    // follows it like any other content.
    expect_same_origins(path, doc, 400);
    // Every glyph that stands for text has contours: the programs' glyphs
    // are found (CIDs of the CID-keyed CFF program included).
    InkCheck ink;
    (void)our_origins(doc, 400, &ink);
    EXPECT_GT(ink.inked_text, 100);
    EXPECT_EQ(ink.blank, 0);
    // The file holds the four kinds of program.
    EXPECT_NE(bytes.find("/Type1C"), std::string::npos);
    EXPECT_NE(bytes.find("/CIDFontType0C"), std::string::npos);
    EXPECT_NE(bytes.find("/CIDFontType2"), std::string::npos);
}

} // namespace
} // namespace quillery::graphics
