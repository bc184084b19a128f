// The linearized writer on small fixtures: the layout of the parts, the page
// tree made explicit, the classification of objects into the first page,
// later pages, shared and remaining objects, the hint streams, the header
// version, the trailer, and every refusal with its message.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <vector>

#include "cos/vo_linearized_writer_test_support.hpp"
#include "cos/writer.hpp"

namespace quillery::cos {
namespace {

using namespace linearized_test;

std::string content(std::string_view ops) {
    return stream(ops);
}

TEST(LinearizedWriter, OnePageDocument) {
    Book book;
    book.pages = {"/Contents 4 0 R"};
    book.objects = {{4, content("0 0 1 rg 10 10 50 50 re f")}, {5, "<< /Title (one) >>"}};
    book.trailer_extra = "/Info 5 0 R";
    auto bytes = linearize(book.build());
    ASSERT_TRUE(bytes) << bytes.error().text();
    const Inspected in = inspect(*bytes);
    // N counts the remaining objects only: the /Pages node and Info.
    EXPECT_NE(in.text.find("\nxref\n0 3\n0000000000 65535 f \n"), std::string::npos);
    EXPECT_EQ(in.text.substr(in.text.find('\n', 9) + 1, 24), "3 0 obj\n<</Linearized 1 ");
    // First-page section: parameters, catalog, hint stream, page, content.
    EXPECT_NE(in.text.find("xref\n3 5\n"), std::string::npos);
    EXPECT_EQ(in.size, 8u);
    EXPECT_EQ(in.hint_number, 7u);
    EXPECT_EQ(in.summary.first_page_object, 5u);
    EXPECT_EQ(in.h.size(), 2u);
    EXPECT_EQ(in.pages.objects, std::vector<std::uint64_t>{2});
    EXPECT_EQ(in.groups.lengths.size(), 2u);
    EXPECT_EQ(in.groups.first_page_groups, 2u);
    EXPECT_EQ(in.object(4)->as_dict()->name("Type"), std::optional<std::string_view>("Catalog"));
}

TEST(LinearizedWriter, SmallestDocumentHasOneMainEntry) {
    Book book;
    book.pages = {""};
    auto bytes = linearize(book.build());
    ASSERT_TRUE(bytes) << bytes.error().text();
    const Inspected in = inspect(*bytes);
    const std::size_t main = in.text.rfind("xref\n0 2\n0000000000 65535 f \n");
    ASSERT_NE(main, std::string::npos);
    EXPECT_NE(in.text.find("trailer\n<</Size 2>>", main), std::string::npos);
    EXPECT_EQ(in.object(1)->as_dict()->name("Type"), std::optional<std::string_view>("Pages"));
    // A page that inherits no resources gets an empty dictionary.
    const Object* resources = in.object(in.summary.first_page_object)->as_dict()->get("Resources");
    ASSERT_TRUE(resources && resources->as_dict());
    EXPECT_TRUE(resources->as_dict()->empty());
    // No content: offset and length 0.
    EXPECT_EQ(in.pages.content_offsets, std::vector<std::uint64_t>{0});
    EXPECT_EQ(in.pages.content_lengths, std::vector<std::uint64_t>{0});
}

TEST(LinearizedWriter, InheritedAttributesMoveToThePages) {
    testing::PdfFixture pdf;
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 300 400] "
                   "/Resources 9 0 R /Rotate 90 >>")
        .object(3, "<< /Type /Page /Parent 2 0 R >>")
        .object(4, "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R] /Count 1 /CropBox [0 0 100 100] "
                   "/Rotate 180 >>")
        .object(5, "<< /Type /Page /Parent 4 0 R /MediaBox [0 0 50 50] >>")
        .object(9, "<< /ProcSet [/PDF] >>")
        .trailer("/Root 1 0 R");
    auto bytes = linearize(pdf.build());
    ASSERT_TRUE(bytes) << bytes.error().text();
    const Inspected in = inspect(*bytes);
    const auto page = [&](std::size_t i) {
        const Dict* d =
            in.object(static_cast<std::uint32_t>(i == 0 ? in.summary.first_page_object : 1))
                ->as_dict();
        return d ? *d : Dict{};
    };
    const Dict first = page(0);
    EXPECT_EQ(first.get("Rotate")->as_int(), 90);
    EXPECT_TRUE(first.get("MediaBox") && first.get("Resources")->as_ref());
    EXPECT_FALSE(first.contains("CropBox"));
    const Dict second = page(1);
    EXPECT_EQ(second.get("Rotate")->as_int(), 180);
    EXPECT_EQ(serialized(*second.get("MediaBox")), "[0 0 50 50]");
    EXPECT_EQ(serialized(*second.get("CropBox")), "[0 0 100 100]");
    EXPECT_TRUE(second.get("Resources")->as_ref()); // from the root, through node 4
    for (std::uint32_t num = 1; num < in.size; ++num) {
        const Dict* d = in.object(num)->as_dict();
        if (!d || d->name("Type") != std::optional<std::string_view>("Pages")) continue;
        for (std::string_view key : {"Resources", "MediaBox", "CropBox", "Rotate"})
            EXPECT_FALSE(d->contains(key)) << num << " keeps " << key;
    }
}

