#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>

#include "cos/document.hpp"
#include "cos/writer_full.hpp"
#include "fonts/test_script_faces.hpp"
#include "fonts/text_layout.hpp"
#include "fonts/utf.hpp"
#include "testing/tools.hpp"

namespace quillery::fonts::script_text {
namespace {

namespace fs = std::filesystem;

std::string text_of(const base::ByteVector& b) {
    return std::string(b.begin(), b.end());
}

// A one-page document whose page shows `content` with the fonts.
base::ByteVector page_pdf(cos::Document& doc, const cos::Dict& fonts,
                          const base::ByteVector& content, double width, double height) {
    const auto contents = doc.add(cos::Object(cos::Stream::flate(cos::Dict{}, content)));
    cos::Dict resources;
    resources.set("Font", cos::Object(fonts));
    cos::Dict page;
    page.set("Type", cos::Object::name("Page"));
    page.set("Parent", cos::Object(cos::ObjRef{1, 0}));
    page.set("MediaBox", cos::Object(cos::Array{cos::Object(0), cos::Object(0), cos::Object(width),
                                                cos::Object(height)}));
    page.set("Resources", cos::Object(std::move(resources)));
    page.set("Contents", cos::Object(contents));
    const auto page_ref = doc.add(std::move(page));
    cos::Dict pages;
    pages.set("Type", cos::Object::name("Pages"));
    pages.set("Kids", cos::Object(cos::Array{cos::Object(page_ref)}));
    pages.set("Count", cos::Object(1));
    doc.set(1, 0, std::move(pages));
    cos::WriteOptions options;
    options.id_seed = 1;
    return cos::write_full_with_flate_level(doc, options, 6).value();
}

struct Gray {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
    std::uint8_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

// A binary PGM (P5) file; empty when it is not one.
Gray read_pgm(const std::string& data) {
    Gray g;
    std::size_t pos = 0;
    std::vector<int> numbers;
    if (!data.starts_with("P5")) return g;
    pos = 2;
    while (numbers.size() < 3 && pos < data.size()) {
        while (pos < data.size() && std::isspace(static_cast<unsigned char>(data[pos]))) ++pos;
        int v = 0;
        while (pos < data.size() && std::isdigit(static_cast<unsigned char>(data[pos])))
            v = v * 10 + (data[pos++] - '0');
        numbers.push_back(v);
    }
    ++pos;
    if (numbers.size() != 3 ||
        data.size() < pos + static_cast<std::size_t>(numbers[0] * numbers[1]))
        return g;
    g.width = numbers[0];
    g.height = numbers[1];
    g.pixels.assign(data.begin() + static_cast<std::ptrdiff_t>(pos),
                    data.begin() + static_cast<std::ptrdiff_t>(pos) + numbers[0] * numbers[1]);
    return g;
}

// The image cut to its ink (pixels darker than mid-grey).
Gray ink(const Gray& g) {
    int x0 = g.width, y0 = g.height, x1 = -1, y1 = -1;
    for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x)
            if (g.at(x, y) < 128) {
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x);
                y1 = std::max(y1, y);
            }
    Gray out;
    if (x1 < 0) return out;
    out.width = x1 - x0 + 1;
    out.height = y1 - y0 + 1;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) out.pixels.push_back(g.at(x, y));
    return out;
}

// The share of inked pixels whose ink differs, the images aligned at their
// ink's top-left corner and then shifted by up to two pixels either way, the
// best alignment counting (the two renderings may place glyphs a fraction of a
// pixel apart).
double ink_difference(const Gray& a, const Gray& b) {
    const int w = std::max(a.width, b.width) + 2;
    const int h = std::max(a.height, b.height) + 2;
    double best = 1.0;
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
            int differ = 0;
            int inked = 0;
            for (int y = -2; y < h; ++y)
                for (int x = -2; x < w; ++x) {
                    const int bx = x + dx;
                    const int by = y + dy;
                    const bool ia =
                        x >= 0 && y >= 0 && x < a.width && y < a.height && a.at(x, y) < 128;
                    const bool ib =
                        bx >= 0 && by >= 0 && bx < b.width && by < b.height && b.at(bx, by) < 128;
                    differ += ia != ib;
                    inked += ia || ib;
                }
            if (inked > 0) best = std::min(best, static_cast<double>(differ) / inked);
        }
    return best;
}

