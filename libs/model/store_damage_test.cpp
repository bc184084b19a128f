// Damaged files open with the repair notes of what was tolerated, and with
// the page count qpdf finds after its own repair.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "cos/document.hpp"
#include "cos/document_fixtures.hpp"
#include "cos/object_stream.hpp"
#include "cos/writer.hpp"
#include "cos/writer_full.hpp"
#include "model/page_tree.hpp"
#include "testing/pdf_fixture.hpp"
#include "testing/tools.hpp"

namespace quillery::model {
namespace {

namespace fs = std::filesystem;
using cos::fixtures::open;
using testing::run_tool;

constexpr std::string_view kProgram = R"(%!PS
/Helvetica findfont 18 scalefont setfont
1 1 4 { /i exch def 72 720 moveto (Page ) show i 10 string cvs show showpage } for
)";

int qpdf_pages(const std::string& bytes) {
    testing::TempDir dir;
    testing::write_file(dir / "f.pdf", bytes);
    const auto r = run_tool({"qpdf", "--show-npages", (dir / "f.pdf").string()});
    return r.out.empty() ? -1 : std::stoi(r.out);
}

// Our page count is qpdf's where qpdf recovers pages; where it recovers none
// (it gives up on files without a trailer), it is the undamaged file's.
void expect_pages(const cos::Document& doc, const std::string& bytes, std::size_t truth) {
    const int theirs = qpdf_pages(bytes);
    if (theirs > 0) {
        EXPECT_EQ(pages(doc).size(), static_cast<std::size_t>(theirs));
    } else {
        EXPECT_EQ(pages(doc).size(), truth);
    }
}

std::string ghostscript_file() {
    testing::TempDir dir;
    testing::write_file(dir / "doc.ps", kProgram);
    const auto r =
        run_tool({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite",
                  "-sOutputFile=" + (dir / "gs.pdf").string(), (dir / "doc.ps").string()});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return testing::read_file(dir / "gs.pdf");
}

// Adds `delta` to every offset of the (single) classic table.
std::string shift_offsets(std::string s, int delta) {
    std::size_t at = s.rfind("\nxref");
    const std::size_t end = s.find("trailer", at);
    for (std::size_t p = s.find(" n", at); p < end; p = s.find(" n", p + 1)) {
        const std::size_t line = s.rfind('\n', p) + 1;
        const std::uint64_t off =
            std::stoull(s.substr(line, 10)) + static_cast<std::uint64_t>(delta);
        s.replace(line, 10, fmt::format("{:010}", off));
    }
    return s;
}

struct Damage {
    const char* name;
    std::function<std::string(const std::string&)> apply;
    std::vector<std::string> notes; // each must start one of the notes, in order
};

TEST(StoreDamage, DamagedGhostscriptFilesOpenWithNotesAndQpdfPageCount) {
    const std::string good = ghostscript_file();
    ASSERT_FALSE(good.empty());
    const std::vector<Damage> cases = {
        {"zeroed xref",
         [](std::string s) {
             const std::size_t a = s.rfind("\nxref") + 1, b = s.find("trailer", a);
             std::fill(s.begin() + static_cast<std::ptrdiff_t>(a),
                       s.begin() + static_cast<std::ptrdiff_t>(b), '\0');
             return s;
         },
         {"cross-reference data unreadable (", "rebuilt cross-reference index from "}},
        {"missing xref",
         [](std::string s) { return s.substr(0, s.rfind("\nxref") + 1); },
         {"cross-reference data unreadable (syntax error at byte",
          "rebuilt cross-reference index from "}},
        {"no startxref",
         [](std::string s) {
             s.replace(s.rfind("startxref"), 9, "startxrex");
             return s;
         },
         {"cross-reference data unreadable (syntax error at byte",
          "rebuilt cross-reference index from "}},
        {"junk before the header",
         [](const std::string& s) { return std::string(100, 'J') + "\n" + s; },
         {"xref at "}},
        {"truncated tail",
         [](const std::string& s) { return s.substr(0, s.size() * 3 / 4); },
         {"cross-reference data unreadable (", "rebuilt cross-reference index from "}},
        {"wrong offsets", [](const std::string& s) { return shift_offsets(s, 5); }, {}},
    };
    for (const Damage& d : cases) {
        SCOPED_TRACE(d.name);
        const std::string bytes = d.apply(good);
        auto doc = open(bytes);
        ASSERT_TRUE(doc) << doc.error().text();
        const auto& notes = doc->repair_notes();
        ASSERT_EQ(notes.size(), d.notes.size()) << (notes.empty() ? "" : notes.front());
        for (std::size_t i = 0; i < notes.size(); ++i)
            EXPECT_TRUE(notes[i].starts_with(d.notes[i])) << notes[i];
        expect_pages(*doc, bytes, 4);
    }
}

TEST(StoreDamage, PrevLoopSelfListingObjectStreamAndSelfLength) {
    // Two revisions whose /Prev values name each other.
    testing::PdfFixture pdf;
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .object(3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>")
        .object(4, "<< /Length 4 0 R >>\nstream\nBT (self length) Tj ET\nendstream");
    pdf.trailer("/Root 1 0 R /Prev 0000000000");
    std::string looped = cos::fixtures::append_update(pdf.build(), {{5, "(x)"}}, "/Root 1 0 R", 6);
    const std::uint64_t second = cos::fixtures::startxref_of(looped);
    // The first section's trailer names the second as its /Prev.
    looped.replace(looped.find("/Prev 0000000000"), 16, fmt::format("/Prev {:010}", second));
    auto doc = open(looped);
    ASSERT_TRUE(doc) << doc.error().text();
    ASSERT_FALSE(doc->repair_notes().empty());
    EXPECT_EQ(doc->repair_notes().front(),
              fmt::format("cross-reference chain loops at offset {}; stopped", second));
    expect_pages(*doc, looped, 1);
    // The stream whose /Length is its own object is read by its endstream.
    const auto content = doc->get(4);
    ASSERT_TRUE(content->as_stream());
    EXPECT_EQ(base::as_chars(*content->as_stream()->decoded_within(1000)),
              "BT (self length) Tj ET");

    // An object stream that the index places inside itself: loading it needs
    // itself, so its own object is found by its header in the file, and its
    // members load from it.
    cos::fixtures::XrefStreamFile f;
    f.plain[1] = "<< /Type /Catalog /Pages 2 0 R >>";
    f.packed[2] = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
    f.packed[3] = "<< /Type /Page /Parent 2 0 R >>";
    f.objstm_num = 4;
    f.xref_num = 5;
    f.trailer = "/Root 1 0 R";
    std::string packed = f.build();
    // Rewrite object 4's row (type 1) as "compressed in 4, index 0".
    const std::string row4 =
        "\x01" + cos::fixtures::be(packed.find("4 0 obj"), 4) + cos::fixtures::be(0, 2);
    const std::size_t at = packed.find(row4);
    ASSERT_NE(at, std::string::npos);
    packed.replace(at, row4.size(), "\x02" + cos::fixtures::be(4, 4) + cos::fixtures::be(0, 2));
    auto doc2 = open(packed);
    ASSERT_TRUE(doc2) << doc2.error().text();
    expect_pages(*doc2, packed, 1);
    auto stm = doc2->objstm(4);
    ASSERT_TRUE(stm) << stm.error().text();
    EXPECT_EQ((*stm)->listings.size(), 2u);
    // Object 4 itself is not among its members.
    EXPECT_EQ(doc2->try_get(4).error(), cos::CosError::missing(4));
}

// A page tree whose only kid was lost, in a file rebuilt from its object
// headers: saving adds an Info dictionary, which must not take the lost kid's
// number and so become a page of a file that has none.
TEST(StoreDamage, NewNumberNeverTakesADanglingReference) {
    testing::PdfFixture pdf;
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .without_xref();
    const std::string bytes = pdf.build();
    auto doc = open(bytes);
    ASSERT_TRUE(doc) << doc.error().text();
    ASSERT_FALSE(doc->repair_notes().empty());
    EXPECT_EQ(pages(*doc).size(), 0u);

    cos::WriteOptions options;
    options.mod_date = cos::pdf_date(1700000000);
    for (bool object_streams : {false, true}) {
        options.object_streams = object_streams;
        const auto saved = cos::write_full_with_flate_level(*doc, options, 6);
        ASSERT_TRUE(saved) << saved.error().text();
        auto again = cos::Document::open(base::share(base::ByteVector(*saved)));
        ASSERT_TRUE(again) << again.error().text();
        EXPECT_TRUE(again->repair_notes().empty());
        EXPECT_EQ(pages(*again).size(), 0u);
        const auto info = again->trailer().reference("Info");
        ASSERT_TRUE(info);
        EXPECT_TRUE(again->get(info->num)->as_dict()->contains("ModDate"));
    }

    // The same edit in the store itself.
    cos::Document edited = *doc;
    edited.trailer_mut().set("Info", cos::Object(edited.add(cos::Dict{})));
    EXPECT_EQ(pages(edited).size(), 0u);
}

} // namespace
} // namespace quillery::model