struct Refusal {
    std::string name;
    std::string pdf;
    std::string message;
};

// A catalog (1), a /Pages node (2), a page (3) and object 9 when given.
std::string tree(std::string_view pages_node,
                 std::string_view page = "<< /Type /Page /Parent 2 0 R >>",
                 std::string_view catalog = "<< /Type /Catalog /Pages 2 0 R >>",
                 std::string_view nine = "", std::string_view ten = "") {
    testing::PdfFixture pdf;
    pdf.object(1, catalog).object(2, pages_node).object(3, page);
    if (!nine.empty()) pdf.object(9, nine);
    if (!ten.empty()) pdf.object(10, ten);
    pdf.trailer("/Root 1 0 R");
    return pdf.build();
}

constexpr std::string_view pages_ok =
    "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 10 10] >>";

TEST(LinearizedWriter, DamagedStructureIsRefused) {
    const std::vector<Refusal> cases = {
        {"count off by one", tree("<< /Type /Pages /Kids [3 0 R] /Count 2 /MediaBox [0 0 1 1] >>"),
         "fast web view: page tree Count disagrees with its descendants"},
        {"kid twice", tree("<< /Type /Pages /Kids [3 0 R 3 0 R] /Count 2 /MediaBox [0 0 1 1] >>"),
         "fast web view: cyclic, duplicate, or excessive page tree"},
        {"cycle",
         tree("<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 1 1] >>",
              "<< /Type /Pages /Parent 2 0 R /Kids [2 0 R] /Count 1 >>"),
         "fast web view: cyclic, duplicate, or excessive page tree"},
        {"pages not a reference",
         tree(pages_ok, "<< /Type /Page /Parent 2 0 R >>",
              "<< /Type /Catalog /Pages << /Type /Pages >> >>"),
         "fast web view: missing page tree"},
        {"pages not a dictionary", tree("42", "<< /Type /Page /Parent 2 0 R >>"),
         "object 2 0 R is not a dictionary"},
        {"generation mismatch",
         tree("<< /Type /Pages /Kids [3 1 R] /Count 1 /MediaBox [0 0 1 1] >>"),
         "fast web view: reference 3 1 R has a mismatched generation"},
        {"parent disagrees", tree(pages_ok, "<< /Type /Page /Parent 1 0 R >>"),
         "fast web view: page tree has an inconsistent Parent reference"},
        {"parent missing", tree(pages_ok, "<< /Type /Page >>"),
         "fast web view: page tree has an inconsistent Parent reference"},
        {"root with a parent",
         tree("<< /Type /Pages /Parent 3 0 R /Kids [3 0 R] /Count 1 /MediaBox [0 0 1 1] >>"),
         "fast web view: page tree has an inconsistent Parent reference"},
        {"no kids", tree("<< /Type /Pages /Count 1 >>"),
         "fast web view: page tree node has no Kids"},
        {"kids not an array", tree("<< /Type /Pages /Kids 3 /Count 1 >>"),
         "fast web view: page tree Kids is not an array"},
        {"kid not indirect", tree("<< /Type /Pages /Kids [<< /Type /Page >>] /Count 1 >>"),
         "fast web view: page tree child is not indirect"},
        {"unexpected type", tree(pages_ok, "<< /Type /Foo /Parent 2 0 R >>"),
         "fast web view: unexpected object in page tree"},
        {"no type", tree(pages_ok, "<< /Parent 2 0 R >>"),
         "fast web view: unexpected object in page tree"},
        {"no media box", tree("<< /Type /Pages /Kids [3 0 R] /Count 1 >>"),
         "fast web view: page has no MediaBox"},
        {"no pages", tree("<< /Type /Pages /Kids [] /Count 0 >>"),
         "fast web view: a document with no pages cannot be linearized"},
        {"root is a page", tree("<< /Type /Page /MediaBox [0 0 1 1] >>"),
         "fast web view: page-tree root must be a Pages node"},
        {"catalog without its type",
         tree(pages_ok, "<< /Type /Page /Parent 2 0 R >>", "<< /Pages 2 0 R >>"),
         "fast web view: Root is not a Catalog"},
    };
    for (const Refusal& c : cases) {
        auto bytes = linearize(c.pdf);
        ASSERT_FALSE(bytes) << c.name;
        EXPECT_EQ(bytes.error().text(), c.message) << c.name;
    }

    // No /Root at all.
    testing::PdfFixture pdf;
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .object(2, pages_ok)
        .object(3, "<< /Type /Page /Parent 2 0 R >>");
    auto doc = fixtures::open(pdf.build());
    ASSERT_TRUE(doc);
    doc->trailer_mut().remove("Root");
    auto bytes = write_linearized(*doc, seeded());
    ASSERT_FALSE(bytes);
    EXPECT_EQ(bytes.error().text(), "fast web view: missing document catalog");
}

