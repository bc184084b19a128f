// Images drawn by the page render entry against pdftoppm: one 4 × 4 image
// filling a 40 × 40 page, compared at the centre of each image pixel.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "cos/document.hpp"
#include "filters/filters.hpp"
#include "graphics/page.hpp"
#include "interpreter/context.hpp"
#include "interpreter/image_decode.hpp"
#include "interpreter/x_object.hpp"
#include "model/page_tree.hpp"
#include "raster/page_render.hpp"
#include "testing/pdf_fixture.hpp"
#include "testing/tools.hpp"

namespace quillery::raster {

using interpreter::decode_raster;
using interpreter::DeviceSpaces;
namespace {

constexpr int side = 40;

std::string hex_bytes(const std::vector<int>& values) {
    std::string s;
    for (int v : values) s.push_back(static_cast<char>(v));
    return s;
}

// Flate with the PNG predictors, as writers store photographs.
std::string predicted(const std::string& rgb) {
    filters::Params params;
    params.predictor = 15;
    params.colors = 3;
    params.columns = 4;
    const auto encoded = filters::encode(
        filters::Filter(filters::Filter::Kind::FlateDecode), params,
        base::ByteSpan(reinterpret_cast<const std::uint8_t*>(rgb.data()), rgb.size()));
    return encoded ? std::string(encoded->begin(), encoded->end()) : std::string();
}

struct Case {
    const char* name;
    std::string content;
    std::string image_entries;
    std::string image_data;
    std::string extra_entries = {}; // object 6's stream entries (a soft mask)
    std::string extra_data = {};
    std::string resources = {}; // more resource categories
    int tolerance = 2;
};

std::string page_pdf(const Case& c) {
    testing::PdfFixture pdf;
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 40 40] /Resources << /XObject << "
                  "/Im 5 0 R >> " +
                      c.resources + " >> /Contents 4 0 R >>");
    pdf.stream(4, "", c.content);
    pdf.stream(5, "/Type /XObject /Subtype /Image " + c.image_entries, c.image_data);
    if (!c.extra_entries.empty()) pdf.stream(6, c.extra_entries, c.extra_data);
    pdf.trailer("/Root 1 0 R");
    return pdf.build();
}

// RGB rows of a binary PPM.
std::optional<std::vector<std::uint8_t>> read_ppm(const std::string& ppm, int& w, int& h) {
    std::size_t at = 0;
    auto token = [&]() {
        while (at < ppm.size() &&
               (std::isspace(static_cast<unsigned char>(ppm[at])) || ppm[at] == '#')) {
            if (ppm[at] == '#')
                while (at < ppm.size() && ppm[at] != '\n') ++at;
            else
                ++at;
        }
        const std::size_t start = at;
        while (at < ppm.size() && !std::isspace(static_cast<unsigned char>(ppm[at]))) ++at;
        return ppm.substr(start, at - start);
    };
    if (token() != "P6") return std::nullopt;
    w = std::atoi(token().c_str());
    h = std::atoi(token().c_str());
    token();
    ++at;
    if (ppm.size() < at + static_cast<std::size_t>(w) * h * 3) return std::nullopt;
    return std::vector<std::uint8_t>(ppm.begin() + static_cast<std::ptrdiff_t>(at), ppm.end());
}

