#include "cos/writer.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "cos/parser.hpp"

namespace quillery::cos {
namespace {

std::string bytes_of(const ByteVector& v) {
    return std::string(v.begin(), v.end());
}

Object ref(std::uint32_t num, std::uint16_t gen = 0) {
    return Object(ObjRef{num, gen});
}

struct Case {
    const char* what;
    Object object;
    std::string expected;
};

void expect_all(const std::vector<Case>& cases) {
    for (const Case& c : cases) EXPECT_EQ(serialized(c.object), c.expected) << c.what;
}

TEST(Serialize, ScalarsAndIntegers) {
    expect_all({
        {"null", Object(), "null"},
        {"true", Object(true), "true"},
        {"false", Object(false), "false"},
        {"zero", Object(0), "0"},
        {"negative", Object(-3), "-3"},
        {"positive", Object(612), "612"},
        {"smallest", Object(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808"},
        {"largest", Object(std::numeric_limits<std::int64_t>::max()), "9223372036854775807"},
        {"reference", ref(12), "12 0 R"},
        {"reference gen", ref(4294967295u, 65535), "4294967295 65535 R"},
    });
}

TEST(Serialize, RealsAreShortestPositionalText) {
    const double inf = std::numeric_limits<double>::infinity();
    expect_all({
        {"1.0", Object(1.0), "1"},
        {"0.1", Object(0.1), "0.1"},
        {"-0.0", Object(-0.0), "0"},
        {"0.0", Object(0.0), "0"},
        {"-3.0", Object(-3.0), "-3"},
        {"largest 32-bit", Object(2147483647.0), "2147483647"},
        {"past 32-bit", Object(2147483648.0), "2147483648."},
        {"smallest 32-bit", Object(-2147483648.0), "-2147483648."},
        {"3e9", Object(3000000000.0), "3000000000."},
        {"1e10", Object(1e10), "10000000000."},
        {"1.5e20", Object(1.5e20), "150000000000000000000."},
        {"1e-7", Object(1e-7), "0.0000001"},
        {"0.5", Object(0.5), "0.5"},
        {"-0.25", Object(-0.25), "-0.25"},
        {"612.5", Object(612.5), "612.5"},
        {"fraction past 32-bit", Object(2147483647.5), "2147483647.5"},
        {"no float noise", Object(0.1 + 0.2), "0.30000000000000004"},
        {"123456.789", Object(123456.789), "123456.789"},
        {"1.25e-5", Object(-1.25e-5), "-0.0000125"},
        {"NaN", Object(std::nan("")), "0"},
        {"+inf", Object(inf), "0"},
        {"-inf", Object(-inf), "0"},
    });
    EXPECT_EQ(serialized(Object(1e300)), "1" + std::string(300, '0') + ".");
    EXPECT_EQ(serialized(Object(5e-324)), "0." + std::string(323, '0') + "5");
    EXPECT_EQ(serialized(Object(-std::numeric_limits<double>::max())),
              "-179769313486231570" + std::string(291, '0') + ".");
}

// Every finite double reads back exactly from what is written, in plain
// positional notation.
TEST(Serialize, RealsReadBackExactly) {
    std::mt19937_64 rng(20240611);
    for (int i = 0; i < 20000; ++i) {
        std::uint64_t bits = rng();
        double v;
        std::memcpy(&v, &bits, sizeof v);
        if (!std::isfinite(v)) continue;
        if (i % 2 == 0)
            v = std::ldexp(static_cast<double>(bits % 1000000007) / 1e4, int(i % 80) - 40);
        const std::string text = serialized(Object(v));
        ASSERT_EQ(text.find_first_of("eE"), std::string::npos) << text;
        double back = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), back);
        ASSERT_EQ(ec, std::errc()) << text;
        ASSERT_EQ(end, text.data() + text.size()) << text;
        ASSERT_EQ(back, v) << text;
    }
}

TEST(Serialize, StringsChooseLiteralOrHexadecimal) {
    expect_all({
        {"line feed escaped", Object::string("AB\n"), "(AB\\n)"},
        {"one NUL", Object::string(std::string(1, '\0')), "<00>"},
        {"empty, hex flag", Object::string("", true), "<>"},
        {"empty, literal", Object::string(""), "()"},
        {"hex flag on text", Object::string("abc", true), "<616263>"},
        {"one in four non-text", Object::string("abc\xE9"), "(abc\\351)"},
        {"two in four non-text", Object::string("ab\xE9\xE9"), "<6162E9E9>"},
        {"two in eight stays literal", Object::string("abcdef\x01\x02"), "(abcdef\\001\\002)"},
        {"three in eight is hex", Object::string("abcde\x01\x02\x03"),
         "<616263646501"
         "0203>"},
        {"UTF-16 with mark", Object::string(std::string("\xFE\xFF\0A\0B", 6)), "<FEFF00410042>"},
        {"tab CR LF are text", Object::string("\t\r\n"), "(\\t\\r\\n)"},
        {"BS and FF", Object::string("abcdefgh\b\f"), "(abcdefgh\\b\\f)"},
        {"VT counts as non-text", Object::string("abc\x0B"), "(abc\\013)"},
        {"DEL", Object::string("abc\x7F"), "(abc\\177)"},
        {"parentheses and backslash", Object::string("a(b)c\\"), "(a\\(b\\)c\\\\)"},
        {"unbalanced parenthesis", Object::string("("), "(\\()"},
        {"hex digits upper case", Object::string("\xAB\xCD\xEF", false), "<ABCDEF>"},
    });
}

TEST(Serialize, WritingKeepsTheHexFlag) {
    const Object s = Object::string("abc", true);
    ByteVector out;
    serialize(s, out);
    EXPECT_TRUE(s.as_string()->hex);
}

TEST(Serialize, NamesEscapeDelimitersAndNonPrintingBytes) {
    expect_all({
        {"plain", Object::name("Type"), "/Type"},
        {"slash", Object::name("A/B"), "/A#2FB"},
        {"high byte", Object::name("\x80"), "/#80"},
        {"0xFF", Object::name("\xFF"), "/#FF"},
        {"empty", Object::name(""), "/"},
        {"space", Object::name("Two Words"), "/Two#20Words"},
        {"NUL", Object::name(std::string(1, '\0')), "/#00"},
        {"control", Object::name("\x1F"), "/#1F"},
        {"DEL", Object::name("\x7F"), "/#7F"},
        {"all delimiters", Object::name("#%()/<>[]{}"), "/#23#25#28#29#2F#3C#3E#5B#5D#7B#7D"},
        {"printable punctuation", Object::name("!~.-_;:,@"), "/!~.-_;:,@"},
    });
}

TEST(Serialize, ArraysAndDictionaries) {
    Dict page{{"Type", Object::name("Page")}, {"Parent", ref(3)}};
    Dict nested{{"A", Object(Array{Object(true), Object(false), Object()})}};
    expect_all({
        {"empty array", Object(Array{}), "[]"},
        {"empty dict", Object(Dict{}), "<<>>"},
        {"two references", Object(Array{ref(1), ref(2)}), "[1 0 R 2 0 R]"},
        {"page", Object(page), "<</Type /Page/Parent 3 0 R>>"},
        {"nested", Object(Array{Object(Array{Object(1)}), Object(nested)}),
         "[[1] <</A [true false null]>>]"},
        {"escaped key", Object(Dict{{"A B", Object(1.5)}}), "<</A#20B 1.5>>"},
    });
    ByteVector out;
    write_dict(page, out);
    EXPECT_EQ(bytes_of(out), "<</Type /Page/Parent 3 0 R>>");
}

TEST(Serialize, AppendsWithoutSeparators) {
    ByteVector out = base::to_vector("x");
    serialize(Object(1), out);
    serialize(Object::name("N"), out);
    write_name("M", out);
    EXPECT_EQ(bytes_of(out), "x1/N/M");
}

TEST(Serialize, StreamsCarryTheirRawLength) {
    // An indirect Length is replaced in its position; the data is written as
    // stored, control bytes and CR included.
    const std::string data("\0\xFF\r\n", 4);
    Dict d{{"Filter", Object::name("X")}, {"Length", ref(5)}, {"Other", Object(1)}};
    const Stream s = Stream::from_raw(d, base::to_vector(data));
    EXPECT_EQ(serialized(Object(s)),
              "<</Filter /X/Length 4/Other 1>>\nstream\n" + data + "\nendstream");
    EXPECT_EQ(s.dict, d) << "the stream's own dictionary is not changed";

    // Without Length, the entry is appended.
    const Stream bare = Stream::from_raw(Dict{{"A", Object(1)}}, base::to_vector("abc"));
    EXPECT_EQ(serialized(Object(bare)), "<</A 1/Length 3>>\nstream\nabc\nendstream");

    // A range inside a larger shared buffer writes only its bytes.
    Stream part;
    part.data = Bytes(base::share(base::to_vector("0123456789")), 2, 5);
    EXPECT_EQ(serialized(Object(part)), "<</Length 3>>\nstream\n234\nendstream");

    // A range outside its buffer is no data.
    for (auto [start, end] : {std::pair<std::size_t, std::size_t>{5, 2}, {0, 11}}) {
        Stream bad;
        bad.dict.set("Length", Object(10));
        bad.data = Bytes(base::share(base::to_vector("0123456789")), start, end);
        EXPECT_EQ(serialized(Object(bad)), "<</Length 0>>\nstream\n\nendstream");
    }
}

TEST(Serialize, StreamLengthInAnIndexedDictionaryKeepsItsPosition) {
    Dict d;
    for (int i = 0; i < 40; ++i) d.set("K" + std::to_string(i), Object(i));
    d.set("Length", Object(999));
    d.set("Z", Object(0));
    ASSERT_TRUE(d.has_index());
    const std::string text = serialized(Object(Stream::from_raw(d, base::to_vector("ab"))));
    EXPECT_NE(text.find("/K39 39/Length 2/Z 0>>"), std::string::npos) << text;
}

TEST(WriteIndirect, FramesTheObjectWithLineFeeds) {
    ByteVector out;
    write_indirect(7, 0, Object(), out);
    EXPECT_EQ(bytes_of(out), "7 0 obj\nnull\nendobj\n");
    EXPECT_EQ(out.size(), 20u);

    out = base::to_vector("%head\n");
    write_indirect(12, 3, Object(Stream::from_raw(Dict{}, base::to_vector("q"))), out);
    EXPECT_EQ(bytes_of(out), "%head\n12 3 obj\n<</Length 1>>\nstream\nq\nendstream\nendobj\n");
    EXPECT_EQ(bytes_of(out).find('\r'), std::string::npos);
}

TEST(PdfDate, UtcCalendarDates) {
    struct DateCase {
        std::int64_t seconds;
        const char* expected;
    };
    const DateCase cases[] = {
        {0, "D:19700101000000Z"},
        {1700000000, "D:20231114221320Z"},
        {-1, "D:19691231235959Z"},
        {951782400, "D:20000229000000Z"},     // leap day of a 400-year leap year
        {4107542399, "D:21000228235959Z"},    // 2100 is no leap year
        {253402300800, "D:100000101000000Z"}, // a five-digit year
        {-62167219200, "D:00000101000000Z"},  // year 0
        {-62167219201, "D:-0011231235959Z"},  // the sign stays within four places
        {std::numeric_limits<std::int64_t>::max(), "D:2922770265961204153007Z"},
        {std::numeric_limits<std::int64_t>::min(), "D:-2922770226570127082952Z"},
    };
    for (const DateCase& c : cases) EXPECT_EQ(pdf_date(c.seconds), c.expected) << c.seconds;
}

// ---- round trip through the parser ----

// Random objects of every variant but Stream, with every byte value in names
// and strings and doubles across the whole range.
class RandomObjects {
public:
    explicit RandomObjects(std::uint64_t seed)
        : rng_(seed) {}

