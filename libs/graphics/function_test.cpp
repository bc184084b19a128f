// Functions of types 0, 2 and 3: parsing, refusals, evaluation with Domain
// and Range clipping, Encode and Decode, sample bit depths, exponents.
#include "graphics/function.hpp"

#include <cmath>
#include <limits>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "graphics/test_support.hpp"

namespace quillery::graphics {
namespace {

using test::Objects;

// Parses a direct function dictionary.
GraphicsResult<SharedFunction> direct(std::string_view text) {
    static const cos::Document doc = cos::Document::new_empty();
    return parse_function(doc, test::parse(text));
}

std::vector<float> eval(const Function& f, std::vector<float> in) {
    std::vector<float> out(f.outputs());
    EXPECT_TRUE(f.evaluate(in, out));
    return out;
}

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float big = std::numeric_limits<float>::max();

struct EvalCase {
    const char* name;
    const char* function;
    std::vector<float> in;
    std::vector<float> expected;
};

void check_cases(const std::vector<EvalCase>& cases, const cos::Document* doc = nullptr) {
    for (const EvalCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto f = doc ? parse_function(*doc, test::parse(c.function)) : direct(c.function);
        ASSERT_TRUE(f) << f.error().text();
        const std::vector<float> out = eval(**f, c.in);
        ASSERT_EQ(out.size(), c.expected.size());
        for (std::size_t i = 0; i < out.size(); ++i) EXPECT_NEAR(out[i], c.expected[i], 1e-5) << i;
    }
}

TEST(ExponentialFunction, Evaluates) {
    check_cases({
        {"linear", "<< /FunctionType 2 /Domain [0 1] /N 1 >>", {0.25f}, {0.25f}},
        {"defaults C0 0 C1 1", "<< /FunctionType 2 /Domain [0 1] /N 2 >>", {0.5f}, {0.25f}},
        {"three outputs",
         "<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0.5] /C1 [0 1 0.5] /N 1 >>",
         {0.25f},
         {0.75f, 0.25f, 0.5f}},
        {"non-integer N", "<< /FunctionType 2 /Domain [0 1] /N 0.5 >>", {0.25f}, {0.5f}},
        // x^0.5 is undefined below 0: such inputs count as 0.
        {"non-integer N, negative input",
         "<< /FunctionType 2 /Domain [-1 1] /C0 [0.3] /N 0.5 >>",
         {-0.5f},
         {0.3f}},
        {"integer N, negative input",
         "<< /FunctionType 2 /Domain [-1 1] /N 2 >>",
         {-0.5f},
         {0.25f}},
        {"odd N, negative input", "<< /FunctionType 2 /Domain [-1 1] /N 3 >>", {-0.5f}, {-0.125f}},
        {"negative N", "<< /FunctionType 2 /Domain [0.5 4] /N -1 >>", {2.0f}, {0.5f}},
        // 0^-1 is infinite: the largest float, then the Range.
        {"negative N at 0", "<< /FunctionType 2 /Domain [0 1] /N -1 >>", {0.0f}, {big}},
        {"negative N at 0, Range",
         "<< /FunctionType 2 /Domain [0 1] /Range [0 1] /N -1 >>",
         {0.0f},
         {1.0f}},
        {"N 0", "<< /FunctionType 2 /Domain [0 1] /C0 [0.2] /C1 [0.6] /N 0 >>", {0.7f}, {0.6f}},
        {"Domain clips above", "<< /FunctionType 2 /Domain [0 0.5] /N 1 >>", {0.9f}, {0.5f}},
        {"Domain clips below", "<< /FunctionType 2 /Domain [0.2 1] /N 1 >>", {-3.0f}, {0.2f}},
        {"not-a-number input is the Domain minimum",
         "<< /FunctionType 2 /Domain [0.2 1] /N 1 >>",
         {nan},
         {0.2f}},
        {"missing input counts as 0",
         "<< /FunctionType 2 /Domain [-1 1] /C0 [0.5] /N 1 >>",
         {},
         {0.5f}},
        {"Range clips",
         "<< /FunctionType 2 /Domain [0 1] /C1 [3] /Range [0 2] /N 1 >>",
         {1.0f},
         {2.0f}},
        {"Domain of equal ends", "<< /FunctionType 2 /Domain [0.5 0.5] /N 1 >>", {0.9f}, {0.5f}},
        {"real N", "<< /FunctionType 2 /Domain [0 1] /N 1.0 >>", {1.0f}, {1.0f}},
    });
}

TEST(Function, Refusals) {
    const std::pair<const char*, const char*> cases[] = {
        {"<< /Domain [0 1] /N 1 >>", "A function has no FunctionType"},
        {"<< /FunctionType 1 /Domain [0 1] >>", "Function type 1 is not supported"},
        {"<< /FunctionType 5 /Domain [0 1] >>", "Function type 5 is not supported"},
        {"<< /FunctionType 2 /N 1 >>", "Function Domain is not an array of number pairs"},
        {"<< /FunctionType 2 /Domain [0 1 2] /N 1 >>",
         "Function Domain is not an array of number pairs"},
        {"<< /FunctionType 2 /Domain [] /N 1 >>", "Function Domain is empty"},
        {"<< /FunctionType 2 /Domain [1 0] /N 1 >>", "Function Domain has an empty interval"},
        {"<< /FunctionType 2 /Domain [0 1] /Range [0 /x] /N 1 >>",
         "Function Range is not an array of number pairs"},
        {"<< /FunctionType 2 /Domain [0 1 0 1] /N 1 >>", "An exponential function takes one input"},
        {"<< /FunctionType 2 /Domain [0 1] >>", "An exponential function has no exponent N"},
        {"<< /FunctionType 2 /Domain [0 1] /C0 [0 0] /N 1 >>",
         "Function C0 and C1 differ in length"},
        {"<< /FunctionType 2 /Domain [0 1] /C0 [] /C1 [] /N 1 >>",
         "An exponential function gives 0 outputs"},
        {"<< /FunctionType 2 /Domain [0 1] /C1 [/a] /N 1 >>",
         "Function C1 is not an array of numbers"},
        {"<< /FunctionType 2 /Domain [0 1] /Range [0 1 0 1] /N 1 >>",
         "Function Range does not match its outputs"},
        {"<< /FunctionType 0 /Domain [0 1] /Range [0 1] >>", "A sampled function is not a stream"},
        {"<< /FunctionType 4 /Domain [0 1] /Range [0 1] >>",
         "A calculator function is not a stream"},
        {"[1 2]", "A function is not a dictionary or a stream"},
    };
    for (const auto& [text, message] : cases) {
        auto f = direct(text);
        ASSERT_FALSE(f) << text;
        EXPECT_EQ(f.error().text(), message) << text;
    }
}

TEST(Function, InputAndOutputCountsAreBounded) {
    auto pairs = [](std::size_t n) {
        std::string s;
        for (std::size_t i = 0; i < n; ++i) s += "0 1 ";
        return s;
    };
    // 32 outputs is the most a function gives; 33 are refused.
    std::string zeros32, zeros33;
    for (int i = 0; i < 32; ++i) zeros32 += "0 ";
    zeros33 = zeros32 + "0";
    EXPECT_TRUE(direct(
        fmt::format("<< /FunctionType 2 /Domain [0 1] /C0 [{0}] /C1 [{0}] /N 1 >>", zeros32)));
    EXPECT_FALSE(direct(
        fmt::format("<< /FunctionType 2 /Domain [0 1] /C0 [{0}] /C1 [{0}] /N 1 >>", zeros33)));
    EXPECT_FALSE(
        direct(fmt::format("<< /FunctionType 2 /Domain [0 1] /Range [{}] /N 1 >>", pairs(33))));
    // 32 inputs at most (a calculator function takes any number).
    Objects objects;
    objects.stream(1, fmt::format("/FunctionType 4 /Domain [{}] /Range [0 1]", pairs(32)), "{ }");
    objects.stream(2, fmt::format("/FunctionType 4 /Domain [{}] /Range [0 1]", pairs(33)), "{ }");
    const cos::Document doc = objects.open();
    EXPECT_TRUE(parse_function(doc, *doc.get(1)));
    EXPECT_FALSE(parse_function(doc, *doc.get(2)));
}

TEST(Function, EvaluateNeedsRoomForEveryOutput) {
    auto f = direct("<< /FunctionType 2 /Domain [0 1] /C0 [0 0] /C1 [1 1] /N 1 >>");
    ASSERT_TRUE(f);
    float one[1], two[2];
    const float x = 0.5f;
    EXPECT_FALSE((*f)->evaluate({&x, 1}, one));
    EXPECT_TRUE((*f)->evaluate({&x, 1}, two));
    // Extra inputs are ignored.
    const float xs[3] = {0.5f, 9, 9};
    EXPECT_TRUE((*f)->evaluate(xs, two));
    EXPECT_FLOAT_EQ(two[1], 0.5f);
    double d_out[2];
    const double d_in = 0.25;
    EXPECT_TRUE((*f)->evaluate({&d_in, 1}, d_out));
    EXPECT_DOUBLE_EQ(d_out[0], 0.25);
}

// ---- Stitching ----

constexpr const char* ramp = "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>";
constexpr const char* flat = "<< /FunctionType 2 /Domain [0 1] /C0 [5] /C1 [5] /N 1 >>";

std::string stitch(std::string functions, std::string bounds, std::string encode,
                   std::string domain = "0 1") {
    return fmt::format(
        "<< /FunctionType 3 /Domain [{}] /Functions [{}] /Bounds [{}] /Encode [{}] >>", domain,
        functions, bounds, encode);
}

TEST(StitchingFunction, Evaluates) {
    const std::string two = stitch(std::string(ramp) + " " + flat, "0.5", "0 1 0 1");
    const std::string two_reversed = stitch(std::string(ramp) + " " + ramp, "0.5", "1 0 0 1");
    const std::string at_domain_min = stitch(std::string(flat) + " " + ramp, "0", "0 1 0 1");
    const std::string empty_middle =
        stitch(std::string(ramp) + " " + flat + " " + ramp, "0.5 0.5", "0 1 0 1 0 1");
    check_cases({
        {"first piece, encoded", two.c_str(), {0.25f}, {0.5f}},
        {"the bound starts the second piece", two.c_str(), {0.5f}, {5.0f}},
        {"the last piece is closed", two.c_str(), {1.0f}, {5.0f}},
        {"below the Domain", two.c_str(), {-1.0f}, {0.0f}},
        {"reversed Encode", two_reversed.c_str(), {0.125f}, {0.75f}},
        {"second piece's Encode", two_reversed.c_str(), {0.75f}, {0.5f}},
        // Bounds0 = Domain0: the first piece is that single point.
        {"first bound at the Domain minimum, at it", at_domain_min.c_str(), {0.0f}, {5.0f}},
        {"first bound at the Domain minimum, above it", at_domain_min.c_str(), {0.5f}, {0.5f}},
        // Equal bounds leave an empty piece: never chosen.
        {"empty middle piece", empty_middle.c_str(), {0.5f}, {0.0f}},
        {"one function, no bounds", stitch(ramp, "", "1 0").c_str(), {0.25f}, {0.75f}},
        {"Range of the stitching function",
         "<< /FunctionType 3 /Domain [0 1] /Range [0 2] /Functions [<< /FunctionType 2 /Domain [0 "
         "1] /C1 [4] /N 1 >>] /Bounds [] /Encode [0 1] >>",
         {1.0f},
         {2.0f}},
        {"Domain not 0..1",
         stitch(std::string(ramp) + " " + ramp, "5", "0 1 0 1", "0 10").c_str(),
         {7.5f},
         {0.5f}},
    });
}

TEST(StitchingFunction, Refusals) {
    const std::string two_in = "<< /FunctionType 4 /Domain [0 1 0 1] /Range [0 1] >>";
    const std::pair<std::string, const char*> cases[] = {
        {stitch(std::string(ramp) + " " + ramp, "0.6 0.5", "0 1 0 1"),
         "A stitching function of 2 functions needs 1 Bounds"},
        {stitch(std::string(ramp) + " " + ramp + " " + ramp, "0.6 0.5", "0 1 0 1 0 1"),
         "Stitching function Bounds are not in increasing order"},
        {stitch(std::string(ramp) + " " + ramp, "0.5", "0 1 0"),
         "A stitching function of 2 functions needs 4 Encode numbers"},
        {stitch("", "", ""), "A stitching function has no Functions"},
        {stitch(std::string(ramp) + " << /FunctionType 2 /Domain [0 1] /C0 [0 0] /C1 [1 1] /N 1 >>",
                "0.5", "0 1 0 1"),
         "Stitched functions differ in their number of outputs"},
        {stitch("<< /FunctionType 7 /Domain [0 1] >>", "", "0 1"),
         "Function type 7 is not supported"},
        {"<< /FunctionType 3 /Domain [0 1 0 1] /Functions [] /Bounds [] /Encode [] >>",
         "A stitching function takes one input"},
        {"<< /FunctionType 3 /Domain [0 1] /Bounds [] /Encode [0 1] >>",
         "A stitching function has no Functions"},
    };
    for (const auto& [text, message] : cases) {
        auto f = direct(text);
        ASSERT_FALSE(f) << text;
        EXPECT_EQ(f.error().text(), message) << text;
    }
    Objects objects;
    objects.stream(1, "/FunctionType 4 /Domain [0 1 0 1] /Range [0 1]", "{ add }");
    objects.object(
        2, "<< /FunctionType 3 /Domain [0 1] /Functions [1 0 R] /Bounds [] /Encode [0 1] >>");
    const cos::Document doc = objects.open();
    auto f = parse_function(doc, *doc.get(2));
    ASSERT_FALSE(f);
    EXPECT_EQ(f.error().text(), "A stitched function does not take one input");
}

TEST(StitchingFunction, ReferenceCycleIsRefused) {
    Objects objects;
    objects.object(
        1, "<< /FunctionType 3 /Domain [0 1] /Functions [2 0 R] /Bounds [] /Encode [0 1] >>");
    objects.object(
        2, "<< /FunctionType 3 /Domain [0 1] /Functions [1 0 R] /Bounds [] /Encode [0 1] >>");
    const cos::Document doc = objects.open();
    auto f = parse_function(doc, cos::Object(cos::ObjRef{1, 0}));
    ASSERT_FALSE(f);
    EXPECT_EQ(f.error().text(), "Function 1 0 R refers to itself");
}

// A chain of `levels` stitching functions by reference, ending in a ramp.
cos::Document chain(std::size_t levels) {
    Objects objects;
    for (std::size_t i = 1; i <= levels; ++i)
        objects.object(static_cast<std::uint32_t>(i),
                       fmt::format("<< /FunctionType 3 /Domain [0 1] /Functions [{} 0 R] /Bounds "
                                   "[] /Encode [0 1] >>",
                                   i + 1));
    objects.object(static_cast<std::uint32_t>(levels + 1), ramp);
    return objects.open();
}

TEST(StitchingFunction, NestingDepthIsBounded) {
    // The outermost function and those inside it: 16 in all is the limit.
    const cos::Document ok = chain(max_function_depth - 1);
    auto f = parse_function(ok, cos::Object(cos::ObjRef{1, 0}));
    ASSERT_TRUE(f) << f.error().text();
    EXPECT_FLOAT_EQ(eval(**f, {0.3f})[0], 0.3f);
    const cos::Document deep = chain(max_function_depth);
    auto g = parse_function(deep, cos::Object(cos::ObjRef{1, 0}));
    ASSERT_FALSE(g);
    EXPECT_EQ(g.error().text(), "Functions are nested more than 16 deep");
}

TEST(StitchingFunction, SharedFunctionsAreBuiltOnce) {
    // Fourteen levels, each naming the next level's function twice: 2^14
    // uses of the ramp, more than the function budget, but each object is
    // built once. Each level maps [0, 1] onto itself.
    Objects objects;
    for (std::uint32_t i = 1; i <= 14; ++i)
        objects.object(i, fmt::format("<< /FunctionType 3 /Domain [0 1] /Functions [{0} 0 R {0} 0 "
                                      "R] /Bounds [0.5] /Encode [0 0.5 0.5 1] >>",
                                      i + 1));
    objects.object(15, ramp);
    const cos::Document doc = objects.open();
    auto f = parse_function(doc, cos::Object(cos::ObjRef{1, 0}));
    ASSERT_TRUE(f) << f.error().text();
    EXPECT_NEAR(eval(**f, {0.3f})[0], 0.3f, 1e-5);
    EXPECT_NEAR(eval(**f, {0.8f})[0], 0.8f, 1e-5);
}

TEST(StitchingFunction, FunctionCountIsBounded) {
    // Direct functions are not shared: 4096 in one parse is the limit.
    auto wide = [](std::size_t k) {
        std::string functions, bounds, encode;
        for (std::size_t i = 0; i < k; ++i) {
            functions += ramp;
            encode += "0 1 ";
            if (i + 1 < k) bounds += fmt::format("{} ", static_cast<double>(i + 1) / k);
        }
        return stitch(functions, bounds, encode);
    };
    EXPECT_TRUE(direct(wide(max_function_nodes - 1)));
    auto f = direct(wide(max_function_nodes));
    ASSERT_FALSE(f);
    EXPECT_EQ(f.error().text(), "More than 4096 functions in one function");
}

// ---- Sampled ----

// Big-endian bytes of `values`, each `bits` wide, packed without padding.
std::string pack(const std::vector<std::uint64_t>& values, unsigned bits) {
    std::string out;
    std::uint64_t acc = 0;
    unsigned have = 0;
    for (std::uint64_t v : values) {
        for (int b = static_cast<int>(bits) - 1; b >= 0; --b) {
            acc = (acc << 1) | ((v >> b) & 1);
            if (++have == 8) {
                out.push_back(static_cast<char>(acc));
                acc = 0;
                have = 0;
            }
        }
    }
    if (have) out.push_back(static_cast<char>(acc << (8 - have)));
    return out;
}

SharedFunction sampled(std::string_view entries, const std::string& data) {
    Objects objects;
    objects.stream(1, fmt::format("/FunctionType 0 {}", entries), data);
    const cos::Document doc = objects.open();
    auto f = parse_function(doc, *doc.get(1));
    EXPECT_TRUE(f) << f.error().text();
    return f ? *f : nullptr;
}

TEST(SampledFunction, EveryBitDepth) {
    for (unsigned bits : {1u, 2u, 4u, 8u, 12u, 16u, 24u, 32u}) {
        SCOPED_TRACE(bits);
        const std::uint64_t top = (std::uint64_t{1} << bits) - 1;
        const std::uint64_t mid = top / 3;
        auto f =
            sampled(fmt::format("/Domain [0 1] /Range [0 1] /Size [3] /BitsPerSample {}", bits),
                    pack({top, mid, 0}, bits));
        ASSERT_TRUE(f);
        EXPECT_FLOAT_EQ(eval(*f, {0})[0], 1.0f);
        EXPECT_NEAR(eval(*f, {0.5f})[0], static_cast<double>(mid) / top, 1e-6);
        EXPECT_FLOAT_EQ(eval(*f, {1})[0], 0.0f);
        EXPECT_NEAR(eval(*f, {0.25f})[0], (1.0 + static_cast<double>(mid) / top) / 2, 1e-6);
    }
}

TEST(SampledFunction, Evaluates) {
    const std::string bytes3 = pack({0, 128, 255}, 8);
    struct Case {
        const char* name;
        const char* entries;
        std::string data;
        std::vector<float> in;
        std::vector<float> expected;
    };
    const Case cases[] = {
        {"interpolates between samples",
         "/Domain [0 1] /Range [0 1] /Size [3] /BitsPerSample 8",
         bytes3,
         {0.75f},
         {(128 + 255) / 2.0f / 255}},
        {"Encode reverses",
         "/Domain [0 1] /Range [0 1] /Size [3] /BitsPerSample 8 /Encode [2 0]",
         bytes3,
         {0.0f},
         {1.0f}},
        {"Encode past the table clips",
         "/Domain [0 1] /Range [0 1] /Size [3] /BitsPerSample 8 /Encode [0 5]",
         bytes3,
         {1.0f},
         {1.0f}},
        {"Decode inverts",
         "/Domain [0 1] /Range [0 1] /Size [3] /BitsPerSample 8 /Decode [1 0]",
         bytes3,
         {1.0f},
         {0.0f}},
        {"Decode scales, Range clips",
         "/Domain [0 1] /Range [0 1.5] /Size [3] /BitsPerSample 8 /Decode [0 2]",
         bytes3,
         {1.0f},
         {1.5f}},
        {"Domain maps onto the table",
         "/Domain [10 20] /Range [0 1] /Size [3] /BitsPerSample 8",
         bytes3,
         {15.0f},
         {128 / 255.0f}},
        {"Domain clips",
         "/Domain [10 20] /Range [0 1] /Size [3] /BitsPerSample 8",
         bytes3,
         {25.0f},
         {1.0f}},
        {"two outputs per sample",
         "/Domain [0 1] /Range [0 1 0 1] /Size [2] /BitsPerSample 8",
         pack({0, 255, 255, 0}, 8),
         {0.25f},
         {0.25f, 0.75f}},
        // The first input varies fastest: (0,0)=0 (1,0)=255 (0,1)=255 (1,1)=0.
        {"bilinear",
         "/Domain [0 1 0 1] /Range [0 1] /Size [2 2] /BitsPerSample 8",
         pack({0, 255, 255, 0}, 8),
         {0.5f, 0.5f},
         {0.5f}},
        {"bilinear along the first input",
         "/Domain [0 1 0 1] /Range [0 1] /Size [2 2] /BitsPerSample 8",
         pack({0, 255, 255, 0}, 8),
         {0.25f, 0.0f},
         {0.25f}},
        {"bilinear along the second input",
         "/Domain [0 1 0 1] /Range [0 1] /Size [2 2] /BitsPerSample 8",
         pack({0, 255, 255, 0}, 8),
         {1.0f, 0.25f},
         {0.75f}},
        {"a Size of 1",
         "/Domain [0 1 0 1] /Range [0 1] /Size [1 2] /BitsPerSample 8",
         pack({51, 255}, 8),
         {0.9f, 0.0f},
         {0.2f}},
        {"a short table reads zeros",
         "/Domain [0 1] /Range [0 1] /Size [3] /BitsPerSample 8",
         pack({255}, 8),
         {0.5f},
         {0.0f}},
        {"bytes past the table are ignored",
         "/Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8",
         pack({0, 255, 7, 7, 7}, 8),
         {1.0f},
         {1.0f}},
        {"Order 3 is interpolated linearly",
         "/Domain [0 1] /Range [0 1] /Size [3] /BitsPerSample 8 /Order 3",
         bytes3,
         {0.75f},
         {(128 + 255) / 2.0f / 255}},
        {"entries by reference",
         "/Domain [0 1] /Range [0 1] /Size 2 0 R /BitsPerSample 8",
         bytes3,
         {0.5f},
         {128 / 255.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Objects objects;
        objects.object(2, "[3]");
        objects.stream(1, fmt::format("/FunctionType 0 {}", c.entries), c.data);
        const cos::Document doc = objects.open();
        auto f = parse_function(doc, *doc.get(1));
        ASSERT_TRUE(f) << f.error().text();
        const std::vector<float> out = eval(**f, c.in);
        ASSERT_EQ(out.size(), c.expected.size());
        for (std::size_t i = 0; i < out.size(); ++i) EXPECT_NEAR(out[i], c.expected[i], 1e-5);
    }
}

TEST(SampledFunction, Refusals) {
    const std::pair<const char*, const char*> cases[] = {
        {"/Domain [0 1] /Size [2] /BitsPerSample 8", "A sampled function has no Range"},
        {"/Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 3",
         "A sampled function's BitsPerSample is not 1, 2, 4, 8, 12, 16, 24 or 32"},
        {"/Domain [0 1] /Range [0 1] /Size [2]",
         "A sampled function's BitsPerSample is not 1, 2, 4, 8, 12, 16, 24 or 32"},
        {"/Domain [0 1] /Range [0 1] /Size [2 2] /BitsPerSample 8",
         "A sampled function of 1 inputs needs 1 Size numbers"},
        {"/Domain [0 1] /Range [0 1] /Size [0] /BitsPerSample 8",
         "A sampled function's Size is not a positive whole number"},
        {"/Domain [0 1] /Range [0 1] /Size [2.5] /BitsPerSample 8",
         "A sampled function's Size is not a positive whole number"},
        {"/Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8 /Encode [0]",
         "A sampled function of 1 inputs needs 2 Encode numbers"},
        {"/Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8 /Decode [0 1 0 1]",
         "A sampled function of 1 outputs needs 2 Decode numbers"},
        {"/Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8 /Filter 5",
         "A sampled function's table could not be decoded: "},
    };
    for (const auto& [entries, message] : cases) {
        Objects objects;
        objects.stream(1, fmt::format("/FunctionType 0 {}", entries), "xy");
        const cos::Document doc = objects.open();
        auto f = parse_function(doc, *doc.get(1));
        ASSERT_FALSE(f) << entries;
        EXPECT_TRUE(f.error().text().starts_with(message)) << f.error().text();
    }
}

TEST(SampledFunction, TableSizeIsBounded) {
    // 2^24 values at most: one input of 2^24 one-bit samples is accepted.
    const std::uint64_t limit = max_sampled_values;
    auto f = sampled(fmt::format("/Domain [0 1] /Range [0 1] /Size [{}] /BitsPerSample 1", limit),
                     std::string(limit / 8, '\xFF'));
    ASSERT_TRUE(f);
    EXPECT_FLOAT_EQ(eval(*f, {0.5f})[0], 1.0f);
    Objects objects;
    objects.stream(1,
                   fmt::format("/FunctionType 0 /Domain [0 1] /Range [0 1 0 1] /Size [{}] "
                               "/BitsPerSample 1",
                               limit / 2 + 1),
                   "");
    objects.stream(2,
                   "/FunctionType 0 /Domain [0 1 0 1] /Range [0 1] /Size [4097 4096] "
                   "/BitsPerSample 1",
                   "");
    const cos::Document doc = objects.open();
    for (std::uint32_t n : {1u, 2u}) {
        auto g = parse_function(doc, *doc.get(n));
        ASSERT_FALSE(g);
        EXPECT_EQ(g.error().text(), "A sampled function has more than 16777216 sample values");
    }
}

TEST(SampledFunction, InputCountIsBounded) {
    auto of_inputs = [](std::size_t m) {
        std::string domain, size;
        for (std::size_t i = 0; i < m; ++i) domain += "0 1 ", size += "2 ";
        return fmt::format("/Domain [{}] /Range [0 1] /Size [{}] /BitsPerSample 1", domain, size);
    };
    // Twelve inputs: 4096 table entries, all 1 but the first.
    std::vector<std::uint64_t> bits(4096, 1);
    bits[0] = 0;
    auto f = sampled(of_inputs(max_sampled_inputs), pack(bits, 1));
    ASSERT_TRUE(f);
    EXPECT_FLOAT_EQ(eval(*f, std::vector<float>(12, 0.0f))[0], 0.0f);
    // Halfway along every input: the mean of all 4096 corners.
    EXPECT_NEAR(eval(*f, std::vector<float>(12, 0.5f))[0], 4095.0 / 4096, 1e-5);
    Objects objects;
    objects.stream(1, fmt::format("/FunctionType 0 {}", of_inputs(max_sampled_inputs + 1)), "");
    const cos::Document doc = objects.open();
    auto g = parse_function(doc, *doc.get(1));
    ASSERT_FALSE(g);
    EXPECT_EQ(g.error().text(), "A sampled function takes 13 inputs, more than 12");
}

TEST(SampledFunction, FilteredTable) {
    Objects objects;
    objects.stream(1,
                   "/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8 "
                   "/Filter /ASCIIHexDecode",
                   "00FF>");
    const cos::Document doc = objects.open();
    auto f = parse_function(doc, *doc.get(1));
    ASSERT_TRUE(f) << f.error().text();
    EXPECT_FLOAT_EQ(eval(**f, {0.5f})[0], 0.5f);
}

} // namespace
} // namespace quillery::graphics
