#include "cos/parser.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace quillery::cos {
namespace {

using base::as_span;

CosResult<Object> parse(std::string_view text) {
    Lexer lex(as_span(text));
    return lex.object();
}

Object parse_ok(std::string_view text) {
    auto r = parse(text);
    EXPECT_TRUE(r.has_value()) << text << ": " << (r ? "" : r.error().text());
    return r ? std::move(*r) : Object();
}

// ---- byte classes, tokens, keywords ----

TEST(ByteClasses, WhiteDelimiterRegularPartitionAllBytes) {
    for (int b = 0; b < 256; ++b) {
        const auto u = static_cast<std::uint8_t>(b);
        const int classes = int(is_white(u)) + int(is_delimiter(u)) + int(is_regular(u));
        EXPECT_EQ(classes, 1) << b;
    }
    for (std::uint8_t w : {0x00, 0x09, 0x0A, 0x0C, 0x0D, 0x20}) EXPECT_TRUE(is_white(w));
    for (char d : std::string_view("()<>[]{}/%")) EXPECT_TRUE(is_delimiter(d));
    EXPECT_TRUE(is_regular(0x0B)); // vertical tab is not white space here
    EXPECT_TRUE(is_regular(0x80));
    EXPECT_TRUE(is_regular(0xFF));
}

TEST(Lexer, TokenIsTheRunOfRegularBytesWithoutSkipping) {
    Lexer lex(as_span("abc(def"));
    EXPECT_EQ(lex.token(), "abc");
    EXPECT_EQ(lex.position(), 3u);
    EXPECT_EQ(lex.token(), "");
    EXPECT_EQ(lex.position(), 3u);
    Lexer spaced(as_span(" x"));
    EXPECT_EQ(spaced.token(), "");
}

TEST(Lexer, SkipWhitePassesCommentsUpToTheLineEnd) {
    const std::string_view text(" \t% a comment\r\n\0%x\nz", 20);
    Lexer lex(as_span(text));
    lex.skip_white();
    EXPECT_EQ(lex.position(), 19u);
    Lexer tail(as_span("  % runs to the end"));
    tail.skip_white();
    EXPECT_TRUE(tail.at_end());
}

TEST(Lexer, EatKeywordNeedsABoundaryAndKeepsTheSkipOnFailure) {
    struct Case {
        std::string_view text;
        bool eaten;
        std::size_t position;
    };
    const Case cases[] = {
        {"obj", true, 3},     {"  obj ", true, 5}, {"obj/", true, 3}, {"% c\nobj", true, 7},
        {"  objx", false, 2}, {"  ob", false, 2},  {"", false, 0},    {"obj(", true, 3},
    };
    for (const Case& c : cases) {
        Lexer lex(as_span(c.text));
        EXPECT_EQ(lex.eat_keyword("obj"), c.eaten) << c.text;
        EXPECT_EQ(lex.position(), c.position) << c.text;
    }
}

TEST(Lexer, PositionIsClampedToTheEnd) {
    Lexer lex(as_span("abc"), 99);
    EXPECT_EQ(lex.position(), 3u);
    lex.set_position(1000);
    EXPECT_EQ(lex.position(), 3u);
}

// ---- simple objects ----

TEST(Parser, KeywordsAndIntegers) {
    EXPECT_EQ(parse_ok("true"), Object(true));
    EXPECT_EQ(parse_ok("false"), Object(false));
    EXPECT_EQ(parse_ok("  null"), Object());
    EXPECT_EQ(parse_ok("42"), Object(42));
    EXPECT_EQ(parse_ok("-17"), Object(-17));
    EXPECT_EQ(parse_ok("+5"), Object(5));
    EXPECT_EQ(parse_ok("++5"), Object(5));
    EXPECT_EQ(parse_ok("--3"), Object(-3));
    EXPECT_EQ(parse_ok("-0"), Object(0));
    EXPECT_EQ(parse_ok("9223372036854775807"), Object(std::numeric_limits<std::int64_t>::max()));
    EXPECT_EQ(parse_ok("-9223372036854775808"), Object(std::numeric_limits<std::int64_t>::min()));
}

TEST(Parser, RealsFollowTheTolerantNumberSyntax) {
    struct Case {
        std::string_view text;
        double value;
    };
    const Case cases[] = {
        {"1.5", 1.5},
        {"-.5", -0.5},
        {".", 0.0},
        {"-.", 0.0},
        {"1.", 1.0},
        {"1.5.3", 1.5},
        {"+1.25", 1.25},
        {"++.5", 0.5},
        {"--.5", -0.5},
        {"1.5e3", 1500.0},
        {"1.5E-1", 0.15},
        {"1.5e", 1.5},
        {"1.5e+", 1.5},
        {".e5", 0.0},
        {"2.5abc", 2.5},
        {"1e5", 100000.0}, // no point: not an integer, so a real
        {"1E+2", 100.0},
        {"12345678901234567890", 12345678901234567890.0}, // overflows int64
        {"-12345678901234567890", -12345678901234567890.0},
    };
    for (const Case& c : cases) {
        const Object o = parse_ok(c.text);
        ASSERT_EQ(o.type(), Object::Type::Real) << c.text;
        EXPECT_DOUBLE_EQ(*o.as_f64(), c.value) << c.text;
    }
}

TEST(Parser, RealsOutOfRangeBecomeInfinityOrZero) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        std::string text;
        double value;
    };
    const Case cases[] = {
        {"1e400", inf},
        {"-1e400", -inf},
        {"1.0e400", inf},
        {"-1.0e99999999999999999999", -inf},
        {"1" + std::string(400, '0') + ".0", inf},
        {"1" + std::string(400, '0'), inf}, // an integer too long for any type
        {"1e-400", 0.0},
        {"-1.0e-400", -0.0},
        {"0." + std::string(400, '0') + "1", 0.0},
        {"0.0e99999", 0.0},
        {"-inf", -inf},
        {"+Infinity", inf},
        {"-INF", -inf},
    };
    for (const Case& c : cases) {
        const Object o = parse_ok(c.text);
        ASSERT_EQ(o.type(), Object::Type::Real) << c.text;
        const double v = *o.as_f64();
        EXPECT_EQ(v, c.value) << c.text;
        EXPECT_EQ(std::signbit(v), std::signbit(c.value)) << c.text;
    }
    const Object nan = parse_ok("-nan");
    ASSERT_EQ(nan.type(), Object::Type::Real);
    EXPECT_TRUE(std::isnan(*nan.as_f64()));
}