TEST(LinearizedWriter, UnsupportedDocumentsAreRefused) {
    const auto page = [](std::string_view entries) {
        return fmt::format("<< /Type /Page /Parent 2 0 R {} >>", entries);
    };
    const auto catalog = [](std::string_view entries) {
        return fmt::format("<< /Type /Catalog /Pages 2 0 R {} >>", entries);
    };
    const std::string sig = "<< /Type /Sig /Filter /Adobe.PPKLite >>";
    const std::vector<Refusal> cases = {
        {"signature field",
         tree(pages_ok, page(""), catalog("/AcroForm << /Fields [9 0 R] >>"), sig),
         "fast web view: signed documents require their original byte ranges; fast web view is a "
         "full rewrite"},
        {"byte range nested", tree(pages_ok, page("/Annots [<< /V << /ByteRange [0 1 2 3] >> >>]")),
         "fast web view: signed documents require their original byte ranges; fast web view is a "
         "full rewrite"},
        {"time stamp", tree(pages_ok, page("/X 9 0 R"), catalog(""), "<< /Type /DocTimeStamp >>"),
         "fast web view: signed documents require their original byte ranges; fast web view is a "
         "full rewrite"},
        {"threads", tree(pages_ok, page(""), catalog("/Threads []")),
         "fast web view: article threads are not supported by fast web view yet"},
        {"outline panel", tree(pages_ok, page(""), catalog("/PageMode /UseOutlines")),
         "fast web view: opening with the outline panel is not supported by fast web view yet"},
        {"contents an integer", tree(pages_ok, page("/Contents 9 0 R"), catalog(""), "7"),
         "fast web view: page Contents must reference a stream or an array of streams"},
        {"contents a direct dictionary", tree(pages_ok, page("/Contents << >>")),
         "fast web view: page Contents must reference a stream or an array of streams"},
        {"contents array twice",
         tree(pages_ok, page("/Contents [9 0 R 9 0 R]"), catalog(""), "[10 0 R]",
              "<< /Length 0 >>\nstream\n\nendstream"),
         "fast web view: cyclic or repeated indirect Contents array"},
        {"form given as a number", tree(pages_ok, page(""), catalog("/AcroForm 5")),
         "fast web view: AcroForm is not a dictionary"},
        {"form given as a stream",
         tree(pages_ok, page(""), catalog("/AcroForm 9 0 R"),
              "<< /Length 0 >>\nstream\n\nendstream"),
         "fast web view: AcroForm is not a dictionary"},
        {"unknown version", "%PDF-1.8\n" + tree(pages_ok).substr(9),
         "fast web view: unrecognized PDF header version"},
    };
    for (const Refusal& c : cases) {
        auto bytes = linearize(c.pdf);
        ASSERT_FALSE(bytes) << c.name;
        EXPECT_EQ(bytes.error().text(), c.message) << c.name;
    }
}