// Poppler spreads an ActualText over its span left to right as if it were
// visual text, so for a right-to-left row it prints the logical text
// reversed, inside RLE ... PDF embedding marks (cairo's files, with a
// ToUnicode text per glyph and no ActualText, come out in logical order).
// Undoing exactly that presentation gives the ActualText back.
std::string poppler_logical(std::string_view out, bool rtl) {
    std::u32string chars;
    utf::for_each(out, [&](char32_t c) {
        if (c < 0x202A || c > 0x202E) chars.push_back(c);
    });
    if (rtl) std::reverse(chars.begin(), chars.end());
    std::string text;
    for (const char32_t c : chars) utf::append(text, c);
    return text;
}

Gray render(const fs::path& pdf) {
    const auto r =
        testing::run_tool({"pdftoppm", "-gray", "-r", "72", "-singlefile", pdf.string()});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return read_pgm(r.out);
}

class Drawing : public ::testing::Test {
protected:
    void SetUp() override {
        set_ = test::script_faces();
        if (!set_) GTEST_SKIP() << "a font file of the test faces is missing";
    }
    std::size_t face_index(std::string_view family) const {
        for (std::size_t i = 0; i < set_->faces.size(); ++i)
            if (set_->faces[i].family == family) return i;
        return SIZE_MAX;
    }
    const FaceSet* set_ = nullptr;
};

TEST(DrawingNumbers, Format) {
    const std::vector<std::pair<double, std::string>> cases = {
        {12, "12"},     {0.5, "0.5"},    {-3.14159, "-3.1416"},
        {0.00004, "0"}, {-0.00004, "0"}, {100.25, "100.25"}};
    for (const auto& [v, want] : cases) EXPECT_EQ(n(v), want) << v;
}

TEST_F(Drawing, EmptyRowAndActualText) {
    cos::Document doc = cos::Document::new_empty();
    cos::Dict fonts;
    base::ByteVector content;
    ASSERT_TRUE(Text{}.draw_at(doc, fonts, content, std::nullopt, 10, 20, 12, *set_));
    EXPECT_EQ(text_of(content), "/Span << /ActualText <FEFF> >> BDC\nBT\nET\nEMC\n");
    EXPECT_TRUE(fonts.empty());
    Text t;
    t.text = "A\u00E9\U0001F600";
    content.clear();
    ASSERT_TRUE(t.draw_at(doc, fonts, content, std::nullopt, 0, 0, 12, *set_));
    EXPECT_TRUE(
        text_of(content).starts_with("/Span << /ActualText <FEFF004100E9D83DDE00> >> BDC\n"));
}

TEST_F(Drawing, GlyphLinesCodesAndSubsetNames) {
    const std::size_t inter = face_index("Inter");
    ASSERT_NE(inter, SIZE_MAX);
    const auto& font = set_->faces[inter].font;
    const std::uint32_t f = *font.glyph_index('f');
    const std::uint32_t i = *font.glyph_index('i');
    Text t;
    t.text = "fif";
    t.clusters = {{0, 0.3, 2}, {0.6, 0.3, 1}};
    t.glyphs = {{"f", inter, 0.5, 0, 0, f}, {"", inter, 0.55, 0, 0, i}, {"f", inter, 0.6, 0, 1, f}};
    cos::Document doc = cos::Document::new_empty();
    cos::Dict fonts;
    base::ByteVector content;
    ASSERT_TRUE(t.draw_at(doc, fonts, content, std::nullopt, 100, 200, 12, *set_));
    EXPECT_EQ(text_of(content), "/Span << /ActualText <FEFF006600690066> >> BDC\nBT\n"
                                "/QLFull0 12 Tf 1 0 0 1 106 200 Tm <0001> Tj\n"
                                "/QLFull0 12 Tf 1 0 0 1 106.6 200 Tm <0002> Tj\n"
                                "/QLFull0 12 Tf 1 0 0 1 107.2 200 Tm <0001> Tj\n"
                                "ET\nEMC\n");
    const auto ref = fonts.reference("QLFull0");
    ASSERT_TRUE(ref);
    const auto type0 = doc.dict(cos::Object(*ref)).value();
    std::string tag;
    for (std::uint32_t num = ref->num, k = 0; k < 6; ++k, num /= 26)
        tag.push_back(static_cast<char>('A' + num % 26));
    EXPECT_EQ(type0.name("BaseFont"), tag + "+Inter");
    const auto unicode = doc.resolve(*type0.get("ToUnicode"));
    const auto cmap = unicode->as_stream()->decoded_within(1 << 20).value();
    EXPECT_NE(text_of(cmap).find("<0002> <200B>"), std::string::npos);
    // The program is a subset: much smaller than the face.
    const auto descendant = doc.dict(type0.get("DescendantFonts")->as_array()->front()).value();
    const auto descriptor = doc.dict(*descendant.get("FontDescriptor")).value();
    EXPECT_EQ(descriptor.name("FontName"), tag + "+Inter");
    const auto program = doc.resolve(*descriptor.get("FontFile2"));
    EXPECT_FALSE(program->as_stream()->dict.contains("QLFullFont"));
    EXPECT_EQ(program->as_stream()->dict.name("Filter"), "FlateDecode");
    EXPECT_LT(program->as_stream()->data.size(), set_->faces[inter].data.size() / 4);
}

