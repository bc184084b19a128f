// The linearized writer's limits at their boundaries: nesting, the reference
// queue, the encoding budget, 32-bit values, reachable objects and the page
// closures together.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <deque>
#include <string>

#include "cos/vo_linearized_writer_objects.hpp"
#include "cos/vo_linearized_writer_test_support.hpp"
#include "cos/writer.hpp"

namespace quillery::cos {
namespace {

using namespace linearized;
using linearized_test::Book;
using linearized_test::linearize;

// A reference inside `levels` nested arrays.
Object nested(std::size_t levels) {
    Object o(ObjRef{1, 0});
    for (std::size_t i = 0; i < levels; ++i) o = Object(Array{std::move(o)});
    return o;
}

TEST(LinearizedWriterLimits, Nesting) {
    std::deque<ObjRef> queue;
    EXPECT_TRUE(refs(nested(linearized::max_nesting), queue));
    EXPECT_EQ(queue.size(), 1u);
    auto deep = refs(nested(linearized::max_nesting + 1), queue);
    ASSERT_FALSE(deep);
    EXPECT_EQ(deep.error().text(), "fast web view: excessive object nesting or references");

    const Renumbering map{{ObjRef{1, 0}, 7}};
    EXPECT_TRUE(rename(nested(linearized::max_nesting), map));
    auto renamed = rename(nested(linearized::max_nesting + 1), map);
    ASSERT_FALSE(renamed);
    EXPECT_EQ(renamed.error().text(), "fast web view: excessive object nesting");
    EXPECT_TRUE(encoded_bound(nested(linearized::max_nesting)));
    EXPECT_EQ(encoded_bound(nested(linearized::max_nesting + 1)).error().text(),
              "fast web view: excessive object nesting");
}

TEST(LinearizedWriterLimits, ReferenceQueue) {
    std::deque<ObjRef> queue(max_queued_references, ObjRef{1, 0});
    EXPECT_TRUE(refs(Object(ObjRef{2, 0}), queue)); // now 1,000,001
    auto r = refs(Object(ObjRef{3, 0}), queue);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), "fast web view: excessive object nesting or references");
}

TEST(LinearizedWriterLimits, EncodingBudgetAndValues) {
    // A string of n bytes is bounded by 4 n + 2.
    const std::size_t fits = (max_encoded_budget - 2) / 4;
    EXPECT_EQ(encoded_bound(Object::string(std::string(fits, 'a'))), 4 * fits + 2);
    auto over = encoded_bound(Object::string(std::string(fits + 1, 'a')));
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().text(),
              "fast web view: fast web view exceeds the 256 MiB encoded-object memory budget");

    EXPECT_EQ(number(max_value - 1), 0xFFFFFFFFu);
    EXPECT_EQ(number(max_value).error().text(),
              "fast web view: fast web view is limited to 4 GiB and 32-bit hint values");
}

// Bounds of written objects hold for every kind of object.
TEST(LinearizedWriterLimits, BoundsCoverTheWrittenText) {
    const std::vector<Object> objects = {
        Object(),
        Object(true),
        Object(std::int64_t{-9223372036854775807} - 1),
        Object(-1.7976931348623157e308),
        Object(4.9e-324),
        Object::string(std::string("\x01\x02(\\)\n", 6)),
        Object::string("\xFF\xFE\x00", true),
        Object::name("A#B C/\x80"),
        Object(Array{Object(1), Object::name(""), Object(ObjRef{4294967294u, 65535})}),
        Object(Dict{{"Key with space", Object(Array{})}, {"", Object(Dict{})}}),
        Object(Stream::from_raw(Dict{{"Filter", Object::name("FlateDecode")}}, ByteVector(100, 7))),
    };
    for (const Object& o : objects) {
        ByteVector text;
        write_indirect(4294967294u, 0, o, text);
        const auto bound = encoded_bound(o);
        ASSERT_TRUE(bound);
        EXPECT_LE(text.size(), *bound + 32) << serialized(o);
    }
}

TEST(LinearizedWriterLimits, ReachableObjects) {
    // Catalog, /Pages, page, an array and the numbers it names (missing
    // objects count as reachable). The page also names the catalog, which
    // stops the write right after the reachable objects are gathered.
    const auto document = [](std::size_t named) {
        std::string list;
        list.reserve(named * 10);
        for (std::size_t i = 0; i < named; ++i) list += fmt::format("{} 0 R ", 10 + i);
        Book book;
        book.pages = {"/Catalog 1 0 R /Names 4 0 R"};
        book.objects = {{4, "[" + list + "]"}};
        return book.build();
    };
    auto at_limit = linearize(document(max_reachable_objects - 4));
    ASSERT_FALSE(at_limit);
    EXPECT_EQ(at_limit.error().text(),
              "fast web view: a document-level object is also a page dependency; this alias is "
              "not supported by fast web view yet");
    auto over = linearize(document(max_reachable_objects - 3));
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().text(), "fast web view: too many reachable objects (limit 1000000)");
}

TEST(LinearizedWriterLimits, PageObjectRelationships) {
    // 1000 pages, each needing itself, a shared array and the 998 objects it
    // names: 1,000,000 relationships. One more private object is one too many.
    const auto document = [](bool extra) {
        Book book;
        std::string list;
        for (std::uint32_t i = 0; i < 998; ++i) {
            list += fmt::format("{} 0 R ", 2000 + i);
            book.objects.push_back({2000 + i, "<< /K 1 >>"});
        }
        book.objects.push_back({1999, "[" + list + "]"});
        for (int p = 0; p < 1000; ++p) book.pages.push_back("/Shared 1999 0 R");
        if (extra) {
            book.pages[5] += " /Own 3999 0 R";
            book.objects.push_back({3999, "<< /K 2 >>"});
        }
        return book.build();
    };
    auto at_limit = linearize(document(false));
    EXPECT_TRUE(at_limit) << at_limit.error().text();
    auto over = linearize(document(true));
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().text(),
              "fast web view: fast web view exceeds the 1000000 page-object relationship budget");
}

} // namespace
} // namespace quillery::cos
