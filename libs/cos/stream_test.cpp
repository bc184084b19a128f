#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cos/object.hpp"

namespace quillery::cos {
namespace {

using filters::Filter;
using filters::FilterError;
using filters::Params;
using Kind = Filter::Kind;

Object name(std::string_view n) {
    return Object::name(n);
}

Stream stream_of(Dict dict, std::string_view data) {
    return Stream::from_raw(std::move(dict), base::to_vector(data));
}

std::string text(const ByteVector& v) {
    return std::string(v.begin(), v.end());
}

std::string hex_of(std::string_view bytes) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : bytes) {
        out.push_back(digits[static_cast<std::uint8_t>(c) >> 4]);
        out.push_back(digits[static_cast<std::uint8_t>(c) & 15]);
    }
    return out;
}

Params predictor(std::int64_t p) {
    Params params;
    params.predictor = p;
    return params;
}

// ---- reading the filter list ----

TEST(StreamFilters, ReadsNamesAndParametersByPosition) {
    Params colours;
    colours.colors = 3;
    colours.bits_per_component = 16;
    colours.early_change = 0;
    Params saturated;
    saturated.columns = std::numeric_limits<std::int64_t>::max();

    const Stream parm_stream = stream_of(Dict{{"Predictor", Object(12)}}, "");

    struct Case {
        const char* what;
        Dict dict;
        filters::Chain expected;
    };
    const std::vector<Case> cases = {
        {"no /Filter", Dict{}, {}},
        {"not a name", Dict{{"Filter", Object(5)}}, {}},
        {"one name", Dict{{"Filter", name("FlateDecode")}}, {{Filter(Kind::FlateDecode), {}}}},
        {"abbreviation", Dict{{"Filter", name("AHx")}}, {{Filter(Kind::ASCIIHexDecode), {}}}},
        {"non-names dropped, parameters by name position",
         Dict{{"Filter", Object(Array{name("FlateDecode"), Object(5), name("ASCIIHexDecode")})},
              {"DecodeParms", Object(Array{Object(Dict{{"Predictor", Object(12)}}),
                                           Object(Dict{{"Predictor", Object(2)}})})}},
         {{Filter(Kind::FlateDecode), predictor(12)},
          {Filter(Kind::ASCIIHexDecode), predictor(2)}}},
        {"Crypt alone", Dict{{"Filter", name("Crypt")}}, {}},
        {"Crypt keeps its parameter position",
         Dict{{"Filter", Object(Array{name("Crypt"), name("FlateDecode")})},
              {"DecodeParms", Object(Array{Object(Dict{{"Name", name("Identity")}}),
                                           Object(Dict{{"Predictor", Object(12)}})})}},
         {{Filter(Kind::FlateDecode), predictor(12)}}},
        {"whole reals count, fractional ones do not",
         Dict{{"Filter", name("FlateDecode")},
              {"DecodeParms", Object(Dict{{"Predictor", Object(12.0)}, {"Columns", Object(4.5)}})}},
         {{Filter(Kind::FlateDecode), predictor(12)}}},
        {"other parameters",
         Dict{{"Filter", name("LZWDecode")},
              {"DecodeParms", Object(Dict{{"Colors", Object(3)},
                                          {"BitsPerComponent", Object(16)},
                                          {"EarlyChange", Object(0)},
                                          {"Predictor", name("Up")}})}},
         {{Filter(Kind::LZWDecode), colours}}},
        {"huge real saturates",
         Dict{{"Filter", name("FlateDecode")},
              {"DecodeParms", Object(Dict{{"Columns", Object(1e300)}})}},
         {{Filter(Kind::FlateDecode), saturated}}},
        {"a single stream as /DecodeParms is ignored",
         Dict{{"Filter", name("FlateDecode")}, {"DecodeParms", Object(parm_stream)}},
         {{Filter(Kind::FlateDecode), {}}}},
        {"a stream inside the array counts",
         Dict{{"Filter", Object(Array{name("FlateDecode")})},
              {"DecodeParms", Object(Array{Object(parm_stream)})}},
         {{Filter(Kind::FlateDecode), predictor(12)}}},
        {"null and missing array elements give defaults",
         Dict{{"Filter", Object(Array{name("Fl"), name("Fl")})},
              {"DecodeParms", Object(Array{Object()})}},
         {{Filter(Kind::FlateDecode), {}}, {Filter(Kind::FlateDecode), {}}}},
        {"unknown names are kept", Dict{{"Filter", name("Foo")}}, {{Filter::other("Foo"), {}}}},
    };
    for (const Case& c : cases) {
        const Stream s = stream_of(c.dict, "");
        EXPECT_EQ(s.filters(), c.expected) << c.what;
    }
}

