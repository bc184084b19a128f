#include "interpreter/image_decode.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "filters/filters.hpp"
#include "interpreter/context.hpp"
#include "interpreter/decoded_image_cache.hpp"
#include "interpreter/x_object.hpp"
#include "testing/pdf_fixture.hpp"

namespace quillery::interpreter {
namespace {

std::string bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s.push_back(static_cast<char>(v));
    return s;
}

std::string flate(std::string_view data) {
    base::ByteVector v(data.begin(), data.end());
    const base::ByteVector z = filters::flate::encode_level(v, 6);
    return std::string(z.begin(), z.end());
}

// A document whose objects 10, 11, ... are the given image streams (and
// other objects), opened, with an interpretation context to build images.
class Images {
public:
    struct Obj {
        std::uint32_t num;
        std::string entries;
        std::string data;
        bool stream = true;
    };

    explicit Images(const std::vector<Obj>& objects) {
        testing::PdfFixture pdf;
        pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
        pdf.object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
        for (const auto& o : objects) {
            if (o.stream) {
                pdf.stream(o.num, o.entries, o.data);
            } else {
                pdf.object(o.num, o.entries);
            }
        }
        pdf.trailer("/Root 1 0 R");
        const std::string file = pdf.build();
        auto doc = cos::Document::open(base::share(base::ByteVector(file.begin(), file.end())));
        EXPECT_TRUE(doc);
        doc_ = std::make_shared<cos::Document>(std::move(*doc));
        InterpreterSettings settings;
        settings.warning_sink = std::make_shared<const WarningSink>(
            [this](InterpreterWarning w) { warnings.push_back(w); });
        context_ =
            std::make_unique<Context>(*doc_, graphics::Matrix{}, graphics::Rect{0, 0, 100, 100},
                                      InterpreterCache::make(), settings);
        spaces_ = std::make_unique<DeviceSpaces>(*doc_, resources_, context_->objects().get());
    }

    ImageXObject image(std::uint32_t num) {
        auto image = ImageXObject::make(*doc_, doc_->get(num), *context_, *spaces_);
        EXPECT_TRUE(image);
        image->reference = cos::ObjRef{num, 0};
        return *image;
    }

