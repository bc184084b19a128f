#include "filters/filters.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "filters/test_support.hpp"

namespace quillery::filters {
namespace {

using test::bytes;
using test::chain_of;
using test::text;
using K = Filter::Kind;

TEST(FilterNames, MapToKindsAndCanonicalNames) {
    struct Case {
        std::string_view name;
        K kind;
        std::string_view canonical;
    };
    const Case cases[] = {
        {"FlateDecode", K::FlateDecode, "FlateDecode"},
        {"/Fl", K::FlateDecode, "FlateDecode"},
        {"Fl", K::FlateDecode, "FlateDecode"},
        {"LZW", K::LZWDecode, "LZWDecode"},
        {"AHx", K::ASCIIHexDecode, "ASCIIHexDecode"},
        {"A85", K::ASCII85Decode, "ASCII85Decode"},
        {"RL", K::RunLengthDecode, "RunLengthDecode"},
        {"DCT", K::DCTDecode, "DCTDecode"},
        {"JPXDecode", K::JPXDecode, "JPXDecode"},
        {"JBIG2Decode", K::JBIG2Decode, "JBIG2Decode"},
        {"CCF", K::CCITTFaxDecode, "CCITTFaxDecode"},
        {"Crypt", K::Crypt, "Crypt"},
        {"flatedecode", K::Other, "flatedecode"},
        {"//Fl", K::Other, "/Fl"}, // only one slash is dropped
        {"Foo\xff", K::Other, "Foo\xEF\xBF\xBD"},
        {"A\xE2\x82", K::Other, "A\xEF\xBF\xBD"}, // a cut sequence is one replacement
    };
    for (const Case& c : cases) {
        const Filter f = Filter::from_name(c.name);
        EXPECT_EQ(f.kind(), c.kind) << c.name;
        EXPECT_EQ(f.name(), c.canonical) << c.name;
    }
}

TEST(FilterErrors, DisplayTexts) {
    EXPECT_EQ(FilterError::unsupported("DCTDecode").text(), "unsupported filter: DCTDecode");
    EXPECT_EQ(FilterError::limit_exceeded(100).text(),
              "decoded output exceeds the limit of 100 bytes");
    EXPECT_EQ(FilterError::corrupt("LZWDecode", "code 300 not in table (next 260)").text(),
              "LZWDecode: corrupt data: code 300 not in table (next 260)");
}

TEST(Chain, LengthAndRefusedKindsAreCheckedBeforeDecoding) {
    // Nine ASCIIHex filters over valid hex still fail: the length is checked first.
    Chain nine = chain_of({K::ASCIIHexDecode, K::ASCIIHexDecode, K::ASCIIHexDecode,
                           K::ASCIIHexDecode, K::ASCIIHexDecode, K::ASCIIHexDecode,
                           K::ASCIIHexDecode, K::ASCIIHexDecode, K::ASCIIHexDecode});
    DecodeOutcome o = run(nine, bytes("41"), 100, true, false);
    ASSERT_FALSE(o.outcome);
    EXPECT_EQ(o.outcome.error().text(), "unsupported filter: a chain of 9 filters");
    EXPECT_EQ(o.produced, 0u);

    // Eight RunLength filters of the empty run: the chain runs.
    Chain eight(8, {Filter(K::RunLengthDecode), Params{}});
    o = run(eight, bytes("\x80"), 100, true, false);
    ASSERT_TRUE(o.outcome);

    // The refused filter is found before the Flate data (invalid here) is read.
    o = run(chain_of({K::FlateDecode, K::DCTDecode}), bytes("junk"), 100, true, false);
    ASSERT_FALSE(o.outcome);
    EXPECT_EQ(o.outcome.error().text(), "unsupported filter: DCTDecode");
    EXPECT_EQ(o.produced, 0u);

    Chain other{{Filter::from_name("Foo"), Params{}}};
    EXPECT_EQ(decode(other, bytes("x"), 100).error().text(), "unsupported filter: Foo");
    EXPECT_EQ(decode(chain_of({K::Crypt}), bytes("x"), 100).error().text(),
              "unsupported filter: Crypt");
}

TEST(Chain, EmptyChainCopiesInputPastTheLimit) {
    const DecodeOutcome o = run({}, bytes("0123456789"), 3, true, true);
    ASSERT_TRUE(o.outcome);
    EXPECT_EQ(text(o.outcome->bytes), "0123456789");
    EXPECT_FALSE(o.outcome->salvaged);
    EXPECT_EQ(o.produced, 0u);
}

TEST(Chain, FiltersRunFirstToLast) {
    // ASCIIHex of the RunLength data 2 a b c 255 x 128.
    const auto got =
        decode(chain_of({K::ASCIIHexDecode, K::RunLengthDecode}), bytes("02616263FF7880>"), 100);
    ASSERT_TRUE(got);
    EXPECT_EQ(text(*got), "abcxx");
    EXPECT_EQ(got->capacity(), got->size());
}

TEST(Chain, StrictStopsAndTolerantSalvages) {
    // "4G": the hex decoder fails after producing nothing; "41 4G" after one byte.
    const Chain c = chain_of({K::ASCIIHexDecode, K::ASCIIHexDecode});
    DecodeOutcome strict = run(c, bytes("3431 4G"), 100, true, false);
    ASSERT_FALSE(strict.outcome);
    EXPECT_EQ(strict.outcome.error().text(),
              "ASCIIHexDecode: corrupt data: invalid character 0x47 at offset 6");
    EXPECT_EQ(strict.produced, 2u);

    DecodeOutcome tolerant = run(c, bytes("3431 4G"), 100, false, false);
    ASSERT_TRUE(tolerant.outcome);
    EXPECT_TRUE(tolerant.outcome->salvaged);
    EXPECT_EQ(text(tolerant.outcome->bytes), "A"); // "41" carried on and decoded
    EXPECT_EQ(tolerant.produced, 3u);

    // A limit error ends the run in tolerant mode too.
    DecodeOutcome limited = run(c, bytes("34313432"), 1, false, false);
    ASSERT_FALSE(limited.outcome);
    EXPECT_EQ(limited.outcome.error(), FilterError::limit_exceeded(1));
}

TEST(Chain, CountedLimitIsSharedByTheFilters) {
    // The first filter yields 60 bytes of RunLength data: a literal run of
    // `run` bytes, the end marker and filler up to 60 bytes.
    const auto input = [](std::size_t run) {
        ByteVector rl{static_cast<std::uint8_t>(run - 1)};
        rl.insert(rl.end(), run, 'q');
        rl.push_back(128);
        rl.resize(60, 'j');
        return *encode(Filter(K::ASCIIHexDecode), {}, rl);
    };
    const Chain c = chain_of({K::ASCIIHexDecode, K::RunLengthDecode});

    DecodeOutcome fits = run(c, input(40), 100, true, true);
    ASSERT_TRUE(fits.outcome) << fits.outcome.error().text();
    EXPECT_EQ(fits.outcome->bytes.size(), 40u);
    EXPECT_EQ(fits.produced, 100u);

    DecodeOutcome over = run(c, input(41), 100, true, true);
    ASSERT_FALSE(over.outcome);
    EXPECT_EQ(over.outcome.error(), FilterError::limit_exceeded(100));
    EXPECT_EQ(over.produced, 60u);

    // Uncounted, each filter has the whole limit.
    EXPECT_TRUE(run(c, input(41), 100, true, false).outcome);

    // Once the chain has produced the limit, the next filter gets nothing.
    const DecodeOutcome none = run(c, input(1), 60, false, true);
    ASSERT_FALSE(none.outcome);
    EXPECT_EQ(none.outcome.error(), FilterError::limit_exceeded(60));
}

TEST(Encode, RefusedKindsAndPredictorErrors) {
    EXPECT_EQ(encode(Filter(K::DCTDecode), {}, bytes("x")).error().text(),
              "unsupported filter: encoding with DCTDecode");
    EXPECT_EQ(encode(Filter::from_name("Foo"), {}, bytes("x")).error().text(),
              "unsupported filter: encoding with Foo");
    Params bad;
    bad.predictor = 7;
    EXPECT_EQ(encode(Filter(K::FlateDecode), bad, bytes("x")).error().text(),
              "unsupported filter: Predictor 7");
    bad.predictor = 2;
    bad.colors = 0;
    EXPECT_EQ(encode(Filter(K::LZWDecode), bad, bytes("x")).error().text(),
              "unsupported filter: invalid Colors 0");
    // The ASCII and RunLength filters ignore their parameters.
    EXPECT_TRUE(encode(Filter(K::RunLengthDecode), bad, bytes("x")));
}

TEST(Encode, EveryEncoderRoundTripsThroughTheChain) {
    ByteVector data;
    for (int i = 0; i < 5000; ++i) data.push_back(static_cast<std::uint8_t>((i * i) % 251 / 3));
    Params png;
    png.predictor = 15;
    png.colors = 3;
    png.columns = 17;
    Params tiff;
    tiff.predictor = 2;
    tiff.bits_per_component = 4;
    tiff.columns = 33;
    Params lzw_late;
    lzw_late.early_change = 0;
    const std::pair<K, Params> cases[] = {
        {K::FlateDecode, {}},    {K::FlateDecode, png},  {K::FlateDecode, tiff},
        {K::LZWDecode, {}},      {K::LZWDecode, png},    {K::LZWDecode, lzw_late},
        {K::ASCIIHexDecode, {}}, {K::ASCII85Decode, {}}, {K::RunLengthDecode, {}},
    };
    for (const auto& [kind, params] : cases) {
        for (std::size_t n : {std::size_t{0}, std::size_t{1}, data.size()}) {
            const ByteSpan input(data.data(), n);
            const auto encoded = encode(Filter(kind), params, input);
            ASSERT_TRUE(encoded);
            const auto decoded = decode({{Filter(kind), params}}, *encoded, 2 * n + 2);
            ASSERT_TRUE(decoded) << Filter(kind).name() << " " << decoded.error().text();
            EXPECT_EQ(*decoded, ByteVector(input.begin(), input.end()))
                << Filter(kind).name() << " n=" << n << " predictor " << params.predictor;
        }
    }
}

} // namespace
} // namespace quillery::filters
