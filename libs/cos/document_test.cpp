// The object store record: the blank document, loading with its cache and
// cycle guard, resolving, listings, copies, readers and scans.
#include "cos/document.hpp"

#include <gtest/gtest.h>

#include "cos/budget.hpp"
#include "cos/document_fixtures.hpp"
#include "testing/pdf_fixture.hpp"

namespace quillery::cos {
namespace {

using fixtures::open;

Document small_file() {
    testing::PdfFixture pdf;
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .object(2, "<< /Type /Pages /Kids [] /Count 0 >>")
        .object(3, "[1 2 3]")
        .object(4, "<< /Length 5 >>\nstream\nhello\nendstream")
        .object(5, "/Name")
        .trailer("/Root 1 0 R");
    auto doc = open(pdf.build());
    EXPECT_TRUE(doc);
    return std::move(*doc);
}

TEST(Document, BlankDocument) {
    Document doc = Document::new_empty();
    EXPECT_EQ(doc.object_numbers(), (std::vector<std::uint32_t>{1, 2}));
    EXPECT_EQ(doc.root(), (ObjRef{2, 0}));
    const Dict* pages = doc.get(1)->as_dict();
    ASSERT_TRUE(pages);
    EXPECT_EQ(pages->name("Type"), "Pages");
    EXPECT_EQ(*pages->get("Kids"), Object(Array{}));
    EXPECT_EQ(pages->integer("Count"), 0);
    EXPECT_EQ(doc.get(2)->as_dict()->reference("Pages"), (ObjRef{1, 0}));
    EXPECT_EQ(doc.trailer().size(), 1u);
    EXPECT_TRUE(doc.get(3)->is_null());
    EXPECT_EQ(doc.add(Object(7)).num, 3u);
    EXPECT_EQ(doc.version(), "1.7");
}

TEST(Document, FreeAndMissingEntries) {
    testing::PdfFixture pdf;
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    std::string bytes = pdf.raw("3 0 obj\n(three)\nendobj\n").trailer("/Root 1 0 R").build();
    // Object 2's entry points at garbage; no header of a number 9 exists.
    auto doc = open(bytes);
    ASSERT_TRUE(doc);
    // No entry: Null, cached.
    const std::size_t before = doc->cached_objects();
    EXPECT_TRUE(doc->get(9)->is_null());
    EXPECT_EQ(doc->cached_objects(), before + 1);
    EXPECT_TRUE(doc->get(0)->is_null()); // the free head
}

TEST(Document, InUseEntryAtGarbageIsMissingAndNotCached) {
    testing::PdfFixture pdf;
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    pdf.object(3, "(victim)").trailer("/Root 1 0 R");
    std::string bytes = pdf.build();
    const std::size_t at = pdf.offset_of(3);
    bytes.replace(at, 9, "xx garbag"); // "3 0 obj\n(" destroyed: no header of 3 remains
    auto doc = open(bytes);
    ASSERT_TRUE(doc) << doc.error().text();
    const std::size_t before = doc->cached_objects();
    EXPECT_EQ(doc->try_get(3).error(), CosError::missing(3));
    EXPECT_TRUE(doc->get(3)->is_null());
    EXPECT_EQ(doc->cached_objects(), before);
}

TEST(Document, LoadsNestMostThirtyTwoDeep) {
    // Stream k's /Length is object k + 1, up to 40: loading stream 1 nests
    // the loads of its lengths, and the 33rd nested load is refused.
    testing::PdfFixture pdf;
    pdf.object(1000, "<< /Type /Catalog /Pages 1001 0 R >>")
        .object(1001, "<< /Type /Pages /Kids [] /Count 0 >>");
    for (int k = 1; k < 40; ++k)
        pdf.object(static_cast<std::uint32_t>(k),
                   fmt::format("<< /Length {} 0 R >>\nstream\nabc\nendstream", k + 1));
    pdf.object(40, "3").trailer("/Root 1000 0 R");
    auto doc = open(pdf.build());
    ASSERT_TRUE(doc);
    const std::size_t before = doc->cached_objects();
    auto one = doc->try_get(1);
    ASSERT_TRUE(one) << one.error().text();
    EXPECT_EQ(base::as_chars((*one)->as_stream()->data.view()), "abc");
    // Objects 1 to 32 loaded; the load of 33 at depth 33 failed and is not cached.
    EXPECT_EQ(doc->cached_objects(), before + 32);
    // A fresh outermost load of 33 works: nothing stays on the loading stack.
    EXPECT_TRUE(doc->try_get(33));
}

TEST(Document, SelfLengthFailsWithCycleAndStreamStillReads) {
    testing::PdfFixture pdf;
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    pdf.object(5, "<< /Length 5 0 R >>\nstream\n0123456789\nendstream").trailer("/Root 1 0 R");
    auto doc = open(pdf.build());
    ASSERT_TRUE(doc);
    auto five = doc->try_get(5);
    ASSERT_TRUE(five);
    EXPECT_EQ(base::as_chars((*five)->as_stream()->data.view()), "0123456789");
    EXPECT_EQ((*five)->as_stream()->dict.integer("Length"), 10);
}

TEST(Document, ResolveDictRootAndGeneration) {
    Document doc = small_file();
    EXPECT_EQ(*doc.resolve(Object(ObjRef{5, 7})), Object::name("Name"));
    EXPECT_EQ(*doc.resolve(Object(42)), Object(42));
    ASSERT_TRUE(doc.dict(Object(ObjRef{4, 0})));
    EXPECT_EQ(doc.dict(Object(ObjRef{4, 0}))->integer("Length"), 5);
    EXPECT_FALSE(doc.dict(Object(ObjRef{3, 0})));
    EXPECT_FALSE(doc.dict(Object(ObjRef{77, 0})));
    EXPECT_FALSE(doc.dict(Object::name("X")));
    Document direct = doc;
    direct.trailer_mut().set("Root", Dict{});
    EXPECT_FALSE(direct.root());
    EXPECT_EQ(doc.generation(3), 0);
    EXPECT_EQ(doc.generation(0), 65535);
    doc.free(3, 0);
    EXPECT_EQ(doc.generation(3), 1);
    EXPECT_TRUE(doc.get(3)->is_null());
    const auto nums = doc.object_numbers();
    EXPECT_EQ(std::count(nums.begin(), nums.end(), 3u), 0);
    EXPECT_EQ(nums, (std::vector<std::uint32_t>{1, 2, 4, 5}));
}

TEST(Document, CopiesShareCachesButNotEdits) {
    Document a = small_file();
    Document b = a;
    const ObjRef added = a.add(Object(1));
    EXPECT_TRUE(b.get(added.num)->is_null());
    EXPECT_EQ(*a.get(added.num), Object(1));
    const std::size_t before = b.cached_objects();
    (void)a.get(3);
    EXPECT_EQ(b.cached_objects(), before + 1);
    a.trailer_mut().set("Info", Object(1));
    EXPECT_FALSE(b.trailer().contains("Info"));
    // A reader neither fills nor reads the document's caches.
    ObjectReader reader = b.object_reader();
    (void)reader.get(4);
    EXPECT_EQ(b.cached_objects(), before + 1);
}

TEST(Document, ScansYieldNullOrTheError) {
    testing::PdfFixture pdf;
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    pdf.object(3, "(x)").trailer("/Root 1 0 R");
    std::string bytes = pdf.build();
    bytes.replace(pdf.offset_of(3), 7, "garbage");
    auto doc = open(bytes);
    ASSERT_TRUE(doc);
    std::vector<std::pair<std::uint32_t, bool>> plain;
    auto scan = doc->scan_objects();
    while (auto item = scan.next()) plain.emplace_back(item->ref.num, (*item->object)->is_null());
    EXPECT_EQ(plain,
              (std::vector<std::pair<std::uint32_t, bool>>{{1, false}, {2, false}, {3, true}}));
    auto checked = doc->scan_objects_checked();
    std::vector<bool> ok;
    while (auto item = checked.next()) ok.push_back(item->object.has_value());
    EXPECT_EQ(ok, (std::vector<bool>{true, true, false}));
    bool complete = true;
    auto subset = doc->scan_objects_subset({3, 1}, &complete);
    std::vector<std::uint32_t> seen;
    while (auto item = subset.next()) seen.push_back(item->ref.num);
    EXPECT_EQ(seen, std::vector<std::uint32_t>{1});
    EXPECT_FALSE(complete);
}

TEST(Document, ObjectReaderTrimsItsCache) {
    testing::PdfFixture pdf;
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    for (std::uint32_t n = 3; n < 300; ++n) pdf.object(n, fmt::format("({})", n));
    auto doc = open(pdf.trailer("/Root 1 0 R").build());
    ASSERT_TRUE(doc);
    ObjectReader reader = doc->object_reader();
    for (std::uint32_t n = 3; n < 300; ++n)
        EXPECT_EQ(*reader.get(n), Object::string(std::to_string(n)));
    EXPECT_LT(reader.document().cached_objects(), reader_cache_entries);
}

TEST(DecodeBudget, DecodeContentsOfAPage) {
    testing::PdfFixture pdf;
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    pdf.stream(3, "", "q 1 0 0 1 0 0 cm").stream(4, "", "Q").object(5, "(not a stream)");
    pdf.object(6, "[3 0 R 5 0 R 99 0 R 4 0 R (x)]").trailer("/Root 1 0 R");
    auto doc = open(pdf.build());
    ASSERT_TRUE(doc);
    DecodeBudget budget(100);
    auto results = budget.decode_contents(*doc, Object(ObjRef{6, 0}));
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(base::as_chars(*results[0]), "q 1 0 0 1 0 0 cm");
    EXPECT_EQ(base::as_chars(*results[1]), "Q");
    EXPECT_EQ(budget.remaining, 100u - 17);
    EXPECT_EQ(budget.decode_contents(*doc, Object(ObjRef{3, 0})).size(), 1u);
    EXPECT_TRUE(budget.decode_contents(*doc, Object(ObjRef{5, 0})).empty());
    // An exhausted budget refuses every further stream with data.
    DecodeBudget empty(0);
    results = empty.decode_contents(*doc, Object(ObjRef{6, 0}));
    ASSERT_EQ(results.size(), 2u);
    EXPECT_FALSE(results[0]);
    EXPECT_EQ(results[0].error().kind(), CosError::Kind::Decode);
}

} // namespace
} // namespace quillery::cos
