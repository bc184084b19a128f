// The cache budgets and the measure they use.
#include "cos/cache.hpp"

#include <gtest/gtest.h>

#include "cos/document.hpp"
#include "cos/document_fixtures.hpp"
#include "testing/pdf_fixture.hpp"

namespace quillery::cos {
namespace {

TEST(OwnedBytes, Measure) {
    const SharedBuffer file = base::share(ByteVector(100, 'x'));
    Stream s;
    s.dict.set("S", Object::string("0123456789"));
    s.data = Bytes(file, 10, 90);
    EXPECT_EQ(owned_bytes(Object(s), file), 10u);
    s.data = Bytes::own(ByteVector(1000, 'y'));
    EXPECT_EQ(owned_bytes(Object(s), file), 1010u);
    s.data = Bytes(file, 50, 40); // an invalid range counts nothing
    EXPECT_EQ(owned_bytes(Object(s), base::share({})), 10u);
    EXPECT_EQ(owned_bytes(Object::name(std::string(500, 'n')), file), 0u);
    EXPECT_EQ(
        owned_bytes(Object(Array{Object::string("ab"), Object(Dict{{"K", Object::string("cde")}})}),
                    file),
        5u);
    Object deep;
    for (int i = 0; i < 300; ++i) deep = Object(Array{std::move(deep)});
    EXPECT_EQ(owned_bytes(deep, file), std::numeric_limits<std::uint64_t>::max());
}

CosResult<Document> many_objects(std::uint32_t count, std::size_t string_size) {
    testing::PdfFixture pdf;
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    for (std::uint32_t n = 3; n < 3 + count; ++n)
        pdf.object(n, fmt::format("({}{:08})", std::string(string_size, 'a'), n));
    return fixtures::open(pdf.trailer("/Root 1 0 R").build());
}

TEST(CacheBudget, EntryBudget) {
    auto doc = many_objects(1100, 0);
    ASSERT_TRUE(doc);
    // Fill the cache to 1,024 entries exactly, then one more.
    std::uint32_t n = 3;
    while (doc->cached_objects() < object_cache_entry_budget) (void)doc->get(n++);
    EXPECT_EQ(doc->cached_objects(), object_cache_entry_budget);
    (void)doc->get(n);
    EXPECT_EQ(doc->cached_objects(), 1u);
    // The object that triggered the eviction is the one kept.
    (void)doc->get(n);
    EXPECT_EQ(doc->cached_objects(), 1u);
}

TEST(CacheBudget, SizeBudget) {
    // Ten strings of 3,340,000 bytes stay (just under 32 MiB); one of 300 KiB
    // more passes the budget, and all but the new one go.
    testing::PdfFixture pdf;
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    for (std::uint32_t n = 3; n < 13; ++n)
        pdf.object(n, fmt::format("({})", std::string(3'340'000, 'a')));
    pdf.object(13, fmt::format("({})", std::string(300u << 10, 'b')));
    pdf.object(14, fmt::format("({})", std::string(300u << 10, 'c')));
    auto doc = fixtures::open(pdf.trailer("/Root 1 0 R").build());
    ASSERT_TRUE(doc);
    const std::size_t start = doc->cached_objects();
    for (std::uint32_t n = 3; n < 13; ++n) (void)doc->get(n);
    EXPECT_EQ(doc->cached_objects(), start + 10);
    (void)doc->get(13);
    EXPECT_EQ(doc->cached_objects(), 1u);
    // A large object among small ones: the full sum is made and nothing goes.
    (void)doc->get(1);
    (void)doc->get(14);
    EXPECT_EQ(doc->cached_objects(), 3u);
}

} // namespace
} // namespace quillery::cos