    Object any(int depth) {
        const int kind = static_cast<int>(below(depth > 0 ? 10 : 8));
        switch (kind) {
        case 0: return Object();
        case 1: return Object(below(2) == 1);
        case 2: return Object(static_cast<std::int64_t>(rng_()) >> below(64));
        case 3: return Object(real());
        case 4: return Object::string(bytes(below(12)), below(4) == 0);
        case 5: return Object::name(bytes(below(8)));
        case 6:
            return Object(
                ObjRef{static_cast<std::uint32_t>(rng_()), static_cast<std::uint16_t>(rng_())});
        case 7: return Object(static_cast<double>(static_cast<std::int32_t>(rng_())));
        case 8: {
            Array a;
            for (std::uint64_t i = below(5); i > 0; --i) a.push_back(any(depth - 1));
            return Object(std::move(a));
        }
        default: {
            Dict d;
            for (std::uint64_t i = below(5); i > 0; --i) d.set(bytes(below(6)), any(depth - 1));
            return Object(std::move(d));
        }
        }
    }

    std::string bytes(std::uint64_t n) {
        std::string out;
        for (std::uint64_t i = 0; i < n; ++i) {
            // Mostly printable text, sometimes any byte.
            out.push_back(static_cast<char>(below(3) == 0 ? rng_() : 0x20 + below(0x5F)));
        }
        return out;
    }

private:
    std::uint64_t below(std::uint64_t n) { return rng_() % n; }

