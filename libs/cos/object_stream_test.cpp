// Object streams: listings from the header, members found by index or by
// number, and what cannot be read.
#include "cos/object_stream.hpp"

#include <gtest/gtest.h>

#include "cos/document.hpp"
#include "cos/document_fixtures.hpp"

namespace quillery::cos {
namespace {

TEST(ObjStmHeader, Listings) {
    const std::string data = "10 0 11 5 12 9 " + std::string(30, ' ');
    std::size_t capacity = 0;
    auto l = read_objstm_header(base::as_span(data), 3, 20, capacity);
    ASSERT_EQ(l.size(), 3u);
    EXPECT_EQ(capacity, 3u);
    EXPECT_TRUE(l[0].valid && l[1].valid && l[2].valid);
    EXPECT_EQ(std::make_pair(l[0].num, l[0].offset), std::make_pair(10u, std::uint64_t{20}));
    EXPECT_EQ(std::make_pair(l[1].num, l[1].offset), std::make_pair(11u, std::uint64_t{25}));
    EXPECT_EQ(std::make_pair(l[2].num, l[2].offset), std::make_pair(12u, std::uint64_t{29}));
    EXPECT_EQ(read_objstm_header(base::as_span(data), 5, 20, capacity).size(), 3u);
    for (std::int64_t n : {0, -1})
        EXPECT_TRUE(read_objstm_header(base::as_span(data), n, 20, capacity).empty());
    // An offset reaching the end of the data is invalid but keeps its place.
    const std::string tight = "1 0 2 100 3 4 (abcdefgh)";
    l = read_objstm_header(base::as_span(tight), 3, 14, capacity);
    ASSERT_EQ(l.size(), 3u);
    EXPECT_FALSE(l[1].valid);
    EXPECT_TRUE(l[2].valid);
    EXPECT_EQ(read_objstm_header(base::as_span(data), 2'000'000, 20, capacity).size(), 3u);
    EXPECT_EQ(capacity, static_cast<std::size_t>(max_objstm_listings));
}

fixtures::XrefStreamFile packed_file() {
    fixtures::XrefStreamFile f;
    f.plain[1] = "<< /Type /Catalog /Pages 2 0 R >>";
    f.packed[2] = "<< /Type /Pages /Kids [] /Count 0 >>";
    f.packed[3] = "(three)";
    f.packed[4] = "[4]";
    f.objstm_num = 5;
    f.xref_num = 6;
    f.trailer = "/Root 1 0 R";
    return f;
}

TEST(ObjStm, MembersByIndexAndByNumber) {
    auto doc = fixtures::open(packed_file().build());
    ASSERT_TRUE(doc) << doc.error().text();
    EXPECT_TRUE(doc->repair_notes().empty());
    EXPECT_EQ(*doc->get(3), Object::string("three"));
    EXPECT_EQ(*doc->get(4), Object(Array{Object(4)}));
    auto stm = doc->objstm(5);
    ASSERT_TRUE(stm);
    EXPECT_EQ((*stm)->member(3, 1), 1u);
    EXPECT_EQ((*stm)->member(3, 7), 1u); // an index naming another listing: found by number
    EXPECT_EQ((*stm)->member(3, 0), 1u);
    EXPECT_FALSE((*stm)->member(9, 0));
    EXPECT_EQ(doc->generation(3), 0);
    EXPECT_TRUE(doc->xref_entry_is_exact(3));
}

TEST(ObjStm, UnreadableStreams) {
    // /N 0: every member is missing.
    auto f = packed_file();
    std::string s = f.build();
    s.replace(s.find("/N 3"), 4, "/N 0");
    auto doc = fixtures::open(s);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->try_get(3).error(), CosError::missing(3));

    // Data that do not decode: the error every time, nothing cached.
    s = f.build();
    s.replace(s.find("/Type /ObjStm"), 13, "/Filter /DCT ");
    doc = fixtures::open(s);
    ASSERT_TRUE(doc);
    const auto first = doc->objstm(5);
    ASSERT_FALSE(first);
    EXPECT_EQ(first.error().kind(), CosError::Kind::Decode);
    EXPECT_EQ(doc->cached_object_streams(), 0u);
    EXPECT_EQ(doc->objstm(5).error(), first.error());

    // The object stream's own entry missing from the index: found in the file.
    f.trailer = "/Root 1 0 R";
    s = f.build();
    const std::string row5 = "\x01" + fixtures::be(s.find("5 0 obj"), 4) + fixtures::be(0, 2);
    s.replace(s.find(row5), row5.size(), "");
    s.replace(s.find("/Index [1 6 ]"), 13, "/Index [1 4 6 1]");
    s.replace(s.find("/Length 42"), 10, "/Length 35");
    doc = fixtures::open(s);
    ASSERT_TRUE(doc);
    EXPECT_TRUE(doc->repair_notes().empty());
    EXPECT_FALSE(doc->index().lookup(5, doc->bytes()));
    EXPECT_EQ(*doc->get(3), Object::string("three"));
    // Freed by an edit: missing.
    Document edited = *fixtures::open(s);
    edited.free(5, 0);
    EXPECT_EQ(edited.objstm(5).error().kind(), CosError::Kind::Missing);
}

} // namespace
} // namespace quillery::cos
