// Edits: number allocation, add/set/free, dictionary updates, adopting
// foreign streams, carrying changes over, unlinked additions, read states.
#include <gtest/gtest.h>

#include "cos/document.hpp"
#include "cos/document_fixtures.hpp"
#include "testing/pdf_fixture.hpp"

namespace quillery::cos {
namespace {

using fixtures::open;

// Numbers 1 to 10 listed, 0 and 5 free, /Size 11.
Document ten_objects() {
    testing::PdfFixture pdf;
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    for (std::uint32_t n = 3; n <= 10; ++n)
        if (n != 5) pdf.object(n, fmt::format("<< /N {} >>", n));
    pdf.object(5, "null").trailer("/Root 1 0 R");
    std::string bytes = pdf.build();
    // Mark 5 free in the table.
    const std::string line = fmt::format("{:010} 00000 n", pdf.offset_of(5));
    bytes.replace(bytes.find(line), line.size(), "0000000000 00000 f");
    auto doc = open(bytes);
    EXPECT_TRUE(doc) << doc.error().text();
    return std::move(*doc);
}

TEST(DocumentEdits, Allocation) {
    Document doc = ten_objects();
    EXPECT_EQ(doc.next_object_number(), 11u);
    EXPECT_EQ(doc.add(Object(1)), (ObjRef{11, 0}));
    EXPECT_EQ(doc.add(Object(2)).num, 12u);
    doc.set(20, 0, Object(3));
    EXPECT_EQ(doc.add(Object(4)).num, 21u);
    doc.free(7, 0);
    EXPECT_EQ(doc.generation(7), 1);
    EXPECT_TRUE(doc.get(7)->is_null());
    doc.free(8, 65535);
    EXPECT_EQ(doc.generation(8), 65535);
    doc.set(4294967295u, 0, Object(5));
    EXPECT_EQ(doc.next_object_number(), 4294967295u);
    // Searching from 1: free (0, 5) and listed numbers are never handed out.
    EXPECT_EQ(doc.allocate_num(), 13u);
    doc.set(7, 2, Object(6));
    doc.set(7, 0, Object(7));
    EXPECT_EQ(doc.edits().at(7).generation, 0);
    EXPECT_EQ(*doc.get(7), Object(7));
}

// A damaged file may name numbers its index does not list: a page tree kid
// that was lost, an /Info whose object is gone. An added object must not take
// such a number, or the dangling reference would read as the new object (a
// new Info dictionary became a page of a file that had none).
TEST(DocumentEdits, NewNumberNeverTakesADanglingReference) {
    const std::string catalog = "<< /Type /Catalog /Pages 2 0 R >>";
    struct Case {
        const char* what;
        std::string bytes;
        std::uint32_t read_first; // an object read before adding (0: none)
        std::uint32_t lowest_new;
    };
    std::vector<Case> cases;
    {
        // Rebuilt from object headers: no /Size, index 1 and 2, the kid 3 lost.
        testing::PdfFixture pdf;
        pdf.object(1, catalog).object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        cases.push_back({"kid lost, index rebuilt", pdf.without_xref().build(), 0, 4});
    }
    {
        // Rebuilt, with a trailer found by its keyword naming a lost /Info.
        testing::PdfFixture pdf;
        pdf.object(1, catalog).object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
        std::string bytes = pdf.without_xref().build();
        bytes += "trailer\n<< /Root 1 0 R /Info 7 0 R >>\nstartxref\n999999\n%%EOF\n";
        cases.push_back({"Info lost, index rebuilt", bytes, 0, 8});
    }
    {
        // A sound table whose /Size leaves out the number a kid names: the
        // kid's number is known once the page tree root has been read.
        testing::PdfFixture pdf;
        pdf.object(1, catalog).object(2, "<< /Type /Pages /Kids [9 0 R] /Count 1 >>");
        pdf.trailer("/Root 1 0 R");
        cases.push_back({"kid beyond /Size, read", pdf.build(), 2, 10});
    }
    {
        // An entry off its object sends the load to the file search, which
        // lists every object header: a stray object 15 is named by the file.
        testing::PdfFixture pdf;
        pdf.object(1, catalog).object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
        pdf.raw("15 0 obj\nnull\nendobj\n").trailer("/Root 1 0 R");
        std::string bytes = pdf.build();
        const std::string line = fmt::format("{:010} 00000 n", pdf.offset_of(2));
        bytes.replace(bytes.find(line), line.size(),
                      fmt::format("{:010} 00000 n", pdf.offset_of(2) + 3));
        cases.push_back({"stray header found by the file search", bytes, 2, 16});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto doc = open(c.bytes);
        ASSERT_TRUE(doc) << doc.error().text();
        // Copies share what the file is known to name, also what is read later.
        Document copy = *doc;
        if (c.read_first != 0) {
            ASSERT_TRUE(doc->get(c.read_first)->as_dict());
        }
        EXPECT_EQ(doc->highest_named_number() + 1, c.lowest_new);
        EXPECT_EQ(doc->add(Object(Dict{})).num, c.lowest_new);
        for (std::uint32_t n = 3; n < c.lowest_new; ++n) EXPECT_TRUE(doc->get(n)->is_null()) << n;
        EXPECT_EQ(copy.add(Object(Dict{})).num, c.lowest_new);
    }
}

TEST(DocumentEdits, UpdateDict) {
    Document doc = ten_objects();
    const ReadState before = doc.read_state();
    EXPECT_TRUE(before.matches(doc));
    EXPECT_TRUE(before.matches(Document(doc)));
    ASSERT_TRUE(doc.update_dict(ObjRef{3, 0}, [](Dict&) {}));
    EXPECT_TRUE(doc.edits().at(3).is_stored());
    EXPECT_FALSE(before.matches(doc));
    auto count = doc.update_dict(ObjRef{4, 0}, [](Dict& d) {
        d.set("Added", Object(true));
        return d.size();
    });
    ASSERT_TRUE(count);
    EXPECT_EQ(*count, 2u);
    EXPECT_EQ(doc.get(4)->as_dict()->get("Added")->as_bool(), true);
    const std::size_t slots = doc.edits().size();
    EXPECT_EQ(doc.update_dict(ObjRef{5, 3}, [](Dict&) {}).error(),
              CosError::not_dictionary(ObjRef{5, 3}));
    EXPECT_EQ(doc.edits().size(), slots);

    // A stream keeps its data.
    const ObjRef s = doc.add(Stream::from_raw(Dict{}, base::to_vector("data")));
    ASSERT_TRUE(doc.update_dict(s, [](Dict& d) { d.set("Private", Object(1)); }));
    EXPECT_EQ(base::as_chars(doc.get(s.num)->as_stream()->data.view()), "data");
    EXPECT_EQ(doc.get(s.num)->as_stream()->dict.integer("Private"), 1);
    // A read state of a document opened a second time does not match.
    EXPECT_FALSE(ten_objects().read_state().matches(ten_objects()));
}

TEST(DocumentEdits, AdoptCopiesForeignSlicesOnly) {
    Document doc = ten_objects();
    const SharedBuffer foreign = base::share(ByteVector(10000, 'x'));
    Stream slice;
    slice.data = Bytes(foreign, 100, 200);
    const ObjRef a = doc.add(Object(slice));
    const Stream& stored = *doc.get(a.num)->as_stream();
    EXPECT_NE(stored.data.buffer, foreign);
    EXPECT_EQ(stored.data.buffer->size(), 100u);
    EXPECT_EQ(stored.data.start, 0u);
    Stream whole;
    whole.data = Bytes(foreign, 0, foreign->size());
    EXPECT_EQ(doc.get(doc.add(Object(whole)).num)->as_stream()->data.buffer, foreign);
    Stream file_view;
    file_view.data = Bytes(doc.file_bytes(), 10, 20);
    EXPECT_EQ(doc.get(doc.add(Object(file_view)).num)->as_stream()->data.buffer, doc.file_bytes());
}

TEST(DocumentEdits, OverlayChangesFrom) {
    Document d = ten_objects();
    Document o = d;
    o.set(3, 0, Dict{{"Changed", Object(true)}});
    o.free(4, 0);
    o.trailer_mut().set("Info", ObjRef{6, 0});
    ASSERT_TRUE(d.overlay_changes_from(o));
    EXPECT_EQ(d.modified_objects(), (std::vector<std::uint32_t>{3, 4}));
    EXPECT_TRUE(d.edits().at(3).is_stored());
    EXPECT_EQ(d.get(3)->as_dict()->get("Changed")->as_bool(), true);
    EXPECT_FALSE(d.edits().at(4).is_stored());
    EXPECT_EQ(d.edits().at(4).generation, 1);
    EXPECT_EQ(d.trailer().reference("Info"), (ObjRef{6, 0}));
}

TEST(DocumentEdits, FreeUnlinkedAdditions) {
    Document doc = ten_objects();
    const ObjRef kept = doc.add(Object(1));
    const ObjRef dropped = doc.add(Object(2));
    const ObjRef chained = doc.add(Object(3));
    ASSERT_TRUE(doc.update_dict(ObjRef{1, 0}, [&](Dict& d) {
        d.set("Kept", kept);
        d.set("Array", Array{Object(chained)});
    }));
    EXPECT_EQ(unlinked_additions(doc), std::vector<std::uint32_t>{dropped.num});
    doc.free_unlinked_additions();
    EXPECT_FALSE(doc.edits().at(dropped.num).is_stored());
    EXPECT_EQ(doc.edits().at(dropped.num).generation, 0);
    EXPECT_TRUE(doc.edits().at(kept.num).is_stored());
    EXPECT_TRUE(doc.edits().at(chained.num).is_stored());
}

} // namespace
} // namespace quillery::cos
