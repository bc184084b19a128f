// The linearized writer against outside readers: every file of a corpus made
// by Ghostscript and qpdf (1 to 2000 pages, object streams, QDF, incremental
// revisions, shared resources, files that were linearized before) is written
// linearized and must pass qpdf's linearization check and its general check,
// be "Optimized" for pdfinfo, draw the same pixels in mutool page by page,
// and pass our own checker.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <functional>
#include <string>
#include <vector>

#include "cos/incremental.hpp"
#include "cos/vo_linearized_writer_test_support.hpp"
#include "cos/writer_test_support.hpp"

namespace quillery::cos {
namespace {

using namespace writer_test;
using linearized_test::seeded;

// Pages of `size` points square with text and a line that differ per page.
std::string pages_program(int pages, int size) {
    return fmt::format(R"(%!PS
<< /PageSize [{0} {0}] >> setpagedevice
/Helvetica findfont 12 scalefont setfont
1 1 {1} {{ /i exch def
  10 {0} 20 sub moveto (Page ) show i 10 string cvs show
  newpath 5 5 moveto {0} 10 sub i 7 mul {0} mod lineto 0.2 i 0.003 mul 0.5 setrgbcolor stroke
  showpage }} for
)",
                       size, pages);
}

// The first page draws a line only; the others share two fonts, which thus
// become shared objects of the linearized file.
constexpr std::string_view shared_program = R"(%!PS
<< /PageSize [300 300] >> setpagedevice
newpath 20 20 moveto 250 250 lineto 0 0 1 setrgbcolor stroke showpage
1 1 5 { /i exch def
  /Helvetica findfont 18 scalefont setfont 30 250 moveto (Page ) show i 10 string cvs show
  /Times-Roman findfont 12 scalefont setfont 30 200 moveto (shared fonts) show
  showpage } for
)";

// Three revisions: a page added (with its own content), a content stream
// with an indirect length replaced, the catalog changed.
std::string incremental_revisions() {
    testing::PdfFixture pdf;
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 300 300] >>")
        .object(3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>")
        .stream(4, "", "0 0 1 rg 10 10 100 100 re f")
        .trailer("/Root 1 0 R");
    std::string bytes = pdf.build();
    bytes = fixtures::append_update(
        bytes,
        {{2, "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 /MediaBox [0 0 300 300] >>"},
         {5, "<< /Type /Page /Parent 2 0 R /Rotate 90 /Contents 6 0 R >>"},
         {6, linearized_test::stream("0 1 0 rg 30 30 200 100 re f")}},
        "/Root 1 0 R", 7);
    const std::string content = "1 0 0 rg 50 50 100 150 re f";
    return fixtures::append_update(bytes,
                                   {{4, "<< /Length 7 0 R >>\nstream\n" + content + "\nendstream"},
                                    {7, std::to_string(content.size())},
                                    {1, "<< /Type /Catalog /Pages 2 0 R /PageMode /UseNone >>"}},
                                   "/Root 1 0 R", 8);
}

class LinearizeCorpus {
public:
    static const LinearizeCorpus& get() {
        static const LinearizeCorpus corpus;
        return corpus;
    }
    const fs::path& dir() const { return dir_.path(); }
    std::vector<fs::path> files() const {
        std::vector<fs::path> out;
        for (const std::string& name : names_) out.push_back(dir_ / name);
        const Corpus& writer = Corpus::get();
        // (the writer corpus's incremental file shares one content stream
        // between two pages, which the layout refuses; see below)
        for (const std::string& name : writer.names())
            if (name != "incremental.pdf") out.push_back(writer.file(name));
        return out;
    }

private:
    LinearizeCorpus() {
        const auto make = [&](const std::string& name, std::string_view program) {
            const fs::path ps = dir_ / (name + ".ps");
            testing::write_file(ps, program);
            const auto r =
                run_tool({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite",
                          "-sOutputFile=" + (dir_ / name).string(), ps.string()});
            EXPECT_EQ(r.exit_code, 0) << r.err;
            names_.push_back(name);
        };
        make("gs_1.pdf", pages_program(1, 300));
        make("gs_2.pdf", pages_program(2, 300));
        make("gs_10.pdf", pages_program(10, 300));
        make("gs_200.pdf", pages_program(200, 200));
        make("gs_2000.pdf", pages_program(2000, 100));
        make("gs_shared.pdf", shared_program);
        run_tool({"qpdf", "--object-streams=generate", (dir_ / "gs_10.pdf").string(),
                  (dir_ / "gs_10_objstm.pdf").string()});
        run_tool(
            {"qpdf", "--qdf", (dir_ / "gs_200.pdf").string(), (dir_ / "gs_200_qdf.pdf").string()});
        testing::write_file(dir_ / "incremental.pdf", incremental_revisions());
        names_.push_back("incremental.pdf");
        names_.push_back("gs_10_objstm.pdf");
        names_.push_back("gs_200_qdf.pdf");
    }
    testing::TempDir dir_;
    std::vector<std::string> names_;
};

