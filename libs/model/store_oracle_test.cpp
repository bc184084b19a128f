// The object store against qpdf on files made at test time: Ghostscript
// output, qpdf's transforms of it (object streams, QDF, linearized),
// incremental updates and a hybrid file. Page counts, object numbers and every
// object (streams decoded) must agree.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>
#include <sstream>

#include "cos/document.hpp"
#include "cos/document_fixtures.hpp"
#include "cos/object_stream.hpp"
#include "cos/parser.hpp"
#include "model/page_tree.hpp"
#include "testing/pdf_fixture.hpp"
#include "testing/tools.hpp"

namespace quillery::cos {
namespace {

namespace fs = std::filesystem;
using testing::run_tool;

constexpr std::string_view kProgram = R"(%!PS
/Helvetica findfont 18 scalefont setfont
1 1 7 { /i exch def
  72 720 moveto (Page ) show i 10 string cvs show
  newpath 100 100 moveto 400 i 40 mul 200 add lineto 0.2 i 0.1 mul 0.5 setrgbcolor stroke
  /Times-Roman findfont 12 scalefont setfont 72 650 moveto (The quick brown fox \(jumps\)) show
  /Helvetica findfont 18 scalefont setfont
  showpage } for
)";

// Objects equal for the comparison with qpdf: strings by their bytes (qpdf
// chooses its own form), reals by value, stream dictionaries without
// /Length (ours holds the length found, qpdf's the one written).
bool same(const Object& a, const Object& b, std::string& why) {
    if (a.type() != b.type()) {
        if ((a.type() == Object::Type::Real || a.type() == Object::Type::Integer) &&
            (b.type() == Object::Type::Real || b.type() == Object::Type::Integer) &&
            std::fabs(*a.as_f64() - *b.as_f64()) < 1e-9)
            return true;
        why = fmt::format("type {} vs {}", static_cast<int>(a.type()), static_cast<int>(b.type()));
        return false;
    }
    switch (a.type()) {
    case Object::Type::String:
        if (a.as_string()->content == b.as_string()->content) return true;
        why = "string differs";
        return false;
    case Object::Type::Real:
        if (std::fabs(*a.as_f64() - *b.as_f64()) <= 1e-9 * std::max(1.0, std::fabs(*a.as_f64())))
            return true;
        why = "real differs";
        return false;
    case Object::Type::Array: {
        const Array &x = *a.as_array(), &y = *b.as_array();
        if (x.size() != y.size()) {
            why = "array size";
            return false;
        }
        for (std::size_t i = 0; i < x.size(); ++i)
            if (!same(x[i], y[i], why)) return false;
        return true;
    }
    case Object::Type::Dict: {
        const Dict &x = *a.as_dict(), &y = *b.as_dict();
        std::set<std::string> keys;
        for (const auto& [k, v] : x) keys.insert(k);
        for (const auto& [k, v] : y) keys.insert(k);
        for (const std::string& k : keys) {
            const Object *u = x.get(k), *w = y.get(k);
            if (!u || !w) {
                why = "key " + k + " missing on one side";
                return false;
            }
            if (!same(*u, *w, why)) {
                why = k + ": " + why;
                return false;
            }
        }
        return true;
    }
    default:
        if (a == b) return true;
        why = "value differs";
        return false;
    }
}

// The numbers of qpdf's cross-reference view.
std::set<std::uint32_t> qpdf_numbers(const fs::path& file) {
    std::set<std::uint32_t> out;
    std::istringstream in(run_tool({"qpdf", "--show-xref", file.string()}).out);
    std::string line;
    while (std::getline(in, line)) {
        const auto slash = line.find('/');
        if (slash != std::string::npos && line.find("uncompressed") != std::string::npos)
            out.insert(static_cast<std::uint32_t>(std::stoul(line.substr(0, slash))));
        else if (slash != std::string::npos && line.find("compressed") != std::string::npos)
            out.insert(static_cast<std::uint32_t>(std::stoul(line.substr(0, slash))));
    }
    return out;
}

int qpdf_pages(const fs::path& file) {
    const auto r = run_tool({"qpdf", "--show-npages", file.string()});
    return std::stoi(r.out);
}

void compare_with_qpdf(const fs::path& file) {
    SCOPED_TRACE(file.filename().string());
    const std::string bytes = testing::read_file(file);
    auto doc = fixtures::open(bytes);
    ASSERT_TRUE(doc) << doc.error().text();
    EXPECT_EQ(model::pages(*doc).size(), static_cast<std::size_t>(qpdf_pages(file)));
    const std::vector<std::uint32_t> nums = doc->object_numbers();
    const std::set<std::uint32_t> ours(nums.begin(), nums.end());
    ASSERT_EQ(ours, qpdf_numbers(file));
    for (std::uint32_t n : ours) {
        SCOPED_TRACE(fmt::format("object {}", n));
        const auto shown = run_tool({"qpdf", fmt::format("--show-object={}", n), file.string()});
        ASSERT_EQ(shown.exit_code, 0) << shown.err;
        std::string_view text = shown.out;
        constexpr std::string_view stream_prefix = "Object is stream.  Dictionary:\n";
        const bool is_stream = text.starts_with(stream_prefix);
        if (is_stream) text.remove_prefix(stream_prefix.size());
        Lexer lx(base::as_span(text));
        auto theirs = lx.object();
        ASSERT_TRUE(theirs) << theirs.error().text() << "\n" << text;
        auto mine = doc->try_get(n);
        ASSERT_TRUE(mine) << mine.error().text();
        ASSERT_EQ((*mine)->type() == Object::Type::Stream, is_stream);
        std::string why;
        if (is_stream) {
            // The dictionaries, without /Length: ours holds the length found.
            Dict a = (*mine)->as_stream()->dict;
            Dict b = theirs->as_dict() ? *theirs->as_dict() : Dict{};
            a.remove("Length");
            b.remove("Length");
            EXPECT_TRUE(same(Object(std::move(a)), Object(std::move(b)), why))
                << why << "\nqpdf: " << text;
        } else {
            EXPECT_TRUE(same(**mine, *theirs, why)) << why << "\nqpdf: " << text;
        }
        if (!is_stream) continue;
        const auto filtered = run_tool(
            {"qpdf", fmt::format("--show-object={}", n), "--filtered-stream-data", file.string()});
        auto decoded = (*mine)->as_stream()->decoded_within(max_decoded_size);
        ASSERT_TRUE(decoded) << decoded.error().text();
        EXPECT_EQ(base::as_chars(*decoded), filtered.out);
    }
}

class OracleCorpus : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new testing::TempDir();
        const fs::path ps = *dir_ / "doc.ps";
        testing::write_file(ps, kProgram);
        const fs::path gs = *dir_ / "gs.pdf";
        const auto r = run_tool({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite",
                                 "-sOutputFile=" + gs.string(), ps.string()});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        run_tool(
            {"qpdf", "--object-streams=generate", gs.string(), (*dir_ / "objstm.pdf").string()});
        run_tool({"qpdf", "--qdf", gs.string(), (*dir_ / "qdf.pdf").string()});
        run_tool({"qpdf", "--linearize", gs.string(), (*dir_ / "linearized.pdf").string()});
        run_tool({"qpdf", "--linearize", "--object-streams=generate", gs.string(),
                  (*dir_ / "linearized_objstm.pdf").string()});
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static fs::path file(std::string_view name) { return *dir_ / name; }
    static testing::TempDir* dir_;
};

