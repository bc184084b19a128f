// CIE-based and ICC conversions checked against lcms2's own calculator,
// transicc, with equivalent profiles: every channel within 1/255. transicc
// takes RGB and gray in 0..255, CMYK in percent and L*a*b* as it is, and
// answers in 0..255; it does not clip, so both sides are clipped to the sRGB
// cube before they are compared.
#include <algorithm>
#include <array>
#include <sstream>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "graphics/color_space.hpp"
#include "graphics/icc_test_profiles.hpp"
#include "graphics/test_support.hpp"
#include "testing/tools.hpp"

namespace quillery::graphics {
namespace {

using Triple = std::array<double, 3>;

// Each output line of transicc holding exactly three numbers.
std::vector<Triple> transicc(const std::vector<std::string>& args,
                             const std::vector<std::vector<double>>& inputs) {
    std::string input;
    for (const auto& values : inputs) {
        for (double v : values) input += fmt::format("{} ", v);
        input += "\n";
    }
    std::vector<std::string> argv{"transicc", "-t1", "-n"};
    argv.insert(argv.end(), args.begin(), args.end());
    const testing::ToolResult result = testing::run_tool(argv, input);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    std::vector<Triple> out;
    std::istringstream lines(result.out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        Triple t;
        std::string rest;
        if (words >> t[0] >> t[1] >> t[2] && !(words >> rest)) out.push_back(t);
    }
    return out;
}

// Compares a space's conversions of `colours` with transicc's answers for
// `oracle_inputs` (the same colours in transicc's units).
void compare(const ColorSpace& space, const std::vector<std::vector<float>>& colours,
             const std::vector<std::string>& args,
             const std::vector<std::vector<double>>& oracle_inputs) {
    const std::vector<Triple> expected = transicc(args, oracle_inputs);
    ASSERT_EQ(expected.size(), colours.size());
    int checked = 0;
    for (std::size_t i = 0; i < colours.size(); ++i) {
        const Rgb ours = space.to_rgb(colours[i]);
        const double got[3] = {ours.r * 255.0, ours.g * 255.0, ours.b * 255.0};
        for (int c = 0; c < 3; ++c) {
            const double want = std::clamp(expected[i][c], 0.0, 255.0);
            EXPECT_NEAR(got[c], want, 1.0) << fmt::format("colour {} channel {}", i, c);
            ++checked;
        }
    }
    EXPECT_GT(checked, 0);
}

class Oracle : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testing::tool_available("transicc"))
            GTEST_SKIP() << "transicc (liblcms2-utils) is not installed";
    }

    std::string write(std::string_view name, const std::string& bytes) {
        const auto path = dir_ / name;
        testing::write_file(path, bytes);
        return path.string();
    }

    testing::TempDir dir_;
};

std::vector<std::vector<float>> grid(std::size_t n, std::vector<float> steps) {
    std::vector<std::vector<float>> out{{}};
    for (std::size_t i = 0; i < n; ++i) {
        std::vector<std::vector<float>> next;
        for (const auto& prefix : out)
            for (float s : steps) {
                auto v = prefix;
                v.push_back(s);
                next.push_back(v);
            }
        out = std::move(next);
    }
    return out;
}

std::vector<std::vector<double>> scaled(const std::vector<std::vector<float>>& colours,
                                        double factor) {
    std::vector<std::vector<double>> out;
    for (const auto& c : colours) {
        std::vector<double> v;
        for (float x : c) v.push_back(x * factor);
        out.push_back(v);
    }
    return out;
}

SharedColorSpace icc_space(const std::string& profile, std::string_view entries) {
    test::Objects objects;
    objects.stream(1, entries, profile);
    const cos::Document doc = objects.open();
    auto s = parse_color_space(doc, test::parse("[/ICCBased 1 0 R]"));
    EXPECT_TRUE(s) << s.error().text();
    EXPECT_TRUE(s && dynamic_cast<const IccSpace&>(**s).has_profile());
    return s ? *s : ColorSpace::device_gray();
}

TEST_F(Oracle, IccRgbProfiles) {
    const auto colours = grid(3, {0, 0.2f, 0.5f, 0.8f, 1});
    for (const auto& [name, profile] :
         {std::pair{"srgb.icc", test::srgb_profile()}, {"wide.icc", test::wide_rgb_profile()}}) {
        SCOPED_TRACE(name);
        const std::string path = write(name, profile);
        compare(*icc_space(profile, "/N 3"), colours, {"-i" + path, "-o*sRGB"},
                scaled(colours, 255));
    }
}

TEST_F(Oracle, IccGrayProfile) {
    const std::string profile = test::gray_profile(1.8);
    const std::string path = write("gray.icc", profile);
    const auto colours = grid(1, {0, 0.05f, 0.25f, 0.5f, 0.75f, 1});
    compare(*icc_space(profile, "/N 1"), colours, {"-i" + path, "-o*sRGB"}, scaled(colours, 255));
}