TEST(StreamFilters, ReadableOnlyForNamesOrArraysOfNames) {
    struct Case {
        const char* what;
        std::optional<Object> filter;
        bool readable;
    };
    const std::vector<Case> cases = {
        {"absent", std::nullopt, true},
        {"null", Object(), true},
        {"name", name("FlateDecode"), true},
        {"empty array", Object(Array{}), true},
        {"array of names", Object(Array{name("A85"), name("Fl")}), true},
        {"array with a number", Object(Array{name("FlateDecode"), Object(5), name("AHx")}), false},
        {"number", Object(5), false},
        {"reference", Object(ObjRef{4, 0}), false},
        {"string", Object::string("FlateDecode"), false},
        {"dictionary", Object(Dict{}), false},
    };
    for (const Case& c : cases) {
        Dict d;
        if (c.filter) d.set("Filter", *c.filter);
        const Stream s = stream_of(d, "");
        const auto r = s.readable_filters();
        EXPECT_EQ(r.has_value(), c.readable) << c.what;
        if (r) {
            EXPECT_EQ(*r, s.filters()) << c.what;
        } else {
            EXPECT_EQ(r.error().kind(), FilterError::Kind::Unsupported) << c.what;
            EXPECT_EQ(r.error().detail(), "/Filter is not a name or an array of names") << c.what;
        }
    }
}

// ---- constructors ----

TEST(StreamConstruction, FromRawOwnsAFreshBufferAndKeepsTheDictionary) {
    const Dict d{{"Type", name("XObject")}};
    const Stream s = Stream::from_raw(d, base::to_vector("hello"));
    EXPECT_EQ(s.dict, d) << "no /Length is set";
    ASSERT_TRUE(s.data.buffer);
    EXPECT_EQ(s.data.start, 0u);
    EXPECT_EQ(s.data.end, 5u);
    EXPECT_EQ(s.data.buffer->size(), 5u);
    EXPECT_EQ(s.data.chars(), "hello");

    const Stream copy = s;
    EXPECT_EQ(copy.data.buffer, s.data.buffer) << "a copy shares the data";
}

TEST(StreamConstruction, FlateReplacesTheFilterInPlaceAndDropsParameters) {
    const std::string data = "BT /F1 12 Tf (hello) Tj ET\n" + std::string(500, 'x');
    Dict d{{"Filter", name("LZWDecode")},
           {"Length", Object(7)},
           {"DecodeParms", Object(Dict{{"EarlyChange", Object(0)}})},
           {"Subtype", name("Form")}};
    const Stream s = Stream::flate(d, base::as_span(data));
    ASSERT_EQ(s.dict.size(), 3u);
    EXPECT_EQ(s.dict.entries()[0].first, "Filter");
    EXPECT_EQ(s.dict.name("Filter"), "FlateDecode");
    EXPECT_FALSE(s.dict.contains("DecodeParms"));
    EXPECT_EQ(s.dict.integer("Length"), 7) << "Length is the writer's business";
    EXPECT_EQ(s.data.start, 0u);
    EXPECT_LT(s.data.size(), data.size());
    const auto decoded = s.decoded_strict();
    ASSERT_TRUE(decoded) << decoded.error().text();
    EXPECT_EQ(text(*decoded), data);

    const Stream fresh = Stream::flate(Dict{{"A", Object(1)}}, base::as_span(data));
    EXPECT_EQ(fresh.dict.entries().back().first, "Filter") << "appended when absent";
}

// ---- decoding entry points ----

TEST(StreamDecoding, StreamsWithoutFiltersCopyTheirDataUnderTheLimit) {
    const Stream none = stream_of(Dict{}, "12345");
    const Stream crypt = stream_of(Dict{{"Filter", name("Crypt")}}, "12345");
    for (const Stream* s : {&none, &crypt}) {
        EXPECT_EQ(text(s->decoded_strict().value()), "12345");
        EXPECT_EQ(text(s->decoded_within(5).value()), "12345");
        const auto refused = s->decoded_within(4);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().text(),
                  "stream data could not be decoded: decoded output exceeds the limit of 4 bytes");

        const CountedDecode ok = s->decoded_within_counted(5);
        ASSERT_TRUE(ok.result);
        EXPECT_EQ(ok.produced, 5u);
        const CountedDecode over = s->decoded_strict_within_counted(4);
        ASSERT_FALSE(over.result);
        EXPECT_EQ(over.result.error(), FilterError::limit_exceeded(4));
        EXPECT_EQ(over.produced, 0u);
    }

    const auto zero = stream_of(Dict{}, "x").decoded_within(0);
    ASSERT_FALSE(zero);
    EXPECT_EQ(zero.error().text(),
              "stream data could not be decoded: decoded output exceeds the limit of 0 bytes");
    const auto empty = stream_of(Dict{}, "").decoded_within(0);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
}

TEST(StreamDecoding, UnreadableOrRefusedFiltersAreDecodeErrors) {
    const Stream bad = stream_of(Dict{{"Filter", Object(5)}}, "abc");
    const auto r = bad.decoded_strict();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), CosError::Kind::Decode);
    EXPECT_EQ(r.error().text(), "stream data could not be decoded: unsupported filter: /Filter is "
                                "not a name or an array of names");
    const CountedDecode counted = bad.decoded_within_counted(100);
    ASSERT_FALSE(counted.result);
    EXPECT_EQ(counted.result.error().kind(), FilterError::Kind::Unsupported);
    EXPECT_EQ(counted.produced, 0u);

    const Stream image = stream_of(Dict{{"Filter", name("DCT")}}, "\xFF\xD8");
    const auto img = image.decoded_within(100);
    ASSERT_FALSE(img);
    EXPECT_EQ(img.error().text(),
              "stream data could not be decoded: unsupported filter: DCTDecode");
}