TEST(Parser, BadNumbersReportTheQuotedToken) {
    struct Case {
        std::string_view text;
        std::string message;
        std::size_t offset;
    };
    const Case cases[] = {
        {"+", "bad number \"+\"", 0},          {"-", "bad number \"-\"", 0},
        {" 12abc", "bad number \"12abc\"", 1}, {"---3", "bad number \"---3\"", 0},
        {"-+5", "bad number \"-+5\"", 0},      {"1e", "bad number \"1e\"", 0},
        {"0x10", "bad number \"0x10\"", 0},    {"5\xc3\xa9", "bad number \"5\xc3\xa9\"", 0},
        {"5\xff ", "bad number", 2}, // not UTF-8: offset just after the token
    };
    for (const Case& c : cases) {
        const auto r = parse(c.text);
        ASSERT_FALSE(r.has_value()) << c.text;
        EXPECT_EQ(r.error().kind(), CosError::Kind::Syntax);
        EXPECT_EQ(r.error().message(), c.message) << c.text;
        EXPECT_EQ(r.error().offset(), c.offset) << c.text;
    }
}

// ---- references ----

TEST(Parser, ReferencesNeedTwoDigitTokensAndR) {
    const Object arr = parse_ok("[1 2 R]");
    ASSERT_NE(arr.as_array(), nullptr);
    ASSERT_EQ(arr.as_array()->size(), 1u);
    EXPECT_EQ((*arr.as_array())[0], Object(ObjRef{1, 2}));

    const Object two = parse_ok("[1 2]");
    EXPECT_EQ(two, Object(Array{Object(1), Object(2)}));

    EXPECT_EQ(parse_ok("1 % comment\n 0 R"), Object(ObjRef{1, 0}));
    EXPECT_EQ(parse_ok("1 70000 R"), Object(ObjRef{1, 65535}));
    EXPECT_EQ(parse_ok("1 99999999999 R"), Object(ObjRef{1, 0})); // gen beyond 32 bits
    EXPECT_EQ(parse_ok("4294967295 0 R"), Object(ObjRef{4294967295u, 0}));
    EXPECT_EQ(parse_ok("[1 0 R/Name]"), Object(Array{Object(ObjRef{1, 0}), Object::name("Name")}));
}

