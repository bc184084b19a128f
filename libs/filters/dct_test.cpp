// The JPEG decoder against djpeg (and Pillow for Adobe CMYK) on files that
// cjpeg and ImageMagick make at test time.
#include <gtest/gtest.h>

#include "filters/codec_test_support.hpp"
#include "filters/image_codecs.hpp"

namespace quillery::filters {
namespace {

using namespace test;
using quillery::testing::read_file;
using quillery::testing::TempDir;
using quillery::testing::write_file;

struct Made {
    std::string jpeg;
    std::uint32_t width, height;
};

Made cjpeg(const TempDir& dir, std::uint32_t w, std::uint32_t h, int channels,
           const std::vector<std::string>& options) {
    write_file(dir / "in.pnm", pnm(w, h, channels, picture(w, h, channels, w * 31 + h)));
    std::vector<std::string> argv{"cjpeg"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.insert(argv.end(), {"-outfile", (dir / "in.jpg").string(), (dir / "in.pnm").string()});
    must_run(argv);
    return {read_file(dir / "in.jpg"), w, h};
}

Pnm djpeg(const TempDir& dir, const std::string& jpeg) {
    write_file(dir / "ref.jpg", jpeg);
    must_run({"djpeg", "-outfile", (dir / "ref.pnm").string(), (dir / "ref.jpg").string()});
    return parse_pnm(read_file(dir / "ref.pnm")).value_or(Pnm{});
}

TEST(Dct, ExactAgainstDjpeg) {
    struct Case {
        const char* name;
        std::uint32_t w, h;
        int channels;
        std::vector<std::string> options;
    };
    const Case cases[] = {
        {"baseline 4:2:0", 64, 48, 3, {}},
        {"odd size", 37, 23, 3, {"-quality", "90"}},
        {"progressive", 120, 77, 3, {"-progressive"}},
        {"gray", 50, 41, 1, {}},
        {"gray progressive", 33, 65, 1, {"-progressive"}},
        {"4:4:4 optimised", 40, 40, 3, {"-sample", "1x1", "-optimize"}},
        {"4:2:2 restarts", 99, 31, 3, {"-sample", "2x1", "-restart", "1B"}},
        {"arithmetic", 45, 45, 3, {"-arithmetic"}},
        {"stored as RGB", 30, 20, 3, {"-rgb"}},
        {"one pixel", 1, 1, 3, {}},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Made made = cjpeg(dir, c.w, c.h, c.channels, c.options);
        const Pnm ref = djpeg(dir, made.jpeg);
        const auto got = dct::decode(span(made.jpeg), {}, 1 << 20);
        ASSERT_TRUE(got) << got.error().text();
        EXPECT_EQ(got->width, c.w);
        EXPECT_EQ(got->height, c.h);
        EXPECT_EQ(got->components, c.channels);
        EXPECT_EQ(got->bits_per_component, 8);
        EXPECT_EQ(got->family, c.channels == 1 ? ColorFamily::Gray : ColorFamily::Rgb);
        EXPECT_EQ(got->bytes, ref.bytes);
        EXPECT_TRUE(got->warnings.empty());
    }
}

TEST(Dct, AdobeCmykIsReturnedAsStored) {
    TempDir dir;
    write_file(dir / "in.ppm", pnm(40, 30, 3, picture(40, 30, 3)));
    must_run(
        {"convert", (dir / "in.ppm").string(), "-colorspace", "CMYK", (dir / "cmyk.jpg").string()});
    // Pillow undoes Adobe's inversion; the decoder leaves it to the Decode
    // array, so its samples are Pillow's inverted.
    must_run({python, "-c",
              "import sys; from PIL import Image; im = Image.open(sys.argv[1]); "
              "open(sys.argv[2], 'wb').write(im.tobytes())",
              (dir / "cmyk.jpg").string(), (dir / "pil.raw").string()});
    const std::string jpeg = read_file(dir / "cmyk.jpg");
    const std::string pil = read_file(dir / "pil.raw");
    const auto got = dct::decode(span(jpeg), {}, 1 << 20);
    ASSERT_TRUE(got) << got.error().text();
    EXPECT_EQ(got->components, 4);
    EXPECT_EQ(got->family, ColorFamily::Cmyk);
    EXPECT_TRUE(got->adobe);
    ASSERT_EQ(got->bytes.size(), pil.size());
    for (std::size_t i = 0; i < pil.size(); ++i) {
        ASSERT_EQ(got->bytes[i], 255 - static_cast<std::uint8_t>(pil[i])) << "at " << i;
    }
}

TEST(Dct, ColorTransformZeroKeepsTheStoredComponents) {
    TempDir dir;
    const Made made = cjpeg(dir, 32, 32, 3, {"-sample", "1x1", "-quality", "100"});
    const auto rgb = dct::decode(span(made.jpeg), {}, 1 << 20);
    const auto raw = dct::decode(span(made.jpeg), {.color_transform = 0}, 1 << 20);
    const auto one = dct::decode(span(made.jpeg), {.color_transform = 1}, 1 << 20);
    ASSERT_TRUE(rgb && raw && one);
    EXPECT_TRUE(rgb->color_transformed);
    EXPECT_FALSE(raw->color_transformed);
    EXPECT_EQ(one->bytes, rgb->bytes);
    // The untransformed samples are YCbCr: converting them gives the RGB.
    for (std::size_t i = 0; i + 2 < raw->bytes.size(); i += 3) {
        const double y = raw->bytes[i], cb = raw->bytes[i + 1] - 128.0,
                     cr = raw->bytes[i + 2] - 128.0;
        const double r = std::clamp(y + 1.402 * cr, 0.0, 255.0);
        const double b = std::clamp(y + 1.772 * cb, 0.0, 255.0);
        ASSERT_NEAR(r, rgb->bytes[i], 2.0) << i;
        ASSERT_NEAR(b, rgb->bytes[i + 2], 2.0) << i;
    }
}

TEST(Dct, DamagedDataIsAnErrorOrAWarning) {
    TempDir dir;
    const Made made = cjpeg(dir, 64, 64, 3, {});
    struct Case {
        const char* name;
        std::string data;
        bool decodes;
    };
    const Case cases[] = {
        {"not a JPEG", "GIF89a and so on", false},
        {"header only", made.jpeg.substr(0, 150), false},
        {"just SOI", "\xFF\xD8", false},
        {"truncated scan", made.jpeg.substr(0, made.jpeg.size() * 2 / 3), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = dct::decode(span(c.data), {}, 1 << 20);
        EXPECT_EQ(got.has_value(), c.decodes);
        if (!got) {
            EXPECT_EQ(got.error().kind(), FilterError::Kind::Corrupt);
            EXPECT_TRUE(got.error().text().starts_with("DCTDecode: corrupt data: "))
                << got.error().text();
            continue;
        }
        // A truncated scan is completed as djpeg completes it, with a warning.
        EXPECT_FALSE(got->warnings.empty());
        write_file(dir / "cut.jpg", c.data);
        testing::run_tool(
            {"djpeg", "-outfile", (dir / "cut.pnm").string(), (dir / "cut.jpg").string()});
        EXPECT_EQ(got->bytes, parse_pnm(read_file(dir / "cut.pnm"))->bytes);
    }
    EXPECT_FALSE(dct::decode({}, {}, 100));
}

TEST(Dct, OutputLimitIsCheckedBeforeDecoding) {
    TempDir dir;
    const Made made = cjpeg(dir, 20, 10, 3, {});
    EXPECT_TRUE(dct::decode(span(made.jpeg), {}, 20 * 10 * 3));
    const auto over = dct::decode(span(made.jpeg), {}, 20 * 10 * 3 - 1);
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error(), FilterError::limit_exceeded(599));

    // A header that claims 65,000 x 65,000 pixels with almost no data: refused
    // from the header alone.
    std::string huge = made.jpeg;
    const std::size_t sof = huge.find("\xFF\xC0");
    ASSERT_NE(sof, std::string::npos);
    huge[sof + 5] = static_cast<char>(0xFD);
    huge[sof + 6] = static_cast<char>(0xE8);
    huge[sof + 7] = static_cast<char>(0xFD);
    huge[sof + 8] = static_cast<char>(0xE8);
    const auto refused = dct::decode(span(huge), {}, 1u << 30);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind(), FilterError::Kind::LimitExceeded);
}

} // namespace
} // namespace quillery::filters
