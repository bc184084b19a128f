#include "content/reader.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>

namespace quillery::content {
namespace {

using cos::Object;
using namespace std::string_literals;

ByteSpan span_of(std::string_view s) {
    return base::as_span(s);
}

Parsed parse(std::string_view s, std::size_t max_ops = no_limit) {
    return parse_with_limit(span_of(s), max_ops);
}

std::vector<std::string> keywords(const Parsed& p) {
    std::vector<std::string> out;
    for (const Op& op : p.ops) out.push_back(op.keyword);
    return out;
}

std::string text_of(const ByteVector& v) {
    return std::string(v.begin(), v.end());
}

TEST(ContentReader, ReadsOperationsWithTheirRanges) {
    const std::string s = "q 1 0 0 1 5 5 cm BT /F1 12 Tf (Hi) Tj ET Q";
    const Parsed p = parse(s);
    EXPECT_THAT(keywords(p), ::testing::ElementsAre("q", "cm", "BT", "Tf", "Tj", "ET", "Q"));
    EXPECT_EQ(p.skipped, 0u);
    EXPECT_EQ(p.ambiguous_images, 0u);
    EXPECT_TRUE(p.edges.empty());
    const Op& cm = p.ops[1];
    EXPECT_EQ(s.substr(cm.range.start, cm.range.end - cm.range.start), "1 0 0 1 5 5 cm");
    EXPECT_EQ(cm.operands, (std::vector<Object>{Object(1), Object(0), Object(0), Object(1),
                                                Object(5), Object(5)}));
    // An operation without operands starts at its keyword.
    EXPECT_EQ(p.ops[0].range, (ByteRange{0, 1}));
    EXPECT_EQ(p.ops[6].range, (ByteRange{s.size() - 1, s.size()}));
    EXPECT_EQ(p.ops[3].operands, (std::vector<Object>{Object::name("F1"), Object(12)}));
    EXPECT_EQ(p.ops[4].operands, (std::vector<Object>{Object::string("Hi")}));
}

// Damage is counted, never fatal.
TEST(ContentReader, CountsWhatItPassesOver) {
    struct Case {
        const char* what;
        std::string content;
        std::vector<std::string> keywords;
        std::uint64_t skipped;
    };
    const std::string long_bad_number = std::string(70, '1') + "a";
    const Case cases[] = {
        {"operands and operator", "1 2 Q", {"Q"}, 0},
        {"operands without operator", "1 2", {}, 2},
        {"stray closing delimiters", "q ) ] } >> Q", {"q", "Q"}, 5},
        {"unterminated literal string", "q (abc Q\n", {"q"}, 7},
        {"comment line", "% a comment ) ]\n5 w", {"w"}, 0},
        {"unterminated array", "[1 2", {}, 3},
        {"short bad number", "12a Tj", {"a", "Tj"}, 2},
        {"bad number of 64 bytes goes byte by byte",
         std::string(63, '7') + "a Tj",
         {"a", "Tj"},
         63},
        {"bad number past 64 bytes goes whole", long_bad_number + " Tj", {"Tj"}, 71},
        {"bad dictionary", "<< /A >x Q", {"x", "Q"}, 3},
        {"invalid hex string", "<4G> Tj", {"G", "Tj"}, 3},
        {"opening brace is stray", "{ q }", {"q"}, 2},
        {"vertical tab is a regular byte", "q\x0bQ", {"q\x0bQ"}, 0},
        {"empty", "", {}, 0},
        {"only white space and comments", " \r\n\t\f%x", {}, 0},
    };
    for (const Case& c : cases) {
        const Parsed p = parse(c.content);
        EXPECT_EQ(keywords(p), c.keywords) << c.what;
        EXPECT_EQ(p.skipped, c.skipped) << c.what;
    }
}

TEST(ContentReader, KeywordOperandsAndReferences) {
    const Parsed p = parse("true false null Do 1 0 R /X Do -1 0 R");
    ASSERT_EQ(p.ops.size(), 3u);
    EXPECT_EQ(p.ops[0].operands, (std::vector<Object>{Object(true), Object(false), Object()}));
    EXPECT_EQ(p.ops[1].operands,
              (std::vector<Object>{Object(cos::ObjRef{1, 0}), Object::name("X")}));
    // A negative number never starts a reference.
    EXPECT_EQ(p.ops[2].keyword, "R");
    EXPECT_EQ(p.ops[2].operands, (std::vector<Object>{Object(-1), Object(0)}));
}

// Numbers are read on a short path; each must come out exactly as the object
// lexer reads it, references included.
TEST(ContentReader, NumbersReadAsTheObjectLexerReadsThem) {
    const std::vector<std::string> cases = {"0",
                                            "-0",
                                            "+4",
                                            "007",
                                            "12.5",
                                            "-2.75",
                                            "5.",
                                            "-.5",
                                            "+.5",
                                            "-0.0",
                                            ".",
                                            "-",
                                            "+",
                                            "--5",
                                            "+-5",
                                            "1e5",
                                            "1.5e3",
                                            "1.2.3",
                                            "4294967295",
                                            "4294967296",
                                            "123456789012345678",
                                            "1234567890123456789",
                                            "99999999999999999999",
                                            "00000000000000000001.5",
                                            "0.000000000000000001",
                                            "123456789.123456789",
                                            "1 0 R",
                                            "12 0 %c\nR",
                                            "1 2R",
                                            "1 2 3 R",
                                            "4294967295 65536 R",
                                            "5 5 r",
                                            "1 0 obj"};
    for (const std::string& c : cases) {
        const std::string content = c + " op";
        std::vector<Object> expected;
        cos::Lexer lexer(span_of(content));
        for (;;) {
            lexer.skip_white();
            const std::size_t at = lexer.position();
            if (std::string_view(content).substr(at).starts_with("op")) break;
            lexer.set_object_count(0);
            auto object = lexer.object_depth(0);
            if (!object) break;
            expected.push_back(std::move(*object));
        }
        const Parsed p = parse(content);
        std::vector<Object> read;
        for (const Op& op : p.ops) read.insert(read.end(), op.operands.begin(), op.operands.end());
        if (p.skipped == 0 && p.ops.size() == 1) {
            EXPECT_EQ(read, expected) << c;
        } else {
            // Whatever the lexer refuses is passed over; what it accepts
            // before that must be the same.
            EXPECT_TRUE(std::equal(read.begin(),
                                   read.begin() + std::min(read.size(), expected.size()),
                                   expected.begin()))
                << c;
        }
    }
}

TEST(ContentReader, ArraysAndDictionariesAsOperands) {
    const Parsed p = parse("[(a) 1.5 [/N]] 0 d /P <</MCID 3>> BDC");
    ASSERT_EQ(p.ops.size(), 2u);
    EXPECT_EQ(p.skipped, 0u);
    ASSERT_NE(p.ops[0].operands[0].as_array(), nullptr);
    EXPECT_EQ(p.ops[0].operands[0].as_array()->size(), 3u);
    ASSERT_NE(p.ops[1].operands[1].as_dict(), nullptr);
    EXPECT_EQ(p.ops[1].operands[1].as_dict()->integer("MCID"), 3);
}

TEST(ContentReader, MaximumNumberOfOperations) {
    const std::string s = "q\nQ\nq\nQ\nq\n";
    const Parsed three = parse(s, 3);
    EXPECT_EQ(three.ops.size(), 3u);
    EXPECT_EQ(three.skipped, s.size() - 5); // the bytes after the third operator
    const Parsed none = parse(s, 0);
    EXPECT_TRUE(none.ops.empty());
    EXPECT_EQ(none.skipped, s.size());
    const Parsed all = parse(s, 5);
    EXPECT_EQ(all.ops.size(), 5u);
    EXPECT_EQ(all.skipped, 1u); // the final line feed is unread when the fifth stops
}

std::string numbers(std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += "1 ";
    return s;
}

// With a maximum, 4,096 pending operands end the reading; without, nothing does.
TEST(ContentReader, OperandLimitAtItsBoundary) {
    const std::string below = numbers(operand_limit - 1) + "op Q";
    const Parsed ok = parse(below, 100);
    ASSERT_EQ(ok.ops.size(), 2u);
    EXPECT_EQ(ok.ops[0].operands.size(), operand_limit - 1);
    EXPECT_EQ(ok.skipped, 0u);

    const std::string tail = "op Q";
    const std::string at = numbers(operand_limit) + tail;
    const Parsed stopped = parse(at, 100);
    EXPECT_TRUE(stopped.ops.empty());
    EXPECT_EQ(stopped.skipped, tail.size());

    const Parsed unlimited = parse(at);
    ASSERT_EQ(unlimited.ops.size(), 2u);
    EXPECT_EQ(unlimited.ops[0].operands.size(), operand_limit);
}

// Three unterminated arrays before the operator Q at the end of n bytes:
// each fails at Q, and reading resumes one byte after its "[", so the i-th
// (from 0) makes the reader read n - i - 1 bytes again, 3n - 6 in all.
std::string three_open_arrays(std::size_t n) {
    return std::string(3, '[') + std::string(n - 4, ' ') + "Q";
}

TEST(ContentReader, RereadBudgetAtItsBoundary) {
    const std::size_t n = 65542; // 3n - 6 == reread_factor * n + reread_allowance
    static_assert(reread_factor == 2 && reread_allowance == 65536);
    const Parsed within = parse(three_open_arrays(n));
    EXPECT_THAT(keywords(within), ::testing::ElementsAre("Q"));
    EXPECT_EQ(within.skipped, 3u);

    const Parsed over = parse(three_open_arrays(n + 1));
    EXPECT_TRUE(over.ops.empty());
    EXPECT_EQ(over.skipped, n + 1); // the rest counts from the third "[" on
}

// Regression: nested unterminated containers took time quadratic in their
// length (10 KB of "[" took seconds), so a small hostile stream could stall
// a page.
TEST(ContentReader, NestedUnterminatedContainersCostLinearTime) {
    struct Case {
        const char* what;
        std::string content;
    };
    std::string images;
    while (images.size() < 100000) images += "BI /A " + std::string(130, '[') + " EI ";
    std::string dicts;
    while (dicts.size() < 100000) dicts += "<<";
    const Case cases[] = {
        {"arrays", std::string(100000, '[')},
        {"dictionaries", dicts},
        {"inline image dictionaries", images},
    };
    for (const Case& c : cases) {
        const auto start = std::chrono::steady_clock::now();
        const Parsed p = parse(c.content);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_TRUE(p.ops.empty()) << c.what;
        // Everything but the white space between skipped images counts.
        EXPECT_GE(p.skipped, c.content.size() - c.content.size() / 100) << c.what;
        EXPECT_LT(seconds, 20.0) << c.what;
    }
}

TEST(ContentReader, KeepsReportingTheEnd) {
    const std::string s = "1 q 2";
    Ops ops(span_of(s));
    EXPECT_TRUE(ops.next().has_value());
    EXPECT_FALSE(ops.next().has_value());
    EXPECT_FALSE(ops.next().has_value());
    EXPECT_EQ(ops.skipped(), 1u);
    EXPECT_EQ(ops.position(), s.size());
}

TEST(ContentReader, OperandsBeforeInlineImageAreDroppedSilently) {
    const std::string s = "1 2 BI /W 1 /L 1 ID x\nEI Q";
    const Parsed p = parse(s);
    ASSERT_EQ(p.ops.size(), 2u);
    EXPECT_EQ(p.skipped, 0u);
    EXPECT_EQ(p.ambiguous_images, 1u);
    const Op& bi = p.ops[0];
    EXPECT_EQ(bi.keyword, "BI");
    EXPECT_TRUE(bi.operands.empty());
    ASSERT_TRUE(bi.image.has_value());
    EXPECT_EQ(text_of(bi.image->data), "x");
    // The range still starts at the dropped operands, so a splice replaces them too.
    EXPECT_EQ(bi.range, (ByteRange{0, s.find("EI") + 2}));
}

TEST(OpNums, TakesTheLastNumbers) {
    const Op op("x", {Object::name("a"), Object(3), Object(4.5)});
    EXPECT_EQ(op.nums<2>(), (std::array<double, 2>{3.0, 4.5}));
    EXPECT_EQ(op.nums<3>(), std::nullopt);
    EXPECT_EQ(op.nums<4>(), std::nullopt);
    EXPECT_EQ(Op("x", {Object(3), Object::name("a")}).nums<2>(), std::nullopt);
    const Parsed p = parse("9 1 0 0 1 7 8 cm");
    EXPECT_EQ(p.ops[0].nums<6>(), (std::array<double, 6>{1, 0, 0, 1, 7, 8}));
    EXPECT_EQ(Op("q", {}).range, (ByteRange{0, 0}));
}

TEST(WriteOp, ObjectSyntaxThenKeywordAndLineFeed) {
    struct Case {
        const char* what;
        Op op;
        std::string expected;
    };
    const Case cases[] = {
        {"no operands", Op("q", {}), "q\n"},
        {"name and whole real", Op("Tf", {Object::name("F1"), Object(12.0)}), "/F1 12 Tf\n"},
        {"fraction", Op("w", {Object(0.1)}), "0.1 w\n"},
        {"large real", Op("w", {Object(1e20)}), "100000000000000000000. w\n"},
        {"tiny real", Op("w", {Object(1e-7)}), "0.0000001 w\n"},
        {"negative zero", Op("w", {Object(-0.0)}), "0 w\n"},
        {"matrix", Op("cm", {Object(1), Object(0), Object(0), Object(1), Object(72), Object(720)}),
         "1 0 0 1 72 720 cm\n"},
        {"string, array, dictionary",
         Op("x", {Object::string("a(b"), Object(cos::Array{Object(1), Object(true)}),
                  Object(cos::Dict{{"K", Object()}})}),
         "(a\\(b) [1 true] <</K null>> x\n"},
        {"keyword unchecked", Op("not an op", {}), "not an op\n"},
    };
    for (const Case& c : cases) {
        ByteVector out{'>'};
        write_op(c.op, out);
        EXPECT_EQ(text_of(out), ">" + c.expected) << c.what;
    }
}

TEST(WriteOp, InlineImage) {
    Op op("ignored", {Object(1)});
    op.image = InlineImage{cos::Dict{{"W", Object(2)}, {"C S", Object::name("G")}},
                           base::to_vector("\x00\xff"s)};
    EXPECT_EQ(text_of(serialize_ops(std::vector<Op>{op, Op("Q", {})})),
              "BI /W 2 /C#20S /G ID \x00\xff\nEI\nQ\n"s);
}

TEST(WriteOp, WrittenOperationsReadBackTheSame) {
    const std::string s = "q 0.5 0 0 -2 3 4 cm /GS0 gs [1 2] 0 d (a\\)b\\\\) Tj <00ff> Tj "
                          "/Span <</ActualText (x)>> BDC 1 0 0 RG 10 20 m 30 40 l S EMC Q";
    const Parsed first = parse(s);
    ASSERT_EQ(first.skipped, 0u);
    const ByteVector written = serialize_ops(first.ops);
    const Parsed second = parse(text_of(written));
    EXPECT_EQ(second.skipped, 0u);
    ASSERT_EQ(second.ops.size(), first.ops.size());
    for (std::size_t i = 0; i < first.ops.size(); ++i) {
        EXPECT_EQ(second.ops[i].keyword, first.ops[i].keyword);
        EXPECT_EQ(second.ops[i].operands, first.ops[i].operands) << first.ops[i].keyword;
    }
    // One operation per line.
    EXPECT_EQ(std::count(written.begin(), written.end(), '\n'),
              static_cast<std::ptrdiff_t>(first.ops.size()));
}

} // namespace
} // namespace quillery::content