// A hash of each page as mutool draws it at 72 dpi (PNM), rendered in
// batches so that large files need little room.
std::vector<std::size_t> page_hashes(const fs::path& file, int pages) {
    const fs::path dir = file.parent_path() / (file.filename().string() + ".hashes");
    std::vector<std::size_t> out;
    constexpr int batch = 250;
    for (int from = 1; from <= pages; from += batch) {
        fs::remove_all(dir);
        fs::create_directories(dir);
        const int to = std::min(pages, from + batch - 1);
        const auto r =
            run_tool({"mutool", "draw", "-q", "-r", "72", "-F", "pnm", "-o",
                      (dir / "p%d.pnm").string(), file.string(), fmt::format("{}-{}", from, to)});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        for (int p = from; p <= to; ++p)
            out.push_back(
                std::hash<std::string>{}(testing::read_file(dir / fmt::format("p{}.pnm", p))));
    }
    fs::remove_all(dir);
    return out;
}

// mutool ignores the /XRefStm of a hybrid file: its pixels are taken from
// qpdf's plain rewrite of that file.
fs::path pixel_reference(const fs::path& in) {
    if (in.filename() != "hybrid.pdf") return in;
    const fs::path plain = in.parent_path() / "hybrid_plain_for_linearized.pdf";
    run_tool({"qpdf", in.string(), plain.string()});
    return plain;
}

TEST(LinearizedWriterOracle, CorpusPassesOtherReaders) {
    for (const fs::path& in : LinearizeCorpus::get().files()) {
        SCOPED_TRACE(in.filename().string());
        auto doc = fixtures::open(testing::read_file(in));
        ASSERT_TRUE(doc) << doc.error().text();
        const int pages = qpdf_pages(in);
        ASSERT_GT(pages, 0);
        auto written = write_linearized(*doc, seeded());
        ASSERT_TRUE(written) << written.error().text();
        const fs::path out =
            LinearizeCorpus::get().dir() / ("linearized_" + in.filename().string());
        testing::write_file(out, to_string(*written));

        auto summary = check_linearization(*written);
        ASSERT_TRUE(summary) << summary.error().text();
        EXPECT_EQ(summary->pages, static_cast<std::uint64_t>(pages));
        const auto lin = run_tool({"qpdf", "--check-linearization", out.string()});
        EXPECT_EQ(lin.exit_code, 0) << lin.out << lin.err;
        EXPECT_NE(lin.out.find("no linearization errors"), std::string::npos) << lin.out << lin.err;
        EXPECT_EQ(qpdf_problems(out), "");
        const auto info = run_tool({"pdfinfo", out.string()});
        EXPECT_NE(info.out.find("Optimized:       yes"), std::string::npos) << info.out;
        EXPECT_EQ(qpdf_pages(out), pages);
        EXPECT_TRUE(page_hashes(out, pages) == page_hashes(pixel_reference(in), pages))
            << "pixels differ";
        if (pages >= 200) {
            EXPECT_EQ(summary->hint_streams, 2u);
        }
        if (in.filename() == "gs_shared.pdf") {
            const auto layout = linearized_test::inspect(*written);
            EXPECT_GT(layout.groups.lengths.size(), layout.groups.first_page_groups);
        }
    }
}

