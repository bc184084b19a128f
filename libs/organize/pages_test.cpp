#include "organize/pages.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "base/bytes.hpp"
#include "model/page_tree.hpp"
#include "testing/pdf_fixture.hpp"

namespace quillery::organize {
namespace {

// Five pages (objects 10..14) in a two-level tree: the root holds page 10,
// node 3 (which gives its pages /Rotate 90 and a media box) holding 11 and
// 12, and pages 13 and 14.
std::string nested_pdf() {
    testing::PdfFixture pdf;
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.object(2, "<< /Type /Pages /Kids [10 0 R 3 0 R 13 0 R 14 0 R] /Count 5 "
                  "/MediaBox [0 0 100 100] >>");
    pdf.object(3, "<< /Type /Pages /Parent 2 0 R /Kids [11 0 R 12 0 R] /Count 2 /Rotate 90 "
                  "/MediaBox [0 0 300 400] >>");
    for (std::uint32_t n : {10u, 13u, 14u})
        pdf.object(n, "<< /Type /Page /Parent 2 0 R >>");
    for (std::uint32_t n : {11u, 12u}) pdf.object(n, "<< /Type /Page /Parent 3 0 R >>");
    pdf.trailer("/Root 1 0 R");
    return pdf.build();
}

cos::Document open_nested() {
    const std::string text = nested_pdf();
    auto doc = cos::Document::open(base::share(base::to_vector(text)));
    EXPECT_TRUE(doc);
    return std::move(*doc);
}

std::vector<std::uint32_t> numbers(const cos::Document& doc) {
    std::vector<std::uint32_t> out;
    const auto refs = pages(doc);
    EXPECT_TRUE(refs);
    if (refs)
        for (cos::ObjRef ref : *refs) out.push_back(ref.num);
    return out;
}

std::vector<int> rotations(const cos::Document& doc) {
    std::vector<int> out;
    model::PageTree tree(doc);
    while (auto page = tree.next()) out.push_back(page->rotation(doc));
    return out;
}

TEST(PageEdits, RotateAddsToTheInheritedRotation) {
    cos::Document doc = open_nested();
    ASSERT_TRUE(rotate_pages(doc, {0, 1, 1}, 90));
    EXPECT_EQ(rotations(doc), (std::vector<int>{90, 180, 90, 0, 0}));
    ASSERT_TRUE(rotate_pages(doc, {0, 4}, -90));
    EXPECT_EQ(rotations(doc), (std::vector<int>{0, 180, 90, 0, 270}));
    ASSERT_TRUE(rotate_pages(doc, {2}, 450));
    EXPECT_EQ(page_rotation(doc, 2).value(), 180);
}

TEST(PageEdits, RefusalsNameTheProblemAndChangeNothing) {
    struct Case {
        const char* what;
        std::function<Result<void, OrganizeError>(cos::Document&)> run;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"45 degrees", [](auto& d) { return rotate_pages(d, {0}, 45); },
         "rotation must be a multiple of 90 degrees"},
        {"page outside", [](auto& d) { return rotate_pages(d, {0, 5}, 90); },
         "page 6 is not in the document, which has 5 pages"},
        {"empty list", [](auto& d) { return delete_pages(d, {}); }, "no pages were chosen"},
        {"all pages", [](auto& d) { return delete_pages(d, {0, 1, 2, 3, 4, 2}); },
         "a document must keep at least one page"},
        {"target outside", [](auto& d) { return move_pages(d, {0}, 6); },
         "position 7 is not in the document, which has 5 pages"},
        {"reverse one", [](auto& d) { return reverse_pages(d, {3, 3}); },
         "choose at least two pages to reverse"},
        {"blank too small", [](auto& d) { return insert_blank_page(d, 0, 1, 100); },
         "a page must be between 3 and 14,400 points wide and high"},
    };
    for (const Case& c : cases) {
        cos::Document doc = open_nested();
        auto done = c.run(doc);
        ASSERT_FALSE(done) << c.what;
        EXPECT_EQ(done.error().text(), c.message) << c.what;
        EXPECT_TRUE(doc.modified_objects().empty()) << c.what;
    }
}

TEST(PageEdits, DeleteKeepsWhatPagesInheritedFromRemovedLevels) {
    cos::Document doc = open_nested();
    ASSERT_TRUE(delete_pages(doc, {0, 3}));
    EXPECT_EQ(numbers(doc), (std::vector<std::uint32_t>{11, 12, 14}));
    EXPECT_EQ(rotations(doc), (std::vector<int>{90, 90, 0}));
    model::PageTree tree(doc);
    auto first = tree.next();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->crop(doc), (model::Rectangle{0, 0, 300, 400}));
    EXPECT_EQ(first->dict.reference("Parent")->num, 2u);
}

TEST(PageEdits, MoveReverseAndInsertOrderPages) {
    struct Case {
        const char* what;
        std::function<Result<void, OrganizeError>(cos::Document&)> run;
        std::vector<std::uint32_t> order;
    };
    const std::vector<Case> cases = {
        {"move to front", [](auto& d) { return move_pages(d, {3, 1}, 0); }, {13, 11, 10, 12, 14}},
        {"move to end", [](auto& d) { return move_pages(d, {0}, 5); }, {11, 12, 13, 14, 10}},
        {"move before a page", [](auto& d) { return move_pages(d, {4, 0}, 2); },
         {11, 14, 10, 12, 13}},
        {"reverse some", [](auto& d) { return reverse_pages(d, {1, 4, 3}); },
         {10, 14, 12, 13, 11}},
        {"reverse all", [](auto& d) { return reverse_pages(d, {0, 1, 2, 3, 4}); },
         {14, 13, 12, 11, 10}},
    };
    for (const Case& c : cases) {
        cos::Document doc = open_nested();
        ASSERT_TRUE(c.run(doc)) << c.what;
        EXPECT_EQ(numbers(doc), c.order) << c.what;
    }
    cos::Document doc = open_nested();
    ASSERT_TRUE(insert_blank_page(doc, 1, 200, 250));
    EXPECT_EQ(numbers(doc).size(), 6u);
    model::PageTree tree(doc);
    tree.next();
    EXPECT_EQ(tree.next()->crop(doc), (model::Rectangle{0, 0, 200, 250}));
    EXPECT_EQ(page_count(doc).value(), 6u);
}

} // namespace
} // namespace quillery::organize
