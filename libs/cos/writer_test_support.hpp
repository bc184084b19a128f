// Test support of the writers: a corpus of real files made at test time
// (Ghostscript output, qpdf's transforms of it, incremental revisions, a
// hybrid file) and the outside readers' views of a file (qpdf's check, page
// counts, mutool's pixels).
#pragma once

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "cos/document.hpp"
#include "cos/document_fixtures.hpp"
#include "crypt/handler.hpp"
#include "testing/pdf_fixture.hpp"
#include "testing/tools.hpp"

namespace quillery::cos::writer_test {

namespace fs = std::filesystem;
using testing::run_tool;

// Seven pages of text and coloured lines, so that pixels tell pages apart.
inline constexpr std::string_view postscript_program = R"(%!PS
/Helvetica findfont 18 scalefont setfont
1 1 7 { /i exch def
  72 720 moveto (Page ) show i 10 string cvs show
  newpath 100 100 moveto 400 i 40 mul 200 add lineto 0.2 i 0.1 mul 0.5 setrgbcolor stroke
  /Times-Roman findfont 12 scalefont setfont 72 650 moveto (The quick brown fox \(jumps\)) show
  /Helvetica findfont 18 scalefont setfont
  showpage } for
)";

inline std::string to_string(const ByteVector& v) {
    return std::string(v.begin(), v.end());
}

// qpdf --check: empty when clean, else what it said.
inline std::string qpdf_problems(const fs::path& file, const std::string& password = {}) {
    std::vector<std::string> argv{"qpdf"};
    if (!password.empty()) argv.push_back("--password=" + password);
    argv.push_back("--check");
    argv.push_back(file.string());
    const auto r = run_tool(argv);
    if (r.exit_code == 0 && r.err.empty() &&
        r.out.find("No syntax or stream encoding errors") != std::string::npos)
        return {};
    return fmt::format("exit {}\n{}\n{}", r.exit_code, r.out, r.err);
}

inline int qpdf_pages(const fs::path& file, const std::string& password = {}) {
    std::vector<std::string> argv{"qpdf"};
    if (!password.empty()) argv.push_back("--password=" + password);
    argv.push_back("--show-npages");
    argv.push_back(file.string());
    const auto r = run_tool(argv);
    return r.exit_code == 0 ? std::stoi(r.out) : -1;
}

// The pages as mutool draws them at 72 dpi, one PNM file's bytes per page.
inline std::vector<std::string> render(const fs::path& file, const std::string& password = {}) {
    const fs::path dir = file.parent_path() / (file.filename().string() + ".pages");
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::vector<std::string> argv{"mutool", "draw", "-q", "-r", "72", "-F", "pnm"};
    if (!password.empty()) {
        argv.push_back("-p");
        argv.push_back(password);
    }
    argv.push_back("-o");
    argv.push_back((dir / "p%d.pnm").string());
    argv.push_back(file.string());
    const auto r = run_tool(argv);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::vector<std::string> pages;
    for (int i = 1; fs::exists(dir / fmt::format("p{}.pnm", i)); ++i)
        pages.push_back(testing::read_file(dir / fmt::format("p{}.pnm", i)));
    fs::remove_all(dir);
    return pages;
}

// A file of three revisions: pages added, a content stream with an indirect
// length replaced, the catalog changed.
inline std::string incremental_file() {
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
         {5, "<< /Type /Page /Parent 2 0 R /Rotate 90 /Contents 4 0 R >>"}},
        "/Root 1 0 R", 6);
    const std::string content = "1 0 0 rg 50 50 100 150 re f";
    return fixtures::append_update(bytes,
                                   {{4, "<< /Length 6 0 R >>\nstream\n" + content + "\nendstream"},
                                    {6, std::to_string(content.size())},
                                    {1, "<< /Type /Catalog /Pages 2 0 R /PageMode /UseNone >>"}},
                                   "/Root 1 0 R", 7);
}

// A hybrid file: objects 5 and 6 live in object stream 4; the classic table
// marks them free and the /XRefStm stream 7 gives them as compressed.
inline std::string hybrid_file() {
    std::string out = "%PDF-1.5\n";
    std::map<std::uint32_t, std::uint64_t> off;
    auto put = [&](std::uint32_t n, const std::string& body) {
        off[n] = out.size();
        out += fmt::format("{} 0 obj\n{}\nendobj\n", n, body);
    };
    put(1, "<< /Type /Catalog /Pages 2 0 R >>");
    put(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    const std::string content = "0 0.5 0 rg 20 20 200 300 re f";
    put(3, fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox 5 0 R /Resources 6 0 R "
                       "/Contents 8 0 R >>"));
    const std::string head = "5 0 6 16 ";
    const std::string data = "[0 0 300 400]   << /ProcSet [/PDF] >>";
    put(4, fmt::format("<< /Type /ObjStm /N 2 /First {} /Length {} >>\nstream\n{}{}\nendstream",
                       head.size(), head.size() + data.size(), head, data));
    std::string rows = fixtures::be(2, 1) + fixtures::be(4, 4) + fixtures::be(0, 2) +
                       fixtures::be(2, 1) + fixtures::be(4, 4) + fixtures::be(1, 2);
    put(7,
        fmt::format(
            "<< /Type /XRef /Size 9 /W [1 4 2] /Index [5 2] /Length {} >>\nstream\n{}\nendstream",
            rows.size(), rows));
    put(8, fmt::format("<< /Length {} >>\nstream\n{}\nendstream", content.size(), content));
    const std::uint64_t xref_at = out.size();
    out += "xref\n0 9\n0000000000 65535 f \n";
    for (std::uint32_t n = 1; n <= 8; ++n) {
        if (n == 5 || n == 6)
            out += "0000000000 00001 f \n";
        else
            out += fmt::format("{:010} 00000 n \n", off[n]);
    }
    out += fmt::format("trailer\n<< /Size 9 /Root 1 0 R /XRefStm {} >>\nstartxref\n{}\n%%EOF\n",
                       off[7], xref_at);
    return out;
}

