// The linearization checker on whole files: layouts that pass, and one fault
// at a time in an otherwise valid file.
#include "cos/vo_linearization_check.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "cos/vo_linearization_check_fixtures.hpp"

namespace quillery::cos {
namespace {

using linearization::fixtures::LinearizedFile;
using linearization::fixtures::Numbers;
using linearization::fixtures::Obj;
namespace fx = linearization::fixtures;

CosResult<LinearizationSummary> check(const std::string& bytes) {
    return check_linearization(base::as_span(bytes));
}

std::string outcome(const std::string& bytes) {
    const auto r = check(bytes);
    return r ? std::string("ok") : r.error().text();
}

// Replaces the first occurrence at or after `from`, which must exist.
std::string replaced(std::string bytes, std::string_view what, std::string_view with,
                     std::size_t from = 0) {
    const auto at = bytes.find(what, from);
    if (at == std::string::npos)
        throw std::runtime_error("fixture text not found: " + std::string(what));
    bytes.replace(at, what.size(), with);
    return bytes;
}

// Writes an offset into entry `index` of the table beginning at "xref" `table`.
std::string with_entry(std::string bytes, std::size_t table, std::size_t index,
                       std::uint64_t offset) {
    const std::size_t first = bytes.find('\n', bytes.find('\n', table) + 1) + 1;
    bytes.replace(first + 20 * index, 10, fmt::format("{:010}", offset));
    return bytes;
}

// A file of the fixture with a change before layout and an edit of the
// bytes after it. An edit that changes the length is made behind the main
// table, so /L is set to the new length unless the test is about /L.
struct Variant {
    const char* name;
    std::function<void(LinearizedFile&)> change = {};
    std::function<std::string(std::string)> edit = {};
    std::string expected = "ok";
    bool keep_length = false;
};

std::string bytes_of(const Variant& v, LinearizedFile f) {
    if (v.change) v.change(f);
    const std::string plain = f.build();
    if (!v.edit) return plain;
    const std::string edited = v.edit(plain);
    if (edited.size() == plain.size() || v.keep_length) return edited;
    const auto grow =
        static_cast<std::int64_t>(edited.size()) - static_cast<std::int64_t>(plain.size());
    auto numbers = f.numbers;
    f.numbers = [numbers, grow](Numbers& n) {
        if (numbers) numbers(n);
        n.L = static_cast<std::uint64_t>(static_cast<std::int64_t>(n.L) + grow);
    };
    return v.edit(f.build());
}

void expect_outcomes(const std::vector<Variant>& variants,
                     const std::function<LinearizedFile()>& base = fx::three_pages) {
    for (const Variant& v : variants) {
        const std::string expected = v.expected == "ok" ? "ok" : "fast web view: " + v.expected;
        EXPECT_EQ(outcome(bytes_of(v, base())), expected) << v.name;
    }
}

std::function<void(LinearizedFile&)> numbers(std::function<void(Numbers&)> change) {
    return [change](LinearizedFile& f) { f.numbers = change; };
}

// A 32-bit value of the hint data at a byte offset.
std::function<void(LinearizedFile&)>
hint_value(std::size_t at, std::function<std::uint32_t(std::uint32_t)> change) {
    return [at, change](LinearizedFile& f) {
        f.hint_data = [at, change](std::vector<std::uint8_t>& data) {
            std::uint32_t v = 0;
            for (int k = 0; k < 4; ++k) v = (v << 8) | data[at + k];
            v = change(v);
            for (int k = 0; k < 4; ++k) data[at + k] = static_cast<std::uint8_t>(v >> (24 - 8 * k));
        };
    };
}

std::string page_body(std::string_view extra, std::uint32_t contents, std::string_view fonts) {
    return fmt::format(
        "<</Type /Page /Parent 6 0 R /MediaBox [0 0 200 200] /Resources <</Font <<{}>>>> "
        "/Contents {} 0 R{}>>",
        fonts, contents, extra);
}

TEST(CheckLinearization, AcceptsWriterLayouts) {
    const std::string three = fx::three_pages().build();
    const auto summary = check(three);
    ASSERT_TRUE(summary) << summary.error().text();
    EXPECT_EQ(*summary, (LinearizationSummary{
                            .file_length = three.size(),
                            .pages = 3,
                            .first_page_end = three.find("\n1 0 obj") + 1,
                            .first_xref_offset = three.find("xref"),
                            .main_xref_offset = three.rfind("xref\n0 "),
                            .hint_streams = 1,
                            .shared_groups = 4,
                            .first_page_object = 9,
                        }));

    const auto one = check(fx::one_page().build());
    ASSERT_TRUE(one) << one.error().text();
    EXPECT_EQ(one->shared_groups, 2u); // F equal to G: no shared object section
    EXPECT_EQ(one->hint_streams, 1u);

    // Hint data past 4,096 bytes continues in an overflow hint stream.
    const auto many = check(fx::many_pages(200).build());
    ASSERT_TRUE(many) << many.error().text();
    EXPECT_EQ(many->hint_streams, 2u);
    EXPECT_EQ(many->pages, 200u);
}

TEST(CheckLinearization, AcceptsPermittedVariants) {
    expect_outcomes({
        {"FlateDecode hint stream", [](LinearizedFile& f) { f.flate_hints = true; }},
        {"FlateDecode primary and overflow hint streams",
         [](LinearizedFile& f) {
             f = fx::many_pages(200);
             f.flate_hints = true;
         }},
        {"indirect hint length right behind the stream",
         [](LinearizedFile& f) {
             f = fx::one_page();
             f.hint_num = 7;
             f.hint_length_num = 6;
         }},
        {"/Linearized 1.0",
         {},
         [](std::string s) { return replaced(s, "/Linearized 1 ", "/Linearized 1."); }},
        {"/P 0", [](LinearizedFile& f) { f.params_extra = " /P 0"; }},
        {"white space after %%EOF", {}, [](std::string s) { return s + "\r\n \t\f"; }},
        {"white space before the final startxref",
         {},
         [](std::string s) {
             return replaced(s, ">>\nstartxref", ">> \r\n\tstartxref", s.rfind("trailer"));
         }},
        {"entry fields on single spaces and comments",
         {},
         [](std::string s) {
             return replaced(s, "0000000000 65535 f \n", "0 65535 f %xxxxxxxx\n");
         }},
        {"a main trailer with the same /Root",
         {},
         [](std::string s) { return replaced(s, "<</Size 7>>", "<</Size 7 /Root 8 0 R>>"); }},
        {"a direct open action to the first page",
         [](LinearizedFile& f) {
             f.prefix[0].body = "<</Type /Catalog /Pages 6 0 R /OpenAction [9 0 R /Fit]>>";
         }},
        {"an indirect open action before the hint stream",
         [](LinearizedFile& f) {
             f.prefix[0].body = "<</Type /Catalog /Pages 6 0 R /OpenAction 12 0 R>>";
             f.prefix.push_back({12, "[9 0 R /Fit]"});
             f.hint_num = 13;
         }},
        {"a page without content streams",
         [](LinearizedFile& f) {
             f.pages[1][0].body =
                 replaced(f.pages[1][0].body, "/Contents 2 0 R", "/Contents [] /X 2 0 R");
             f.pages[1][1].content = false;
         }},
        {"a content stream listed twice",
         [](LinearizedFile& f) {
             f.pages[2][0].body =
                 replaced(f.pages[2][0].body, "/Contents 4 0 R", "/Contents [4 0 R 4 0 R]");
         }},
        {"a page's own thumbnail elsewhere",
         [](LinearizedFile& f) {
             f.pages[1][0].body =
                 replaced(f.pages[1][0].body, "/Type /Page", "/Type /Page /Thumb 4 0 R");
         }},
        {"an annotation naming another page",
         [](LinearizedFile& f) {
             f.pages[2][0].body = replaced(f.pages[2][0].body, "/Type /Page",
                                           "/Type /Page /Annots [<</P 9 0 R /Dest [1 0 R]>>]");
         }},
        {"a stream /Length short of endstream by white space",
         [](LinearizedFile& f) {
             f.pages[1][1].body = "<</Length 20>>\nstream\nBT /F2 12 Tf () Tj   \n% c\nendstream";
         }},
    });
}

TEST(CheckLinearization, ParameterDictionaryFaults) {
    expect_outcomes({
        {"appended incremental update",
         {},
         [](std::string s) {
             return s + "1 0 obj\n<</Type /Page>>\nendobj\nxref\n0 1\n0000000000 65535 f \n"
                        "trailer\n<</Size 13 /Prev 0>>\nstartxref\n0\n%%EOF\n";
         },
         "/L differs from actual file length; appended updates are not linearized",
         true},
        {"/L one more",
         numbers([](Numbers& n) { ++n.L; }),
         {},
         "/L differs from actual file length; appended updates are not linearized"},
        {"/L missing",
         {},
         [](std::string s) { return replaced(s, "/L 0", "/X 0"); },
         "missing or invalid /L"},
        {"/Linearized 2",
         {},
         [](std::string s) { return replaced(s, "/Linearized 1", "/Linearized 2"); },
         "linearization dictionary must specify version 1 and end within 1024 bytes"},
        {"/Linearized a name",
         {},
         [](std::string s) { return replaced(s, "/Linearized 1 ", "/Linearized /A"); },
         "linearization dictionary must specify version 1 and end within 1024 bytes"},
        {"an indirect value inside /H",
         {},
         [](std::string s) { return replaced(s, "/H [0000000", "/H [0 0 R 0"); },
         "linearization parameters must be direct objects"},
        {"/N 0", numbers([](Numbers& n) { n.N = 0; }), {}, "invalid page count"},
        {"/N beyond the file",
         numbers([](Numbers& n) { n.N = 9999999; }),
         {},
         "invalid page count"},
        // The page table is decoded for /N pages before the page tree is walked.
        {"/N one more",
         numbers([](Numbers& n) { ++n.N; }),
         {},
         "first page must have zero shared-reference hints"},
        {"/N one less",
         numbers([](Numbers& n) { --n.N; }),
         {},
         "truncated hint table or invalid bit width"},
        {"/O names page 2",
         numbers([](Numbers& n) { n.O = 1; }),
         {},
         "page tree disagrees with /N, /O or /P"},
        {"/O above 32 bits",
         numbers([](Numbers& n) { n.O = 4294967296u; }),
         {},
         "object number exceeds 32 bits"},
        {"/P 1",
         [](LinearizedFile& f) { f.params_extra = " /P 1"; },
         {},
         "page tree disagrees with /N, /O or /P"},
        {"/E one more",
         numbers([](Numbers& n) { ++n.E; }),
         {},
         "/E differs from first-page object span"},
        {"/E one less",
         numbers([](Numbers& n) { --n.E; }),
         {},
         "/E differs from first-page object span"},
        {"/E inside the first-page table",
         numbers([](Numbers& n) { n.E = 100; }),
         {},
         "invalid first-page/main-xref ordering"},
        {"/T one more",
         numbers([](Numbers& n) { ++n.T; }),
         {},
         "/T is not the whitespace preceding the first main xref entry"},
        {"/T one less",
         numbers([](Numbers& n) { --n.T; }),
         {},
         "/T is not the whitespace preceding the first main xref entry"},
        {"/T at the xref keyword",
         numbers([](Numbers& n) { n.T -= 8; }),
         {},
         "/T is not the whitespace preceding the first main xref entry"},
        {"/H with three values",
         {},
         [](std::string s) { return replaced(s, "/H [00", "/H [0 "); },
         "/H must contain two or four integers"},
        {"/H negative",
         {},
         [](std::string s) { return replaced(s, "/H [0", "/H [-"); },
         "invalid /H integer"},
        {"/H missing",
         {},
         [](std::string s) { return replaced(s, "/H [", "/X ["); },
         "missing /H hint ranges"},
        {"/H offset one more",
         numbers([](Numbers& n) { ++n.H[0]; }),
         {},
         "/H does not begin at an indirect object"},
        {"/H length one more",
         numbers([](Numbers& n) { ++n.H[1]; }),
         {},
         "/H length omits or exceeds stream object overhead"},
        {"/H naming the catalog",
         {},
         [](std::string s) {
             return replaced(s, s.substr(s.find("/H [") + 4, 10),
                             fmt::format("{:010}", s.find("8 0 obj")));
         },
         "hint range is not a stream"},
    });
    const std::string list = "%PDF-2.0\n%c\n1 0 obj\n[1]\nendobj\n";
    EXPECT_EQ(outcome(list), "fast web view: first indirect object is not a parameter dictionary");
}

TEST(CheckLinearization, HeaderAndInputSize) {
    for (const char* header : {"", "%PDF", "%PDX-1.7\n"}) {
        EXPECT_EQ(outcome(std::string(header)), "not a PDF file (no %PDF- header)") << header;
    }
    // "%PDF-" with any version, or none, is a header.
    EXPECT_EQ(outcome("%PDF-"),
              "fast web view: xref offset is not the exact start of an object header");
    // A stream as the first object: its dictionary serves.
    EXPECT_EQ(
        outcome("%PDF-1.4\n1 0 obj\n<</Length 0>>\nstream\n\nendstream\nendobj\n"),
        "fast web view: linearization dictionary must specify version 1 and end within 1024 bytes");
    EXPECT_EQ(outcome("%PDF-x\n1 0 obj\n<</Linearized 1 /L 3 0 R>>\nendobj\n"),
              "fast web view: linearization parameters must be direct objects");

    std::vector<std::uint8_t> big(max_linearized_input + 1, ' ');
    EXPECT_EQ(check_linearization(ByteSpan(big).first(max_linearized_input)).error().text(),
              "not a PDF file (no %PDF- header)");
    EXPECT_EQ(check_linearization(big).error().text(),
              "fast web view: linearization checker input exceeds the 512 MiB budget");
}

TEST(CheckLinearization, ParameterDictionaryEndsInTheFirstKilobyte) {
    LinearizedFile f = fx::three_pages();
    const std::size_t xref_at = f.build().find("xref");
    f.after_params = std::string(linearization::max_parameter_end - xref_at, '\n');
    EXPECT_EQ(outcome(f.build()), "ok");
    f.after_params += " ";
    EXPECT_EQ(
        outcome(f.build()),
        "fast web view: linearization dictionary must specify version 1 and end within 1024 bytes");
}

TEST(CheckLinearization, CrossReferenceFaults) {
    expect_outcomes({
        {"a comment between endobj and xref",
         [](LinearizedFile& f) { f.after_params = "%c\n"; },
         {},
         "expected a classic cross-reference table at its declared offset"},
        {"a first-page table with a free entry",
         {},
         [](std::string s) { return replaced(s, "0000000015 00000 n", "0000000015 00000 f"); },
         "first-page xref must be one in-use subsection"},
        {"a first-page table in two subsections",
         {},
         [](std::string s) {
             return replaced(s, "xref\n7 6\n0000000015 00000 n \n",
                             "xref\n7 1\n15 0 n\n8 5         \n");
         },
         "first-page xref must be one in-use subsection"},
        {"a first-page trailer with /Encrypt",
         [](LinearizedFile& f) { f.trailer_extra += " /Encrypt 1 0 R"; },
         {},
         "encrypted hint validation is not supported"},
        {"/Prev missing",
         {},
         [](std::string s) { return replaced(s, "/Prev", "/Qrev"); },
         "missing or invalid /Prev"},
        {"/Prev one more",
         numbers([](Numbers& n) { ++n.prev; }),
         {},
         "expected a classic cross-reference table at its declared offset"},
        {"a main table with another free entry",
         {},
         [](std::string s) {
             return replaced(s, " 00000 n \n", " 00000 f \n", s.rfind("xref\n0 "));
         },
         "main xref must describe a full rewrite with only object zero free"},
        {"object zero with generation 0",
         {},
         [](std::string s) { return replaced(s, "0000000000 65535 f", "0000000000 00000 f"); },
         "invalid object-zero free-list entry"},
        {"a main trailer with /Prev",
         {},
         [](std::string s) { return replaced(s, "<</Size 7>>", "<</Size 7 /Prev 0>>"); },
         "main xref must describe a full rewrite with only object zero free"},
        {"a final startxref naming the main table",
         {},
         [](std::string s) {
             return s.substr(0, s.rfind("startxref\n")) +
                    fmt::format("startxref\n{}\n%%EOF\n", s.rfind("xref\n0 "));
         },
         "final startxref must point to the first-page xref"},
        {"no final startxref",
         {},
         [](std::string s) {
             for (auto at = s.find("startxref"); at != std::string::npos; at = s.find("startxref"))
                 s.replace(at, 9, "startxrex");
             return s;
         },
         "missing final startxref"},
        {"a comment before the final startxref",
         {},
         [](std::string s) {
             return replaced(s, ">>\nstartxref", ">>%startxref", s.rfind("trailer"));
         },
         "missing final cross-reference footer"},
        {"a comment after %%EOF",
         {},
         [](std::string s) { return s + "%c\n"; },
         "invalid final EOF marker"},
        {"a second %%EOF",
         {},
         [](std::string s) { return s + "%%EOF\n"; },
         "invalid final EOF marker"},
        {"a comment before %%EOF",
         {},
         [](std::string s) { return replaced(s, "\n%%EOF", "%\n%%EOF", s.rfind("startxref")); },
         "invalid final EOF marker"},
        {"an object in both tables",
         {},
         [](std::string s) { return replaced(s, "xref\n7 6\n", "xref\n6 6\n"); },
         "first and main xrefs overlap"},
        {"first-page /Size one more",
         {},
         [](std::string s) { return replaced(s, "/Size 13", "/Size 14"); },
         "xref Size disagrees with combined entries"},
        {"main /Size one more",
         {},
         [](std::string s) { return replaced(s, "<</Size 7>>", "<</Size 8>>"); },
         "xref Size disagrees with combined entries"},
        {"an entry one byte late",
         {},
         [](std::string s) { return with_entry(s, s.find("xref"), 1, s.find("8 0 obj") + 1); },
         "xref offset is not the exact start of an object header"},
        {"a header generation that differs",
         {},
         [](std::string s) { return replaced(s, "8 0 obj", "8 1 obj"); },
         "xref entry disagrees with actual object header"},
        {"the parameter entry naming the catalog",
         {},
         [](std::string s) { return with_entry(s, s.find("xref"), 0, s.find("8 0 obj")); },
         "xref entry disagrees with actual object header"},
        {"an object inside the first-page trailer",
         [](LinearizedFile& f) { f.trailer_extra += " /Junk (\n9 0 obj\n<<>>\nendobj\n)"; },
         [](std::string s) {
             return with_entry(s, s.find("xref"), 2, s.find("\n9 0 obj\n<<>>") + 1);
         },
         "indirect object overlaps a cross-reference section"},
        {"an object behind the main table",
         {},
         [](std::string s) {
             s = replaced(s, "<</Size 7>>", "<</Size 7 /Junk (\n6 0 obj\n<<>>\nendobj\n)>>");
             return with_entry(s, s.rfind("xref\n0 "), 6, s.rfind("\n6 0 obj") + 1);
         },
         "indirect object overlaps a cross-reference section"},
    });
}

TEST(CheckLinearization, OverlappingObjects) {
    // An entry pointing into a stream whose data holds an object header:
    // found whether the enclosing object is read before or after.
    expect_outcomes({
        {"an object inside a stream read earlier",
         [](LinearizedFile& f) {
             f.pages[1][1].body = fx::stream_body("", "q\n5 0 obj\n<<>>\nendobj\nQ");
         },
         [](std::string s) {
             return with_entry(s, s.rfind("xref\n0 "), 5, s.find("5 0 obj", s.find("\n2 0 obj")));
         },
         "overlapping indirect objects"},
        {"an object inside a stream read later",
         [](LinearizedFile& f) {
             f.pages[2][1].body = fx::stream_body("", "q\n2 0 obj\n<<>>\nendobj\nQ");
         },
         [](std::string s) {
             return with_entry(s, s.rfind("xref\n0 "), 2, s.find("2 0 obj", s.find("\n4 0 obj")));
         },
         "overlapping indirect objects"},
    });
}

TEST(CheckLinearization, HintStreamFaults) {
    expect_outcomes({
        {"a hint stream that is not last",
         [](LinearizedFile& f) {
             f.remaining.push_back({13, "<<>>"});
         },
         {},
         "hint streams must have the last object numbers"},
        {"/S beyond the hint data",
         numbers([](Numbers& n) { n.S += 42; }),
         {},
         "/S exceeds decoded hint stream"},
        {"/S at the end of the hint data",
         numbers([](Numbers& n) { n.S += 41; }),
         {},
         "unexpected trailing bytes or nonzero hint padding"},
        {"/S missing",
         {},
         [](std::string s) { return replaced(s, " /S ", " /X "); },
         "missing or invalid /S"},
        {"an unknown hint filter",
         [](LinearizedFile& f) { f.hint_dict_extra = " /Filter /Foo"; },
         {},
         "unsupported hint stream filter"},
        {"an image filter on hints",
         [](LinearizedFile& f) { f.hint_dict_extra = " /Filter /DCTDecode"; },
         {},
         "invalid or oversized hint data: unsupported filter: DCTDecode"},
        {"corrupt FlateDecode hints",
         [](LinearizedFile& f) { f.hint_dict_extra = " /Filter /FlateDecode"; },
         {},
         "invalid or oversized hint data: FlateDecode: corrupt data: deflate decompression error: "
         "invalid stored "
         "block lengths"},
        {"an indirect hint dictionary value",
         [](LinearizedFile& f) { f.hint_dict_extra = " /DecodeParms 1 0 R"; },
         {},
         "hint dictionary values other than Length must be direct objects"},
        {"a hint length object apart from its stream",
         [](LinearizedFile& f) {
             f = fx::one_page();
             f.hint_num = 7;
             f.hint_length_num = 6;
             f.hint_length_apart = true;
         },
         {},
         "hint indirect length does not immediately follow its stream"},
        {"a hint stream ending behind /E",
         numbers([](Numbers& n) { n.E = n.H[0] + 10; }),
         {},
         "primary hint stream is outside first-page section"},
        {"a reference to the hint stream",
         [](LinearizedFile& f) {
             f.remaining[0].body = replaced(f.remaining[0].body, "/Count 3", "/Count 3 /X 12 0 R");
         },
         {},
         "document references a linearization parameter or hint object"},
        {"a reference to the parameter dictionary",
         [](LinearizedFile& f) {
             f.remaining[0].body = replaced(f.remaining[0].body, "/Count 3", "/Count 3 /X 7 0 R");
         },
         {},
         "document references a linearization parameter or hint object"},
    });
}

TEST(CheckLinearization, HintDataBudget) {
    // Unfiltered hint data of exactly 32 MiB passes the budget (and then
    // fails as a table with trailing bytes); one byte more is refused.
    const auto padded_to = [](std::size_t total, bool flate) {
        LinearizedFile f = fx::three_pages();
        f.overflow_at = SIZE_MAX;
        f.flate_hints = flate;
        f.hint_data = [total](std::vector<std::uint8_t>& data) { data.resize(total, 0); };
        return f.build();
    };
    const std::size_t budget = linearization::max_hint_data;
    EXPECT_EQ(outcome(padded_to(budget, false)),
              "fast web view: unexpected trailing bytes or nonzero hint padding");
    EXPECT_EQ(outcome(padded_to(budget + 1, false)),
              "fast web view: hint data exceeds the 32 MiB budget");
    EXPECT_EQ(outcome(padded_to(budget, true)),
              "fast web view: unexpected trailing bytes or nonzero hint padding");
    EXPECT_EQ(outcome(padded_to(budget + 1, true)),
              "fast web view: invalid or oversized hint data: decoded output exceeds the limit of "
              "33554432 bytes");
}

TEST(CheckLinearization, HintTableFaults) {
    // Byte offsets in the hint data of the three-page file: page table
    // columns of three 32-bit values from 36, the shared table at 108.
    constexpr std::size_t first_page_position = 4, objects = 36, lengths = 48, shared_ids = 72;
    constexpr std::size_t content_offsets = 84, content_lengths = 96, first_shared_number = 108;
    constexpr std::size_t first_shared_location = 112, first_page_groups = 116, group_lengths = 132;
    const auto plus = [](std::uint32_t d) { return [d](std::uint32_t v) { return v + d; }; };
    const auto set = [](std::uint32_t x) { return [x](std::uint32_t) { return x; }; };
    expect_outcomes({
        {"first page position one more",
         hint_value(first_page_position, plus(1)),
         {},
         "page hint start disagrees with actual page order"},
        {"page 2 with one object more",
         hint_value(objects + 4, plus(1)),
         {},
         "hinted byte span disagrees with actual object count or boundaries"},
        {"page 3 one byte longer",
         hint_value(lengths + 8, plus(1)),
         {},
         "hinted byte span disagrees with actual object count or boundaries"},
        // Page 2 is the shortest: the header's least length is no longer least.
        {"page 2 one byte longer",
         hint_value(lengths + 4, plus(1)),
         {},
         "page hint header minima disagree with actual decoded entries"},
        {"page 2 listing the first page's font",
         hint_value(shared_ids, set(2)),
         {},
         "shared hint group includes unrelated page objects"},
        {"page 2 listing group 4 of 4",
         hint_value(shared_ids, set(4)),
         {},
         "page references nonexistent shared hint group"},
        {"page 3 listing one group twice",
         hint_value(shared_ids + 8, set(2)),
         {},
         "duplicate shared-group page reference"},
        {"page 3's content offset one more",
         hint_value(content_offsets + 8, plus(1)),
         {},
         "content hint does not match complete stream object extent"},
        {"page 3's content length one more",
         hint_value(content_lengths + 8, plus(1)),
         {},
         "content hint does not match complete stream object extent"},
        {"first shared number one more",
         hint_value(first_shared_number, plus(1)),
         {},
         "hinted objects are not contiguous in bytes and object numbering"},
        {"first shared location one more",
         hint_value(first_shared_location, plus(1)),
         {},
         "shared object section does not follow the page sections"},
        // The first page's font then starts the shared section, where F2 lies.
        {"two first-page groups",
         hint_value(first_page_groups, set(2)),
         {},
         "hinted byte span disagrees with actual object count or boundaries"},
        {"first-page group 2 one byte longer",
         hint_value(group_lengths + 4, plus(1)),
         {},
         "hinted byte span disagrees with actual object count or boundaries"},
        {"page 3 missing a shared group",
         [](LinearizedFile& f) { f.shared_refs[2] = {3}; },
         {},
         "page hints do not cover exactly its transitive object dependencies"},
        {"page 2 with an object it does not need",
         [](LinearizedFile& f) {
             f.pages[1][0].body = replaced(f.pages[1][0].body, "/Contents 2 0 R", "/Contents []");
             f.pages[1][1].content = false;
         },
         {},
         "page hints do not cover exactly its transitive object dependencies"},
        {"pages out of order",
         [](LinearizedFile& f) {
             f.remaining[0].body =
                 replaced(f.remaining[0].body, "9 0 R 1 0 R 3 0 R", "9 0 R 3 0 R 1 0 R");
         },
         {},
         "page hint start disagrees with actual page order"},
        {"a content stream in the first page's section",
         [](LinearizedFile& f) {
             f.pages[1][0].body = page_body(" /X 2 0 R", 10, "/F2 5 0 R");
             f.pages[1][1].content = false;
             f.shared_refs[1] = {1, 3};
         },
         {},
         "content stream precedes page object"},
    });
    // A hint byte changed in the file itself: the last byte of the page
    // table (page 3's content length).
    std::string bytes = fx::three_pages().build();
    const std::size_t data = bytes.find("stream\n", bytes.find("12 0 obj")) + 7;
    bytes[data + content_lengths + 11] ^= 0x01;
    EXPECT_EQ(outcome(bytes),
              "fast web view: content hint does not match complete stream object extent");
}

TEST(CheckLinearization, PageTreeFaults) {
    const auto tree = [](std::string body) {
        return [body](LinearizedFile& f) { f.remaining[0].body = body; };
    };
    expect_outcomes({
        {"a page-tree node with /Rotate",
         tree("<</Type /Pages /Kids [9 0 R 1 0 R 3 0 R] /Count 3 /Rotate 0>>"),
         {},
         "linearized page-tree nodes retain inheritable page attributes"},
        {"/Count one more",
         tree("<</Type /Pages /Kids [9 0 R 1 0 R 3 0 R] /Count 4>>"),
         {},
         "page-tree Count differs from actual descendant leaf count"},
        {"/Count missing",
         tree("<</Type /Pages /Kids [9 0 R 1 0 R 3 0 R]>>"),
         {},
         "missing or invalid /Count"},
        {"a page listed twice",
         tree("<</Type /Pages /Kids [9 0 R 1 0 R 1 0 R] /Count 3>>"),
         {},
         "cyclic or repeated page-tree node"},
        {"a root with /Parent",
         tree("<</Type /Pages /Kids [9 0 R 1 0 R 3 0 R] /Count 3 /Parent 6 0 R>>"),
         {},
         "page-tree Parent disagrees with its actual containing node"},
        {"no /Kids", tree("<</Type /Pages /Count 3>>"), {}, "Pages has no Kids array"},
        {"/Kids a name",
         tree("<</Type /Pages /Kids /K /Count 3>>"),
         {},
         "Pages Kids is not an array"},
        {"a direct kid",
         tree("<</Type /Pages /Kids [<<>>] /Count 3>>"),
         {},
         "nonreference page-tree child"},
        {"a node without /Type",
         tree("<</Kids [9 0 R 1 0 R 3 0 R] /Count 3>>"),
         {},
         "invalid page-tree node type"},
        {"a page with another parent",
         [](LinearizedFile& f) {
             f.pages[1][0].body = replaced(f.pages[1][0].body, "/Parent 6 0 R", "/Parent 8 0 R");
         },
         {},
         "page-tree Parent disagrees with its actual containing node"},
        {"a page without /MediaBox",
         [](LinearizedFile& f) {
             f.pages[1][0].body =
                 replaced(f.pages[1][0].body, "/MediaBox [0 0 200 200]", "/CropBox [0 0 200 200]");
         },
         {},
         "each page must explicitly contain MediaBox and Resources"},
        {"a catalog of another type",
         [](LinearizedFile& f) { f.prefix[0].body = "<</Type /Katalog /Pages 6 0 R>>"; },
         {},
         "Root is not a Catalog"},
        {"a catalog without /Pages",
         [](LinearizedFile& f) { f.prefix[0].body = "<</Type /Catalog /Pages 6>>"; },
         {},
         "catalog has no page tree"},
        {"a catalog naming a page as tree",
         [](LinearizedFile& f) { f.prefix[0].body = "<</Type /Catalog /Pages 9 0 R>>"; },
         {},
         "page-tree Parent disagrees with its actual containing node"},
        {"no /Root",
         [](LinearizedFile& f) { f.trailer_extra = "/Top 8 0 R"; },
         {},
         "first trailer has no Root"},
        {"a /Root the first-page table does not index",
         [](LinearizedFile& f) { f.trailer_extra = "/Root 6 0 R"; },
         {},
         "catalog is not indexed by the first-page xref"},
        {"main trailer naming another /Root",
         {},
         [](std::string s) { return replaced(s, "<</Size 7>>", "<</Size 7 /Root 9 0 R>>"); },
         "trailer Roots disagree"},
        {"an unrelated object before the hint stream",
         [](LinearizedFile& f) {
             f.prefix.push_back({12, "(outline)"});
             f.hint_num = 13;
         },
         {},
         "document prefix contains missing or unrelated catalog/form objects"},
        {"the catalog behind its open action",
         [](LinearizedFile& f) {
             f.prefix = {{12, "[9 0 R /Fit]"},
                         {8, "<</Type /Catalog /Pages 6 0 R /OpenAction 12 0 R>>"}};
             f.hint_num = 13;
         },
         {},
         "document prefix contains missing or unrelated catalog/form objects"},
    });
}

// One page with a form whose field is the page's widget. Objects: 1 the page
// tree, 2 parameters, 3 catalog, 4 the form, 5 the field, 6-7 the page and
// its content, 8 hints.
LinearizedFile form_page() {
    LinearizedFile f = fx::one_page();
    f.params_num = 2;
    f.hint_num = 8;
    f.prefix = {
        {3, "<</Type /Catalog /Pages 1 0 R /AcroForm 4 0 R>>"},
        {4, "<</Fields [5 0 R]>>"},
        {5, "<</Type /Annot /Subtype /Widget /FT /Tx /T (name) /P 6 0 R /Rect [0 0 10 10]>>"}};
    f.pages = {
        {{6, "<</Type /Page /Parent 1 0 R /MediaBox [0 0 100 100] /Resources <<>> /Annots [5 0 R] "
             "/Contents 7 0 R>>"},
         {7, fx::stream_body("", "0 0 m 10 10 l S"), true}}};
    f.remaining = {{1, "<</Type /Pages /Kids [6 0 R] /Count 1>>"}};
    return f;
}

TEST(CheckLinearization, FormObjectsLiveInTheDocumentPrefix) {
    EXPECT_EQ(outcome(form_page().build()), "ok");
    expect_outcomes(
        {
            {"a form that is a stream",
             [](LinearizedFile& f) {
                 f.prefix[0].body = "<</Type /Catalog /Pages 1 0 R /AcroForm 7 0 R>>";
             },
             {},
             "AcroForm is not a dictionary"},
            {"a field among the remaining objects",
             [](LinearizedFile& f) {
                 f.params_num = 3;
                 f.trailer_extra = "/Root 4 0 R";
                 f.prefix = {{4, "<</Type /Catalog /Pages 1 0 R /AcroForm 5 0 R>>"},
                             {5, "<</Fields [2 0 R]>>"}};
                 f.pages[0][0].body =
                     replaced(f.pages[0][0].body, "/Annots [5 0 R]", "/Annots [2 0 R]");
                 f.remaining.push_back(
                     {2, "<</Type /Annot /Subtype /Widget /P 6 0 R /Rect [0 0 10 10]>>"});
             },
             {},
             "interactive form dependency is not completely present in the indexed prefix"},
        },
        form_page);
}

// Two pages sharing a font with its descriptor and font file as one group of
// three objects. Objects: 1-2 page 2, 3-5 the font group, 6 the page tree,
// 7 parameters, 8 catalog, 9-10 page 1, 11 hints.
LinearizedFile group_of_three() {
    LinearizedFile f;
    f.params_num = 7;
    f.hint_num = 11;
    f.trailer_extra = "/Root 8 0 R";
    f.prefix = {{8, "<</Type /Catalog /Pages 6 0 R>>"}};
    const auto page = [](std::uint32_t contents) {
        return fmt::format(
            "<</Type /Page /Parent 6 0 R /MediaBox [0 0 9 9] /Resources <</Font <</F 3 0 R>>>> "
            "/Contents {} 0 R>>",
            contents);
    };
    f.pages = {{{9, page(10)}, {10, fx::stream_body("", "BT /F 9 Tf (1) Tj ET"), true}},
               {{1, page(2)}, {2, fx::stream_body("", "BT /F 9 Tf (2) Tj ET"), true}}};
    // The first page draws without the font.
    f.pages[0][0].body =
        "<</Type /Page /Parent 6 0 R /MediaBox [0 0 9 9] /Resources <<>> /Contents 10 0 R>>";
    f.shared = {{3, "<</Type /Font /Subtype /Type1 /BaseFont /X /FontDescriptor 4 0 R>>"},
                {4, "<</Type /FontDescriptor /FontName /X /FontFile 5 0 R>>"},
                {5, fx::stream_body("", "font program")}};
    f.group_sizes = {1, 1, 3};
    f.remaining = {{6, "<</Type /Pages /Kids [9 0 R 1 0 R] /Count 2>>"}};
    f.shared_refs = {{}, {2}};
    return f;
}

TEST(CheckLinearization, MultiObjectGroupsAreEnteredThroughTheirFirstObject) {
    const auto r = check(group_of_three().build());
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(r->shared_groups, 3u);
    expect_outcomes(
        {
            {"a reference to the group's first object",
             [](LinearizedFile& f) {
                 f.remaining[0].body = "<</Type /Pages /Kids [9 0 R 1 0 R] /Count 2 /X 3 0 R>>";
             }},
            {"a reference to the group's second object",
             [](LinearizedFile& f) {
                 f.remaining[0].body = "<</Type /Pages /Kids [9 0 R 1 0 R] /Count 2 /X 4 0 R>>";
             },
             {},
             "shared group has an external reference to a nonfirst object"},
            {"a group one object short",
             [](LinearizedFile& f) {
                 f.group_sizes = {1, 1, 2};
             },
             {},
             "page hints do not cover exactly its transitive object dependencies"},
        },
        group_of_three);
}

// ---- the structure readers ----

TEST(LinearizationXref, ReadsOneClassicTable) {
    const std::string text = "junk xref\n0 2\n0000000000 65535 f \n0000000005 00000 n \n"
                             "7 1 %c\n9 2 n trailer\n<</Size 8>> startxref";
    const auto x = linearization::read_xref(base::as_span(text), 5);
    ASSERT_TRUE(x) << x.error().text();
    EXPECT_EQ(x->subsections, 2u);
    EXPECT_EQ(x->first_entry, text.find("0000000000"));
    EXPECT_EQ(x->end, text.find(" startxref"));
    EXPECT_EQ(x->free, (std::set<std::uint32_t>{0}));
    EXPECT_EQ(x->in_use, (linearization::Entries{{1, {5, 0}}, {7, {9, 2}}}));
    EXPECT_EQ(x->trailer.integer("Size"), 8);
}

TEST(LinearizationXref, Refusals) {
    struct Case {
        std::string text;
        const char* expected;
    };
    const std::string e = "0000000000 65535 f \n";
    const std::vector<Case> cases = {
        {"xref\n0 1\n" + e + "trailer <<>>", "ok"},
        {"xre", "expected a classic cross-reference table at its declared offset"},
        {"xrefs 0 1", "expected a classic cross-reference table at its declared offset"},
        {"1 0 obj <</Type /XRef>>",
         "expected a classic cross-reference table at its declared offset"},
        {"xref trailer <<>>", "empty cross-reference table"},
        {"xref trailer 5", "cross-reference trailer is not a dictionary"},
        {"xref\n0 1\n" + e + "trailer [", "syntax error at byte 38: unterminated array"},
        {"xref\n0 0\n", "invalid cross-reference subsection size"},
        {"xref\n0 99999\n", "invalid cross-reference subsection size"},
        {"xref\n0 1\n" + e, "expected a nonnegative integer"},
        {"xref\n0 1\n" + e + "0 1\n" + e + "trailer <<>>", "duplicate cross-reference entry"},
        {"xref\n0 1\n0 65536 f\ntrailer <<>>", "invalid xref generation"},
        {"xref\n0 1\n0 65535 x\ntrailer <<>>", "invalid cross-reference entry flag"},
        {"xref\n0 1\n0 65535 free\ntrailer <<>>", "invalid cross-reference entry flag"},
        {"xref\n0 1\n0 0 f\ntrailer <<>>", "invalid object-zero free-list entry"},
        {"xref\n0 1\n1 65535 f\ntrailer <<>>", "invalid object-zero free-list entry"},
        {"xref\n0 1\n0 0 n\ntrailer <<>>", "invalid in-use cross-reference entry"},
        {"xref\n1 1\n99 0 n\ntrailer <<>>", "invalid in-use cross-reference entry"},
        {"xref\n4294967295 2\n1 0 n\n", "object number exceeds 32 bits"},
    };
    for (const Case& c : cases) {
        const auto x = linearization::read_xref(base::as_span(c.text), 0);
        const std::string expected = std::string_view(c.expected) == "ok" ||
                                             std::string_view(c.expected).starts_with("syntax")
                                         ? c.expected
                                         : std::string("fast web view: ") + c.expected;
        EXPECT_EQ(x ? std::string("ok") : x.error().text(), expected) << c.text;
    }
}

TEST(LinearizationNumber, NonNegativeWholeNumbers) {
    const std::string text = "<</I 12 /R 12.0 /F 12.5 /N -1 /Z -0.0 /B 1e300 /S (12) /K 1 0 R>>";
    Lexer lex(base::as_span(text));
    const Object dict = lex.object().value();
    const Dict& d = *dict.as_dict();
    EXPECT_EQ(linearization::number(d, "I").value(), 12u);
    EXPECT_EQ(linearization::number(d, "R").value(), 12u);
    EXPECT_EQ(linearization::number(d, "Z").value(), 0u);
    EXPECT_EQ(linearization::number(d, "B").value(), 9223372036854775807u);
    for (const char* key : {"F", "N", "S", "K", "Missing"}) {
        EXPECT_EQ(linearization::number(d, key).error().text(),
                  fmt::format("fast web view: missing or invalid /{}", key));
    }
    EXPECT_EQ(linearization::number(d, "A\xff").error().text(),
              "fast web view: missing or invalid /A\uFFFD");
}

TEST(LinearizationPages, WalksTheTreeInDocumentOrder) {
    const auto table = fx::table_of({
        {1, "<</Type /Catalog /Pages 2 0 R>>"},
        {2, "<</Type /Pages /Kids 3 0 R /Count 3.0>>"},
        {3, "[4 0 R 5 0 R]"},
        {4, "<</Type /Pages /Parent 2 0 R /Kids [6 0 R 7 0 R] /Count 2>>"},
        {5, "<</Type /Page /Parent 2 0 R>>"},
        {6, "<</Type /Page /Parent 4 0 R>>"},
        {7, "<</Type /Page /Parent 4 0 R>>"},
    });
    EXPECT_EQ(linearization::pages(table, {1, 0}).value(),
              (std::vector<ObjRef>{{6, 0}, {7, 0}, {5, 0}}));

    const auto empty = fx::table_of(
        {{1, "<</Type /Catalog /Pages 2 0 R>>"}, {2, "<</Type /Pages /Kids [] /Count 0>>"}});
    EXPECT_EQ(linearization::pages(empty, {1, 0}).value(), std::vector<ObjRef>{});

    const auto refused = [](std::vector<Obj> objects) {
        const auto t = fx::table_of(objects);
        const auto r = linearization::pages(t, {1, 0});
        return r ? std::string("ok") : r.error().text();
    };
    // Kids naming one page again and again: the stack outgrows twice the
    // number of records before the repeats are seen.
    EXPECT_EQ(refused({{1, "<</Type /Catalog /Pages 2 0 R>>"},
                       {2, "<</Type /Pages /Kids [3 0 R 3 0 R 3 0 R 3 0 R 3 0 R 3 0 R] /Count 6>>"},
                       {3, "<</Type /Page /Parent 2 0 R>>"}}),
              "fast web view: oversized page tree");
    EXPECT_EQ(refused({{1, "<</Type /Catalog /Pages 2 0 R>>"},
                       {2, "<</Type /Pages /Kids 3 0 R /Count 0>>"}}),
              "fast web view: missing exact reference 3 0 R");
    EXPECT_EQ(refused({{1, "<</Type /Catalog /Pages 2 0 R>>"},
                       {2, "<</Type /Pages /Kids [3 0 R] /Count 1>>"},
                       {3, "<</Type /Page /Parent 1 0 R>>"}}),
              "fast web view: page-tree Parent disagrees with its actual containing node");
    EXPECT_EQ(refused({{1, "<</Type /Catalog /Pages 2 0 R>>"},
                       {2, "<</Type /Pages /Kids [2 0 R] /Count 1>>"}}),
              "fast web view: cyclic or repeated page-tree node");
    EXPECT_EQ(refused({{1, "<</Type /Catalog /Pages 2 0 R>>"},
                       {2, "<</Type /Pages /Kids [3 0 R] /Count 1>>"},
                       {3, "<</Type /Pages /Parent 2 0 R /Kids [2 0 R] /Count 1>>"}}),
              "fast web view: cyclic or repeated page-tree node");
    EXPECT_EQ(refused({{1, "<</Type /Catalog /Pages 2 0 R>>"}, {2, "[]"}}),
              "fast web view: expected dictionary");
}

} // namespace
} // namespace quillery::cos
