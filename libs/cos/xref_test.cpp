// Cross-reference sections and the chain: both readers of tables and
// streams, the index's lookups, and the walk with its notes and limits.
#include "cos/xref.hpp"

#include <gtest/gtest.h>

#include "cos/document.hpp"
#include "cos/document_fixtures.hpp"
#include "testing/pdf_fixture.hpp"

namespace quillery::cos {
namespace {

using fixtures::be;

XrefSource source_of(const std::string& s) {
    return XrefSource{base::as_span(s), nullptr, nullptr, 0, max_decoded_size};
}

struct Full {
    CosResult<SectionTrailer> result;
    std::map<std::uint32_t, XrefEntry> map;
    std::vector<std::uint32_t> to_locate;
    std::vector<std::string> notes;
};

Full read_full(const std::string& s, std::uint64_t offset = 0) {
    Full f{std::unexpected(CosError::not_pdf()), {}, {}, {}};
    EntryBudget budget{full_pass_entry_limit(s.size())};
    f.result = read_full_section(source_of(s), offset, f.map, f.to_locate, f.notes, budget);
    return f;
}

TEST(XrefTable, LineEndingsOfOneWidthReadCompact) {
    for (const char* eol : {"\n", " \r\n"}) {
        const std::string s =
            fmt::format("xref\n0 3\n0000000000 65535 f{0}0000000017 00000 n{0}0000000081 00002 n{0}"
                        "trailer\n<< /Size 3 >>\n",
                        eol);
        auto r = read_compact_section(source_of(s), 0);
        ASSERT_TRUE(r && *r) << (r ? "declined" : r.error().text());
        const XrefSection& sec = (*r)->section;
        ASSERT_EQ(sec.ranges.size(), 1u);
        EXPECT_EQ(sec.ranges[0].stride, std::string_view(eol).size() == 1 ? 19u : 21u);
        EXPECT_EQ(sec.lookup(2, base::as_span(s)), XrefEntry::in_use(81, 2));
        EXPECT_EQ(sec.lookup(0, base::as_span(s)), XrefEntry::free(65535));
        EXPECT_FALSE(sec.lookup(3, base::as_span(s)));
        EXPECT_EQ(sec.max_number, 2u);
        EXPECT_EQ((*r)->trailer.integer("Size"), 3);
    }
}

TEST(XrefTable, MixedSpacingIsDeclinedAndReadInFull) {
    const std::string s =
        "xref\n0 3\n0000000000 65535 f \n0000000017 00000 n\n0000000081 00000 n \n"
        "trailer\n<< /Size 3 >>\n";
    auto r = read_compact_section(source_of(s), 0);
    ASSERT_TRUE(r);
    EXPECT_FALSE(*r);
    Full f = read_full(s);
    ASSERT_TRUE(f.result);
    EXPECT_EQ(f.map.at(2), XrefEntry::in_use(81, 0));
    EXPECT_EQ(f.map.size(), 3u);
}

TEST(XrefTable, SubsectionNumberedFromOneButStartingAtZero) {
    testing::PdfFixture pdf;
    pdf.object(1, "<< /Type /Catalog >>");
    const std::string prefix = pdf.without_xref().build();
    const std::size_t at = prefix.size();
    auto table = [&](std::uint64_t second) {
        return prefix +
               fmt::format("xref\n1 4\n0000000000 65535 f \n{:010} 00000 n \n0000000000 00000 f \n"
                           "0000000000 00000 f \ntrailer\n<< /Size 4 >>\n",
                           second);
    };
    const std::string good = table(pdf.offset_of(1));
    auto r = read_compact_section(source_of(good), at);
    ASSERT_TRUE(r && *r);
    EXPECT_TRUE((*r)->section.renumbered);
    EXPECT_EQ((*r)->section.ranges[0].first, 0u);
    EXPECT_EQ((*r)->section.lookup(1, base::as_span(good)), XrefEntry::in_use(pdf.offset_of(1), 0));
    Full f = read_full(good, at);
    ASSERT_TRUE(f.result);
    EXPECT_EQ(f.notes,
              std::vector<std::string>{fmt::format("xref subsection at {} is numbered from 1 but "
                                                   "begins with object 0's entry; read from 0",
                                                   at)});
    EXPECT_EQ(f.map.at(1), XrefEntry::in_use(pdf.offset_of(1), 0));
    // Pointing at something that is not object 1 keeps the declared numbering.
    const std::string other = table(3);
    EXPECT_EQ(subsection_start(base::as_span(other), 0, at + 9, 1, 4), 1u);
    EXPECT_EQ(subsection_start(base::as_span(good), 0, at + 9, 5, 4), 5u);
    EXPECT_EQ(subsection_start(base::as_span(good), 0, at + 9, 1, 1), 1u);
}

TEST(XrefTable, EntriesAndErrors) {
    // "n" with offset 0: object 0 ignored, object 5 declined / to locate.
    const std::string zero =
        "xref\n0 1\n0000000000 00000 n \n5 1\n0000000000 00000 n \ntrailer\n<< >>\n";
    auto r = read_compact_section(source_of(zero), 0);
    ASSERT_TRUE(r);
    EXPECT_FALSE(*r);
    Full f = read_full(zero);
    ASSERT_TRUE(f.result);
    EXPECT_EQ(f.to_locate, std::vector<std::uint32_t>{5});
    EXPECT_TRUE(f.map.empty());

    const std::string gens = "xref\n0 2\n0000000010 99999 n \n0000000020 abc n \ntrailer\n<< >>\n";
    f = read_full(gens);
    EXPECT_EQ(f.map.at(0), XrefEntry::in_use(10, 65535));
    EXPECT_EQ(f.map.at(1), XrefEntry::in_use(20, 0));

    struct Case {
        std::string text;
        std::string message;
    };
    const std::vector<Case> errors = {
        {"xref\n0 1\n0000000010 00000 x \ntrailer\n<< >>\n", "bad xref entry"},
        {"xref\n0 1\n0000000010 00000 nn \ntrailer\n<< >>\n", "bad xref entry"},
        {"xref\n0 2\n0000000010 00000 n \n", "bad xref entry"},
        {"xref\n0 1\n0000000010 00000 n \n", "bad xref subsection header"},
        {"xref\n4294967295 2\n", "invalid xref object range"},
        {"xref\n0 -1\n", "invalid xref object range"},
        {"xref\n0 0\ntrailer\n[1]\n", "trailer is not a dictionary"},
    };
    for (const Case& c : errors) {
        SCOPED_TRACE(c.text);
        auto compact = read_compact_section(source_of(c.text), 0);
        ASSERT_FALSE(compact);
        EXPECT_EQ(compact.error().message(), c.message);
        EXPECT_EQ(read_full(c.text).result.error().message(), c.message);
    }
}

// A cross-reference stream object at offset 0 with the given entries and rows.
std::string xref_stream(std::string_view entries, const std::string& rows) {
    return fmt::format("1 0 obj\n<< /Type /XRef {} /Length {} >>\nstream\n", entries, rows.size()) +
           rows + "\nendstream\nendobj\n";
}

TEST(XrefStream, WidthsIndexAndRows) {
    Array w{Object(1), Object(2.0), Object(-3), Object(9), Object::name("X")};
    EXPECT_EQ(xref_widths(w), (std::vector<std::uint8_t>{1, 2, 0, 8, 0}));

    const std::string rows = "\x01" + be(500, 2) + be(0, 1) + std::string(1, '\0') + be(0, 2) +
                             be(7, 1) + "\x02" + be(9, 2) + be(4, 1);
    for (const char* widths : {"/W [1 2 1]", "/W [1.0 2 1]"}) {
        const std::string s = xref_stream(fmt::format("{} /Index [0 3 /x 10 2]", widths), rows);
        auto r = read_compact_section(source_of(s), 0);
        ASSERT_TRUE(r && *r) << (r ? "declined" : r.error().text());
        const XrefSection& sec = (*r)->section;
        ASSERT_EQ(sec.ranges.size(), 1u); // the data hold 3 rows: the pair (10, 2) gets none
        EXPECT_EQ(sec.lookup(0, {}), XrefEntry::in_use(500, 0));
        EXPECT_EQ(sec.lookup(1, {}), XrefEntry::free(7));
        EXPECT_EQ(sec.lookup(2, {}), XrefEntry::compressed(9, 4));
        EXPECT_FALSE(sec.lookup(10, {}));
        EXPECT_TRUE((*r)->is_stream);
    }
    // Two rows, /Size 7 without /Index: (0, 7) shortened to 2 entries.
    const std::string two = xref_stream("/W [1 2 1] /Size 7", rows.substr(0, 8));
    auto r = read_compact_section(source_of(two), 0);
    ASSERT_TRUE(r && *r);
    EXPECT_EQ((*r)->section.entries, 2u);
    std::vector<std::uint32_t> nums;
    (*r)->section.extend_numbers(nums);
    EXPECT_EQ(nums, (std::vector<std::uint32_t>{0, 1}));
    // /W [1 -3 1]: field 2 has width 0, so every type-1 row has offset 0.
    const std::string zero = xref_stream("/W [1 -3 1] /Index [3 1]", std::string("\x01\x00", 2));
    EXPECT_FALSE(*read_compact_section(source_of(zero), 0));
    EXPECT_EQ(read_full(zero).to_locate, std::vector<std::uint32_t>{3});
    // A row of type 7.
    const std::string seven = xref_stream("/W [1 1 1] /Index [4 1]", "\x07\x01\x01");
    EXPECT_FALSE(*read_compact_section(source_of(seven), 0));
    EXPECT_EQ(read_full(seven).to_locate, std::vector<std::uint32_t>{4});
    // /Index [5] adds nothing.
    auto five =
        read_compact_section(source_of(xref_stream("/W [1 1 1] /Index [5]", "\x01\x05\x00")), 0);
    ASSERT_TRUE(five && *five);
    EXPECT_TRUE((*five)->section.ranges.empty());
}

TEST(XrefStream, Errors) {
    struct Case {
        std::string text;
        std::string message;
    };
    const std::vector<Case> cases = {
        {xref_stream("/W [0 0 0]", ""), "xref stream row width 0"},
        {xref_stream("/W [1 2]", ""), "xref stream /W invalid"},
        {xref_stream("/W 3", ""), "xref stream /W invalid"},
        {xref_stream("/W [1 1 1] /Index [4294967295 2]", ""), "invalid xref object range"},
        {"1 0 obj\n<< /Type /Page /Length 0 >>\nstream\n\nendstream\n",
         "stream at startxref is not /Type /XRef"},
        {"1 0 obj\n(string)\nendobj\n", "expected xref table or stream"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        auto r = read_compact_section(source_of(c.text), 0);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message(), c.message);
        EXPECT_EQ(r.error().offset(), 0u);
        EXPECT_EQ(read_full(c.text).result.error().message(), c.message);
    }
    // (4294967295, 1) is accepted.
    EXPECT_TRUE(
        read_compact_section(source_of(xref_stream("/W [1 1 1] /Index [4294967295 1]", "")), 0));
}

// ---- The chain ----

std::string catalog_file(std::string_view trailer_extra = "") {
    testing::PdfFixture pdf;
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    return pdf.trailer(fmt::format("/Root 1 0 R {}", trailer_extra)).build();
}

CosResult<XrefChain> chain_of(const std::string& s, std::vector<std::string>& notes,
                              std::uint64_t header = 0) {
    XrefSource src = source_of(s);
    src.header_offset = header;
    return read_xref_chain(src, notes);
}

TEST(XrefChain, Startxref) {
    std::vector<std::string> notes;
    std::string far = catalog_file() + std::string(5000, ' ');
    EXPECT_EQ(chain_of(far, notes).error(), CosError::syntax("no startxref", far.size()));
    std::string negative = catalog_file();
    const std::size_t at = negative.rfind("startxref");
    negative.resize(at);
    negative += "startxref\n-5\n%%EOF\n";
    EXPECT_EQ(chain_of(negative, notes).error(), CosError::syntax("bad startxref value", at));
    EXPECT_EQ(chain_of("startxre", notes).error(), CosError::syntax("no startxref", 8));
}

TEST(XrefChain, PrevForms) {
    // /Prev 12.0 ends the walk with a note; /XRefStm 12.0 is read at 12.
    const std::string base = catalog_file("/Prev 12.0");
    std::vector<std::string> notes;
    auto c = chain_of(base, notes);
    ASSERT_TRUE(c);
    const std::uint64_t at = fixtures::startxref_of(base);
    EXPECT_EQ(notes,
              std::vector<std::string>{fmt::format("the trailer at {} has a /Prev that is not an "
                                                   "offset; the sections before it are unreachable",
                                                   at)});
    notes.clear();
    c = chain_of(catalog_file("/XRefStm 12.0"), notes);
    ASSERT_TRUE(c);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_TRUE(notes[0].starts_with("hybrid /XRefStm at 12 unreadable: ")) << notes[0];

    // A /Prev reference to an object holding the offset of the older section.
    std::string two = catalog_file();
    const std::uint64_t older = fixtures::startxref_of(two);
    two = fixtures::append_update(two, {{3, std::to_string(older)}}, "/Root 1 0 R", 4);
    std::string by_ref = two;
    by_ref.replace(by_ref.rfind(fmt::format("/Prev {}", older)),
                   5 + std::to_string(older).size() + 1, "/Prev 3 0 R");
    notes.clear();
    c = chain_of(by_ref, notes);
    ASSERT_TRUE(c) << c.error().text();
    const std::uint64_t newer = fixtures::startxref_of(by_ref);
    EXPECT_EQ(
        notes,
        std::vector<std::string>{fmt::format(
            "the trailer at {} gives /Prev as the reference 3 0 R; reading the offset {} it holds",
            newer, older)});
    EXPECT_EQ(c->revisions.size(), 2u);
    // A reference to an object without entry is read as the offset of its number.
    std::string missing = by_ref;
    missing.replace(missing.rfind("/Prev 3 0 R"), 11, "/Prev 9 0 R");
    notes.clear();
    c = chain_of(missing, notes);
    ASSERT_FALSE(notes.empty());
    EXPECT_EQ(
        notes[0],
        fmt::format("the trailer at {} gives /Prev as the reference 9 0 R; reading it as offset 9",
                    newer));
}

TEST(XrefChain, SizeDecidesTheForm) {
    std::vector<std::string> notes;
    auto good = chain_of(catalog_file(), notes);
    ASSERT_TRUE(good);
    EXPECT_FALSE(good->index.is_map());
    for (const char* size : {"0", "2", "/X"}) {
        std::string s = catalog_file();
        const std::size_t at = s.find("/Size 3");
        s.replace(at, 7, fmt::format("/Size {}", size));
        // Keep the offsets: the trailer comes after every object.
        auto c = chain_of(s, notes);
        ASSERT_TRUE(c) << size;
        EXPECT_TRUE(c->index.is_map()) << size;
        EXPECT_EQ(c->index.lookup(2, base::as_span(s)), good->index.lookup(2, base::as_span(s)));
        EXPECT_FALSE(c->trailer.contains("Prev"));
    }
}

TEST(XrefChain, JunkBeforeTheHeaderIsReadRelativeToIt) {
    const std::string s = std::string(40, 'j') + catalog_file();
    std::vector<std::string> notes;
    auto c = chain_of(s, notes, 40);
    ASSERT_TRUE(c) << c.error().text();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_TRUE(
        notes[0].starts_with(fmt::format("xref at {} unreadable (", fixtures::startxref_of(s))))
        << notes[0];
    EXPECT_TRUE(notes[0].ends_with("); retrying relative to the header"));
    ASSERT_EQ(c->revisions.size(), 1u);
    EXPECT_TRUE(c->revisions[0].relative_to_header);
    auto doc = fixtures::open(s);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->header_offset(), 40u);
    EXPECT_EQ(doc->revision_ends(), std::vector<std::uint64_t>{s.size()});
    EXPECT_TRUE(doc->xref_entry_is_exact(1));
    EXPECT_EQ(doc->get(1)->as_dict()->name("Type"), "Catalog");
}

TEST(XrefChain, OlderUnreadableSectionFailsTheChain) {
    std::string s = fixtures::append_update(catalog_file(), {{3, "(x)"}}, "/Root 1 0 R", 4);
    const std::uint64_t older = fixtures::startxref_of(catalog_file());
    s.replace(older, 4, "junk");
    std::vector<std::string> notes;
    auto c = chain_of(s, notes);
    ASSERT_FALSE(c);
    ASSERT_FALSE(notes.empty());
    EXPECT_TRUE(notes.back().starts_with(
        fmt::format("older cross-reference section at {} is unreadable: ", older)));
    auto doc = fixtures::open(s);
    ASSERT_TRUE(doc);
    EXPECT_TRUE(doc->repair_notes().back().starts_with("rebuilt cross-reference index from "));
}

TEST(XrefChain, HybridNamedTwice) {
    // Two revisions naming the same /XRefStm stream.
    fixtures::XrefStreamFile f;
    f.plain[1] = "<< /Type /Catalog /Pages 2 0 R >>";
    f.plain[2] = "<< /Type /Pages /Kids [] /Count 0 >>";
    f.xref_num = 3;
    std::string s = f.build();
    const std::uint64_t xs = fixtures::startxref_of(s);
    s.resize(s.rfind("startxref"));
    const std::uint64_t t1 = s.size();
    s += fmt::format(
        "xref\n0 1\n0000000000 65535 f \ntrailer\n<< /Size 4 /Root 1 0 R /XRefStm {} >>\n", xs);
    const std::uint64_t t2 = s.size();
    s += fmt::format(
        "xref\n0 1\n0000000000 65535 f \ntrailer\n<< /Size 4 /Root 1 0 R /XRefStm {} /Prev {} >>\n"
        "startxref\n{}\n%%EOF\n",
        xs, t1, t2);
    std::vector<std::string> notes;
    auto c = chain_of(s, notes);
    ASSERT_TRUE(c);
    EXPECT_TRUE(notes.empty());
    EXPECT_FALSE(c->index.is_map());
    // The full pass reads it once, with a note.
    s.replace(s.rfind("/Size 4"), 7, "/Size 0");
    c = chain_of(s, notes);
    ASSERT_TRUE(c);
    EXPECT_TRUE(c->index.is_map());
    EXPECT_EQ(notes,
              std::vector<std::string>{fmt::format(
                  "hybrid /XRefStm at {} named again by the section at {}; read once", xs, t1)});
    EXPECT_EQ(c->index.lookup(2, base::as_span(s))->kind, XrefEntry::Kind::InUse);
}

TEST(XrefChain, RevisionEnds) {
    std::string s = fixtures::append_update(catalog_file(), {{3, "(x)"}}, "/Root 1 0 R", 4);
    auto doc = fixtures::open(s + "junk after");
    ASSERT_TRUE(doc);
    const std::uint64_t first_end = catalog_file().size();
    EXPECT_EQ(doc->revision_ends(), (std::vector<std::uint64_t>{first_end, s.size()}));
}

// Many chained cross-reference streams of highly compressible rows with
// disjoint /Index ranges would ask the full pass for billions of entries.
// The pass counts entries against a budget tied to the file's length and
// treats passing it as a broken chain, so the file is rebuilt instead.
TEST(XrefChain, EntryBudgetTurnsHugeChainsIntoARebuild) {
    const std::uint64_t rows = 1'000'000;
    std::string s = "%PDF-1.7\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
                    "2 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n";
    std::uint64_t prev = 0;
    const int sections = 3;
    for (int k = 0; k < sections; ++k) {
        // Rows of type 1 at offset 0: numbers to locate, the cheapest entries to read.
        const Stream packed = Stream::flate(Dict{}, ByteVector(rows, 1));
        const std::uint64_t at = s.size();
        s += fmt::format(
            "{} 0 obj\n<< /Type /XRef /W [1 0 0] /Size {} /Index [{} {}] /Filter /FlateDecode "
            "/Root 1 0 R /Length {}{} >>\nstream\n",
            10 + k, rows * (k + 1) + 100, 100 + rows * static_cast<std::uint64_t>(k), rows,
            packed.data.size(), k ? fmt::format(" /Prev {}", prev) : "");
        s += std::string(packed.data.chars()) + "\nendstream\nendobj\n";
        prev = at;
    }
    s += fmt::format("startxref\n{}\n%%EOF\n", prev);
    ASSERT_LT(s.size(), 100'000u);
    ASSERT_GT(rows * sections, full_pass_entry_limit(s.size()));
    std::vector<std::string> notes;
    auto c = chain_of(s, notes);
    ASSERT_FALSE(c);
    EXPECT_EQ(c.error().message(), "too many cross-reference entries");
    auto doc = fixtures::open(s);
    ASSERT_TRUE(doc) << doc.error().text();
    ASSERT_EQ(doc->repair_notes().size(), 2u);
    EXPECT_TRUE(doc->repair_notes()[0].find("too many cross-reference entries") !=
                std::string::npos);
    EXPECT_EQ(doc->get(1)->as_dict()->name("Type"), "Catalog");
    // Just under the budget the full pass reads everything.
    EXPECT_EQ(full_pass_entry_limit(0), full_pass_entry_floor);
    EntryBudget budget{2};
    EXPECT_TRUE(budget.take());
    EXPECT_TRUE(budget.take());
    EXPECT_FALSE(budget.take());
    EXPECT_TRUE(budget.exhausted);
}

} // namespace
} // namespace quillery::cos