    std::vector<InterpreterWarning> warnings;

private:
    std::shared_ptr<cos::Document> doc_;
    graphics::Resources resources_;
    std::unique_ptr<Context> context_;
    std::unique_ptr<DeviceSpaces> spaces_;
};

base::ByteVector v(std::initializer_list<int> values) {
    base::ByteVector out;
    for (int x : values) out.push_back(static_cast<std::uint8_t>(x));
    return out;
}

// ---- the steps ----

TEST(ImageDecodeSteps, GetComponentsReadsEveryDepth) {
    // Rows start on byte boundaries; samples past the data read 0.
    EXPECT_EQ(get_components(v({0b10110000, 0b01000000}), 3, 2, 1, 1),
              (std::vector<std::uint16_t>{1, 0, 1, 0, 1, 0}));
    EXPECT_EQ(get_components(v({0b11011000}), 2, 1, 1, 2), (std::vector<std::uint16_t>{3, 1}));
    EXPECT_EQ(get_components(v({0xA5, 0x30}), 3, 1, 1, 4), (std::vector<std::uint16_t>{10, 5, 3}));
    EXPECT_EQ(get_components(v({0xA5}), 2, 2, 1, 4), (std::vector<std::uint16_t>{10, 5, 0, 0}));
    EXPECT_EQ(get_components(v({1, 2, 3}), 1, 1, 1, 8), (std::vector<std::uint16_t>{1, 2, 3}));
    // 16 bits: big-endian pairs; an odd last byte is dropped.
    EXPECT_EQ(get_components(v({0x12, 0x34, 0xFF}), 1, 1, 1, 16),
              (std::vector<std::uint16_t>{0x1234}));
    // 12 bits cross byte edges.
    EXPECT_EQ(get_components(v({0xAB, 0xCD, 0xEF}), 2, 1, 1, 12),
              (std::vector<std::uint16_t>{0xABC, 0xDEF}));
    EXPECT_FALSE(get_components(v({1}), 1, 1, 1, 0));
    EXPECT_FALSE(get_components(v({1}), 1, 1, 1, 17));
}

TEST(ImageDecodeSteps, ApplyDecodeArrayPairsSamplesWithTheirComponents) {
    const std::vector<graphics::Interval> pairs{{0, 1}, {1, 0}};
    const std::vector<float> out =
        apply_decode_array(std::vector<std::uint16_t>{0, 0, 255, 255, 51}, 2, 8, pairs);
    ASSERT_EQ(out.size(), 5u);
    EXPECT_FLOAT_EQ(out[0], 0);
    EXPECT_FLOAT_EQ(out[1], 1);
    EXPECT_FLOAT_EQ(out[2], 1);
    EXPECT_FLOAT_EQ(out[3], 0);
    EXPECT_FLOAT_EQ(out[4], 0.2f);
    // Samples past the pairs give nothing; no pairs give nothing at all.
    EXPECT_EQ(apply_decode_array(std::vector<std::uint16_t>{1, 2, 3, 4}, 2, 8,
                                 std::vector<graphics::Interval>{{0, 1}})
                  .size(),
              2u);
    EXPECT_TRUE(apply_decode_array(std::vector<std::uint16_t>{1}, 1, 8, {}).empty());
}

TEST(ImageDecodeSteps, FixImageLengthCutsAndCompletesRows) {
    std::vector<std::uint8_t> longer{1, 2, 3, 4, 5, 6, 7};
    std::uint32_t h = 2;
    EXPECT_TRUE(fix_image_length(longer, 3, h, 1));
    EXPECT_EQ(longer, (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(h, 2u);
    std::vector<std::uint8_t> shorter{1, 2, 3, 4};
    h = 5;
    EXPECT_TRUE(fix_image_length(shorter, 3, h, 1));
    EXPECT_EQ(shorter, (std::vector<std::uint8_t>{1, 2, 3, 4, 0, 0}));
    EXPECT_EQ(h, 2u);
    std::vector<std::uint8_t> empty;
    h = 5;
    EXPECT_FALSE(fix_image_length(empty, 3, h, 1));
}

TEST(ImageDecodeSteps, DecodeLimitCoversSamplesPredictorsAndSlack) {
    // 100 rows of 10 RGB pixels at 8 bits: 3,000 bytes.
    EXPECT_EQ(image_decode_limit(10, 100, 3, 8), 3000u + 375u + 100u + image_decode_slack);
    // 1-bit rows round up to whole bytes.
    EXPECT_EQ(image_decode_limit(9, 1, 1, 1), 2u + 0u + 1u + image_decode_slack);
    EXPECT_EQ(image_decode_limit(1u << 20, 1u << 20, 4, 16), cos::max_decoded_size);
}

TEST(ImageDecodeSteps, UsesJpxLooksAtFilterNamesAndArrays) {
    testing::PdfFixture pdf;
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    pdf.stream(10, "/Filter /JPXDecode", "");
    pdf.stream(11, "/Filter [/FlateDecode /JPXDecode]", "");
    pdf.stream(12, "/Filter [/FlateDecode 5 /JPXDecode]", "");
    pdf.stream(13, "/Filter 14 0 R", "");
    pdf.object(14, "[/JPXDecode]");
    pdf.stream(15, "/Filter /DCTDecode", "");
    pdf.trailer("/Root 1 0 R");
    const std::string file = pdf.build();
    auto d = cos::Document::open(base::share(base::ByteVector(file.begin(), file.end())));
    ASSERT_TRUE(d);
    EXPECT_TRUE(uses_jpx(*d, *d->get(10)));
    EXPECT_TRUE(uses_jpx(*d, *d->get(11)));
    EXPECT_FALSE(uses_jpx(*d, *d->get(12))); // a non-name ends the search
    EXPECT_TRUE(uses_jpx(*d, *d->get(13)));
    EXPECT_FALSE(uses_jpx(*d, *d->get(15)));
}

// ---- rasters ----

TEST(ImageDecode, EightBitGrayIsLumaAndInvertedDecodeInvertsIt) {
    Images doc(
        {{10, "/Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8",
          bytes({0, 64, 128, 255})},
         {11,
          "/Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8 "
          "/Decode [1 0]",
          bytes({0, 64, 128, 255})}});
    auto plain = decode_raster(doc.image(10), std::nullopt);
    ASSERT_TRUE(plain);
    EXPECT_TRUE(plain->is_luma);
    EXPECT_EQ(plain->data, v({0, 64, 128, 255}));
    EXPECT_EQ(plain->width, 2u);
    EXPECT_EQ(plain->height, 2u);
    auto inverted = decode_raster(doc.image(11), std::nullopt);
    ASSERT_TRUE(inverted);
    EXPECT_TRUE(inverted->is_luma);
    EXPECT_EQ(inverted->data, v({255, 191, 127, 0}));
}

TEST(ImageDecode, BitDepthsGiveRgbThroughTheDecodeArray) {
    const struct {
        const char* entries;
        std::string data;
        base::ByteVector rgb;
    } cases[] = {
        // 1-bit gray: rows padded to bytes.
        {"/ColorSpace /DeviceGray /BitsPerComponent 1", bytes({0b01000000, 0b10000000}),
         v({0, 0, 0, 255, 255, 255, 255, 255, 255, 0, 0, 0})},
        {"/ColorSpace /DeviceGray /BitsPerComponent 2", bytes({0b00011000, 0b11000000}),
         v({0, 0, 0, 85, 85, 85, 255, 255, 255, 0, 0, 0})},
        {"/ColorSpace /DeviceGray /BitsPerComponent 4", bytes({0x0F, 0xF0}),
         v({0, 0, 0, 255, 255, 255, 255, 255, 255, 0, 0, 0})},
        {"/ColorSpace /DeviceGray /BitsPerComponent 16",
         bytes({0, 0, 0xFF, 0xFF, 0x80, 0, 0x12, 0x34}),
         v({0, 0, 0, 255, 255, 255, 128, 128, 128, 18, 18, 18})},
        // 8-bit RGB with its default Decode takes the byte path.
        {"/ColorSpace /DeviceRGB /BitsPerComponent 8",
         bytes({255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30}),
         v({255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30})},
        // 8-bit RGB with a custom Decode takes the per-sample path.
        {"/ColorSpace /DeviceRGB /BitsPerComponent 8 /Decode [1 0 0 1 0 1]",
         bytes({255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30}),
         v({0, 0, 0, 255, 255, 0, 255, 0, 255, 245, 20, 30})},
        // 2-bit Decode [0 0.5]: the maximum sample gives half intensity.
        {"/ColorSpace /DeviceGray /BitsPerComponent 2 /Decode [0 0.5]", bytes({0b00111100, 0}),
         v({0, 0, 0, 128, 128, 128, 0, 0, 0, 0, 0, 0})},
        // CMYK 8-bit: pure cyan.
        {"/ColorSpace /DeviceCMYK /BitsPerComponent 8",
         bytes({255, 0, 0, 0, 0, 0, 0, 255, 0, 0, 0, 0, 0, 255, 0, 0}),
         v({0, 255, 255, 0, 0, 0, 255, 255, 255, 255, 0, 255})},
        // Indexed 4-bit, two entries: 0 red, 1 blue; indexes past hival clip.
        {"/ColorSpace [/Indexed /DeviceRGB 1 <FF000000 00FF>] /BitsPerComponent 4",
         bytes({0x01, 0x10}), v({255, 0, 0, 0, 0, 255, 0, 0, 255, 255, 0, 0})},
    };
    for (const auto& c : cases) {
        Images doc({{10, std::string("/Subtype /Image /Width 2 /Height 2 ") + c.entries, c.data}});
        auto raster = decode_raster(doc.image(10), std::nullopt);
        ASSERT_TRUE(raster) << c.entries;
        EXPECT_FALSE(raster->is_luma) << c.entries;
        EXPECT_EQ(raster->data, c.rgb) << c.entries;
        EXPECT_EQ(raster->height, 2u) << c.entries;
        EXPECT_FALSE(raster->mask) << c.entries;
    }
}

// Images with more pixels than pixel codes go through the code table; the
// result equals the per-sample conversion of every pixel.
TEST(ImageDecode, CodeTableMatchesPerSampleConversion) {
    std::string data;
    for (int i = 0; i < 64; ++i) data.push_back(static_cast<char>((i * 37) & 0xFF));
    // 4-bit RGB: 12 bits a pixel (4,096 codes) over 40 pixels: per sample;
    // 2-bit RGB: 64 codes over 40 × 4 pixels... built wide enough to pass.
    Images doc(
        {{10, "/Subtype /Image /Width 16 /Height 8 /ColorSpace /DeviceRGB /BitsPerComponent 2",
          data + data + data}});
    const ImageXObject image = doc.image(10);
    auto raster = decode_raster(image, std::nullopt);
    ASSERT_TRUE(raster);
    const std::string all = data + data + data;
    const base::ByteSpan span(reinterpret_cast<const std::uint8_t*>(all.data()), all.size());
    auto samples = get_components(span, 16, 8, 3, 2);
    ASSERT_TRUE(samples);
    ASSERT_EQ(raster->data.size(), 16u * 8 * 3);
    for (std::size_t i = 0; i < raster->data.size(); ++i)
        EXPECT_EQ(raster->data[i], static_cast<std::uint8_t>((*samples)[i] * 85)) << i;
}

// One-bit images (fax pages of tens of megapixels) expand whole data bytes:
// rows padded to bytes, widths that are no multiple of 8, the Decode array
// and data ending early (samples of 0) as the per-sample reading gives them.
TEST(ImageDecode, OneBitImagesExpandWholeBytesAsPerSampleReadingDoes) {
    const std::string data = bytes({0b10110011, 0b01111000, 0b00000001, 0b11111111});
    for (const char* decode : {"", "/Decode [1 0]"}) {
        SCOPED_TRACE(decode);
        Images doc({{10,
                     std::string("/Subtype /Image /Width 13 /Height 3 /ColorSpace /DeviceGray "
                                 "/BitsPerComponent 1 ") +
                         decode,
                     data}});
        auto raster = decode_raster(doc.image(10), std::nullopt);
        ASSERT_TRUE(raster);
        ASSERT_EQ(raster->height, 3u);
        ASSERT_EQ(raster->data.size(), 13u * 3 * 3);
        const bool inverted = *decode != 0;
        for (std::size_t y = 0; y < 3; ++y)
            for (std::size_t x = 0; x < 13; ++x) {
                const std::size_t at = y * 2 + x / 8;
                const unsigned bit =
                    at < data.size() ? (static_cast<std::uint8_t>(data[at]) >> (7 - x % 8)) & 1u : 0;
                const std::uint8_t want = (bit != 0) != inverted ? 255 : 0;
                for (std::size_t c = 0; c < 3; ++c)
                    EXPECT_EQ(raster->data[(y * 13 + x) * 3 + c], want) << x << "," << y;
            }
    }
}

TEST(ImageDecode, ShortDataKeepsTheRowsPresentAndLongDataIsCut) {
    Images doc(
        {{10, "/Subtype /Image /Width 3 /Height 4 /ColorSpace /DeviceGray /BitsPerComponent 8",
          bytes({1, 2, 3, 4})},
         {11, "/Subtype /Image /Width 2 /Height 3 /ColorSpace /DeviceRGB /BitsPerComponent 16",
          bytes({0xFF, 0xFF, 0, 0, 0, 0, 0xFF, 0xFF})},
         {12, "/Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8",
          bytes({9, 8, 7, 6, 5})}});
    auto gray = decode_raster(doc.image(10), std::nullopt);
    ASSERT_TRUE(gray);
    EXPECT_EQ(gray->height, 2u);
    EXPECT_EQ(gray->data, v({1, 2, 3, 4, 0, 0}));
    // 16-bit: four samples of a 6-sample row; the rest read as 0.0.
    auto deep = decode_raster(doc.image(11), std::nullopt);
    ASSERT_TRUE(deep);
    EXPECT_EQ(deep->height, 1u);
    EXPECT_EQ(deep->data, v({255, 0, 0, 255, 0, 0}));
    auto longer = decode_raster(doc.image(12), std::nullopt);
    ASSERT_TRUE(longer);
    EXPECT_EQ(longer->data, v({9, 8}));
}

TEST(ImageDecode, FlateImagesAndFailures) {
    Images doc(
        {{10,
          "/Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter "
          "/FlateDecode",
          flate(bytes({7, 9}))},
         {11, "/Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceGray /Filter /Unknown", "xx"},
         {12, "/Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 0",
          bytes({1, 2})}});
    auto ok = decode_raster(doc.image(10), std::nullopt);
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->data, v({7, 9}));
    EXPECT_TRUE(doc.warnings.empty());
    EXPECT_FALSE(decode_raster(doc.image(11), std::nullopt));
    EXPECT_EQ(doc.warnings,
              std::vector<InterpreterWarning>{InterpreterWarning::ImageDecodeFailure});
    doc.warnings.clear();
    // A bit depth of 0 gives nothing, without a warning.
    EXPECT_FALSE(decode_raster(doc.image(12), std::nullopt));
    EXPECT_TRUE(doc.warnings.empty());
}

// A Flate bomb in an image: 64 MiB of zeros for a 16 × 16 image stop at the
// image's own limit instead of being inflated.
TEST(ImageDecode, FlateBombInAnImageStopsAtTheImageLimit) {
    const std::string zeros(64u << 20, '\0');
    Images doc({{10,
                 "/Subtype /Image /Width 16 /Height 16 /ColorSpace /DeviceGray /BitsPerComponent 8 "
                 "/Filter /FlateDecode",
                 flate(zeros)},
                // Exactly the limit still decodes: trailing padding is allowed.
                {11,
                 "/Subtype /Image /Width 16 /Height 16 /ColorSpace /DeviceGray /BitsPerComponent 8 "
                 "/Filter /FlateDecode",
                 flate(std::string(image_decode_limit(16, 16, 1, 8), '\x05'))},
                {12,
                 "/Subtype /Image /Width 16 /Height 16 /ColorSpace /DeviceGray /BitsPerComponent 8 "
                 "/Filter /FlateDecode",
                 flate(std::string(image_decode_limit(16, 16, 1, 8) + 1, '\x05'))}});
    EXPECT_FALSE(decode_raster(doc.image(10), std::nullopt));
    EXPECT_EQ(doc.warnings,
              std::vector<InterpreterWarning>{InterpreterWarning::ImageDecodeFailure});
    auto at_limit = decode_raster(doc.image(11), std::nullopt);
    ASSERT_TRUE(at_limit);
    EXPECT_EQ(at_limit->data, base::ByteVector(256, 5));
    EXPECT_FALSE(decode_raster(doc.image(12), std::nullopt));
}

TEST(ImageDecode, PixelLimit) {
    // 16,384 × 16,384 is exactly the limit: decoded (its short data gives
    // one row); one more row is refused with a warning.
    Images doc({{10,
                 "/Subtype /Image /Width 16384 /Height 16384 /ColorSpace /DeviceGray "
                 "/BitsPerComponent 8",
                 bytes({1, 2, 3})},
                {11,
                 "/Subtype /Image /Width 16384 /Height 16385 /ColorSpace /DeviceGray "
                 "/BitsPerComponent 8",
                 bytes({1, 2, 3})}});
    auto at = decode_raster(doc.image(10), std::nullopt);
    ASSERT_TRUE(at);
    EXPECT_EQ(at->height, 1u);
    EXPECT_TRUE(doc.warnings.empty());
    EXPECT_FALSE(decode_raster(doc.image(11), std::nullopt));
    EXPECT_EQ(doc.warnings,
              std::vector<InterpreterWarning>{InterpreterWarning::ImageDecodeFailure});
}

// ---- masks ----

TEST(ImageDecode, StencilMasksPaintWhereTheirDecodeSays) {
    Images doc({{10, "/Subtype /Image /Width 4 /Height 1 /ImageMask true", bytes({0b01010000})},
                {11, "/Subtype /Image /Width 4 /Height 1 /ImageMask true /Decode [1 0]",
                 bytes({0b01010000})},
                {12, "/Subtype /Image /W 2 /H 1 /IM true /BPC 8 /D [0 1]", bytes({0, 255})}});
    auto plain = decode_mask(doc.image(10), std::nullopt);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->data, v({255, 0, 255, 0}));
    auto inverted = decode_mask(doc.image(11), std::nullopt);
    ASSERT_TRUE(inverted);
    EXPECT_EQ(inverted->data, v({0, 255, 0, 255}));
    auto eight = decode_mask(doc.image(12), std::nullopt);
    ASSERT_TRUE(eight);
    EXPECT_EQ(eight->data, v({255, 0}));
    // A mask image has no raster, a raster image no mask.
    EXPECT_FALSE(decoded_raster(doc.image(10), std::nullopt));
}

TEST(ImageDecode, SoftMaskExplicitMaskAndColourKey) {
    Images doc({
        {10,
         "/Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /SMask 20 "
         "0 R",
         bytes({10, 20})},
        {20, "/Subtype /Image /Width 3 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8",
         bytes({0, 128, 255})},
        {11,
         "/Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /Mask 21 "
         "0 R",
         bytes({10, 20})},
        {21, "/Subtype /Image /Width 2 /Height 1 /ImageMask true", bytes({0b10000000})},
        // Colour key [0 0] makes value 0 transparent, also under Decode [1 0].
        {12,
         "/Subtype /Image /Width 3 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /Mask [0 "
         "0] /Decode [1 0]",
         bytes({0, 5, 0})},
        // An RGB colour key compares every component.
        {13,
         "/Subtype /Image /Width 3 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Mask [0 "
         "10 "
         "0 10 200 255]",
         bytes({5, 5, 250, 5, 5, 100, 20, 5, 250})},
        {14,
         "/Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /Mask []",
         bytes({1, 2})},
    });
    auto soft = decode_raster(doc.image(10), std::nullopt);
    ASSERT_TRUE(soft && soft->mask);
    // The soft mask decodes as DeviceGray whatever it says, at its own size.
    EXPECT_EQ(soft->mask->width, 3u);
    EXPECT_EQ(soft->mask->data, v({0, 128, 255}));
    auto explicit_mask = decode_raster(doc.image(11), std::nullopt);
    ASSERT_TRUE(explicit_mask && explicit_mask->mask);
    EXPECT_EQ(explicit_mask->mask->data, v({0, 255}));
    auto key = decode_raster(doc.image(12), std::nullopt);
    ASSERT_TRUE(key && key->mask);
    EXPECT_EQ(key->data, v({255, 250, 255}));
    EXPECT_EQ(key->mask->data, v({0, 255, 0}));
    auto rgb_key = decode_raster(doc.image(13), std::nullopt);
    ASSERT_TRUE(rgb_key && rgb_key->mask);
    EXPECT_EQ(rgb_key->mask->data, v({0, 255, 255}));
    auto empty_key = decode_raster(doc.image(14), std::nullopt);
    ASSERT_TRUE(empty_key && empty_key->mask);
    EXPECT_EQ(empty_key->mask->data, v({0, 0}));
}

TEST(ImageDecode, MatteUndoesPremultiplicationOnlyAtTheImageSize) {
    Images doc({
        {10,
         "/Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8 /SMask 20 "
         "0 R",
         bytes({128, 128, 255, 0, 0, 0})},
        {20,
         "/Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /Matte [1 "
         "1 1]",
         bytes({128, 0})},
        {11,
         "/Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8 /SMask 21 "
         "0 R",
         bytes({128, 128, 255, 0, 0, 0})},
        {21,
         "/Subtype /Image /Width 4 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /Matte [1 "
         "1 1]",
         bytes({128, 0, 0, 0})},
        // SMaskInData without alpha in the data: no mask, not even the SMask.
        {12,
         "/Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 "
         "/SMaskInData 1 /SMask 20 0 R",
         bytes({1})},
    });
    auto matte = decode_raster(doc.image(10), std::nullopt);
    ASSERT_TRUE(matte && matte->mask);
    // (128 − 255) × 255 / 128 + 255 = 1.99…, truncated; (255 − 255) … + 255
    // = 255; the transparent pixel keeps its colour.
    EXPECT_EQ(matte->data, v({1, 1, 255, 0, 0, 0}));
    auto other_size = decode_raster(doc.image(11), std::nullopt);
    ASSERT_TRUE(other_size && other_size->mask);
    EXPECT_EQ(other_size->mask->width, 4u);
    EXPECT_EQ(other_size->data, v({128, 128, 255, 0, 0, 0}));
    auto in_data = decode_raster(doc.image(12), std::nullopt);
    ASSERT_TRUE(in_data);
    EXPECT_FALSE(in_data->mask);
}

// ---- the cache ----

TEST(DecodedImageCache, DecodesOnceAndKeysByKind) {
    Images doc(
        {{10, "/Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8",
          bytes({7, 9})},
         {11, "/Subtype /Image /Width 2 /Height 1 /ImageMask true", bytes({0})}});
    const ImageXObject image = doc.image(10);
    ASSERT_TRUE(image.cache && image.cache->cache);
    DecodedImageCache& cache = *image.cache->cache;
    auto first = decoded_raster(image, TargetSize{10, 10});
    ASSERT_TRUE(first);
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_EQ(cache.total(), 2u);
    // A JPEG-free image ignores the target: the same entry serves.
    auto second = decoded_raster(image, TargetSize{20, 20});
    EXPECT_EQ(second, first);
    EXPECT_EQ(cache.size(), 1u);
    auto mask = decoded_mask(doc.image(11), std::nullopt);
    ASSERT_TRUE(mask);
    EXPECT_EQ(cache.size(), 2u);
    const auto raster_key = decode_key(image, false, DecodedKind::Raster, std::nullopt);
    const auto mask_key = decode_key(image, false, DecodedKind::Mask, std::nullopt);
    const auto small_key = decode_key(image, true, DecodedKind::Raster, std::nullopt);
    ASSERT_TRUE(raster_key && mask_key && small_key);
    EXPECT_FALSE(*raster_key == *mask_key);
    EXPECT_FALSE(*raster_key == *small_key);
}

TEST(DecodedImageCache, TransferFunctionImagesAreNeverCached) {
    Images doc(
        {{10, "/Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8",
          bytes({0, 255})}});
    ImageXObject image = doc.image(10);
    auto transfer = std::make_shared<graphics::Transfer>();
    // An exponential function inverting: C0 1, C1 0.
    EXPECT_TRUE(decode_key(image, false, DecodedKind::Raster, std::nullopt));
    auto fn = graphics::parse_function(
        cos::Document::new_empty(), cos::Object(cos::Dict{{"FunctionType", cos::Object(2)},
                                                          {"Domain", cos::Object(cos::Array{0, 1})},
                                                          {"C0", cos::Object(cos::Array{1})},
                                                          {"C1", cos::Object(cos::Array{0})},
                                                          {"N", cos::Object(1)}}));
    ASSERT_TRUE(fn);
    transfer->functions.push_back(*fn);
    image.transfer = transfer;
    EXPECT_FALSE(decode_key(image, false, DecodedKind::Raster, std::nullopt));
    auto raster = decoded_raster(image, std::nullopt);
    ASSERT_TRUE(raster);
    EXPECT_FALSE(raster->is_luma);
    EXPECT_EQ(raster->data, v({255, 255, 255, 0, 0, 0}));
    EXPECT_EQ(image.cache->cache->size(), 0u);
}

TEST(DecodedImageCache, SizeLimitsOfEntriesAndTotal) {
    DecodedImageCache cache;
    DecodedImageKey a, b, c;
    a.location = 1;
    b.location = 2;
    c.location = 3;
    auto raster_of = [](std::uint32_t w, std::uint32_t h) {
        DecodedRaster r;
        r.is_luma = true;
        r.width = w;
        r.height = h;
        return r;
    };
    int decodes = 0;
    // Larger than 64 MiB: returned, never kept.
    auto big = cache.get_or_decode<DecodedRaster>(a, [&] {
        ++decodes;
        return std::optional(raster_of(8193, 8192));
    });
    EXPECT_TRUE(big);
    EXPECT_EQ(cache.size(), 0u);
    // Exactly 64 MiB is kept; the next entry empties the cache first.
    cache.get_or_decode<DecodedRaster>(b, [&] { return std::optional(raster_of(8192, 8192)); });
    EXPECT_EQ(cache.total(), max_cached_image_bytes);
    cache.get_or_decode<DecodedRaster>(c, [&] { return std::optional(raster_of(1, 1)); });
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_EQ(cache.total(), 1u);
    // A broken cache is bypassed.
    cache.mark_broken();
    cache.get_or_decode<DecodedRaster>(c, [&] {
        ++decodes;
        return std::optional(raster_of(1, 1));
    });
    EXPECT_EQ(decodes, 2);
}

} // namespace
} // namespace quillery::interpreter