TEST(Parser, IntegersStayIntegersWhenNoReferenceFollows) {
    struct Case {
        std::string_view text;
        std::int64_t value;
        std::size_t position;
    };
    const Case cases[] = {
        {"1 2 obj", 1, 1}, {"1 2 Rx", 1, 1}, {"1 2R", 1, 1},
        {"1 2.0 R", 1, 1}, {"1 +2 R", 1, 1}, {"4294967296 0 R", 4294967296, 10},
        {"12 /R", 12, 2},  {"7", 7, 1},
    };
    for (const Case& c : cases) {
        Lexer lex(as_span(c.text));
        const auto r = lex.object();
        ASSERT_TRUE(r.has_value()) << c.text;
        EXPECT_EQ(*r, Object(c.value)) << c.text;
        EXPECT_EQ(lex.position(), c.position) << c.text;
    }
}

TEST(Parser, NegativeNumberIsNeverFollowedUp) {
    Lexer lex(as_span("-5 0 R"));
    EXPECT_EQ(*lex.object(), Object(-5));
    EXPECT_EQ(*lex.object(), Object(0));
    const auto r = lex.object();
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message(), "unexpected keyword \"R\"");
    EXPECT_EQ(r.error().offset(), 5u);
}

// ---- strings and names ----

TEST(Parser, LiteralStrings) {
    struct Case {
        std::string_view text;
        std::string_view bytes;
    };
    const Case cases[] = {
        {"(a(b)c)", "a(b)c"},
        {"()", ""},
        {"(a\\\nb)", "ab"},
        {"(a\\\r\nb)", "ab"},
        {"(a\\\rb)", "ab"},
        {"(\\101)", "A"},
        {"(\\777)", "\xff"},
        {"(\\0053)", std::string_view("\x05"
                                      "3",
                                      2)},
        {"(\\18)", std::string_view("\x01"
                                    "8",
                                    2)},
        {"(a\r\nb)", "a\nb"},
        {"(a\rb)", "a\nb"},
        {"(a\nb)", "a\nb"},
        {"(\\n\\r\\t\\b\\f\\(\\)\\\\\\q)", "\n\r\t\b\f()\\q"},
        {"(\\))", ")"},
        {std::string_view("(\xff\x00)", 4), std::string_view("\xff\x00", 2)},
    };
    for (const Case& c : cases) {
        const Object o = parse_ok(c.text);
        ASSERT_NE(o.as_string(), nullptr) << c.text;
        EXPECT_EQ(o.as_string()->content, c.bytes) << c.text;
        EXPECT_FALSE(o.as_string()->hex);
    }
}

TEST(Parser, HexStrings) {
    struct Case {
        std::string_view text;
        std::string_view bytes;
    };
    const Case cases[] = {
        {"<41 4>", "\x41\x40"}, {"<>", ""},      {"<6162\n63>", "abc"},
        {"<aB>", "\xab"},       {"<7>", "\x70"},
    };
    for (const Case& c : cases) {
        const Object o = parse_ok(c.text);
        ASSERT_NE(o.as_string(), nullptr) << c.text;
        EXPECT_EQ(o.as_string()->content, c.bytes) << c.text;
        EXPECT_TRUE(o.as_string()->hex);
    }
    EXPECT_NE(parse_ok("(abc)"), parse_ok("<616263>")); // the form is part of the object
}

TEST(Parser, NamesDecodeHexEscapes) {
    struct Case {
        std::string_view text;
        std::string_view name;
        std::size_t position;
    };
    const Case cases[] = {
        {"/A#20B", "A B", 6},
        {"/A#2", "A#2", 4},
        {"/A#2 ", "A#2", 4},
        {"/A#zz", "A#zz", 5},
        {"/#00", std::string_view("\0", 1), 4},
        {"/A#4a#4A", "AJJ", 8},
        {"/ab/cd", "ab", 3},
        {"/]", "", 1},
        {"/", "", 1},
        {"/\xc3\xa9", "\xc3\xa9", 3},
    };
    for (const Case& c : cases) {
        Lexer lex(as_span(c.text));
        const auto r = lex.object();
        ASSERT_TRUE(r.has_value()) << c.text;
        EXPECT_EQ(r->as_name(), c.name) << c.text;
        EXPECT_EQ(lex.position(), c.position) << c.text;
    }
}

