// Content streams of files made by other producers (ghostscript's PDF writer,
// qpdf's overlay) read without damage and survive writing back.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "content/pieces.hpp"
#include "content/reader.hpp"
#include "testing/tools.hpp"

namespace quillery::content {
namespace {

using quillery::testing::run_tool;
using quillery::testing::TempDir;

// Text, paths, a large image (an image XObject) and two small images that the
// PDF writer puts inline, on two pages.
std::string postscript() {
    std::string hex;
    std::uint32_t x = 12345;
    for (int i = 0; i < 64 * 64; ++i) {
        x = x * 1103515245u + 12345u;
        static const char digits[] = "0123456789abcdef";
        hex += digits[(x >> 16) & 15];
        hex += digits[(x >> 20) & 15];
    }
    return "%!PS\n"
           "/Helvetica findfont 24 scalefont setfont\n"
           "72 700 moveto (Hello, content streams) show\n"
           "/Times-Roman findfont 12 scalefont setfont\n"
           "72 680 moveto (Second line with (parens) and \\\\ backslash) show\n"
           "newpath 72 600 moveto 200 600 lineto 200 650 lineto closepath 2 setlinewidth\n"
           "0.2 0.4 0.6 setrgbcolor stroke\n"
           "newpath 300 600 50 0 360 arc 0.9 0.1 0.1 setrgbcolor fill\n"
           "gsave 100 400 translate 64 64 scale\n"
           "4 4 8 [4 0 0 -4 0 4] {<00ff00ff ff00ff00 00ff00ff ff00ff00>} image grestore\n"
           "gsave 300 400 translate 128 128 scale\n"
           "64 64 8 [64 0 0 -64 0 64] {<" +
           hex +
           ">} image grestore\n"
           "gsave 100 200 translate 30 30 scale\n"
           "2 2 8 [2 0 0 -2 0 2] {<10e020f0>} false 3 colorimage grestore\n"
           "showpage\n"
           "/Courier findfont 10 scalefont setfont\n"
           "72 720 moveto (Page two) show\n"
           "[3 2] 0 setdash 72 700 moveto 400 700 lineto stroke\n"
           "showpage\n";
}

bool tools_present() {
    return quillery::testing::tool_available("gs") && quillery::testing::tool_available("qpdf");
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

struct Extracted {
    std::vector<std::string> page_contents;
    std::vector<std::string> forms;
};

// The decoded page content streams and form XObjects of a file, through qpdf.
Extracted extract(const std::filesystem::path& pdf, const TempDir& dir) {
    Extracted out;
    const std::string qdf = (dir / "qdf.pdf").string();
    const auto normalised =
        run_tool({"qpdf", "--qdf", "--object-streams=disable", pdf.string(), qdf});
    EXPECT_EQ(normalised.exit_code, 0) << normalised.err;
    const auto stream_of = [&](const std::string& num) {
        const auto r = run_tool({"qpdf", "--show-object=" + num, "--filtered-stream-data", qdf});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        return r.out;
    };
    const std::regex content_line(R"(^\s+(\d+) 0 R\s*$)");
    for (const std::string& line : lines(run_tool({"qpdf", "--show-pages", qdf}).out)) {
        std::smatch m;
        if (std::regex_match(line, m, content_line)) out.page_contents.push_back(stream_of(m[1]));
    }
    const std::regex xref_line(R"(^(\d+)/0: uncompressed.*)");
    for (const std::string& line : lines(run_tool({"qpdf", "--show-xref", qdf}).out)) {
        std::smatch m;
        if (!std::regex_match(line, m, xref_line)) continue;
        const auto dict = run_tool({"qpdf", "--show-object=" + m[1].str(), qdf});
        if (dict.out.find("/Subtype /Form") != std::string::npos) {
            out.forms.push_back(stream_of(m[1]));
        }
    }
    return out;
}

std::filesystem::path make_pdf(const TempDir& dir) {
    quillery::testing::write_file(dir / "in.ps", postscript());
    const auto gs =
        run_tool({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite",
                  "-sOutputFile=" + (dir / "out.pdf").string(), (dir / "in.ps").string()});
    EXPECT_EQ(gs.exit_code, 0) << gs.err;
    return dir / "out.pdf";
}

// The operations without their ranges, which differ between readings.
void expect_same_ops(const std::vector<Op>& a, const std::vector<Op>& b) {
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].keyword, b[i].keyword) << i;
        EXPECT_EQ(a[i].operands, b[i].operands) << a[i].keyword;
        EXPECT_EQ(a[i].image, b[i].image) << a[i].keyword;
    }
}