TEST(ImageOracle, ImagesMatchPdftoppmAtPixelCentres) {
    if (!testing::tool_available("pdftoppm")) GTEST_SKIP() << "pdftoppm not installed";
    const std::string draw = "q 40 0 0 40 0 0 cm /Im Do Q";
    std::vector<int> rgb;
    for (int i = 0; i < 16; ++i) {
        rgb.push_back((i * 17) & 255);
        rgb.push_back((255 - i * 13) & 255);
        rgb.push_back((i * 71) & 255);
    }
    std::vector<int> rgb16;
    for (int v : rgb) {
        rgb16.push_back(v);
        rgb16.push_back(0x5A);
    }
    const Case cases[] = {
        {"rgb8", draw, "/Width 4 /Height 4 /ColorSpace /DeviceRGB /BitsPerComponent 8",
         hex_bytes(rgb)},
        {"rgb16", draw, "/Width 4 /Height 4 /ColorSpace /DeviceRGB /BitsPerComponent 16",
         hex_bytes(rgb16)},
        {"gray1", draw, "/Width 4 /Height 4 /ColorSpace /DeviceGray /BitsPerComponent 1",
         hex_bytes({0b10100000, 0b01010000, 0b11000000, 0b00110000})},
        {"gray2_inverted", draw,
         "/Width 4 /Height 4 /ColorSpace /DeviceGray /BitsPerComponent 2 /Decode [1 0]",
         hex_bytes({0b00011011, 0b11100100, 0b01010101, 0b10101010})},
        {"gray4_decode", draw,
         "/Width 4 /Height 4 /ColorSpace /DeviceGray /BitsPerComponent 4 /Decode [0.2 0.8]",
         hex_bytes({0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF})},
        {"indexed4", draw,
         "/Width 4 /Height 4 /ColorSpace [/Indexed /DeviceRGB 3 <FF0000 00FF00 0000FF FFFF00>] "
         "/BitsPerComponent 4",
         hex_bytes({0x01, 0x23, 0x32, 0x10, 0x00, 0x11, 0x22, 0x33})},
        {"smask", draw,
         "/Width 4 /Height 4 /ColorSpace /DeviceGray /BitsPerComponent 8 /SMask 6 0 R",
         hex_bytes({0, 0, 0, 0, 50, 50, 50, 50, 100, 100, 100, 100, 0, 0, 0, 0}),
         "/Type /XObject /Subtype /Image /Width 4 /Height 4 /ColorSpace /DeviceGray "
         "/BitsPerComponent 8",
         hex_bytes({0, 85, 170, 255, 255, 170, 85, 0, 0, 85, 170, 255, 255, 255, 255, 255})},
        {"stencil", "1 0 0 rg " + draw, "/Width 4 /Height 4 /ImageMask true",
         hex_bytes({0b10100000, 0b01010000, 0b11000000, 0b00110000})},
        {"color_key", draw,
         "/Width 4 /Height 4 /ColorSpace /DeviceGray /BitsPerComponent 8 /Mask [0 10]",
         hex_bytes({0, 5, 10, 11, 200, 0, 100, 3, 9, 255, 20, 0, 0, 0, 128, 64})},
        {"flate_png_predictor", draw,
         "/Width 4 /Height 4 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode "
         "/DecodeParms << /Predictor 15 /Colors 3 /Columns 4 >>",
         predicted(hex_bytes(rgb))},
        {"stencil_alpha", "/G gs 1 0 0 rg " + draw, "/Width 4 /Height 4 /ImageMask true",
         hex_bytes({0b10100000, 0b01010000, 0b11000000, 0b00110000}), "", "",
         "/ExtGState << /G << /ca 0.5 >> >>"},
        {"stencil_shading", "/Pattern cs /P1 scn " + draw, "/Width 4 /Height 4 /ImageMask true",
         hex_bytes({0b10100000, 0b01010000, 0b11000000, 0b00110000}), "", "",
         "/Pattern << /P1 << /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB "
         "/Coords [0 0 40 0] /Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] "
         "/N 1 >> >> >> >>",
         4},
    };
    testing::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string pdf = page_pdf(c);
        const auto path = dir / (std::string(c.name) + ".pdf");
        testing::write_file(path, pdf);
        const auto out = dir / c.name;
        const auto run =
            testing::run_tool({"pdftoppm", "-r", "72", "-singlefile", path.string(), out.string()});
        ASSERT_EQ(run.exit_code, 0) << run.err;
        int w = 0, h = 0;
        const auto expected = read_ppm(testing::read_file(out.string() + ".ppm"), w, h);
        ASSERT_TRUE(expected);
        ASSERT_EQ(w, side);
        ASSERT_EQ(h, side);

        auto doc = cos::Document::open(base::share(base::ByteVector(pdf.begin(), pdf.end())));
        ASSERT_TRUE(doc);
        const auto pages = model::pages(*doc);
        ASSERT_EQ(pages.size(), 1u);
        const graphics::PageView page(*doc, pages[0]);
        RenderCache cache;
        std::vector<std::uint8_t> ours(side * side * 4);
        render_into(page, cache, InterpreterSettings{}, PageRasterSettings{}, ours);

        for (int by = 0; by < 4; ++by)
            for (int bx = 0; bx < 4; ++bx) {
                const int x = bx * 10 + 5, y = by * 10 + 5;
                for (int ch = 0; ch < 3; ++ch) {
                    const int want = (*expected)[(y * side + x) * 3 + ch];
                    const int got = ours[(y * side + x) * 4 + ch];
                    EXPECT_NEAR(got, want, c.tolerance)
                        << "pixel " << bx << "," << by << " channel " << ch;
                }
            }
    }
}

} // namespace
} // namespace quillery::raster