TEST(StreamDecoding, StrictFailsOnCorruptDataWhereTolerantKeepsThePartialOutput) {
    const Stream s = stream_of(Dict{{"Filter", name("ASCIIHexDecode")}}, "6162zz");
    const std::string corrupt =
        "stream data could not be decoded: ASCIIHexDecode: corrupt data: invalid character 0x7a "
        "at offset 4";

    EXPECT_EQ(s.decoded_strict().error().text(), corrupt);
    EXPECT_EQ(s.decoded_strict_within(100).error().text(), corrupt);
    EXPECT_EQ(s.decoded_first_filter_strict(100).error().text(), corrupt);
    EXPECT_EQ(text(s.decoded_within(100).value()), "ab");

    const CountedDecode tolerant = s.decoded_within_counted(100);
    ASSERT_TRUE(tolerant.result);
    EXPECT_EQ(text(*tolerant.result), "ab");
    EXPECT_EQ(tolerant.produced, 2u);
    const CountedDecode strict = s.decoded_strict_within_counted(100);
    ASSERT_FALSE(strict.result);
    EXPECT_EQ(strict.result.error().kind(), FilterError::Kind::Corrupt);
    EXPECT_EQ(strict.produced, 2u) << "the partial output is counted";
}

// Two ASCIIHex layers over 30 bytes: the first produces 60 bytes, the second
// 30, so the chain does 90 bytes of work for a 30-byte result.
Stream two_layers() {
    const std::string inner(30, 'A');
    return stream_of(Dict{{"Filter", Object(Array{name("AHx"), name("AHx")})}},
                     hex_of(hex_of(inner)));
}

TEST(StreamDecoding, CountedEntryPointsLimitTheWorkOfTheWholeChain) {
    const Stream s = two_layers();
    EXPECT_EQ(text(s.decoded_strict().value()), std::string(30, 'A'));
    EXPECT_EQ(text(s.decoded_within(60).value()), std::string(30, 'A')) << "each filter <= 60";

    // Counted: the second filter may produce only 80 - 60 = 20 bytes, and the
    // error names the caller's limit.
    const auto counted = s.decoded_strict_within(80);
    ASSERT_FALSE(counted);
    EXPECT_EQ(counted.error().text(),
              "stream data could not be decoded: decoded output exceeds the limit of 80 bytes");
    EXPECT_TRUE(s.decoded_strict_within(90).has_value());

    const CountedDecode ok = s.decoded_within_counted(90);
    ASSERT_TRUE(ok.result);
    EXPECT_EQ(ok.produced, 90u);
    const CountedDecode over = s.decoded_within_counted(89);
    ASSERT_FALSE(over.result);
    EXPECT_EQ(over.result.error(), FilterError::limit_exceeded(89));
}

TEST(StreamDecoding, FirstFilterOnlyTakesOffOneLayer) {
    const Stream s = two_layers();
    const auto first = s.decoded_first_filter_strict(1000);
    ASSERT_TRUE(first) << first.error().text();
    EXPECT_EQ(text(*first), hex_of(std::string(30, 'A')));
    EXPECT_FALSE(s.decoded_first_filter_strict(59).has_value());

    // Crypt is not a layer: the first filter is the first one that runs.
    const Stream crypt =
        stream_of(Dict{{"Filter", Object(Array{name("Crypt"), name("AHx"), name("AHx")})}},
                  hex_of(hex_of("z")));
    EXPECT_EQ(text(crypt.decoded_first_filter_strict(100).value()), hex_of("z"));
}

TEST(StreamDecoding, InvalidRangeReadsAsEmptyData) {
    Stream s;
    s.data = Bytes(base::share(base::to_vector("abc")), 2, 1);
    const auto r = s.decoded_within(0);
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->empty());
    s.data = Bytes(base::share(base::to_vector("abc")), 1, 4);
    EXPECT_TRUE(s.decoded_strict().value().empty());
}

// No caller can raise the limit past 1 GiB.
TEST(StreamDecoding, NoDecodePassesOneGibibyte) {
    const auto buffer = base::share(ByteVector(max_decoded_size + 1));
    Stream s;
    s.data = Bytes(buffer, 0, buffer->size());
    const std::string over =
        "stream data could not be decoded: decoded output exceeds the limit of 1073741824 bytes";
    EXPECT_EQ(s.decoded_strict().error().text(), over);
    EXPECT_EQ(s.decoded_within(std::numeric_limits<std::uint64_t>::max()).error().text(), over);
    const CountedDecode counted = s.decoded_within_counted(max_decoded_size + 5);
    ASSERT_FALSE(counted.result);
    EXPECT_EQ(counted.result.error(), FilterError::limit_exceeded(max_decoded_size));
}

} // namespace
} // namespace quillery::cos