TEST(LinearizedWriter, EncryptedAndReadOnlyDocumentsAreRefused) {
    auto doc = fixtures::open(tree(pages_ok));
    ASSERT_TRUE(doc);
    Document encrypted = *doc;
    encrypted.trailer_mut().set("Encrypt", Object(Dict{}));
    auto bytes = write_linearized(encrypted, seeded());
    ASSERT_FALSE(bytes);
    EXPECT_EQ(bytes.error().text(), "fast web view: encrypted documents are not supported; "
                                    "protection will not be removed");

    auto limited = Document::open_as(fixtures::share(tree(pages_ok)), Credentials::none(), 4096);
    ASSERT_TRUE(limited);
    bytes = write_linearized(*limited, seeded());
    ASSERT_FALSE(bytes);
    EXPECT_EQ(bytes.error().text(),
              "this document was opened read-only with a decode limit and cannot be saved");
}

TEST(LinearizedWriter, OpenActions) {
    struct Case {
        std::string catalog_entries;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"/OpenAction [3 0 R /Fit]", true},
        {"/OpenAction 9 0 R", true}, // [3 0 R /XYZ null null null]
        {"/OpenAction << /S /GoTo /D [3 0 R /Fit] >>", true},
        {"/OpenAction << /S /JavaScript /JS (app.alert\\(1\\)) >>", true},
        {"/OpenAction << /Type /Action >>", true},
        {"/OpenAction [4 0 R /Fit]", false},
        {"/OpenAction [0 /Fit]", false},
        {"/OpenAction []", false},
        {"/OpenAction (chapter1)", false},
        {"/OpenAction << /S /GoTo /D 9 0 R >>", false},
        {"/OpenAction << /S /GoTo >>", false},
        {"/OpenAction [3 1 R /Fit]", false},
    };
    for (const Case& c : cases) {
        Book book;
        book.pages = {"", ""};
        book.catalog_extra = c.catalog_entries;
        book.objects = {{9, "[3 0 R /XYZ null null null]"}};
        auto bytes = linearize(book.build());
        EXPECT_EQ(bytes.has_value(), c.accepted) << c.catalog_entries;
        if (bytes) {
            inspect(*bytes);
        } else if (!c.accepted) {
            EXPECT_EQ(bytes.error().text(), "fast web view: opening destinations other than page "
                                            "zero are not supported by fast web view yet")
                << c.catalog_entries;
        }
    }
}