// The number of page leaves our reader finds under the catalog's /Pages
// (each node visited once).
inline std::size_t page_count(const Document& doc) {
    const auto root = doc.root();
    if (!root) return 0;
    const SharedObject catalog = doc.get(root->num);
    const Dict* c = catalog->as_dict();
    if (!c || !c->get("Pages")) return 0;
    std::vector<Object> stack{*c->get("Pages")};
    std::set<std::uint32_t> seen;
    std::size_t pages = 0;
    while (!stack.empty()) {
        const Object node = stack.back();
        stack.pop_back();
        if (const auto r = node.as_ref(); r && !seen.insert(r->num).second) continue;
        const SharedObject o = doc.resolve(node);
        const Dict* d = o->as_dict();
        if (!d) continue;
        if (d->name("Type") == std::optional<std::string_view>("Page")) {
            ++pages;
            continue;
        }
        if (const Object* kids = d->get("Kids")) {
            const SharedObject k = doc.resolve(*kids);
            if (const Array* a = k->as_array())
                for (auto it = a->rbegin(); it != a->rend(); ++it) stack.push_back(*it);
        }
    }
    return pages;
}

// The /Encrypt dictionary of new password encryption, as the document store
// writes it when protection is set.
inline Dict encrypt_dict_for(const crypt::SecurityHandler& handler) {
    const crypt::EncryptDict& e = handler.dict();
    Dict d;
    d.set("Filter", Object::name("Standard"));
    d.set("V", Object(e.v));
    d.set("R", Object(e.r));
    d.set("Length", Object(e.length));
    d.set("O", Object::string(e.o, true));
    d.set("U", Object::string(e.u, true));
    d.set("P", Object(e.p));
    if (e.v > 3) {
        Dict std_cf{{"Type", Object::name("CryptFilter")},
                    {"CFM", Object::name(e.v == 4 ? "AESV2" : "AESV3")},
                    {"Length", Object(e.v == 4 ? 16 : 32)},
                    {"AuthEvent", Object::name("DocOpen")}};
        d.set("CF", Object(Dict{{"StdCF", Object(std::move(std_cf))}}));
        d.set("StmF", Object::name("StdCF"));
        d.set("StrF", Object::name("StdCF"));
        if (!e.encrypt_metadata) d.set("EncryptMetadata", Object(false));
    }
    if (e.v == 5) {
        d.set("OE", Object::string(e.oe, true));
        d.set("UE", Object::string(e.ue, true));
        d.set("Perms", Object::string(e.perms, true));
    }
    return d;
}

// The corpus, made once per test program in a temporary folder.
class Corpus {
public:
    static const Corpus& get() {
        static const Corpus corpus;
        return corpus;
    }
    const fs::path& dir() const { return dir_.path(); }
    const std::vector<std::string>& names() const { return names_; }
    fs::path file(std::string_view name) const { return dir_ / name; }

private:
    Corpus() {
        const fs::path ps = dir_ / "doc.ps";
        testing::write_file(ps, postscript_program);
        const fs::path gs = dir_ / "gs.pdf";
        const auto r = run_tool({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite",
                                 "-sOutputFile=" + gs.string(), ps.string()});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        run_tool(
            {"qpdf", "--object-streams=generate", gs.string(), (dir_ / "objstm.pdf").string()});
        run_tool({"qpdf", "--qdf", gs.string(), (dir_ / "qdf.pdf").string()});
        run_tool({"qpdf", "--linearize", gs.string(), (dir_ / "linearized.pdf").string()});
        run_tool({"qpdf", "--linearize", "--object-streams=generate", gs.string(),
                  (dir_ / "linearized_objstm.pdf").string()});
        testing::write_file(dir_ / "incremental.pdf", incremental_file());
        testing::write_file(dir_ / "hybrid.pdf", hybrid_file());
        // An update appended to a file with object streams.
        std::string packed = testing::read_file(dir_ / "objstm.pdf");
        auto doc = fixtures::open(packed);
        EXPECT_TRUE(doc.has_value());
        if (doc) {
            const std::uint32_t size = doc->next_object_number();
            packed = fixtures::append_update(
                packed, {{size, "<< /Title (added in an update) >>"}},
                fmt::format("/Root {} 0 R /Info {} 0 R", doc->root()->num, size), size + 1);
        }
        testing::write_file(dir_ / "objstm_update.pdf", packed);
        names_ = {"gs.pdf",
                  "objstm.pdf",
                  "qdf.pdf",
                  "linearized.pdf",
                  "linearized_objstm.pdf",
                  "incremental.pdf",
                  "hybrid.pdf",
                  "objstm_update.pdf"};
    }
    testing::TempDir dir_;
    std::vector<std::string> names_;
};

} // namespace quillery::cos::writer_test
