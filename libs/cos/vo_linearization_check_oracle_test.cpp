// The linearization checker beside qpdf: the files our fixtures lay out are
// linearized for qpdf too, while qpdf's own linearized files are refused
// here, since qpdf numbers its hint stream before the first page's objects
// (ours take the last numbers) and packs its hint columns differently.
#include <gtest/gtest.h>

#include <string>

#include "cos/vo_linearization_check.hpp"
#include "cos/vo_linearization_check_fixtures.hpp"
#include "testing/tools.hpp"

namespace quillery::cos {
namespace {

namespace fx = linearization::fixtures;

bool tools_available() {
    return testing::tool_available("qpdf") && testing::tool_available("gs");
}

std::string qpdf_verdict(const std::filesystem::path& file) {
    const auto r = testing::run_tool({"qpdf", "--check-linearization", file.string()});
    return r.out + r.err;
}

std::string our_verdict(const std::filesystem::path& file) {
    const std::string bytes = testing::read_file(file);
    const auto r = check_linearization(base::as_span(bytes));
    return r ? std::string("ok") : r.error().text();
}

TEST(LinearizationOracle, FixturesAreLinearizedForQpdf) {
    if (!tools_available()) GTEST_SKIP() << "qpdf or gs is not installed";
    const testing::TempDir dir;
    fx::LinearizedFile flate = fx::three_pages();
    flate.flate_hints = true;
    for (const auto& [name, file] : std::vector<std::pair<std::string, fx::LinearizedFile>>{
             {"one.pdf", fx::one_page()},
             {"three.pdf", fx::three_pages()},
             {"three_flate.pdf", flate},
             {"many.pdf", fx::many_pages(200)}}) {
        const auto path = dir / name;
        testing::write_file(path, file.build());
        EXPECT_EQ(our_verdict(path), "ok") << name;
        EXPECT_NE(qpdf_verdict(path).find("no linearization errors"), std::string::npos) << name;
    }
}

TEST(LinearizationOracle, QpdfLinearizedFilesAreRefused) {
    if (!tools_available()) GTEST_SKIP() << "qpdf or gs is not installed";
    const testing::TempDir dir;
    testing::write_file(dir / "pages.ps", "%!PS\n/Helvetica findfont 24 scalefont setfont\n"
                                          "1 1 2 { 72 700 moveto (Page) show showpage } for\n");
    const auto gs = testing::run_tool(
        {"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite",
         "-sOutputFile=" + (dir / "pages.pdf").string(), (dir / "pages.ps").string()});
    ASSERT_EQ(gs.exit_code, 0) << gs.err;
    struct Case {
        std::vector<std::string> options;
        const char* verdict;
    };
    for (const Case& c :
         {Case{{}, "fast web view: hint streams must have the last object numbers"},
          Case{{"--object-streams=generate"},
               "fast web view: expected a classic cross-reference table at its declared offset"}}) {
        const auto out = dir / "linearized.pdf";
        std::vector<std::string> argv{"qpdf", "--linearize"};
        argv.insert(argv.end(), c.options.begin(), c.options.end());
        argv.push_back((dir / "pages.pdf").string());
        argv.push_back(out.string());
        ASSERT_EQ(testing::run_tool(argv).exit_code, 0);
        EXPECT_NE(qpdf_verdict(out).find("no linearization errors"), std::string::npos);
        EXPECT_EQ(our_verdict(out), c.verdict);
    }
}

} // namespace
} // namespace quillery::cos
