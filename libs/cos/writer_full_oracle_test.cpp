// The full rewrite against outside readers: every file of the corpus, with
// and without object streams, passes qpdf's check, keeps its page count and
// its pixels as mutool draws them, and opens here without repair.
#include <gtest/gtest.h>

#include "cos/writer_full.hpp"
#include "cos/writer_test_support.hpp"

namespace quillery::cos {
namespace {

using namespace writer_test;

// mutool ignores the /XRefStm of a hybrid file (it draws a blank Letter page
// in place of the green one): its pixels are taken from qpdf's plain rewrite
// of that file, which mutool reads as every other reader does.
std::vector<std::string> reference_pixels(const fs::path& in) {
    if (in.filename() != "hybrid.pdf") return render(in);
    const fs::path plain = in.parent_path() / "hybrid_by_qpdf.pdf";
    run_tool({"qpdf", in.string(), plain.string()});
    return render(plain);
}

TEST(FullRewriteOracle, CorpusRoundTripsThroughOtherReaders) {
    const Corpus& corpus = Corpus::get();
    for (const std::string& name : corpus.names()) {
        const fs::path in = corpus.file(name);
        const std::string bytes = testing::read_file(in);
        auto doc = fixtures::open(bytes);
        ASSERT_TRUE(doc) << name << ": " << doc.error().text();
        const int pages = qpdf_pages(in);
        ASSERT_GT(pages, 0) << name;
        const std::vector<std::string> pixels = reference_pixels(in);
        ASSERT_EQ(pixels.size(), static_cast<std::size_t>(pages)) << name;
        for (bool object_streams : {true, false}) {
            SCOPED_TRACE(fmt::format("{} object_streams={}", name, object_streams));
            WriteOptions options;
            options.object_streams = object_streams;
            auto written = write_full_with_flate_level(*doc, options, default_flate_level);
            ASSERT_TRUE(written) << written.error().text();
            const fs::path out = corpus.dir() / fmt::format("out_{}_{}", object_streams, name);
            testing::write_file(out, to_string(*written));
            EXPECT_EQ(qpdf_problems(out), "");
            EXPECT_EQ(qpdf_pages(out), pages);
            EXPECT_TRUE(render(out) == pixels) << "pixels differ";
            auto again = fixtures::open(to_string(*written));
            ASSERT_TRUE(again) << again.error().text();
            EXPECT_TRUE(again->repair_notes().empty())
                << fmt::format("{}", fmt::join(again->repair_notes(), "; "));
            EXPECT_EQ(page_count(*again), static_cast<std::size_t>(pages));
        }
    }
}

} // namespace
} // namespace quillery::cos
