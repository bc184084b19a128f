#include "testing/pdf_fixture.hpp"
#include "testing/tools.hpp"

#include <gtest/gtest.h>

namespace quillery::testing {
namespace {

TEST(PdfFixture, OffsetsPointAtObjectHeaders) {
    PdfFixture pdf;
    pdf.raw("% junk\n").object(1, "<< /Type /Catalog /Pages 2 0 R >>").object(2, "<< >>");
    const std::string bytes = pdf.build();
    EXPECT_EQ(bytes.substr(pdf.offset_of(1), 7), "1 0 obj");
    EXPECT_EQ(bytes.substr(pdf.offset_of(2), 7), "2 0 obj");
    EXPECT_NE(bytes.find("trailer\n<< /Size 3"), std::string::npos);
}

TEST(Oracles, QpdfAcceptsTheMinimalFixture) {
    ASSERT_TRUE(tool_available("qpdf")) << "qpdf is a test oracle; ./test installs it";
    TempDir dir;
    write_file(dir / "min.pdf", minimal_pdf(3));
    const ToolResult pages = run_tool({"qpdf", "--show-npages", (dir / "min.pdf").string()});
    EXPECT_EQ(pages.exit_code, 0) << pages.err;
    EXPECT_EQ(pages.out, "3\n");
    const ToolResult check = run_tool({"qpdf", "--check", (dir / "min.pdf").string()});
    EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
}

TEST(Oracles, RunToolFeedsInputAndReportsFailure) {
    const ToolResult cat = run_tool({"cat"}, std::string(200000, 'q'));
    EXPECT_EQ(cat.exit_code, 0);
    EXPECT_EQ(cat.out.size(), 200000u);
    EXPECT_EQ(run_tool({"false"}).exit_code, 1);
    EXPECT_EQ(run_tool({"no-such-tool-quillery"}).exit_code, -1);
}

} // namespace
} // namespace quillery::testing