    double real() {
        switch (below(4)) {
        case 0: {
            const std::uint64_t bits = rng_();
            double v;
            std::memcpy(&v, &bits, sizeof v);
            return v; // NaN and infinities included
        }
        case 1: return static_cast<double>(static_cast<std::int64_t>(rng_() >> below(64)));
        case 2:
            return static_cast<double>(static_cast<std::int64_t>(rng_() % 2000001) - 1000000) /
                   1000;
        default:
            return std::ldexp(static_cast<double>(rng_() >> 11),
                              static_cast<int>(below(120)) - 100);
        }
    }

    std::mt19937_64 rng_;
};

// What a reader gets back from the written text: numbers by value (a real
// written as an integer reads as an Integer; NaN and infinities as 0),
// strings by their bytes whichever form was written, the rest exactly.
void expect_same_value(const Object& written, const Object& read, const std::string& where) {
    if (const auto* r = std::get_if<double>(&written.variant())) {
        const double expected = std::isfinite(*r) ? *r : 0.0;
        ASSERT_TRUE(read.as_f64().has_value()) << where;
        EXPECT_EQ(*read.as_f64(), expected) << where;
        const bool integral =
            std::trunc(expected) == expected && std::fabs(expected) <= 2147483647.0;
        EXPECT_EQ(read.type(), integral ? Object::Type::Integer : Object::Type::Real) << where;
        return;
    }
    ASSERT_EQ(written.type(), read.type()) << where;
    if (const PdfString* s = written.as_string()) {
        EXPECT_EQ(s->content, read.as_string()->content) << where;
        if (s->hex) {
            EXPECT_TRUE(read.as_string()->hex) << where;
        }
    } else if (const Array* a = written.as_array()) {
        const Array& b = *read.as_array();
        ASSERT_EQ(a->size(), b.size()) << where;
        for (std::size_t i = 0; i < a->size(); ++i) {
            expect_same_value((*a)[i], b[i], where + "[" + std::to_string(i) + "]");
        }
    } else if (const Dict* d = written.as_dict()) {
        const Dict& e = *read.as_dict();
        ASSERT_EQ(d->size(), e.size()) << where;
        for (std::size_t i = 0; i < d->size(); ++i) {
            EXPECT_EQ(d->entries()[i].first, e.entries()[i].first) << where;
            expect_same_value(d->entries()[i].second, e.entries()[i].second,
                              where + "/" + d->entries()[i].first);
        }
    } else {
        EXPECT_EQ(written, read) << where;
    }
}

TEST(SerializeRoundTrip, ParsingWhatIsWrittenGivesTheSameObject) {
    RandomObjects gen(7);
    for (int i = 0; i < 3000; ++i) {
        const Object object = gen.any(4);
        const std::string text = serialized(object);
        Lexer lexer(base::as_span(text));
        const auto parsed = lexer.object();
        ASSERT_TRUE(parsed) << text << ": " << parsed.error().text();
        EXPECT_EQ(lexer.position(), text.size()) << text;
        expect_same_value(object, *parsed, text);
        // Writing what was read gives the same bytes again.
        EXPECT_EQ(serialized(*parsed), text);
        if (::testing::Test::HasFailure()) return;
    }
}

TEST(SerializeRoundTrip, IndirectStreamsReadBackWithTheirExactData) {
    RandomObjects gen(11);
    for (int i = 0; i < 300; ++i) {
        std::string data = gen.bytes(static_cast<std::uint64_t>(i));
        if (i % 7 == 0) data += "\nendstream\r\nendobj";
        Dict dict{{"Length", Object(ObjRef{9, 0})}, {"Filter", Object::name("FlateDecode")}};
        const Stream stream = Stream::from_raw(dict, base::to_vector(data));
        ByteVector out;
        write_indirect(42, 1, Object(stream), out);
        const auto parsed = parse_indirect_in(out, nullptr, 0, {}, nullptr);
        ASSERT_TRUE(parsed) << parsed.error().text();
        EXPECT_EQ(parsed->ref, (ObjRef{42, 1}));
        const Stream* back = parsed->object.as_stream();
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->data.chars(), data);
        EXPECT_EQ(back->dict.integer("Length"), static_cast<std::int64_t>(data.size()));
        EXPECT_EQ(back->dict.entries()[0].first, "Length");
        EXPECT_EQ(back->dict.name("Filter"), "FlateDecode");
    }
}

} // namespace
} // namespace quillery::cos
