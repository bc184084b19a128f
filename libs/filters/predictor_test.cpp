#include "filters/predictor.hpp"

#include <gtest/gtest.h>

#include "filters/flate.hpp"
#include "filters/test_support.hpp"

namespace quillery::filters {
namespace {

using K = Filter::Kind;

Params params(std::int64_t predictor, std::int64_t colors = 1, std::int64_t bpc = 8,
              std::int64_t columns = 1) {
    Params p;
    p.predictor = predictor;
    p.colors = colors;
    p.bits_per_component = bpc;
    p.columns = columns;
    return p;
}

TEST(Predictor, ParameterValidation) {
    struct Case {
        Params params;
        std::string message; // empty: accepted
    };
    const Case cases[] = {
        {params(1, 0, 3, -5), ""}, // predictor 1 looks at nothing else
        {params(2, 0), "invalid Colors 0"},
        {params(2, 256), "invalid Colors 256"},
        {params(12, 255, 16), ""},
        {params(12, 1, 3), "invalid BitsPerComponent 3"},
        {params(12, 0, 32), "invalid BitsPerComponent 32"}, // BitsPerComponent first
        {params(10, 1, 16), ""},
        {params(15, 1, 8, 0), "invalid Columns 0"},
        {params(2, 255, 16, INT64_MAX), "Columns 9223372036854775807 too large"},
        {params(2, 2, 16, INT64_C(1) << 59), "Columns 576460752303423488 too large"},
        {params(2, 1, 1, INT64_MAX), ""}, // 2^63 bits still fit
        {params(7), "Predictor 7"},
        {params(0), "Predictor 0"},
        {params(16), "Predictor 16"},
    };
    const ByteVector data{1, 2, 3};
    for (const Case& c : cases) {
        const std::string label = c.message.empty() ? "accepted" : c.message;
        const auto enc = predictor::encode(c.params, data);
        auto dec = predictor::decode(c.params, data, "LZWDecode");
        if (c.message.empty()) {
            EXPECT_TRUE(enc) << label;
            EXPECT_TRUE(dec) << label;
            continue;
        }
        ASSERT_FALSE(enc) << label;
        EXPECT_EQ(enc.error().text(), "unsupported filter: " + c.message);
        ASSERT_FALSE(dec) << label;
        const std::string detail =
            c.message.starts_with("Predictor") ? "invalid " + c.message : c.message;
        EXPECT_EQ(dec.error().error.text(), "LZWDecode: corrupt data: " + detail);
        EXPECT_TRUE(dec.error().partial.empty());
    }
    EXPECT_EQ(predictor::decode(params(1, 0), data, "FlateDecode").value(), data);
}

TEST(Predictor, LayoutFigures) {
    const auto l = predictor::layout(params(12, 3, 4, 5));
    ASSERT_TRUE(l);
    EXPECT_EQ(l->bytes_per_pixel, 2u); // 12 bits
    EXPECT_EQ(l->row_bytes, 8u);       // 60 bits
    EXPECT_EQ(l->samples_per_row, 15u);
    EXPECT_EQ(predictor::layout(params(12, 1, 1, 3))->bytes_per_pixel, 1u);
}

TEST(Predictor, PngDecodeFixtures) {
    struct Case {
        const char* label;
        Params params;
        ByteVector input;
        ByteVector output;
    };
    const Case cases[] = {
        {"up after sub",
         params(12, 1, 8, 4),
         {0, 1, 2, 3, 4, 2, 1, 1, 1, 1},
         {1, 2, 3, 4, 2, 3, 4, 5}},
        {"short last row", params(10, 1, 8, 4), {0, 1, 2, 3, 4, 2, 1, 1}, {1, 2, 3, 4, 2, 3}},
        {"type byte alone", params(10, 1, 8, 4), {1, 1, 1, 1, 1, 3}, {1, 2, 3, 4}},
        {"sub with 3 bytes a pixel",
         params(11, 3, 8, 2),
         {1, 1, 2, 3, 1, 1, 1},
         {1, 2, 3, 2, 3, 4}},
        {"average", params(13, 1, 8, 3), {3, 4, 4, 4, 3, 0, 0, 0}, {4, 6, 7, 2, 4, 5}},
        // Paeth: a = b = c predicts a; dist_a = dist_c < dist_b predicts a;
        // dist_b = dist_c < dist_a predicts b. Row 1 byte 0 is made to decode to a.
        {"paeth equal", params(14, 1, 8, 2), {0, 5, 5, 4, 0, 0}, {5, 5, 5, 5}},
        {"paeth a", params(14, 1, 8, 2), {0, 12, 13, 4, 254, 0}, {12, 13, 10, 10}},
        {"paeth b", params(14, 1, 8, 2), {0, 11, 13, 4, 255, 0}, {11, 13, 10, 13}},
        {"empty", params(12, 1, 8, 4), {}, {}},
    };
    for (const Case& c : cases) {
        const auto got = predictor::decode(c.params, c.input, "FlateDecode");
        ASSERT_TRUE(got) << c.label;
        EXPECT_EQ(*got, c.output) << c.label;
    }
}

TEST(Predictor, BadPngTypeKeepsEarlierRows) {
    const ByteVector predicted{0, 1, 2, 3, 4, 1, 1, 1, 1, 1, 5, 0, 0, 0, 0};
    const auto got = predictor::decode(params(12, 1, 8, 4), predicted, "FlateDecode");
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().error.text(), "FlateDecode: corrupt data: invalid PNG filter type 5");
    EXPECT_EQ(got.error().partial, (ByteVector{1, 2, 3, 4, 1, 2, 3, 4}));