// ---- arrays and dictionaries ----

TEST(Parser, ArraysHoldEveryKindOfObject) {
    const Object o = parse_ok("[1 2.5 (s) <61> /N [true] << /K null >> 3 0 R]");
    const Array want{
        Object(1),
        Object(2.5),
        Object::string("s"),
        Object::string("a", true),
        Object::name("N"),
        Object(Array{Object(true)}),
        Object(Dict{{"K", Object()}}),
        Object(ObjRef{3, 0}),
    };
    EXPECT_EQ(o, Object(want));
    EXPECT_EQ(parse_ok("[]"), Object(Array{}));
    EXPECT_EQ(parse_ok("[%c]\n]"), Object(Array{}));
}

TEST(Parser, DictionariesToleranceForMissingValuesRepeatsAndJunk) {
    EXPECT_EQ(parse_ok("<</A>>"), Object(Dict{{"A", Object()}}));
    EXPECT_EQ(parse_ok("<< /A >>"), Object(Dict{{"A", Object()}}));
    EXPECT_EQ(parse_ok("<</A 1 /A 2>>"), Object(Dict{{"A", Object(2)}}));
    EXPECT_EQ(parse_ok("<<5 /A 1>>"), Object(Dict{{"A", Object(1)}}));
    EXPECT_EQ(parse_ok("<< ) ] (x) [1] /A 1 >>"), Object(Dict{{"A", Object(1)}}));
    EXPECT_EQ(parse_ok("<</A 1 foo /B 2>>"), Object(Dict{{"A", Object(1)}, {"B", Object(2)}}));
    EXPECT_EQ(parse_ok("<< > /A 1 >>"), Object(Dict{{"A", Object(1)}}));

    // A repeated key keeps its first position and takes the later value.
    const Object d = parse_ok("<</B 2 /A 1 /B 3>>");
    ASSERT_NE(d.as_dict(), nullptr);
    ASSERT_EQ(d.as_dict()->size(), 2u);
    EXPECT_EQ(d.as_dict()->entries()[0].first, "B");
    EXPECT_EQ(d.as_dict()->entries()[0].second, Object(3));

    // A key followed by a name: the name is the value.
    EXPECT_EQ(parse_ok("<</Type/Page>>"), Object(Dict{{"Type", Object::name("Page")}}));
}

TEST(Parser, DictionaryWithManyKeysIsIndexed) {
    std::string text = "<<";
    for (int i = 0; i < 40; ++i) text += " /K" + std::to_string(i) + " " + std::to_string(i);
    text += ">>";
    const Object o = parse_ok(text);
    ASSERT_NE(o.as_dict(), nullptr);
    EXPECT_EQ(o.as_dict()->size(), 40u);
    EXPECT_TRUE(o.as_dict()->has_index());
    EXPECT_EQ(o.as_dict()->integer("K39"), 39);
}

// ---- failures ----

TEST(Parser, FailuresCarryMessageAndOffset) {
    struct Case {
        std::string_view text;
        std::string_view message;
        std::size_t offset;
    };
    const Case cases[] = {
        {"", "unexpected end of data", 0},
        {"  % only a comment", "unexpected end of data", 18},
        {")", "unexpected byte 0x29", 0},
        {" >", "unexpected byte 0x3e", 1},
        {"]", "unexpected byte 0x5d", 0},
        {"{", "unexpected byte 0x7b", 0},
        {"}", "unexpected byte 0x7d", 0},
        {"foo", "unexpected keyword \"foo\"", 0},
        {"True", "unexpected keyword \"True\"", 0},
        {" endobj", "unexpected keyword \"endobj\"", 1},
        {"a\"b\\c\x01", "unexpected keyword \"a\\\"b\\\\c\\u{1}\"", 0},
        {"\xff\xfe", "unexpected keyword \"\xef\xbf\xbd\xef\xbf\xbd\"", 0},
        {"(abc", "unterminated string", 4},
        {"(abc\\", "unterminated string", 5},
        {"(a(b)", "unterminated string", 5},
        {"<4G>", "invalid hex digit", 3},
        {"<41%>", "invalid hex digit", 4},
        {"<41", "unterminated hex string", 3},
        {"[1 2", "unterminated array", 4},
        {"[1 2 % c", "unterminated array", 8},
        {"[1 ) 2]", "unexpected byte 0x29", 3},
        {"[1 foo]", "unexpected keyword \"foo\"", 3},
        {"<</A 1", "unterminated dictionary", 6},
        {"<</A", "unexpected end of data", 4},
        {"<</A )>>", "unexpected byte 0x29", 5},
        {"<</A (x>>", "unterminated string", 9},
    };
    for (const Case& c : cases) {
        const auto r = parse(c.text);
        ASSERT_FALSE(r.has_value()) << c.text;
        EXPECT_EQ(r.error().kind(), CosError::Kind::Syntax);
        EXPECT_EQ(r.error().message(), c.message) << c.text;
        EXPECT_EQ(r.error().offset(), c.offset) << c.text;
    }
    Lexer lex(as_span(") 5"));
    EXPECT_FALSE(lex.object().has_value());
    EXPECT_EQ(lex.position(), 1u); // moved past the stray byte
    EXPECT_EQ(*lex.object(), Object(5));
    EXPECT_EQ(lex.err(7), CosError::syntax("unterminated array", 7));
    EXPECT_EQ(lex.err(7).text(), "syntax error at byte 7: unterminated array");
}