TEST_F(Oracle, IccLabProfile) {
    const std::string profile = test::lab_profile();
    const std::string path = write("lab.icc", profile);
    const auto colours = grid(3, {-100, -30, 0, 40, 100});
    std::vector<std::vector<float>> lab;
    for (auto c : colours) lab.push_back({(c[0] + 100) / 2, c[1], c[2]});
    std::vector<std::vector<double>> inputs;
    for (const auto& c : lab) inputs.push_back({c[0], c[1], c[2]});
    compare(*icc_space(profile, "/N 3 /Range [0 100 -128 127 -128 127]"), lab,
            {"-i" + path, "-o*sRGB"}, inputs);
}

TEST_F(Oracle, IccCmykProfile) {
    // Ghostscript's CMYK output profile, when the oracle's data is there.
    const std::string path = "/usr/share/color/icc/ghostscript/default_cmyk.icc";
    if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " is not installed";
    const std::string profile = testing::read_file(path);
    const auto colours = grid(4, {0, 0.3f, 0.7f, 1});
    compare(*icc_space(profile, "/N 4"), colours, {"-i" + path, "-o*sRGB"}, scaled(colours, 100));
}

TEST_F(Oracle, Lab) {
    // D50 L*a*b* is transicc's built-in *Lab.
    const SharedColorSpace lab =
        parse_color_space(cos::Document::new_empty(),
                          test::parse("[/Lab << /WhitePoint [0.9642 1 0.8249] /Range [-128 127 "
                                      "-128 127] >>]"))
            .value();
    std::vector<std::vector<float>> colours;
    for (float l : {0.0f, 10.0f, 35.0f, 60.0f, 85.0f, 100.0f})
        for (float a : {-80.0f, -20.0f, 0.0f, 25.0f, 70.0f})
            for (float b : {-90.0f, -10.0f, 0.0f, 30.0f, 95.0f}) colours.push_back({l, a, b});
    std::vector<std::vector<double>> inputs;
    for (const auto& c : colours) inputs.push_back({c[0], c[1], c[2]});
    compare(*lab, colours, {"-i*Lab", "-o*sRGB"}, inputs);
}

// A CalRGB space and the lcms2 profile of the same white point, primaries
// (the chromaticities of the matrix columns) and gammas.
struct CalRgbCase {
    const char* name;
    std::array<double, 3> white;
    std::array<double, 3> gamma;
    std::array<double, 9> matrix;
};

cmsCIExyY chromaticity(double x, double y, double z) {
    const double sum = x + y + z;
    return {x / sum, y / sum, y};
}

TEST_F(Oracle, CalRgb) {
    const CalRgbCase cases[] = {
        {"sRGB primaries, D65, gamma 2.2",
         {0.9505, 1, 1.089},
         {2.2, 2.2, 2.2},
         {0.4124, 0.2126, 0.0193, 0.3576, 0.7152, 0.1192, 0.1805, 0.0722, 0.9505}},
        {"Adobe RGB primaries, D65, gammas differing",
         {0.95047, 1, 1.08883},
         {1.8, 2.2, 2.6},
         {0.57667, 0.29734, 0.02703, 0.18556, 0.62736, 0.07069, 0.18823, 0.07529, 0.99134}},
        {"ProPhoto primaries, D50, gamma 1",
         {0.9642, 1, 0.8249},
         {1, 1, 1},
         {0.7977, 0.2880, 0.0000, 0.1352, 0.7119, 0.0000, 0.0313, 0.0001, 0.8249}},
    };
    const auto colours = grid(3, {0, 0.1f, 0.4f, 0.75f, 1});
    for (const CalRgbCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto& m = c.matrix;
        const std::string text = fmt::format(
            "[/CalRGB << /WhitePoint [{} {} {}] /Gamma [{} {} {}] /Matrix [{} {} {} {} {} {} {} {} "
            "{}] >>]",
            c.white[0], c.white[1], c.white[2], c.gamma[0], c.gamma[1], c.gamma[2], m[0], m[1],
            m[2], m[3], m[4], m[5], m[6], m[7], m[8]);
        const SharedColorSpace space =
            parse_color_space(cos::Document::new_empty(), test::parse(text)).value();
        const std::string profile =
            test::rgb_profile(chromaticity(c.white[0], c.white[1], c.white[2]),
                              {chromaticity(m[0], m[1], m[2]), chromaticity(m[3], m[4], m[5]),
                               chromaticity(m[6], m[7], m[8])},
                              c.gamma[0], c.gamma[1], c.gamma[2]);
        const std::string path = write("calrgb.icc", profile);
        compare(*space, colours, {"-i" + path, "-o*sRGB"}, scaled(colours, 255));
    }
}

TEST_F(Oracle, CalGray) {
    const auto colours = grid(1, {0, 0.02f, 0.2f, 0.5f, 0.9f, 1});
    for (double gamma : {1.0, 1.8, 2.2}) {
        SCOPED_TRACE(gamma);
        const SharedColorSpace space =
            parse_color_space(
                cos::Document::new_empty(),
                test::parse(
                    fmt::format("[/CalGray << /WhitePoint [0.9505 1 1.089] /Gamma {} >>]", gamma)))
                .value();
        const std::string path =
            write("calgray.icc", test::gray_profile(gamma, chromaticity(0.9505, 1, 1.089)));
        compare(*space, colours, {"-i" + path, "-o*sRGB"}, scaled(colours, 255));
    }
}

} // namespace
} // namespace quillery::graphics