namespace quillery::raster {
namespace {

// A JPEG image decodes to exactly the samples djpeg gives, and draws like
// pdftoppm draws it.
TEST(ImageOracle, JpegImagesDecodeAsDjpegDoes) {
    if (!testing::tool_available("cjpeg") || !testing::tool_available("djpeg"))
        GTEST_SKIP() << "cjpeg or djpeg not installed";
    testing::TempDir dir;
    std::string ppm = "P6\n16 12\n255\n";
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 16; ++x) {
            ppm.push_back(static_cast<char>(x * 16));
            ppm.push_back(static_cast<char>(y * 20));
            ppm.push_back(static_cast<char>((x * y * 5) & 255));
        }
    testing::write_file(dir / "in.ppm", ppm);
    const auto jpeg = testing::run_tool({"cjpeg", "-quality", "80", (dir / "in.ppm").string()});
    ASSERT_EQ(jpeg.exit_code, 0) << jpeg.err;
    testing::write_file(dir / "in.jpg", jpeg.out);
    const auto reference = testing::run_tool({"djpeg", "-pnm", (dir / "in.jpg").string()});
    ASSERT_EQ(reference.exit_code, 0) << reference.err;
    int w = 0, h = 0;
    const auto expected = read_ppm(reference.out, w, h);
    ASSERT_TRUE(expected);

    const Case c{"jpeg", "q 40 0 0 40 0 0 cm /Im Do Q",
                 "/Width 16 /Height 12 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter "
                 "/DCTDecode",
                 jpeg.out};
    const std::string pdf = page_pdf(c);
    auto doc = cos::Document::open(base::share(base::ByteVector(pdf.begin(), pdf.end())));
    ASSERT_TRUE(doc);
    Context context(*doc, graphics::Matrix{}, graphics::Rect{0, 0, 40, 40},
                    InterpreterCache::make(), InterpreterSettings{});
    graphics::Resources resources;
    DeviceSpaces spaces(*doc, resources, context.objects().get());
    auto image = ImageXObject::make(*doc, doc->get(5), context, spaces);
    ASSERT_TRUE(image);
    auto raster = decode_raster(*image, std::nullopt);
    ASSERT_TRUE(raster);
    EXPECT_EQ(raster->width, 16u);
    EXPECT_EQ(raster->height, 12u);
    EXPECT_EQ(raster->data,
              std::vector<std::uint8_t>(expected->begin(), expected->begin() + 16 * 12 * 3));
}

} // namespace
} // namespace quillery::raster

namespace quillery::raster {
namespace {

// A JPEG 2000 image without a colour space decodes as opj_decompress
// decodes it, taking its colour family from the codestream.
TEST(ImageOracle, Jpeg2000ImagesDecodeAsOpenJpegDoes) {
    if (!testing::tool_available("opj_compress") || !testing::tool_available("opj_decompress"))
        GTEST_SKIP() << "OpenJPEG tools not installed";
    testing::TempDir dir;
    std::string ppm = "P6\n16 12\n255\n";
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 16; ++x) {
            ppm.push_back(static_cast<char>(x * 16));
            ppm.push_back(static_cast<char>(y * 20));
            ppm.push_back(static_cast<char>((x * y * 5) & 255));
        }
    testing::write_file(dir / "in.ppm", ppm);
    auto run = testing::run_tool({"opj_compress", "-i", (dir / "in.ppm").string(), "-o",
                                  (dir / "in.jp2").string(), "-r", "10", "-n", "2"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    run = testing::run_tool(
        {"opj_decompress", "-i", (dir / "in.jp2").string(), "-o", (dir / "out.ppm").string()});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    int w = 0, h = 0;
    const auto expected = read_ppm(testing::read_file(dir / "out.ppm"), w, h);
    ASSERT_TRUE(expected);

    const Case c{"jpx", "q 40 0 0 40 0 0 cm /Im Do Q", "/Width 16 /Height 12 /Filter /JPXDecode",
                 testing::read_file(dir / "in.jp2")};
    const std::string pdf = page_pdf(c);
    auto doc = cos::Document::open(base::share(base::ByteVector(pdf.begin(), pdf.end())));
    ASSERT_TRUE(doc);
    Context context(*doc, graphics::Matrix{}, graphics::Rect{0, 0, 40, 40},
                    InterpreterCache::make(), InterpreterSettings{});
    graphics::Resources resources;
    DeviceSpaces spaces(*doc, resources, context.objects().get());
    auto image = ImageXObject::make(*doc, doc->get(5), context, spaces);
    ASSERT_TRUE(image);
    auto raster = decode_raster(*image, std::nullopt);
    ASSERT_TRUE(raster);
    EXPECT_EQ(raster->width, 16u);
    EXPECT_EQ(raster->height, 12u);
    EXPECT_FALSE(raster->is_luma);
    EXPECT_EQ(raster->data,
              std::vector<std::uint8_t>(expected->begin(), expected->begin() + 16 * 12 * 3));
    EXPECT_EQ(raster->scale, (std::array<float, 2>{1, 1}));
}

} // namespace
} // namespace quillery::raster