// A linearized output changed after writing: our checker refuses each
// change with its reason; qpdf notices most of them too (it takes a wrong /T
// for granted, and calls a wrong /L or an appended update "not linearized").
TEST(LinearizedWriterOracle, ChangedOutputsAreRefused) {
    const fs::path in = LinearizeCorpus::get().dir() / "gs_10.pdf";
    auto doc = fixtures::open(testing::read_file(in));
    ASSERT_TRUE(doc) << doc.error().text();
    auto written = write_linearized(*doc, seeded());
    ASSERT_TRUE(written) << written.error().text();
    const std::string original = to_string(*written);
    ASSERT_TRUE(check_linearization(*written));

    // The writer pads the dictionary's numbers to ten digits, so each can
    // change in place.
    const auto changed = [&](std::string_view key, int delta) {
        std::string out = original;
        const std::size_t at = out.find(fmt::format("/{} ", key)) + key.size() + 2;
        const long value = std::stol(out.substr(at, 10)) + delta;
        out.replace(at, 10, fmt::format("{:010}", value));
        return out;
    };
    // A byte of the hint stream's data flipped: a field width of the page
    // offset table's header then exceeds 32 bits.
    const auto hint_byte = [&] {
        std::string out = original;
        const std::size_t h = std::stoul(out.substr(out.find("/H [") + 4, 10));
        std::size_t data = out.find("stream", h) + 6;
        while (out[data] == '\r' || out[data] == '\n') ++data;
        out[data + 20] = static_cast<char>(out[data + 20] ^ 0x01);
        return out;
    };
    const auto appended = [&] {
        auto opened = fixtures::open(original);
        EXPECT_TRUE(opened);
        const auto info = opened->add(Dict{{"Title", Object::string("changed")}});
        opened->trailer_mut().set("Info", Object(info));
        auto out = write_incremental(*opened, {});
        EXPECT_TRUE(out) << out.error().text();
        return out ? to_string(*out) : std::string();
    };
    struct Case {
        const char* name;
        std::string bytes;
        const char* ours;
        const char* qpdf;
    };
    const std::string not_linearized =
        "fast web view: /L differs from actual file length; appended updates are not linearized";
    for (const Case& c : {
             Case{"/L + 1", changed("L", 1), not_linearized.c_str(), "is not linearized"},
             Case{"/T + 1", changed("T", 1),
                  "fast web view: /T is not the whitespace preceding the first main xref entry",
                  "no linearization errors"},
             Case{"/E + 1", changed("E", 1),
                  "fast web view: /E differs from first-page object span",
                  "end of first page section (/E) mismatch"},
             Case{"/O - 1", changed("O", -1),
                  "fast web view: page tree disagrees with /N, /O or /P",
                  "first page object (/O) mismatch"},
             Case{"hint byte", hint_byte(), "fast web view: hint width exceeds 32 bits",
                  "read_bits: too many bits requested"},
             Case{"appended update", appended(), not_linearized.c_str(), "is not linearized"},
         }) {
        SCOPED_TRACE(c.name);
        const auto ours = check_linearization(base::as_span(c.bytes));
        ASSERT_FALSE(ours);
        EXPECT_EQ(ours.error().text(), c.ours);
        const fs::path path = LinearizeCorpus::get().dir() / "changed.pdf";
        testing::write_file(path, c.bytes);
        const auto theirs = run_tool({"qpdf", "--check-linearization", path.string()});
        EXPECT_NE((theirs.out + theirs.err).find(c.qpdf), std::string::npos)
            << theirs.out << theirs.err;
    }
}

TEST(LinearizedWriterOracle, PagesSharingAContentStreamAreRefused) {
    auto doc = fixtures::open(testing::read_file(Corpus::get().file("incremental.pdf")));
    ASSERT_TRUE(doc) << doc.error().text();
    auto written = write_linearized(*doc, seeded());
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().text(),
              "fast web view: shared page content streams are not supported by fast web view yet");
}

} // namespace
} // namespace quillery::cos
