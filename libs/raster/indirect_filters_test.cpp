// Filter entries held indirectly. /Filter and /DecodeParms may be references,
// or arrays whose elements are references; every kind of stream a page draws
// (its content, a form's content, an image, a font program) must decode
// through them exactly as through direct entries, and an inline image through
// its abbreviated keys. Each case renders a page whose stream is written in
// one shape and compares it with the same page written with direct entries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "filters/filters.hpp"
#include "raster/render_test_support.hpp"
#include "testing/tools.hpp"

namespace quillery::raster {
namespace {

using render_testing::render_pdf;
using render_testing::Rendered;

constexpr int columns = 8;

// The stream data Flate-coded behind a PNG predictor, so that a decoder that
// loses the parameters produces other bytes.
std::string predicted(std::string data) {
    // Whole predictor rows.
    while (data.size() % columns != 0) data.push_back(' ');
    filters::Params params;
    params.predictor = 12;
    params.columns = columns;
    const auto coded = filters::encode(
        filters::Filter(filters::Filter::Kind::FlateDecode), params,
        base::ByteSpan(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
    return std::string(coded->begin(), coded->end());
}

const std::string parms = "<< /Predictor 12 /Columns " + std::to_string(columns) + " >>";

// One way of writing the filter entries: the stream's entries and the
// objects they refer to (numbers 90 and up).
struct Shape {
    const char* name;
    std::string entries;
    std::vector<std::pair<std::uint32_t, std::string>> objects;
};

std::vector<Shape> shapes() {
    return {
        {"direct", "/Filter /FlateDecode /DecodeParms " + parms, {}},
        {"filter by reference", "/Filter 90 0 R /DecodeParms " + parms, {{90, "/FlateDecode"}}},
        {"filter array holding a reference",
         "/Filter [90 0 R] /DecodeParms [" + parms + "]",
         {{90, "/FlateDecode"}}},
        {"parameters by reference", "/Filter /FlateDecode /DecodeParms 91 0 R", {{91, parms}}},
        {"parameter array holding a reference",
         "/Filter [/FlateDecode] /DecodeParms [91 0 R]",
         {{91, parms}}},
        {"both arrays by reference, holding references",
         "/Filter 92 0 R /DecodeParms 93 0 R",
         {{90, "/FlateDecode"}, {91, parms}, {92, "[90 0 R]"}, {93, "[91 0 R]"}}},
    };
}

// What a page draws: its content, and the objects from 5 up; `coded` is the
// one stream (number `num`) written in the shape.
struct Subject {
    const char* name;
    std::string content;
    std::string resources;
    std::uint32_t num;
    std::string coded_data;
    std::string coded_entries; // entries of the coded stream besides its filters
    std::vector<std::pair<std::uint32_t, std::string>> objects;
};

std::string page(const Subject& s, const Shape& shape) {
    testing::PdfFixture pdf;
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Resources " + s.resources +
                      " /Contents 4 0 R >>");
    if (s.num == 4)
        pdf.stream(4, shape.entries, predicted(s.content));
    else
        pdf.stream(4, "", s.content);
    for (const auto& [num, body] : s.objects) pdf.object(num, body);
    if (s.num != 4)
        pdf.stream(s.num, s.coded_entries + " " + shape.entries, predicted(s.coded_data));
    for (const auto& [num, body] : shape.objects) pdf.object(num, body);
    pdf.trailer("/Root 1 0 R");
    return pdf.build();
}

std::string rgb_image() {
    std::string pixels;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            pixels.push_back(static_cast<char>(x * 32));
            pixels.push_back(static_cast<char>(y * 32));
            pixels.push_back(static_cast<char>(x < 4 ? 200 : 20));
        }
    return pixels;
}

std::vector<Subject> subjects() {
    std::vector<Subject> out;
    const std::string drawing = "0 0 1 rg 10 10 80 30 re f 1 0 0 rg 20 50 m 80 90 l 50 40 l f";
    out.push_back({"page content", drawing, "<<>>", 4, {}, {}, {}});
    out.push_back({"form content",
                   "q /Fm Do Q",
                   "<< /XObject << /Fm 5 0 R >> >>",
                   5,
                   drawing,
                   "/Type /XObject /Subtype /Form /BBox [0 0 100 100]",
                   {}});
    out.push_back({"image",
                   "q 80 0 0 80 10 10 cm /Im Do Q",
                   "<< /XObject << /Im 5 0 R >> >>",
                   5,
                   rgb_image(),
                   "/Type /XObject /Subtype /Image /Width 8 /Height 8 /ColorSpace /DeviceRGB "
                   "/BitsPerComponent 8",
                   {}});
    const std::string program =
        testing::read_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    out.push_back({"font program",
                   "BT /F1 48 Tf 5 30 Td (Hg) Tj ET",
                   "<< /Font << /F1 6 0 R >> >>",
                   5,
                   program,
                   "/Length1 " + std::to_string(program.size()),
                   {{6, "<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans "
                        "/FirstChar 72 /LastChar 103 /FontDescriptor 7 0 R >>"},
                    {7, "<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 "
                        "/FontBBox [0 0 1000 1000] /ItalicAngle 0 /Ascent 900 /Descent -200 "
                        "/CapHeight 700 /StemV 80 /FontFile2 5 0 R >>"}}});
    return out;
}

bool blank(const Rendered& r) {
    for (std::uint8_t v : r.rgba)
        if (v != 255) return false;
    return true;
}

TEST(IndirectFilters, EveryStreamKindDecodesThroughEveryShape) {
    const auto all_shapes = shapes();
    for (const Subject& subject : subjects()) {
        const Rendered direct = render_pdf(page(subject, all_shapes.front()));
        ASSERT_EQ(direct.rgba.size(), 100u * 100 * 4) << subject.name;
        ASSERT_FALSE(blank(direct)) << subject.name << " draws nothing even with direct entries";
        for (const Shape& shape : all_shapes) {
            const Rendered r = render_pdf(page(subject, shape));
            EXPECT_TRUE(r.rgba == direct.rgba) << subject.name << ", " << shape.name;
        }
    }
}

// An inline image has no references; its filters come under the abbreviated
// keys, the full keys, or both kinds of name, and arrays of them.
TEST(IndirectFilters, InlineImageKeysDecodeLikeTheImageObject) {
    std::string hex;
    const std::string coded = predicted(rgb_image());
    static constexpr char digits[] = "0123456789ABCDEF";
    for (unsigned char c : coded) {
        hex.push_back(digits[c >> 4]);
        hex.push_back(digits[c & 15]);
    }
    hex += ">";
    const Subject image = subjects()[2];
    const Rendered object = render_pdf(page(image, shapes().front()));
    ASSERT_FALSE(blank(object));
    const std::string head = "q 80 0 0 80 10 10 cm BI /W 8 /H 8 /CS /RGB /BPC 8 ";
    struct Case {
        const char* name;
        std::string keys;
    };
    const Case cases[] = {
        {"abbreviations", "/F [/AHx /Fl] /DP [null " + parms + "]"},
        {"full keys", "/Filter [/ASCIIHexDecode /FlateDecode] /DecodeParms [null " + parms + "]"},
        {"abbreviated keys, full names",
         "/F [/ASCIIHexDecode /FlateDecode] /DP [null " + parms + "]"},
        {"full keys, abbreviated names", "/Filter [/AHx /Fl] /DecodeParms [null " + parms + "]"},
    };
    for (const Case& c : cases) {
        const std::string content = head + c.keys + " ID " + hex + " EI Q";
        const Rendered r = render_pdf(render_testing::page_pdf(content));
        EXPECT_TRUE(r.rgba == object.rgba) << c.name;
    }
}

} // namespace
} // namespace quillery::raster