TEST(Parser, QuotedLiteralEscapesLikeAMessageShould) {
    EXPECT_EQ(quoted_literal(""), "\"\"");
    EXPECT_EQ(quoted_literal("R"), "\"R\"");
    EXPECT_EQ(quoted_literal("a\"\\\n\r\t"), "\"a\\\"\\\\\\n\\r\\t\"");
    EXPECT_EQ(quoted_literal(std::string_view("\0\x7f", 2)), "\"\\0\\u{7f}\"");
    // Maximal ill-formed subparts each become one U+FFFD.
    EXPECT_EQ(quoted_literal("\xe2\x82"), "\"\xef\xbf\xbd\"");
    EXPECT_EQ(quoted_literal("\xc3\xa9"), "\"\xc3\xa9\"");
}

// ---- limits ----

std::string nested_arrays(int levels) {
    return std::string(static_cast<std::size_t>(levels), '[') +
           std::string(static_cast<std::size_t>(levels), ']');
}

int array_depth(const Object& o) {
    int depth = 0;
    const Object* cur = &o;
    while (const Array* a = cur->as_array()) {
        ++depth;
        if (a->empty()) break;
        EXPECT_EQ(a->size(), 1u);
        cur = &a->front();
    }
    return depth;
}

TEST(ParserLimits, NestingDepthBoundary) {
    // 129 levels (depths 0..128) are allowed.
    const std::string ok = nested_arrays(129);
    Lexer exact(as_span(ok));
    const auto full = exact.object();
    ASSERT_TRUE(full.has_value());
    EXPECT_EQ(array_depth(*full), 129);
    EXPECT_TRUE(exact.at_end());

    // One level more: the innermost is passed over byte by byte and the last
    // closing bracket is left unread.
    const std::string deep = nested_arrays(130);
    Lexer lex(as_span(deep));
    const auto r = lex.object();
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(array_depth(*r), 129);
    EXPECT_EQ(lex.position(), deep.size() - 1);

    // A scalar at depth 128 is fine; a dictionary value at depth 129 is not.
    const std::string scalar = std::string(128, '[') + "1" + std::string(128, ']');
    EXPECT_TRUE(parse(scalar).has_value());
    const std::string dict = std::string(128, '[') + "<</A 1>>" + std::string(128, ']');
    const auto d = parse(dict);
    ASSERT_FALSE(d.has_value());
    EXPECT_EQ(d.error().message(), "nesting too deep");
    EXPECT_EQ(d.error().offset(), 128u + 5u);

    Lexer direct(as_span("1"));
    const auto over = direct.object_depth(max_nesting + 1);
    ASSERT_FALSE(over.has_value());
    EXPECT_EQ(over.error().message(), "nesting too deep");
    EXPECT_EQ(direct.position(), 0u);
    EXPECT_EQ(direct.object_count(), 0u); // refused before counting
}

TEST(ParserLimits, DeepHostileInputDoesNotRecurseWithoutBound) {
    const std::string deep(200000, '[');
    const auto r = parse(deep);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message(), "unterminated array");
    const std::string dicts = [] {
        std::string s;
        for (int i = 0; i < 100000; ++i) s += "<</A ";
        return s;
    }();
    const auto d = parse(dicts);
    ASSERT_FALSE(d.has_value());
    EXPECT_EQ(d.error().message(), "nesting too deep");
}