TEST(LinearizedWriter, DocumentLevelAliases) {
    // A link on the first page that runs the open action itself.
    Book book;
    book.pages = {"/Annots [10 0 R]"};
    book.catalog_extra = "/OpenAction 9 0 R";
    book.objects = {{9, "<< /S /JavaScript /JS (1) >>"},
                    {10, "<< /Type /Annot /Subtype /Link /Rect [0 0 1 1] /A 9 0 R >>"}};
    auto bytes = linearize(book.build());
    ASSERT_FALSE(bytes);
    EXPECT_EQ(bytes.error().text(), "fast web view: a document-level object is also a page "
                                    "dependency; this alias is not supported by fast web view yet");

    // A widget both on a page and in the form is written with the
    // document-level objects, before the hint stream.
    Book form;
    form.pages = {"/Annots [10 0 R]", "/Annots [12 0 R]"};
    form.catalog_extra = "/AcroForm << /Fields [10 0 R 12 0 R] >>";
    form.objects = {
        {10, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (a) /Rect [0 0 9 9] /P 3 0 R /AP << /N "
             "11 0 R >> >>"},
        {11, stream("0 g", "/Type /XObject /Subtype /Form /BBox [0 0 9 9]")},
        {12, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (b) /Rect [0 0 9 9] /P 4 0 R >>"}};
    bytes = linearize(form.build());
    ASSERT_TRUE(bytes) << bytes.error().text();
    const Inspected in = inspect(*bytes);
    for (std::string_view t : {"/T (a)", "/T (b)", "/BBox [0 0 9 9]"}) {
        const std::size_t at = in.text.find(t);
        ASSERT_NE(at, std::string::npos);
        EXPECT_LT(at, in.h[0]) << t;
    }
    // The pages' sections hold only the page objects.
    EXPECT_EQ(in.pages.objects, (std::vector<std::uint64_t>{1, 1}));
}

// Readers of the layout treat any object typed as a page as a page: one
// outside the tree that a page reaches is not written into its section.
TEST(LinearizedWriter, ObjectsTypedAsPagesOutsideTheTree) {
    Book book;
    book.pages = {"/Annots [10 0 R]", ""};
    book.catalog_extra = "/AcroForm << /Fields [12 0 R] >>";
    book.objects = {{10, "<< /Type /Annot /Subtype /Link /Rect [0 0 1 1] /Extra 11 0 R >>"},
                    {11, "<< /Type /Page /Orphan true /Image 13 0 R >>"},
                    {12, "<< /FT /Tx /T (x) /Kids [] /Extra 11 0 R >>"},
                    {13, "<< /K 1 >>"}};
    auto bytes = linearize(book.build());
    ASSERT_TRUE(bytes) << bytes.error().text();
    const Inspected in = inspect(*bytes);
    EXPECT_EQ(in.pages.objects, (std::vector<std::uint64_t>{2, 1}));
    // Nor is it a form object before the first page: it is among the rest.
    EXPECT_GT(in.text.find("/Orphan true"), in.summary.first_page_end);
}

// A form object that reaches the catalog makes every page that reaches the
// form depend on the whole document: such a page cannot be laid out.
TEST(LinearizedWriter, FormReachingTheCatalog) {
    Book book;
    book.pages = {"/Annots [10 0 R]"};
    book.catalog_extra = "/AcroForm << /Fields [10 0 R] >>";
    book.objects = {
        {10, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (a) /Rect [0 0 9 9] /Doc 1 0 R >>"}};
    auto bytes = linearize(book.build());
    ASSERT_FALSE(bytes);
    EXPECT_EQ(bytes.error().text(), "fast web view: a document-level object is also a page "
                                    "dependency; this alias is not supported by fast web view yet");
    // Without the page reaching the form, the document is written.
    book.pages = {""};
    bytes = linearize(book.build());
    ASSERT_TRUE(bytes) << bytes.error().text();
    inspect(*bytes);
}

TEST(LinearizedWriter, AnnotationsNamingOtherPagesDoNotPullThemIn) {
    Book book;
    book.pages = {"/Contents 10 0 R", "", "/Annots [11 0 R] /Contents 12 0 R"};
    book.objects = {
        {10, content("0 g")},
        {11, "<< /Type /Annot /Subtype /Link /Rect [0 0 1 1] /P 3 0 R /Dest [3 0 R /Fit] >>"},
        {12, content("1 g")}};
    auto bytes = linearize(book.build());
    ASSERT_TRUE(bytes) << bytes.error().text();
    const Inspected in = inspect(*bytes);
    EXPECT_EQ(in.pages.objects, (std::vector<std::uint64_t>{2, 1, 3}));
    EXPECT_EQ(in.pages.shared[2], std::vector<std::uint32_t>{});
}

TEST(LinearizedWriter, SharedObjects) {
    // An image of the first page that page 3 uses too stays in the first
    // page's section; page 3 lists it by its place among those objects.
    Book book;
    book.pages = {"/Contents 10 0 R /Resources << /XObject << /Im 11 0 R >> >>", "",
                  "/Resources << /XObject << /Im 11 0 R >> /Font << /F 12 0 R >> >>",
                  "/Resources << /Font << /F 12 0 R >> >>"};
    book.objects = {{10, content("/Im Do")},
                    {11, stream("\x01\x02\x03", "/Type /XObject /Subtype /Image /Width 1 /Height 1 "
                                                "/ColorSpace /DeviceRGB /BitsPerComponent 8")},
                    {12, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}};
    auto bytes = linearize(book.build());
    ASSERT_TRUE(bytes) << bytes.error().text();
    const Inspected in = inspect(*bytes);
    // First page: page, content, image (breadth first).
    EXPECT_EQ(in.pages.objects[0], 3u);
    EXPECT_EQ(in.groups.first_page_groups, 3u);
    // The font is shared by pages 3 and 4: one shared group after the first
    // page's, numbered after the later pages' sections.
    ASSERT_EQ(in.groups.lengths.size(), 4u);
    EXPECT_EQ(in.pages.shared[2], (std::vector<std::uint32_t>{2, 3}));
    EXPECT_EQ(in.pages.shared[3], std::vector<std::uint32_t>{3});
    EXPECT_EQ(in.groups.first_shared_number, 4u); // pages 2, 3, 4 take 1 to 3
    const Dict* font = in.object(4)->as_dict();
    ASSERT_TRUE(font);
    EXPECT_EQ(font->name("BaseFont"), std::optional<std::string_view>("Helvetica"));

    // A font the first page uses too stays in the first page's section.
    book.pages[0] += " /Annots [] /X << /F 12 0 R >>";
    bytes = linearize(book.build());
    ASSERT_TRUE(bytes) << bytes.error().text();
    const Inspected again = inspect(*bytes);
    EXPECT_EQ(again.groups.lengths.size(), again.groups.first_page_groups);
}

TEST(LinearizedWriter, SharedContentStreamsAreRefused) {
    Book book;
    book.pages = {"/Contents 10 0 R", "/Contents [11 0 R]", "/Contents [11 0 R]"};
    book.objects = {{10, content("0 g")}, {11, content("1 g")}};
    auto bytes = linearize(book.build());
    ASSERT_FALSE(bytes);
    EXPECT_EQ(bytes.error().text(),
              "fast web view: shared page content streams are not supported by fast web view yet");
    book.pages = {"/Contents 10 0 R", "/Contents 10 0 R"};
    bytes = linearize(book.build());
    ASSERT_FALSE(bytes);
}

TEST(LinearizedWriter, ContentSpansCoverTheStreamsAndWhatLiesBetween) {
    Book book;
    book.pages = {"/Contents [10 0 R null 11 0 R 10 0 R] /Resources << /Font << /F 12 0 R >> >>",
                  "/Resources << /Font << /F 12 0 R >> >> /Contents 13 0 R"};
    book.objects = {{10, content("0 g")},
                    {11, content("1 g 0 0 10 10 re f")},
                    {12, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>"},
                    {13, content("0 0 1 rg")}};
    auto bytes = linearize(book.build());
    ASSERT_TRUE(bytes) << bytes.error().text();
    const Inspected in = inspect(*bytes); // the checker compares the spans with the records
    EXPECT_GT(in.pages.content_offsets[0], 0u);
    EXPECT_GT(in.pages.content_lengths[0], 0u);
}

TEST(LinearizedWriter, IndirectStreamLengthsBecomeDirect) {
    Book book;
    book.pages = {"/Contents 10 0 R"};
    book.objects = {{10, "<< /Length 11 0 R >>\nstream\n0 0 1 rg\nendstream"}, {11, "8"}};
    auto bytes = linearize(book.build());
    ASSERT_TRUE(bytes) << bytes.error().text();
    const Inspected in = inspect(*bytes);
    const Stream* s = in.object(in.summary.first_page_object + 1)->as_stream();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->dict.get("Length")->as_int(), 8);
    // Catalog, Pages, page, content, parameters, hint stream: no length object.
    EXPECT_EQ(in.size, 7u);
}

// A document whose hint data is exactly `bytes` long: 60 + 20 n + 4 G +
// ceil(G / 8) bytes for n pages without shared references and G objects in
// the first page's section.
std::string hint_sized(std::size_t pages, std::size_t first_page_objects) {
    Book book;
    std::string extras;
    const std::uint32_t base = 10000;
    for (std::size_t k = 0; k + 1 < first_page_objects; ++k) {
        extras += fmt::format("{} 0 R ", base + k);
        book.objects.push_back({static_cast<std::uint32_t>(base + k), "<< /K 1 >>"});
    }
    book.pages.push_back("/Extras [" + extras + "]");
    for (std::size_t p = 1; p < pages; ++p) book.pages.push_back("");
    return book.build();
}

TEST(LinearizedWriter, OverflowHintStreamPastFourKilobytes) {
    // 60 + 20 * 196 + 4 * 28 + 4 = 4096: one hint stream.
    auto bytes = linearize(hint_sized(196, 28));
    ASSERT_TRUE(bytes) << bytes.error().text();
    Inspected in = inspect(*bytes);
    EXPECT_EQ(in.h.size(), 2u);
    EXPECT_EQ(value_after(in.text, "/Length ", in.h[0]), 4096u);
    EXPECT_EQ(in.size, in.hint_number + 1);

    // 60 + 20 * 195 + 4 * 33 + 5 = 4097: the last byte overflows.
    bytes = linearize(hint_sized(195, 33));
    ASSERT_TRUE(bytes) << bytes.error().text();
    in = inspect(*bytes);
    ASSERT_EQ(in.h.size(), 4u);
    EXPECT_EQ(in.summary.hint_streams, 2u);
    EXPECT_EQ(value_after(in.text, "/Length ", in.h[0]), 4096u);
    EXPECT_EQ(value_after(in.text, "/Length ", in.h[2]), 1u);
    EXPECT_EQ(in.size, in.hint_number + 2);
    EXPECT_EQ(std::stoull(in.text.substr(in.h[2])), in.hint_number + 1);
    // The overflow stream stands between the objects and the main section.
    EXPECT_LT(in.h[2], in.summary.main_xref_offset);
    EXPECT_GT(in.h[2], in.summary.first_page_end);
}

TEST(LinearizedWriter, HeaderVersions) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"1.0", "1.2"}, {"1.1", "1.2"}, {"1.2", "1.2"}, {"1.3", "1.3"},
        {"1.6", "1.6"}, {"1.7", "1.7"}, {"2.0", "2.0"}};
    for (const auto& [in, out] : cases) {
        Book book;
        book.header = "%PDF-" + in + "\n";
        book.pages = {""};
        auto bytes = linearize(book.build());
        ASSERT_TRUE(bytes) << in;
        EXPECT_EQ(text_of(*bytes).substr(0, 15), "%PDF-" + out + "\n%\xE2\xE3\xCF\xD3\n") << in;
    }
}

TEST(LinearizedWriter, TrailerFromACrossReferenceStream) {
    fixtures::XrefStreamFile f;
    f.plain = {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
               {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 9 9] >>"}};
    f.packed = {{2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"}, {5, "<< /Producer (x) >>"}};
    f.objstm_num = 4;
    f.xref_num = 6;
    f.trailer = "/Root 1 0 R /Info 5 0 R /Custom 7";
    auto bytes = linearize(f.build());
    ASSERT_TRUE(bytes) << bytes.error().text();
    const Inspected in = inspect(*bytes);
    const std::size_t t = in.text.find("trailer\n");
    const std::string first_trailer = in.text.substr(t, in.text.find(">>\nstartxref", t) - t);
    for (std::string_view key : {"/Type", "/W ", "/Index", "/Filter", "/Length", "/DecodeParms"})
        EXPECT_EQ(first_trailer.find(key), std::string::npos) << key << " in " << first_trailer;
    EXPECT_NE(first_trailer.find("/Custom 7"), std::string::npos);
    EXPECT_NE(first_trailer.find(fmt::format("/Size {}", in.size)), std::string::npos);
    EXPECT_NE(first_trailer.find(fmt::format("/Prev {:010}", in.summary.main_xref_offset)),
              std::string::npos);
    EXPECT_NE(first_trailer.find("/ID [<"), std::string::npos);
}

TEST(LinearizedWriter, TheCallersDocumentIsNotChanged) {
    Book book;
    book.pages = {"", ""};
    book.pages_extra = "/MediaBox [0 0 9 9] /Resources << >>";
    auto doc = fixtures::open(book.build());
    ASSERT_TRUE(doc);
    WriteOptions options = seeded();
    options.mod_date = pdf_date(1700000000);
    auto bytes = write_linearized(*doc, options);
    ASSERT_TRUE(bytes) << bytes.error().text();
    EXPECT_TRUE(doc->edits().empty());
    EXPECT_FALSE(doc->trailer().contains("Info"));
    EXPECT_TRUE(doc->get(2)->as_dict()->contains("MediaBox"));
    const Inspected in = inspect(*bytes);
    const auto info = in.doc->trailer().reference("Info");
    ASSERT_TRUE(info);
    EXPECT_EQ(in.object(info->num)->as_dict()->get("ModDate")->as_string()->content,
              "D:20231114221320Z");
    // The same input and seed give the same bytes.
    EXPECT_EQ(write_linearized(*doc, options), bytes);
}

} // namespace
} // namespace quillery::cos