namespace quillery::interpreter {
namespace {

TEST(DecodedImageCache, TargetIsPartOfTheKeyOnlyForJpeg2000) {
    Images doc({{10, "/Subtype /Image /Width 2 /Height 2 /Filter /JPXDecode", "x"},
                {11, "/Subtype /Image /Width 2 /Height 2 /Filter /DCTDecode", "x"},
                {12, "/Subtype /Image /Width 2 /Height 2 /Filter /DCTDecode /SMask 10 0 R", "x"}});
    for (const std::uint32_t num : {10u, 11u, 12u}) {
        const ImageXObject image = doc.image(num);
        const auto near = decode_key(image, false, DecodedKind::Raster, TargetSize{10, 10});
        const auto far = decode_key(image, false, DecodedKind::Raster, TargetSize{20, 20});
        ASSERT_TRUE(near && far);
        EXPECT_EQ(*near == *far, num == 11u) << num;
    }
}

// Images of their own data (inline images) are told apart by it.
TEST(DecodedImageCache, InlineImagesAreKeyedByTheirData) {
    Images doc({{10, "/Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray", "a"},
                {11, "/Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray", "b"}});
    ImageXObject a = doc.image(10), b = doc.image(11), a2 = doc.image(10);
    for (ImageXObject* image : {&a, &b, &a2}) {
        image->reference.reset();
        image->stream = std::make_shared<const cos::Object>(*image->stream);
    }
    const auto ka = decode_key(a, false, DecodedKind::Raster, std::nullopt);
    const auto kb = decode_key(b, false, DecodedKind::Raster, std::nullopt);
    const auto ka2 = decode_key(a2, false, DecodedKind::Raster, std::nullopt);
    ASSERT_TRUE(ka && kb && ka2);
    EXPECT_FALSE(*ka == *kb);
    EXPECT_TRUE(*ka == *ka2);
    EXPECT_EQ(decoded_raster(a, std::nullopt)->data, v({'a'}));
    EXPECT_EQ(decoded_raster(b, std::nullopt)->data, v({'b'}));
}

} // namespace
} // namespace quillery::interpreter