TEST(ParserLimits, ObjectCountBoundary) {
    // "[1 2]" starts three objects.
    {
        Lexer lex(as_span("[1 2]"));
        lex.set_object_count(max_objects_per_lexer - 3);
        EXPECT_TRUE(lex.object().has_value());
        EXPECT_EQ(lex.object_count(), max_objects_per_lexer);
    }
    {
        Lexer lex(as_span("[1 2]"));
        lex.set_object_count(max_objects_per_lexer - 2);
        const auto r = lex.object();
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error(), CosError::syntax("object too large", 3));
    }
    {
        // Junk in a dictionary that passes the count fails the dictionary.
        Lexer lex(as_span("<< 5 /A 1 >>"));
        lex.set_object_count(max_objects_per_lexer - 1);
        const auto r = lex.object();
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error(), CosError::syntax("object too large", 3));
    }
    {
        // The count saturates instead of wrapping.
        Lexer lex(as_span("1"));
        lex.set_object_count(std::numeric_limits<std::uint64_t>::max());
        EXPECT_FALSE(lex.object().has_value());
        EXPECT_EQ(lex.object_count(), std::numeric_limits<std::uint64_t>::max());
    }
}

// ---- indirect objects ----

const LengthResolver no_resolver = [](std::uint32_t, std::uint16_t) {
    return std::optional<std::uint64_t>();
};

CosResult<IndirectObject> indirect(std::string_view text, std::size_t offset = 0,
                                   EndstreamTable* table = nullptr,
                                   const LengthResolver& resolve = no_resolver) {
    return parse_indirect_in(as_span(text), nullptr, offset, resolve, table);
}

TEST(Indirect, ReadsTheHeaderAndTheObject) {
    const std::string text = "junk 7 0 obj\n<< /A 1 >>\nendobj\n";
    const auto r = indirect(text, 5);
    ASSERT_TRUE(r.has_value()) << r.error().text();
    EXPECT_EQ(r->ref, (ObjRef{7, 0}));
    EXPECT_EQ(r->object, Object(Dict{{"A", Object(1)}}));

    const auto plus = indirect("+12 +3 obj 5");
    ASSERT_TRUE(plus.has_value());
    EXPECT_EQ(plus->ref, (ObjRef{12, 3}));
    EXPECT_EQ(plus->object, Object(5));

    // endobj is never required.
    EXPECT_EQ(indirect("1 0 obj (x)")->object, Object::string("x"));
    EXPECT_EQ(indirect("1 0 obj [1 2] trailing junk")->object, Object(Array{Object(1), Object(2)}));
}

TEST(Indirect, HugeHeaderNumbersAreClamped) {
    const auto r = indirect("99999999999 70000 obj null");
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->ref, (ObjRef{4294967295u, 65535}));
}

TEST(Indirect, HeaderErrors) {
    struct Case {
        std::string_view text;
        std::size_t offset;
        std::string_view message;
        std::size_t error_offset;
    };
    const Case cases[] = {
        {"-1 0 obj 1", 0, "expected object header", 0},
        {"+ 0 obj 1", 0, "expected object header", 0},
        {"++1 0 obj 1", 0, "expected object header", 0},
        {"1.0 0 obj 1", 0, "expected object header", 0},
        {"1 x obj 1", 0, "expected object header", 0},
        {"1", 0, "expected object header", 0},
        {"99999999999999999999 0 obj 1", 0, "expected object header", 0},
        {"abc", 99, "expected object header", 99},
        {"  1 0 ob 1", 2, "expected 'obj'", 6},
        {"1 0 objx", 0, "expected 'obj'", 4},
        {"1 0 obj endobj", 0, "unexpected keyword \"endobj\"", 8},
        {"1 0 obj (abc", 0, "unterminated string", 12},
    };
    for (const Case& c : cases) {
        const auto r = indirect(c.text, c.offset);
        ASSERT_FALSE(r.has_value()) << c.text;
        EXPECT_EQ(r.error().message(), c.message) << c.text;
        EXPECT_EQ(r.error().offset(), c.error_offset) << c.text;
    }
}