TEST_F(Drawing, CombCells) {
    const std::size_t inter = face_index("Inter");
    const auto& font = set_->faces[inter].font;
    Text t;
    t.text = "ab";
    t.clusters = {{0, 0.5, 1}, {0.5, 0.5, 1}};
    t.glyphs = {{"a", inter, 0, 0, 0, *font.glyph_index('a')},
                {"b", inter, 0.5, 0, 1, *font.glyph_index('b')}};
    const auto xs = [&](bool rtl, Comb comb) {
        t.rtl = rtl;
        cos::Document doc = cos::Document::new_empty();
        cos::Dict fonts;
        base::ByteVector content;
        EXPECT_TRUE(t.draw_at(doc, fonts, content, comb, 0, 0, 10, *set_));
        std::vector<std::string> out;
        const std::string s = text_of(content);
        for (std::size_t at = s.find("Tf 1 0 0 1 "); at != std::string::npos;
             at = s.find("Tf 1 0 0 1 ", at + 1)) {
            const std::size_t start = at + 11;
            out.push_back(s.substr(start, s.find(' ', start) - start));
        }
        return out;
    };
    EXPECT_EQ(xs(false, {10, 5}), (std::vector<std::string>{"2.5", "12.5"}));
    EXPECT_EQ(xs(true, {10, 5}), (std::vector<std::string>{"32.5", "42.5"}));
    EXPECT_EQ(xs(false, {10, 1}), (std::vector<std::string>{"2.5"}));
}

TEST_F(Drawing, RefusedBeforeWriting) {
    const auto t = Text::with_direction("abc", "Helvetica", std::nullopt, *set_).value();
    cos::Document doc = cos::Document::new_empty();
    cos::Dict fonts;
    base::ByteVector content;
    const auto numbers = doc.object_numbers();
    const std::vector<std::tuple<double, double, double, std::optional<Comb>, std::string>> cases =
        {{0, 0, 0, std::nullopt, "invalid appearance geometry"},
         {0, 0, -1, std::nullopt, "invalid appearance geometry"},
         {std::nan(""), 0, 12, std::nullopt, "invalid appearance geometry"},
         {0, 0, 12, Comb{10, 65535}, "invalid comb geometry"},
         {0, 0, 12, Comb{0, 5}, "invalid comb geometry"}};
    for (const auto& [x, y, size, comb, message] : cases) {
        const auto r = t.draw_at(doc, fonts, content, comb, x, y, size, *set_);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().text(), message);
    }
    std::vector<Row> rows(513, Row{&t, 0, 0, 12});
    auto r = Text::draw_rows(doc, fonts, content, rows, *set_);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), "text page exceeds its row or glyph budget");
    rows.resize(1);
    rows[0].size = 0;
    r = Text::draw_rows(doc, fonts, content, rows, *set_);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), "invalid text page geometry");
    EXPECT_TRUE(Text::draw_rows(doc, fonts, content, {}, *set_));
    EXPECT_TRUE(content.empty());
    EXPECT_TRUE(fonts.empty());
    EXPECT_EQ(doc.object_numbers(), numbers);
}

struct Sample {
    std::string text;
    std::string family;
    std::string font_file;
};