    // Through the chain: strict fails, tolerant keeps the rows before.
    const Chain c{{Filter(K::FlateDecode), params(12, 1, 8, 4)}};
    const ByteVector z = flate::encode_level(predicted, 6);
    EXPECT_EQ(decode(c, z, 100).error().detail(), "invalid PNG filter type 5");
    const DecodeOutcome tolerant = run(c, z, 100, false, false);
    ASSERT_TRUE(tolerant.outcome);
    EXPECT_TRUE(tolerant.outcome->salvaged);
    EXPECT_EQ(tolerant.outcome->bytes, (ByteVector{1, 2, 3, 4, 1, 2, 3, 4}));
    EXPECT_EQ(tolerant.produced, predicted.size());
}

TEST(Predictor, TiffFixtures) {
    struct Case {
        const char* label;
        Params params;
        ByteVector encoded;
        ByteVector decoded;
    };
    const Case cases[] = {
        {"8-bit", params(2, 1, 8, 4), {1, 1, 1, 1, 9, 255}, {1, 2, 3, 4, 9, 8}},
        {"8-bit two colours", params(2, 2, 8, 3), {1, 2, 1, 1, 1, 1}, {1, 2, 2, 3, 3, 4}},
        {"16-bit", params(2, 1, 16, 2), {0x00, 0xFF, 0x00, 0x01}, {0x00, 0xFF, 0x01, 0x00}},
        {"4-bit", params(2, 1, 4, 4), {0x11, 0x1F}, {0x12, 0x32}},
        {"2-bit", params(2, 1, 2, 4), {0b01010111}, {0b01101110}},
        {"1-bit, one sample past the row", params(2, 1, 1, 7), {0b10000001}, {0b11111111}},
        {"short last row", params(2, 1, 8, 3), {1, 1, 1, 5, 1}, {1, 2, 3, 5, 6}},
        // An incomplete 16-bit sample at the end is left alone.
        {"incomplete sample", params(2, 1, 16, 3), {0, 1, 0, 1, 7}, {0, 1, 0, 2, 7}},
    };
    for (const Case& c : cases) {
        const auto dec = predictor::decode(c.params, c.encoded, "LZWDecode");
        ASSERT_TRUE(dec) << c.label;
        EXPECT_EQ(*dec, c.decoded) << c.label;
        const auto enc = predictor::encode(c.params, c.decoded);
        ASSERT_TRUE(enc) << c.label;
        // The bit left past the last 1-bit sample keeps its encoded value.
        if (std::string_view(c.label).starts_with("1-bit")) continue;
        EXPECT_EQ(*enc, c.encoded) << c.label;
    }
}

TEST(Predictor, PngEncodeChoosesTheCheapestType) {
    // A ramp: Sub and Paeth both give 10 10 10 10; the lower type wins.
    ByteVector out;
    const ByteVector ramp{10, 20, 30, 40};
    EXPECT_EQ(*predictor::encode(params(15, 1, 8, 4), ramp), (ByteVector{1, 10, 10, 10, 10}));
    // A second equal row is cheapest with Up.
    const ByteVector two{10, 20, 30, 40, 10, 20, 30, 40};
    EXPECT_EQ(*predictor::encode(params(15, 1, 8, 4), two),
              (ByteVector{1, 10, 10, 10, 10, 2, 0, 0, 0, 0}));
    // Fixed types.
    EXPECT_EQ(*predictor::encode(params(10, 1, 8, 4), ramp), (ByteVector{0, 10, 20, 30, 40}));
    EXPECT_EQ(*predictor::encode(params(13, 1, 8, 4), ramp), (ByteVector{3, 10, 15, 20, 25}));
    predictor::png_filter(2, ramp, ByteVector{1, 1, 1, 1}, 1, out);
    EXPECT_EQ(out, (ByteVector{2, 9, 19, 29, 39}));
}

TEST(Predictor, RoundTripsEveryLayout) {
    ByteVector data;
    std::uint32_t s = 7;
    for (int i = 0; i < 997; ++i) {
        s = s * 1664525 + 1013904223;
        data.push_back(static_cast<std::uint8_t>(i % 3 == 0 ? s >> 24 : i / 5));
    }
    for (std::int64_t pred : {2, 10, 11, 12, 13, 14, 15}) {
        for (std::int64_t bpc : {1, 2, 4, 8, 16}) {
            for (std::int64_t colors : {1, 3, 4}) {
                for (std::int64_t columns : {1, 5, 64}) {
                    const Params p = params(pred, colors, bpc, columns);
                    const auto enc = predictor::encode(p, data);
                    ASSERT_TRUE(enc);
                    const auto dec = predictor::decode(p, *enc, "FlateDecode");
                    ASSERT_TRUE(dec);
                    EXPECT_EQ(*dec, data) << pred << " " << bpc << " " << colors << " " << columns;
                }
            }
        }
    }
}

} // namespace
} // namespace quillery::filters