TEST(Indirect, BrokenObjectClosedByEndobjIsNull) {
    const auto r = indirect("7 0 obj ) endobj");
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->ref, (ObjRef{7, 0}));
    EXPECT_TRUE(r->object.is_null());
    EXPECT_TRUE(indirect("7 0 obj foo endobj")->object.is_null());
    // The parse must stop right before "endobj" for the tolerance to apply.
    EXPECT_FALSE(indirect("7 0 obj [1 foo] endobj").has_value());
}

struct StreamCase {
    std::string name;
    std::string text;
    std::string data;
};

TEST(IndirectStream, DataStartEndAndLengthTolerances) {
    const StreamCase cases[] = {
        {"exact length", "1 0 obj <</Length 5>> stream\nhello\nendstream endobj", "hello"},
        {"exact length with CRLF", "1 0 obj <</Length 5>> stream\r\nhello\r\nendstream", "hello"},
        {"length keeps a trailing LF", "1 0 obj <</Length 6>> stream\nhello\nendstream", "hello\n"},
        {"length before a comment", "1 0 obj <</Length 2>> stream\nab %c\nendstream", "ab"},
        {"short length: search", "1 0 obj <</Length 10>>stream\n01234567890123456789\nendstream",
         "01234567890123456789"},
        {"long length: search", "1 0 obj <</Length 99>>stream\nabc\r\nendstream", "abc"},
        {"negative length", "1 0 obj <</Length -1>>stream\nabc\nendstream", "abc"},
        {"real length", "1 0 obj <</Length 3.0>>stream\nabc\nendstream", "abc"},
        {"name length", "1 0 obj <</Length /X>>stream\nabc\nendstream", "abc"},
        {"missing length", "1 0 obj <<>>stream\nabc\nendstream", "abc"},
        {"lone CR before endstream", "1 0 obj <<>>stream\nabc\rendstream", "abc"},
        {"LF CR before endstream", "1 0 obj <<>>stream\nabc\n\rendstream", "abc\n"},
        {"CR LF CR LF", "1 0 obj <<>>stream\nabc\r\n\r\nendstream", "abc\r\n"},
        {"spaces then LF", "1 0 obj <<>>stream  \ndata\nendstream", "data"},
        {"tab then CRLF", "1 0 obj <<>>stream\t\r\ndata\nendstream", "data"},
        {"one space then data", "1 0 obj <<>>stream data\nendstream", " data"},
        {"data right after keyword", "1 0 obj <<>>stream\n\nendstream", ""},
        {"empty at once", "1 0 obj <<>>stream\nendstream", ""},
        {"endstream glued", "1 0 obj <</Length 3>>stream\nabcendstream", "abc"},
    };
    for (const StreamCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool with_table : {false, true}) {
            EndstreamTable table;
            const auto r = indirect(c.text, 0, with_table ? &table : nullptr);
            ASSERT_TRUE(r.has_value()) << r.error().text();
            const Stream* s = r->object.as_stream();
            ASSERT_NE(s, nullptr);
            EXPECT_EQ(s->data.chars(), c.data);
            EXPECT_EQ(s->dict.integer("Length"), static_cast<std::int64_t>(c.data.size()));
            // The copied data own a buffer of exactly their size.
            ASSERT_TRUE(s->data.buffer);
            EXPECT_EQ(s->data.buffer->size(), c.data.size());
        }
    }
}

TEST(IndirectStream, WithSharedBufferTheDataReferIntoIt) {
    const std::string text = "4 0 obj <</Filter /X /Length 5>>stream\nhello\nendstream\nendobj\n";
    const SharedBuffer shared = base::share(base::to_vector(text));
    const auto r = parse_indirect_in(*shared, &shared, 0, no_resolver, nullptr);
    ASSERT_TRUE(r.has_value());
    const Stream* s = r->object.as_stream();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->data.buffer, shared);
    EXPECT_EQ(s->data.start, text.find("hello"));
    EXPECT_EQ(s->data.end, text.find("hello") + 5);
    // The key keeps its place.
    EXPECT_EQ(s->dict.entries()[1].first, "Length");
}

TEST(IndirectStream, SharedBufferTooShortForTheData) {
    const std::string text = "4 0 obj <</Length 5>>stream\nhello\nendstream\n";
    const SharedBuffer shorter = base::share(base::to_vector(text.substr(0, 30)));
    const auto r = parse_indirect_in(as_span(text), &shorter, 0, no_resolver, nullptr);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), CosError::syntax("stream data past the end of the file", 28));
}