// Rows of four scripts on one page: pdftotext gives the text back exactly,
// qpdf finds nothing wrong, and each row looks like HarfBuzz's own rendering.
TEST_F(Drawing, ScriptRowsInAPdf) {
    for (const char* tool : {"pdftotext", "pdftoppm", "qpdf", "hb-view"})
        if (!testing::tool_available(tool)) GTEST_SKIP() << tool << " is not installed";
    std::vector<Sample> samples = {
        {"\u0645\u0631\u062D\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645",
         "Noto Sans Arabic", ""},
        {"\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD", "Noto Sans Hebrew",
         test::NOTO_HEBREW},
        {"\u65E5\u672C\u8A9E\u306E\u30C6\u30AD\u30B9\u30C8", "", ""},
        {"\u0E2A\u0E27\u0E31\u0E2A\u0E14\u0E35\u0E0A\u0E32\u0E27\u0E42\u0E25\u0E01",
         "Noto Sans Thai", ""},
    };
    testing::TempDir tmp;
    std::vector<Text> texts;
    for (Sample& s : samples) {
        auto t = Text::with_direction(s.text, "Helvetica", std::nullopt, *set_);
        ASSERT_TRUE(t) << t.error().text();
        ASSERT_FALSE(t->missing) << s.text;
        std::set<std::size_t> used;
        for (const Glyph& g : t->glyphs) used.insert(g.face);
        ASSERT_EQ(used.size(), 1u) << s.text;
        const Face& face = set_->faces[*used.begin()];
        if (!s.family.empty()) {
            EXPECT_EQ(face.family, s.family);
        }
        const fs::path file = tmp / (std::to_string(texts.size()) + ".ttf");
        testing::write_file(file, std::string(face.data.begin(), face.data.end()));
        s.font_file = file.string();
        texts.push_back(std::move(*t));
    }

    // All rows on one page, as a page of text.
    constexpr double size = 40;
    {
        cos::Document doc = cos::Document::new_empty();
        cos::Dict fonts;
        base::ByteVector content;
        std::vector<Row> rows;
        for (std::size_t i = 0; i < texts.size(); ++i)
            rows.push_back(Row{&texts[i], 20, 400 - 80.0 * static_cast<double>(i), size});
        ASSERT_TRUE(Text::draw_rows(doc, fonts, content, rows, *set_));
        EXPECT_EQ(fonts.size(), 4u);
        const fs::path pdf = tmp / "rows.pdf";
        testing::write_file(pdf, text_of(page_pdf(doc, fonts, content, 600, 460)));
        const auto check = testing::run_tool({"qpdf", "--check", pdf.string()});
        EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
        for (std::size_t i = 0; i < texts.size(); ++i) {
            const auto y = std::to_string(static_cast<int>(460 - (400 - 80 * i) - 50));
            const auto r =
                testing::run_tool({"pdftotext", "-x", "0", "-y", y, "-W", "600", "-H", "70",
                                   "-nopgbrk", "-enc", "UTF-8", pdf.string(), "-"});
            ASSERT_EQ(r.exit_code, 0) << r.err;
            std::string got = r.out;
            while (!got.empty() && (got.back() == '\n' || got.back() == '\f')) got.pop_back();
            EXPECT_EQ(poppler_logical(got, texts[i].rtl), samples[i].text);
        }
    }

    // Each row alone against hb-view with the same face and size.
    for (std::size_t i = 0; i < texts.size(); ++i) {
        cos::Document doc = cos::Document::new_empty();
        cos::Dict fonts;
        base::ByteVector content;
        constexpr double large = 96; // strokes wide enough that a pixel of rounding is small
        ASSERT_TRUE(texts[i].draw_at(doc, fonts, content, std::nullopt, 20, 60, large, *set_));
        const fs::path ours = tmp / ("row" + std::to_string(i) + ".pdf");
        testing::write_file(
            ours, text_of(page_pdf(doc, fonts, content, texts[i].width * large + 40, 200)));
        const fs::path theirs = tmp / ("hb" + std::to_string(i) + ".pdf");
        const auto hb = testing::run_tool({"hb-view", "--font-file=" + samples[i].font_file,
                                           "--font-size=96", "--margin=20", "--output-format=pdf",
                                           "--output-file=" + theirs.string(), samples[i].text});
        ASSERT_EQ(hb.exit_code, 0) << hb.err;
        const Gray a = ink(render(ours));
        const Gray b = ink(render(theirs));
        ASSERT_GT(a.width, 0);
        ASSERT_GT(b.width, 0);
        EXPECT_NEAR(a.width, b.width, 2) << samples[i].text;
        EXPECT_NEAR(a.height, b.height, 2) << samples[i].text;
        const double difference = ink_difference(a, b);
        EXPECT_LT(difference, 0.05) << samples[i].text;
    }
}

} // namespace
} // namespace quillery::fonts::script_text