std::size_t images(const Parsed& p) {
    std::size_t n = 0;
    for (const Op& op : p.ops) n += op.image ? 1 : 0;
    return n;
}

// Reads one real stream: nothing skipped, every inline image found where the
// producer ended it, and writing back reads the same operations.
void check_stream(const std::string& content) {
    const ByteSpan bytes = base::as_span(content);
    const Parsed p = parse_with_limit(bytes, no_limit);
    EXPECT_EQ(p.skipped, 0u);
    // The interpreter's reader is not connected, so every inline image was
    // placed by the fallback rules and counts as ambiguous.
    EXPECT_EQ(p.ambiguous_images, images(p));
    for (const Op& op : p.ops) {
        ASSERT_LE(op.range.start, op.range.end);
        ASSERT_LE(op.range.end, content.size());
        if (!op.image) continue;
        EXPECT_EQ(content.substr(op.range.end - 2, 2), "EI");
        const cos::Dict& d = op.image->dict;
        const std::int64_t comps = d.name("CS") == "RGB" ? 3 : 1;
        if (!d.contains("F") && d.integer("BPC") == 8) {
            EXPECT_EQ(static_cast<std::int64_t>(op.image->data.size()),
                      *d.integer("W") * *d.integer("H") * comps);
        }
    }
    const ByteVector written = serialize_ops(p.ops);
    const Parsed again = parse_with_limit(written, no_limit);
    EXPECT_EQ(again.skipped, 0u);
    EXPECT_EQ(again.ambiguous_images, images(p));
    expect_same_ops(p.ops, again.ops);
}

TEST(RealContent, GhostscriptPagesReadCleanlyAndRoundTrip) {
    if (!tools_present()) GTEST_SKIP() << "gs or qpdf missing";
    TempDir dir;
    const Extracted got = extract(make_pdf(dir), dir);
    ASSERT_EQ(got.page_contents.size(), 2u);
    std::size_t ops = 0;
    std::size_t inline_images = 0;
    for (const std::string& content : got.page_contents) {
        check_stream(content);
        const Parsed p = parse_with_limit(base::as_span(content), no_limit);
        ops += p.ops.size();
        inline_images += images(p);
    }
    EXPECT_GT(ops, 30u);
    EXPECT_EQ(inline_images, 2u);
}

TEST(RealContent, QpdfOverlayFormsReadCleanly) {
    if (!tools_present()) GTEST_SKIP() << "gs or qpdf missing";
    TempDir dir;
    const auto pdf = make_pdf(dir);
    const std::string stamped = (dir / "stamped.pdf").string();
    const auto overlay =
        run_tool({"qpdf", pdf.string(), "--overlay", pdf.string(), "--to=1", "--", stamped});
    ASSERT_EQ(overlay.exit_code, 0) << overlay.err;
    const Extracted got = extract(stamped, dir);
    ASSERT_FALSE(got.forms.empty());
    for (const std::string& content : got.page_contents) check_stream(content);
    for (const std::string& content : got.forms) check_stream(content);
}

// Every operation of the joined page streams replaced by its written form
// and spliced back: each piece still reads as the same operations.
TEST(RealContent, SplicingRewrittenOperationsIntoRealPieces) {
    if (!tools_present()) GTEST_SKIP() << "gs or qpdf missing";
    TempDir dir;
    const Extracted got = extract(make_pdf(dir), dir);
    ASSERT_EQ(got.page_contents.size(), 2u);
    std::vector<ByteSpan> spans;
    for (const std::string& c : got.page_contents) spans.push_back(base::as_span(c));
    const Pieces pieces = Pieces::join(spans);
    const Parsed joined = parse_pieces(pieces);
    EXPECT_EQ(joined.skipped, 0u);
    EXPECT_EQ(joined.edges, std::vector<CommentEdge>(2));

    std::vector<Edit> edits;
    for (const Op& op : joined.ops) {
        ByteVector bytes;
        write_op(op, bytes);
        edits.push_back({op.range, std::move(bytes)});
    }
    const std::vector<ByteVector> out = pieces.splice(std::move(edits));
    ASSERT_EQ(out.size(), 2u);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const Parsed original = parse_with_limit(spans[i], no_limit);
        const Parsed rewritten = parse_with_limit(out[i], no_limit);
        EXPECT_EQ(rewritten.skipped, 0u);
        expect_same_ops(original.ops, rewritten.ops);
    }
    // Without edits the pieces come back byte for byte.
    const std::vector<ByteVector> same = pieces.splice({});
    for (std::size_t i = 0; i < same.size(); ++i) {
        EXPECT_EQ(std::string(same[i].begin(), same[i].end()), got.page_contents[i]);
    }
}

} // namespace
} // namespace quillery::content