testing::TempDir* OracleCorpus::dir_ = nullptr;

TEST_F(OracleCorpus, GhostscriptOutputAndQpdfTransforms) {
    for (const char* name :
         {"gs.pdf", "objstm.pdf", "qdf.pdf", "linearized.pdf", "linearized_objstm.pdf"})
        compare_with_qpdf(file(name));
}

// Every object of these sound files, read by the store (whose parses end at
// the next object of the index), is the object a parse running to the end
// of the file gives.
TEST_F(OracleCorpus, ObjectsReadInTheirWindowsAsFromTheWholeFile) {
    for (const char* name :
         {"gs.pdf", "objstm.pdf", "qdf.pdf", "linearized.pdf", "linearized_objstm.pdf"}) {
        SCOPED_TRACE(name);
        const std::string bytes = testing::read_file(file(name));
        auto doc = fixtures::open(bytes);
        ASSERT_TRUE(doc) << doc.error().text();
        ASSERT_TRUE(doc->repair_notes().empty());
        const ByteSpan b = doc->bytes();
        const LengthResolver lengths = [&](std::uint32_t n,
                                           std::uint16_t) -> std::optional<std::uint64_t> {
            const auto v = doc->get(n)->as_int();
            return v && *v >= 0 ? std::optional<std::uint64_t>(*v) : std::nullopt;
        };
        std::size_t compared = 0;
        for (std::uint32_t n : doc->object_numbers()) {
            SCOPED_TRACE(fmt::format("object {}", n));
            const XrefEntry e = *doc->index().lookup(n, b);
            auto mine = doc->try_get(n);
            ASSERT_TRUE(mine) << mine.error().text();
            if (e.kind == XrefEntry::Kind::InUse) {
                auto whole = parse_indirect_in(b, &doc->file_bytes(), e.offset, lengths, nullptr);
                ASSERT_TRUE(whole) << whole.error().text();
                EXPECT_EQ(**mine, whole->object);
            } else {
                const auto stm = doc->objstm(e.stream);
                ASSERT_TRUE(stm);
                const ObjStm& s = **stm;
                Lexer lx(ByteSpan(s.data->data(), s.data->size()),
                         s.listings[*s.member(n, e.index)].offset);
                auto whole = lx.object();
                ASSERT_TRUE(whole) << whole.error().text();
                EXPECT_EQ(**mine, *whole);
            }
            ++compared;
        }
        EXPECT_GT(compared, 20u);
    }
}

