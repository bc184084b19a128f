// Repair: object headers, the file search and its one-pass index, the
// fallbacks of the loader, and the rebuild of a lost index.
#include "cos/repair.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <random>

#include "cos/document.hpp"
#include "cos/document_fixtures.hpp"
#include "cos/object_stream.hpp"
#include "cos/parser.hpp"
#include "testing/pdf_fixture.hpp"

namespace quillery::cos {
namespace {

using fixtures::open;

TEST(ObjectHeaders, WhereHeadersStart) {
    struct Case {
        std::string text;
        std::vector<ObjectHeader> headers;
    };
    const std::vector<Case> cases = {
        {"1 0 obj", {{0, 1, 0, 7}}},          {"x1 0 obj", {}},
        {">>1 0 obj", {{2, 1, 0, 9}}},        {"1 0 objx", {}},
        {"1 % note\n0 obj", {{0, 1, 0, 14}}}, {"4294967296 0 obj 5 0 obj", {{17, 5, 0, 24}}},
        {"7 70000 obj", {{0, 7, 0, 11}}},     {"stream\n3 0 obj\nendstream", {{7, 3, 0, 14}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(object_headers(base::as_span(c.text)), c.headers);
    }
}

// The file search as a plain pass over the file for one number: every
// occurrence of its digits and a space at the start or after white space,
// parsed, the last that parses with that number winning.
std::optional<IndirectObject> naive_scan_for(ByteSpan bytes, const SharedBuffer& shared,
                                             std::uint32_t num) {
    const std::string pattern = std::to_string(num) + " ";
    const std::string_view text = base::as_chars(bytes);
    std::optional<IndirectObject> result;
    for (std::size_t i = text.find(pattern); i != std::string_view::npos;
         i = text.find(pattern, i + 1)) {
        if (i != 0 && !is_white(bytes[i - 1])) continue;
        auto io = parse_indirect_in(bytes, &shared, i, LengthResolver{}, nullptr);
        if (io && io->ref.num == num) result = std::move(*io);
    }
    return result;
}

void expect_same_search(const std::string& text, std::uint32_t max_num) {
    const SharedBuffer shared = fixtures::share(text);
    Document doc =
        *open("%PDF-1.4\n1 0 obj\n<< /Type /Catalog >>\nendobj\ntrailer\n<< /Root 1 0 R >>\n");
    // A document over these bytes: the rebuild of a file without xref.
    auto over = Document::open(shared);
    const ByteSpan bytes(shared->data(), shared->size());
    for (std::uint32_t n = 0; n <= max_num; ++n) {
        SCOPED_TRACE(fmt::format("object {}", n));
        const auto expected = naive_scan_for(bytes, shared, n);
        if (!over) continue;
        // Twice: the second answer comes from what the first remembered.
        for (int round = 0; round < 2; ++round) {
            const auto found = over->scan_for(n);
            ASSERT_EQ(found.has_value(), expected.has_value());
            if (found) {
                EXPECT_EQ(found->ref, expected->ref);
                EXPECT_EQ(found->object, expected->object);
            }
        }
    }
}

// The header index answers exactly as the plain search does, also for the
// shapes that only look like headers.
TEST(ScanFor, IndexAnswersAsThePlainSearch) {
    const std::string tricky =
        "%PDF-1.4\n"
        "1 0 obj\n<< /Type /Catalog >>\nendobj\n"
        "12 0 obj (twelve) endobj\n"
        "2 0 obj (two) endobj 2 0 obj (two again) endobj\n"
        "x2 0 obj (not a header start) endobj\n"
        "3 % comment\n 0 obj (three) endobj\n"
        "4 +0 obj (four) endobj\n"
        "5 0 obj ) endobj\n"
        "5 0 obj ]\n"
        "6 0 obj\n<< /Length 3 >>\nstream\n7 0 obj (in a stream) endobj\nendstream\nendobj\n"
        "08 0 obj (leading zero) endobj\n"
        "9\t0 obj (tab instead of space) endobj\n"
        "10 0 obj 10 0 obj (nested) endobj\n"
        "11 99999999999999999999 obj (huge generation) endobj\n"
        "13 % 13 0 obj (in a comment)\n0 obj (thirteen) endobj\n"
        "trailer\n<< /Root 1 0 R >>\n";
    expect_same_search(tricky, 14);
    // Random files of header-like tokens.
    std::mt19937 rng(7);
    const std::vector<std::string> tokens = {
        "1",      "2",  "3",          "0",          "01", " ",  "\n", "%",      "obj",
        "endobj", "(",  ")",          "<<",         ">>", "[",  "]",  "stream", "+",
        "R",      "12", "4294967295", "4294967296", "\r", "\t", "/N"};
    for (int round = 0; round < 40; ++round) {
        std::string text =
            "%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj trailer << /Root 1 0 R >>\n";
        for (int i = 0; i < 300; ++i) {
            text += tokens[rng() % tokens.size()];
            if (rng() % 2) text += ' ';
        }
        expect_same_search(text, 13);
    }
}

TEST(ScanFor, LaterHeaderWinsAndDigitsBeforeDoNotCount) {
    const std::string s =
        "%PDF-1.4\n12 0 obj (twelve) endobj\n5 0 obj (first) endobj\n5 0 obj (second) endobj\n";
    auto doc = Document::open(fixtures::share(s));
    ASSERT_FALSE(doc); // no catalog: the rebuild fails
    EXPECT_EQ(doc.error(), CosError::syntax("no document catalog found", 0));
    auto ok = open("%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\n12 0 obj (twelve) endobj\n"
                   "5 0 obj (first) endobj\n5 0 obj (second) endobj\n");
    ASSERT_TRUE(ok);
    EXPECT_FALSE(ok->scan_for(2));
    EXPECT_EQ(ok->scan_for(5)->object, Object::string("second"));
}

TEST(Loader, FallbacksForMisplacedObjects) {
    // Offsets counted from the header, 100 bytes of junk before it.
    testing::PdfFixture pdf;
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    pdf.object(3, "(three)").trailer("/Root 1 0 R");
    auto shifted = open(std::string(100, '#') + pdf.build());
    ASSERT_TRUE(shifted);
    EXPECT_EQ(*shifted->get(3), Object::string("three"));

    // An entry of 5 that points at object 4: found by the file search, the
    // later of two headers winning.
    testing::PdfFixture wrong;
    wrong.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    wrong.object(4, "(four)")
        .object(5, "(five)")
        .raw("5 0 obj (five, later) endobj\n")
        .trailer("/Root 1 0 R");
    std::string bytes = wrong.build();
    const std::string line = fmt::format("{:010} 00000 n", wrong.offset_of(5));
    bytes.replace(bytes.find(line), line.size(), fmt::format("{:010} 00000 n", wrong.offset_of(4)));
    auto doc = open(bytes);
    ASSERT_TRUE(doc);
    EXPECT_EQ(*doc->get(5), Object::string("five, later"));
    EXPECT_FALSE(doc->xref_entry_is_exact(5));
    EXPECT_TRUE(doc->xref_entry_is_exact(4));

    // Indirect lengths: a whole real counts, a fractional one does not (the
    // search then stops at the first "endstream", keeping the space).
    testing::PdfFixture lengths;
    lengths.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    lengths.object(3, "<< /Length 4 0 R >>\nstream\nab endstream\nendstream").object(4, "2.0");
    lengths.object(5, "<< /Length 6 0 R >>\nstream\nab endstream\nendstream")
        .object(6, "2.5")
        .trailer("/Root 1 0 R");
    auto lens = open(lengths.build());
    ASSERT_TRUE(lens);
    EXPECT_EQ(lens->get(3)->as_stream()->data.chars(), "ab");
    EXPECT_EQ(lens->get(5)->as_stream()->data.chars(), "ab ");
}

TEST(Reconstruct, GarbageXrefAndIntactObjects) {
    fixtures::XrefStreamFile f;
    f.plain[1] = "<< /Type /Catalog /Pages 2 0 R >>";
    f.plain[2] = "<< /Type /Pages /Kids [] /Count 0 >>";
    f.plain[9] = "(own header)";
    f.packed[9] = "(in the stream)";
    f.packed[10] = "(packed)";
    f.objstm_num = 7;
    f.xref_num = 8;
    f.trailer = "/Root 1 0 R";
    std::string s = f.build();
    s.replace(s.rfind("startxref"), 9, "startxrex");
    auto doc = open(s);
    ASSERT_TRUE(doc) << doc.error().text();
    // Headers 1, 2, 9, 7, 8; 10 only in the object stream (9 keeps its header).
    ASSERT_EQ(doc->repair_notes().size(), 2u);
    EXPECT_EQ(doc->repair_notes()[1], "rebuilt cross-reference index from 6 object headers");
    EXPECT_EQ(*doc->get(9), Object::string("own header"));
    EXPECT_EQ(*doc->get(10), Object::string("packed"));
    EXPECT_EQ(doc->index().lookup(10, doc->bytes()), XrefEntry::compressed(7, 1));
    EXPECT_TRUE(doc->revisions().empty());
    // The trailer came from the cross-reference stream's dictionary.
    EXPECT_EQ(doc->root(), (ObjRef{1, 0}));
    EXPECT_FALSE(doc->trailer().contains("W"));
    EXPECT_FALSE(doc->trailer().contains("Type"));
}

TEST(Reconstruct, TrailerChoice) {
    auto build = [](std::string_view trailers) {
        return fmt::format("%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 3 0 R >> endobj\n2 0 obj << "
                           "/Other 1 >> endobj\n"
                           "3 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\n4 0 obj << /Pages "
                           "3 0 R >> endobj\n{}",
                           trailers);
    };
    struct Case {
        std::string trailers;
        std::optional<ObjRef> root;
    };
    const std::vector<Case> cases = {
        {"trailer << /Root 1 0 R >>\ntrailer << /Root 2 0 R >>\n", ObjRef{1, 0}},
        {"trailer << /Root 1 0 R >>\ntrailer << /Root 4 0 R >>\n", ObjRef{4, 0}},
        {"trailer << /Root 2 0 R >>\n", ObjRef{2, 0}},
        {"trailer << /Root 9 0 R >>\n", ObjRef{1, 0}}, // unusable: falls back to the catalog
        {"", ObjRef{1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trailers);
        auto doc = open(build(c.trailers));
        ASSERT_TRUE(doc) << doc.error().text();
        EXPECT_EQ(doc->root(), c.root);
        EXPECT_EQ(doc->trailer().size(), 1u);
    }
    EXPECT_EQ(open("%PDF-1.4\njunk only\n").error(), CosError::syntax("no objects found", 0));
    EXPECT_EQ(open("%PDF-1.4\n1 0 obj << /Pages 2 0 R >> endobj\n").error(),
              CosError::syntax("no document catalog found", 0));
}

TEST(Reconstruct, XrefStreamCandidatesWithinTheWindow) {
    // /XRef 1,024 bytes or more after "obj" is not looked at.
    const std::string far = fmt::format(
        "%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\n"
        "2 0 obj << /Pad ({}) /Type /XRef /Root 1 0 R /Length 0 >>\nstream\n\nendstream\n",
        std::string(1100, 'p'));
    auto doc = open(far);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->trailer().size(), 1u); // the catalog fallback: Root only
    const std::string near = "%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\n"
                             "2 0 obj << /Type /XRef /Root 1 0 R /Info 1 0 R /W [1 1 1] /Length 0 "
                             ">>\nstream\n\nendstream\n";
    doc = open(near);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->trailer().reference("Info"), (ObjRef{1, 0}));
    EXPECT_FALSE(doc->trailer().contains("W"));
}

// Files where every parse runs to the end of the data (an unterminated
// string after each header or trailer keyword): searches and the rebuild stop
// after a bounded amount of parsing instead of taking quadratic time.
TEST(Reconstruct, HostileFilesStayFast) {
    const std::string catalog = "%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\n";
    std::string many_numbers = catalog, one_number = catalog, trailers = catalog, xrefs = catalog;
    for (int k = 2; k < 20000; ++k) {
        many_numbers += fmt::format("{} 0 obj ( ", k);
        one_number += "7 0 obj ( ";
        trailers += "trailer ( ";
        xrefs += fmt::format("{} 0 obj ( /XRef ", k);
    }
    for (const std::string* s : {&many_numbers, &one_number, &trailers, &xrefs}) {
        const auto start = std::chrono::steady_clock::now();
        auto doc = open(*s);
        ASSERT_TRUE(doc) << doc.error().text();
        EXPECT_EQ(doc->root(), (ObjRef{1, 0}));
        (void)doc->get(7);
        (void)doc->get(7);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    }
    EXPECT_EQ(repair_work_limit(0), repair_work_floor);
    EXPECT_EQ(repair_work_limit(100), repair_work_floor + 800);
}

// The syntax of an object read at an offset of the index ends where the next
// object of the index begins; stream data are not syntax and may go on.
TEST(ObjectWindows, SyntaxEndsAtTheNextObject) {
    testing::PdfFixture pdf;
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .object(2, "<< /Type /Pages /Kids [] /Count 0 /Note (see 3 0 obj \\) and 4 0 obj) >>")
        // Stream data holding what looks like headers and open strings.
        .stream(3, "/Kind /Data", "4 0 obj\n(open\n5 0 obj\n<< /Length 1 >>")
        .object(4, "(left open")
        .object(5, "(five) )")
        .object(6, "7 0 R")
        .trailer("/Root 1 0 R");
    const std::string bytes = pdf.build();
    auto doc = open(bytes);
    ASSERT_TRUE(doc) << doc.error().text();
    EXPECT_EQ(*doc->get(2)->as_dict()->get("Note"), Object::string("see 3 0 obj ) and 4 0 obj"));
    const Stream* data = doc->get(3)->as_stream();
    ASSERT_TRUE(data);
    EXPECT_EQ(base::as_chars(data->data.view()), "4 0 obj\n(open\n5 0 obj\n<< /Length 1 >>");
    // Read as far as the file goes, object 4's string would end in object 5.
    ByteSpan b = doc->bytes();
    auto whole = parse_indirect_in(b, nullptr, pdf.offset_of(4), LengthResolver{}, nullptr);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->object.as_string()->content, "left open\nendobj\n5 0 obj\n(five) ");
    EXPECT_EQ(doc->try_get(4).error(), CosError::missing(4));
    EXPECT_EQ(*doc->get(5), Object::string("five"));
    EXPECT_EQ(*doc->get(6), Object(ObjRef{7, 0}));

    // The parse itself: a string open at the end of the syntax is unterminated
    // there; the stream keyword at the very end still opens stream data beyond.
    const std::string text = "9 0 obj (abc) endobj 9 0 obj (abc";
    auto cut = parse_indirect_in(base::as_span(text), nullptr, 21, LengthResolver{}, nullptr, 30);
    ASSERT_FALSE(cut);
    EXPECT_EQ(cut.error(), CosError::syntax("unterminated string", 30));
    EXPECT_EQ(
        parse_indirect_in(base::as_span(text), nullptr, 0, LengthResolver{}, nullptr, 13)->object,
        Object::string("abc"));
    const std::string streamed = "9 0 obj << /Length 5 >> stream\nabcde\nendstream endobj";
    auto s = parse_indirect_in(base::as_span(streamed), nullptr, 0, LengthResolver{}, nullptr,
                               streamed.find("stream") + 6);
    ASSERT_TRUE(s) << s.error().text();
    EXPECT_EQ(base::as_chars(s->object.as_stream()->data.view()), "abcde");

    // Members of an object stream end at the next member.
    fixtures::XrefStreamFile f;
    f.plain[1] = "<< /Type /Catalog /Pages 2 0 R >>";
    f.packed[2] = "<< /Type /Pages /Kids [] /Count 0 >>";
    f.packed[3] = "(left open";
    f.packed[4] = "(four) )";
    f.objstm_num = 6;
    f.xref_num = 7;
    f.trailer = "/Root 1 0 R";
    auto packed = open(f.build());
    ASSERT_TRUE(packed) << packed.error().text();
    const std::shared_ptr<const ObjStm> stm = *packed->objstm(6);
    Lexer whole_data(ByteSpan(stm->data->data(), stm->data->size()), stm->listings[1].offset);
    EXPECT_TRUE(whole_data.object());
    EXPECT_EQ(packed->try_get(3).error(),
              CosError::syntax("unterminated string", stm->listings[2].offset));
    EXPECT_EQ(*packed->get(4), Object::string("four"));
}

// Walking every object of a file of strings left open costs each object its
// own bytes, not the rest of the file: linear, where reading every parse to
// the end of the file took time quadratic in its length.
TEST(ObjectWindows, OpenStringsInEveryObjectStayLinear) {
    constexpr std::uint32_t count = 40000;
    testing::PdfFixture pdf;
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    for (std::uint32_t n = 3; n < count; ++n) pdf.object(n, "(never closed, nor is [ or <<");
    pdf.trailer("/Root 1 0 R");
    const std::string loose = pdf.build();

    fixtures::XrefStreamFile f;
    f.plain[1] = "<< /Type /Catalog /Pages 2 0 R >>";
    f.packed[2] = "<< /Type /Pages /Kids [] /Count 0 >>";
    for (std::uint32_t n = 3; n < count; ++n) f.packed[n] = "(never closed, nor is [ or <<";
    f.objstm_num = count;
    f.xref_num = count + 1;
    f.trailer = "/Root 1 0 R";
    const std::string packed = f.build();

    for (const std::string* file : {&loose, &packed}) {
        const auto start = std::chrono::steady_clock::now();
        auto doc = open(*file);
        ASSERT_TRUE(doc) << doc.error().text();
        std::size_t failed = 0;
        auto scan = doc->scan_objects_checked();
        while (auto item = scan.next()) failed += item->object ? 0 : 1;
        EXPECT_EQ(failed, count - 3);
        // Quadratic, this is some 10^10 bytes of lexing; linear, well under a second.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    }
}

TEST(RepairNotes, CopiesKeepTheirList) {
    Document doc = Document::new_empty();
    const Document copy = doc;
    doc.note_repair("first");
    EXPECT_EQ(doc.repair_notes(), std::vector<std::string>{"first"});
    EXPECT_TRUE(copy.repair_notes().empty());
}

} // namespace
} // namespace quillery::cos
