// Calculator functions (type 4): operators, types, control flow, run-time
// errors, parse errors and the limits of programs and stacks.
#include "graphics/calculator.hpp"

#include <cmath>
#include <optional>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "graphics/function.hpp"
#include "graphics/test_support.hpp"

namespace quillery::graphics {
namespace {

// Runs `program` on `in` and takes `outputs` results; none on any error.
std::optional<std::vector<double>> run(std::string_view program, std::vector<double> in = {},
                                       std::size_t outputs = 1) {
    auto compiled = CalculatorProgram::parse(program);
    EXPECT_TRUE(compiled) << program << ": " << compiled.error().text();
    if (!compiled) return std::nullopt;
    std::vector<double> out(outputs);
    if (!compiled->run(in, out)) return std::nullopt;
    return out;
}

struct Case {
    const char* program;
    std::vector<double> expected;
};

TEST(Calculator, Operators) {
    const Case cases[] = {
        // Arithmetic; integers stay integers where PostScript keeps them.
        {"{ 2 3 add }", {5}},
        {"{ 2.5 3 add }", {5.5}},
        {"{ 2 3 sub }", {-1}},
        {"{ 2 3 mul }", {6}},
        {"{ 1 2 div }", {0.5}},
        {"{ 7 2 idiv }", {3}},
        {"{ -7 2 idiv }", {-3}},
        {"{ 7 2 mod }", {1}},
        {"{ -7 2 mod }", {-1}},
        {"{ -3 abs }", {3}},
        {"{ -3.5 abs }", {3.5}},
        {"{ 3 neg }", {-3}},
        {"{ 2.3 ceiling }", {3}},
        {"{ -2.3 ceiling }", {-2}},
        {"{ 2.7 floor }", {2}},
        {"{ -2.3 floor }", {-3}},
        {"{ 2.5 round }", {3}},
        {"{ -2.5 round }", {-2}},
        {"{ 2.7 truncate }", {2}},
        {"{ -2.7 truncate }", {-2}},
        {"{ 3.7 cvi }", {3}},
        {"{ -3.7 cvi }", {-3}},
        {"{ 3 cvr }", {3}},
        {"{ 16 sqrt }", {4}},
        {"{ 2 10 exp }", {1024}},
        {"{ 4 0.5 exp }", {2}},
        {"{ -2 3 exp }", {-8}},
        {"{ 100 log }", {2}},
        {"{ 1 ln }", {0}},
        {"{ 30 sin }", {0.5}},
        {"{ 60 cos }", {0.5}},
        {"{ 390 sin }", {0.5}},
        {"{ 0 1 atan }", {0}},
        {"{ 1 0 atan }", {90}},
        {"{ -1 0 atan }", {270}},
        {"{ 1 1 atan }", {45}},
        {"{ -1 -1 atan }", {225}},
        // Integer overflow turns into a real, as in PostScript.
        {"{ 2147483647 1 add }", {2147483648.0}},
        {"{ 65536 65536 mul }", {4294967296.0}},
        {"{ 3000000000 }", {3000000000.0}},
        // Bits and booleans.
        {"{ 1 3 bitshift }", {8}},
        {"{ 8 -2 bitshift }", {2}},
        {"{ -1 -28 bitshift }", {15}},
        {"{ 1 40 bitshift }", {0}},
        {"{ 12 10 and }", {8}},
        {"{ 12 10 or }", {14}},
        {"{ 12 10 xor }", {6}},
        {"{ 0 not }", {-1}},
        {"{ true false and { 1 } { 0 } ifelse }", {0}},
        {"{ true false or { 1 } { 0 } ifelse }", {1}},
        {"{ true true xor { 1 } { 0 } ifelse }", {0}},
        {"{ false not { 1 } { 0 } ifelse }", {1}},
        {"{ 1 1.0 eq { 1 } { 0 } ifelse }", {1}},
        {"{ 1 2 ne { 1 } { 0 } ifelse }", {1}},
        {"{ true 1 eq { 1 } { 0 } ifelse }", {0}},
        {"{ true true eq { 1 } { 0 } ifelse }", {1}},
        {"{ 2 1 gt { 1 } { 0 } ifelse }", {1}},
        {"{ 1 1 ge { 1 } { 0 } ifelse }", {1}},
        {"{ 1 2 lt { 1 } { 0 } ifelse }", {1}},
        {"{ 2 2 le { 1 } { 0 } ifelse }", {1}},
        // Control flow.
        {"{ 5 true { 1 add } if }", {6}},
        {"{ 5 false { 1 add } if }", {5}},
        {"{ 1 2 lt { 10 } { 20 } ifelse 1 add }", {11}},
        {"{ 2 1 lt { 10 } { 20 } ifelse 1 add }", {21}},
        {"{ true { false { 1 } { 2 } ifelse } { 3 } ifelse }", {2}},
        {"{ false { 1 } { true { 4 } if } ifelse }", {4}},
        // Stack.
        {"{ 1 2 pop }", {1}},
        {"{ 1 2 exch }", {2, 1}},
        {"{ 3 dup }", {3, 3}},
        {"{ 1 2 3 2 copy }", {1, 2, 3, 2, 3}},
        {"{ 1 2 0 copy }", {1, 2}},
        {"{ 1 2 3 2 index }", {1, 2, 3, 1}},
        {"{ 1 2 3 0 index }", {1, 2, 3, 3}},
        {"{ 1 2 3 3 1 roll }", {3, 1, 2}},
        {"{ 1 2 3 3 -1 roll }", {2, 3, 1}},
        {"{ 1 2 3 3 4 roll }", {3, 1, 2}},
        {"{ 1 2 3 0 5 roll }", {1, 2, 3}},
        // Syntax: white space, comments, signs and exponents.
        {"{1 2 add}", {3}},
        {"  {\r\n 1 % a comment { }\n 2 add\t} trailing text", {3}},
        {"{ +1 -.5 add }", {0.5}},
        {"{ 1e2 2.5E-1 mul }", {25}},
        {"{ }", {}},
    };
    for (const Case& c : cases) {
        auto out = run(c.program, {}, c.expected.size());
        ASSERT_TRUE(out) << c.program;
        for (std::size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_NEAR((*out)[i], c.expected[i], 1e-9) << c.program;
    }
}

TEST(Calculator, InputsAreOnTheStackInOrder) {
    auto out = run("{ exch sub }", {10, 3});
    ASSERT_TRUE(out);
    EXPECT_DOUBLE_EQ((*out)[0], -7);
    // Results are the top of the stack, the deepest first.
    auto top = run("{ 7 8 9 }", {1}, 2);
    ASSERT_TRUE(top);
    EXPECT_EQ(*top, (std::vector<double>{8, 9}));
}

TEST(Calculator, RunTimeErrors) {
    const char* programs[] = {
        "{ add }",     // underflow
        "{ 1 add }",   // underflow
        "{ 1 0 div }", // division by zero
        "{ 1 0 idiv }",
        "{ 1 0 mod }",
        "{ 1.5 2 idiv }", // idiv takes integers
        "{ 3 2.0 mod }",
        "{ true 1 add }", // type
        "{ 1 true lt }",
        "{ 1.5 1 and }",
        "{ 1.5 not }",
        "{ 2.0 1 bitshift }",
        "{ -1 sqrt }",
        "{ 0 ln }",
        "{ -1 log }",
        "{ 0 0 atan }",
        "{ -8 0.5 exp }", // no real result
        "{ 0 -1 exp }",
        "{ 3e10 cvi }", // outside 32 bits
        "{ -2147483648 -1 idiv }",
        "{ 1 { 2 } if }", // if on a number
        "{ 1 2 3 copy }",
        "{ 1 -1 copy }",
        "{ 1 1 index }",
        "{ 1 2 3 4 1 roll }",
        "{ 1 2 -1 1 roll }",
        "{ 1 2 1.5 1 roll }",
        "{ true }", // a boolean result
        "{ }",      // too few results
        "{ 1 pop pop }",
        "{ exch }",
        "{ dup }",
    };
    for (const char* program : programs) {
        auto compiled = CalculatorProgram::parse(program);
        if (!compiled) continue; // a parse error is an error too
        double out[1];
        EXPECT_FALSE(compiled->run({}, out)) << program;
    }
}

TEST(Calculator, ParseErrors) {
    const std::pair<const char*, const char*> cases[] = {
        {"1 2 add", "A calculator function does not start with {"},
        {"", "A calculator function does not start with {"},
        {"{ 1 2 add", "A calculator function has no closing }"},
        {"{ 1 foo }", "Unknown operator \"foo\" in a calculator function"},
        {"{ 1 2.3.4 }", "Unknown operator \"2.3.4\" in a calculator function"},
        {"{ 1e }", "Unknown operator \"1e\" in a calculator function"},
        {"{ 1 [ }", "Unexpected character '[' in a calculator function"},
        {"{ (a) }", "Unexpected character '(' in a calculator function"},
        {"{ /add }", "Unexpected character '/' in a calculator function"},
        {"{ { 1 } }", "A calculator procedure is not followed by if or ifelse"},
        {"{ true { 1 } { 2 } if }", "Two calculator procedures are not followed by ifelse"},
        {"{ true { 1 } { 2 } }", "Two calculator procedures are not followed by ifelse"},
        {"{ 1 if }", "Unknown operator \"if\" in a calculator function"},
        {"{ ifelse }", "Unknown operator \"ifelse\" in a calculator function"},
    };
    for (const auto& [program, message] : cases) {
        auto compiled = CalculatorProgram::parse(program);
        ASSERT_FALSE(compiled) << program;
        EXPECT_EQ(compiled.error().text(), message) << program;
    }
}

std::string nested(std::size_t depth) {
    // `depth` levels of braces: the program's own and depth − 1 if bodies.
    std::string s = "{ 1 ";
    for (std::size_t i = 1; i < depth; ++i) s += "true { ";
    s += "1 add ";
    for (std::size_t i = 1; i < depth; ++i) s += "} if ";
    return s + "}";
}

TEST(Calculator, NestingIsBounded) {
    auto out = run(nested(max_calculator_nesting));
    ASSERT_TRUE(out);
    EXPECT_EQ((*out)[0], 2);
    auto deep = CalculatorProgram::parse(nested(max_calculator_nesting + 1));
    ASSERT_FALSE(deep);
    EXPECT_EQ(deep.error().text(), "A calculator function nests braces more than 32 deep");
}

TEST(Calculator, ProgramSizeIsBounded) {
    std::string program = "{ 1 }";
    program.resize(max_calculator_program_bytes, ' ');
    EXPECT_TRUE(CalculatorProgram::parse(program));
    program.push_back(' ');
    auto big = CalculatorProgram::parse(program);
    ASSERT_FALSE(big);
    EXPECT_EQ(big.error().text(), "A calculator function is longer than 65536 bytes");
}

TEST(Calculator, StackDepthIsBounded) {
    // One input and 99 pushes fill the 100 entries; one more overflows, also
    // through dup, copy and index.
    std::string full = "{";
    for (int i = 0; i < 99; ++i) full += " 1";
    EXPECT_TRUE(run(full + " }", {0}));
    EXPECT_FALSE(run(full + " 1 }", {0}));
    EXPECT_FALSE(run(full + " dup }", {0}));
    EXPECT_FALSE(run(full + " 0 index }", {0}));
    EXPECT_FALSE(run(full + " pop 2 copy }", {0}));
    EXPECT_TRUE(run(full + " pop pop 1 copy }", {0}));
}

TEST(Calculator, StepBudgetIsBounded) {
    // 98 pushes, then rolls of all 98 entries (each three steps plus 98
    // entries moved), then single steps up to the budget exactly.
    std::string program = "{";
    for (int i = 0; i < 98; ++i) program += " 0";
    std::uint64_t steps = 98;
    while (steps + 101 <= max_calculator_steps) program += " 98 1 roll", steps += 3 + 98;
    while (steps + 2 <= max_calculator_steps) program += " dup pop", steps += 2;
    if (steps < max_calculator_steps) program += " pop", ++steps;
    ASSERT_EQ(steps, max_calculator_steps);
    EXPECT_TRUE(run(program + " }"));
    EXPECT_FALSE(run(program + " pop }"));
}

TEST(CalculatorFunction, ClipsInputsAndOutputs) {
    test::Objects objects;
    objects.stream(1, "/FunctionType 4 /Domain [0 1 -1 1] /Range [0 10 -5 5]",
                   "{ 2 copy add 3 1 roll sub }");
    objects.stream(2, "/FunctionType 4 /Domain [0 1] /Range [0 1]", "{ 0 div }");
    objects.stream(3, "/FunctionType 4 /Domain [0 1] /Range [0 1] /Filter /ASCIIHexDecode",
                   "7B2064757020307D>"); // "{ dup 0}"
    objects.stream(4, "/FunctionType 4 /Domain [0 1]", "{ }");
    objects.stream(5, "/FunctionType 4 /Domain [0 1] /Range [0 1]", "{ bogus }");
    const cos::Document doc = objects.open();

    auto f = parse_function(doc, *doc.get(1));
    ASSERT_TRUE(f) << f.error().text();
    EXPECT_EQ((*f)->type(), Function::Type::Calculator);
    float out[2];
    const float in[2] = {5, 0.5f}; // the first input clips to 1
    ASSERT_TRUE((*f)->evaluate(in, out));
    EXPECT_FLOAT_EQ(out[0], 1.5f);
    EXPECT_FLOAT_EQ(out[1], 0.5f);
    const float in2[2] = {1, -1};
    ASSERT_TRUE((*f)->evaluate(in2, out));
    EXPECT_FLOAT_EQ(out[0], 0.0f); // 0 clipped from 0
    EXPECT_FLOAT_EQ(out[1], 2.0f);

    // A run-time error gives no value.
    auto g = parse_function(doc, *doc.get(2));
    ASSERT_TRUE(g);
    const float x = 0.5f;
    float y;
    EXPECT_FALSE((*g)->evaluate({&x, 1}, {&y, 1}));

    auto h = parse_function(doc, *doc.get(3));
    ASSERT_TRUE(h) << h.error().text();
    ASSERT_TRUE((*h)->evaluate({&x, 1}, {&y, 1}));
    EXPECT_FLOAT_EQ(y, 0.0f);

    auto no_range = parse_function(doc, *doc.get(4));
    ASSERT_FALSE(no_range);
    EXPECT_EQ(no_range.error().text(), "A calculator function has no Range");
    auto bad = parse_function(doc, *doc.get(5));
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().text(), "Unknown operator \"bogus\" in a calculator function");
}

} // namespace
} // namespace quillery::graphics