namespace quillery::interpreter {
namespace {

// The fast paths (pixel-code table, per-component tables, the byte path)
// give what the literal steps give: unpack, decode, convert every pixel.
TEST(ImageDecode, FastPathsEqualTheLiteralSteps) {
    const struct {
        const char* space;
        graphics::SharedColorSpace parsed;
        std::size_t n;
    } spaces[] = {
        {"/DeviceGray", graphics::ColorSpace::device_gray(), 1},
        {"/DeviceRGB", graphics::ColorSpace::device_rgb(), 3},
        {"/DeviceCMYK", graphics::ColorSpace::device_cmyk(), 4},
    };
    std::uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<char>(seed >> 16);
    };
    for (const auto& space : spaces)
        for (const unsigned bits : {1u, 2u, 4u, 8u, 12u, 16u})
            for (const bool custom_decode : {false, true})
                for (const std::uint32_t width : {3u, 37u}) {
                    const std::uint32_t height = 5;
                    // One partial row short of the full data.
                    const std::size_t row_bytes = (width * space.n * bits + 7) / 8;
                    std::string data;
                    for (std::size_t i = 0; i < row_bytes * height - row_bytes / 2; ++i)
                        data.push_back(next());
                    std::string entries = "/Subtype /Image /Width " + std::to_string(width) +
                                          " /Height " + std::to_string(height) + " /ColorSpace " +
                                          space.space + " /BitsPerComponent " +
                                          std::to_string(bits);
                    std::vector<graphics::Interval> pairs;
                    if (custom_decode) {
                        entries += " /Decode [";
                        for (std::size_t i = 0; i < space.n; ++i) {
                            entries += i % 2 ? " 0.9 0.1" : " 0.25 1";
                            pairs.push_back(i % 2 ? graphics::Interval{0.9f, 0.1f}
                                                  : graphics::Interval{0.25, 1});
                        }
                        entries += "]";
                    } else {
                        pairs = space.parsed->default_decode(bits);
                    }
                    SCOPED_TRACE(entries);
                    Images doc({{10, entries, data}});
                    auto raster = decode_raster(doc.image(10), std::nullopt);
                    ASSERT_TRUE(raster);
                    const base::ByteSpan span(reinterpret_cast<const std::uint8_t*>(data.data()),
                                              data.size());
                    auto samples = get_components(span, width, height, space.n, bits);
                    ASSERT_TRUE(samples);
                    std::vector<float> values = apply_decode_array(*samples, space.n, bits, pairs);
                    std::uint32_t h = height;
                    ASSERT_TRUE(fix_image_length(values, width, h, space.n));
                    ASSERT_EQ(raster->height, h);
                    if (raster->is_luma) {
                        // The byte path of DeviceGray gives the samples as they are.
                        ASSERT_EQ(raster->data.size(), static_cast<std::size_t>(width) * h);
                        for (std::size_t i = 0; i < raster->data.size(); ++i)
                            ASSERT_EQ(raster->data[i], graphics::channel_byte(values[i])) << i;
                        continue;
                    }
                    base::ByteVector rgb(static_cast<std::size_t>(width) * h * 3);
                    ASSERT_TRUE(space.parsed->values_to_rgb8(values, width * h, rgb));
                    // 8-bit CMYK takes the byte conversion, which may round
                    // differently by one.
                    ASSERT_EQ(raster->data.size(), rgb.size());
                    for (std::size_t i = 0; i < rgb.size(); ++i)
                        ASSERT_NEAR(raster->data[i], rgb[i], bits == 8 ? 1 : 0) << i;
                }
}

} // namespace
} // namespace quillery::interpreter