TEST(IndirectStream, WithoutEndstreamFails) {
    const std::string text = "1 0 obj <</Length 50>>stream\nabc";
    for (bool with_table : {false, true}) {
        EndstreamTable table;
        const auto r = indirect(text, 0, with_table ? &table : nullptr);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error(), CosError::syntax("stream without endstream", 29));
    }
}

TEST(IndirectStream, IndirectLengthGoesThroughTheResolver) {
    const std::string text = "1 0 obj <</Length 9 0 R>>stream\nab\nendstream\nendstream";
    std::vector<ObjRef> asked;
    const LengthResolver two = [&](std::uint32_t num, std::uint16_t gen) {
        asked.push_back({num, gen});
        return std::optional<std::uint64_t>(2);
    };
    const auto r = indirect(text, 0, nullptr, two);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(asked, (std::vector<ObjRef>{{9, 0}}));
    EXPECT_EQ(r->object.as_stream()->data.chars(), "ab");
    // The reference is replaced by the actual length.
    EXPECT_EQ(r->object.as_stream()->dict.get("Length")->type(), Object::Type::Integer);
    EXPECT_EQ(r->object.as_stream()->dict.integer("Length"), 2);

    // A resolver with nothing, an empty resolver, a value past the end or one
    // that is negative as a signed value: the search finds the first endstream.
    const LengthResolver huge = [](std::uint32_t, std::uint16_t) {
        return std::optional<std::uint64_t>(std::numeric_limits<std::uint64_t>::max());
    };
    const LengthResolver beyond = [](std::uint32_t, std::uint16_t) {
        return std::optional<std::uint64_t>(1000);
    };
    for (const LengthResolver* resolve : {&no_resolver, &huge, &beyond}) {
        const auto s = indirect(text, 0, nullptr, *resolve);
        ASSERT_TRUE(s.has_value());
        EXPECT_EQ(s->object.as_stream()->data.chars(), "ab");
    }
    const auto empty = indirect(text, 0, nullptr, LengthResolver{});
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(empty->object.as_stream()->data.chars(), "ab");
}

TEST(IndirectStream, OnlyDictionariesFollowedByStreamAreStreams) {
    EXPECT_EQ(indirect("1 0 obj [1] stream\nx\nendstream")->object, Object(Array{Object(1)}));
    EXPECT_EQ(indirect("1 0 obj <<>> endobj stream")->object, Object(Dict{}));
    EXPECT_EQ(indirect("1 0 obj <<>> streamx")->object, Object(Dict{}));
}

// ---- the endstream table ----

TEST(Endstream, SearchWithAndWithoutTable) {
    const std::string text = "endstream..endstream.endstrea";
    const ByteSpan bytes = as_span(text);
    EndstreamTable table;
    EXPECT_EQ(table.offsets(bytes), (std::vector<std::size_t>{0, 11}));
    struct Case {
        std::size_t start;
        std::optional<std::size_t> found;
    };
    const Case cases[] = {
        {0, 0}, {1, 11}, {11, 11}, {12, std::nullopt}, {29, std::nullopt}, {1000, std::nullopt}};
    for (const Case& c : cases) {
        EXPECT_EQ(find_endstream(&table, bytes, c.start), c.found) << c.start;
        EXPECT_EQ(find_endstream(nullptr, bytes, c.start), c.found) << c.start;
    }
    EndstreamTable tiny;
    EXPECT_TRUE(tiny.offsets(as_span("endstrea")).empty());
    EXPECT_EQ(find_endstream(nullptr, as_span("endstrea"), 0), std::nullopt);
}

TEST(Endstream, TableIsBuiltOnceForConcurrentCallers) {
    std::string text;
    for (int i = 0; i < 2000; ++i) text += "xx endstream ";
    const ByteSpan bytes = as_span(text);
    EndstreamTable table;
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            const auto& offsets = table.offsets(bytes);
            if (offsets.size() != 2000 || offsets[1] != 16) ++wrong;
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(wrong.load(), 0);
    // Later callers get the list built for the first buffer, but no offset
    // that lies outside the bytes they search.
    EXPECT_EQ(table.offsets(as_span("")).size(), 2000u);
    EXPECT_EQ(find_endstream(&table, as_span("xx endstr"), 0), std::nullopt);
    EXPECT_EQ(find_endstream(&table, as_span("xx endstream"), 0), 3u);
}

} // namespace
} // namespace quillery::cos
