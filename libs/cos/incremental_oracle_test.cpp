// The incremental update against outside readers: for every file of the
// corpus a new /Title is appended; the original bytes stay an exact prefix,
// qpdf's check passes, pdfinfo shows the title, the pages draw as before and
// the file opens here without repair.
#include <gtest/gtest.h>

#include "cos/incremental.hpp"
#include "cos/writer.hpp"
#include "cos/writer_test_support.hpp"

namespace quillery::cos {
namespace {

using namespace writer_test;

void set_title(Document& doc, std::string_view title) {
    const Object value(PdfString::text(title));
    if (const auto info = doc.trailer().reference("Info");
        info && doc.get(info->num)->dict_or_stream_dict()) {
        ASSERT_TRUE(doc.update_dict(*info, [&](Dict& d) { d.set("Title", value); }));
        return;
    }
    const ObjRef ref = doc.add(Dict{{"Title", value}});
    doc.trailer_mut().set("Info", Object(ref));
}

TEST(IncrementalOracle, CorpusUpdatesAreSeenByOtherReaders) {
    const Corpus& corpus = Corpus::get();
    for (const std::string& name : corpus.names()) {
        SCOPED_TRACE(name);
        const fs::path in = corpus.file(name);
        const std::string bytes = testing::read_file(in);
        auto doc = fixtures::open(bytes);
        ASSERT_TRUE(doc) << doc.error().text();
        set_title(*doc, "Updated title");
        WriteOptions options;
        options.mod_date = pdf_date(1700000000);
        options.free_unlinked = true;
        auto written = write_incremental(*doc, options);
        ASSERT_TRUE(written) << written.error().text();
        const std::string out_bytes = to_string(*written);
        ASSERT_GT(out_bytes.size(), bytes.size());
        EXPECT_EQ(out_bytes.substr(0, bytes.size()), bytes);

        const fs::path out = corpus.dir() / ("update_" + name);
        testing::write_file(out, out_bytes);
        EXPECT_EQ(qpdf_problems(out), "");
        const auto info = run_tool({"pdfinfo", out.string()});
        EXPECT_NE(info.out.find("Title:           Updated title"), std::string::npos) << info.out;
        EXPECT_NE(info.out.find("ModDate:"), std::string::npos) << info.out;
        const int pages = qpdf_pages(in);
        EXPECT_EQ(qpdf_pages(out), pages);
        // (mutool misreads the hybrid file itself, see the full rewrite's test.)
        if (name != "hybrid.pdf") {
            EXPECT_TRUE(render(out) == render(in)) << "pixels differ";
        }

        // The earlier revision is still there, byte for byte.
        const fs::path earlier = corpus.dir() / ("earlier_" + name);
        testing::write_file(earlier, out_bytes.substr(0, bytes.size()));
        EXPECT_EQ(qpdf_problems(earlier), qpdf_problems(in));
        if (name != "hybrid.pdf") {
            EXPECT_TRUE(render(earlier) == render(in));
        }

        auto again = fixtures::open(out_bytes);
        ASSERT_TRUE(again) << again.error().text();
        EXPECT_TRUE(again->repair_notes().empty())
            << fmt::format("{}", fmt::join(again->repair_notes(), "; "));
        EXPECT_EQ(page_count(*again), static_cast<std::size_t>(pages));
        EXPECT_EQ(again->revisions().size(), doc->revisions().size() + 1);
    }
}

} // namespace
} // namespace quillery::cos