TEST_F(OracleCorpus, IncrementalRevisions) {
    testing::PdfFixture pdf;
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 612 792] >>")
        .object(3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>")
        .stream(4, "", "BT /F1 12 Tf (one) Tj ET")
        .trailer("/Root 1 0 R");
    std::string bytes = pdf.build();
    bytes = fixtures::append_update(
        bytes,
        {{2, "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 /MediaBox [0 0 612 792] >>"},
         {5, "<< /Type /Page /Parent 2 0 R /Rotate 90 >>"}},
        "/Root 1 0 R", 6);
    bytes = fixtures::append_update(bytes,
                                    {{4, "<< /Length 6 0 R >>\nstream\nBT (two) Tj ET\nendstream"},
                                     {6, "14"},
                                     {1, "<< /Type /Catalog /Pages 2 0 R /PageMode /UseNone >>"}},
                                    "/Root 1 0 R", 7);
    testing::write_file(file("incremental.pdf"), bytes);
    compare_with_qpdf(file("incremental.pdf"));
    auto doc = fixtures::open(bytes);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->revisions().size(), 3u);
    EXPECT_TRUE(doc->repair_notes().empty());
    EXPECT_EQ(doc->revision_ends().size(), 3u);
    EXPECT_EQ(doc->revision_ends().back(), bytes.size());

    // An update appended to a file with object streams and a cross-reference stream.
    std::string packed = testing::read_file(file("objstm.pdf"));
    auto base_doc = fixtures::open(packed);
    ASSERT_TRUE(base_doc);
    const std::uint32_t size = base_doc->next_object_number();
    const ObjRef root = *base_doc->root();
    packed =
        fixtures::append_update(packed, {{size, "(added)"}},
                                fmt::format("/Root {} 0 R /Info {} 0 R", root.num, size), size + 1);
    testing::write_file(file("objstm_update.pdf"), packed);
    compare_with_qpdf(file("objstm_update.pdf"));
}

TEST_F(OracleCorpus, HybridFile) {
    // Objects 5 and 6 live in object stream 4; the classic table marks them
    // free and the /XRefStm stream 7 gives them as compressed.
    std::string out = "%PDF-1.5\n";
    std::map<std::uint32_t, std::uint64_t> off;
    auto put = [&](std::uint32_t n, const std::string& body) {
        off[n] = out.size();
        out += fmt::format("{} 0 obj\n{}\nendobj\n", n, body);
    };
    put(1, "<< /Type /Catalog /Pages 2 0 R >>");
    put(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    put(3, "<< /Type /Page /Parent 2 0 R /MediaBox 5 0 R /Resources 6 0 R >>");
    const std::string head = "5 0 6 16 ";
    const std::string data = "[0 0 300 400]   << /ProcSet [/PDF] >>";
    put(4, fmt::format("<< /Type /ObjStm /N 2 /First {} /Length {} >>\nstream\n{}{}\nendstream",
                       head.size(), head.size() + data.size(), head, data));
    std::string rows = fixtures::be(2, 1) + fixtures::be(4, 4) + fixtures::be(0, 2) +
                       fixtures::be(2, 1) + fixtures::be(4, 4) + fixtures::be(1, 2);
    put(7,
        fmt::format(
            "<< /Type /XRef /Size 8 /W [1 4 2] /Index [5 2] /Length {} >>\nstream\n{}\nendstream",
            rows.size(), rows));
    const std::uint64_t xref_at = out.size();
    out += "xref\n0 8\n0000000000 65535 f \n";
    for (std::uint32_t n = 1; n <= 7; ++n) {
        if (n == 5 || n == 6)
            out += "0000000000 00001 f \n";
        else
            out += fmt::format("{:010} 00000 n \n", off[n]);
    }
    out += fmt::format("trailer\n<< /Size 8 /Root 1 0 R /XRefStm {} >>\nstartxref\n{}\n%%EOF\n",
                       off[7], xref_at);
    testing::write_file(file("hybrid.pdf"), out);
    compare_with_qpdf(file("hybrid.pdf"));
    auto doc = fixtures::open(out);
    ASSERT_TRUE(doc);
    EXPECT_FALSE(doc->index().is_map());
    EXPECT_EQ(doc->index().lookup(5, doc->bytes()), XrefEntry::compressed(4, 0));
}

} // namespace
} // namespace quillery::cos
