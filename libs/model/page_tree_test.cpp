// The page tree walk and page geometry.
#include "model/page_tree.hpp"

#include <gtest/gtest.h>

#include "cos/document_fixtures.hpp"
#include "testing/pdf_fixture.hpp"

namespace quillery::model {
namespace {

using cos::Object;

cos::Document tree(const std::map<std::uint32_t, std::string>& objects) {
    testing::PdfFixture pdf;
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    for (const auto& [n, body] : objects) pdf.object(n, body);
    auto doc = cos::fixtures::open(pdf.trailer("/Root 1 0 R").build());
    EXPECT_TRUE(doc) << doc.error().text();
    return std::move(*doc);
}

std::vector<std::uint32_t> page_numbers(const cos::Document& doc) {
    std::vector<std::uint32_t> out;
    for (const Page& p : pages(doc)) out.push_back(p.id.num);
    return out;
}

TEST(PageTree, WalkOrderCyclesAndKinds) {
    const auto doc = tree(
        {{2, "<< /Type /Pages /Kids [3 0 R 3 0 R 4 0 R 2 0 R 5 0 R 6 0 R 7 0 R 8 0 R 9 0 R] >>"},
         {3, "<< /Type /Page >>"},
         {4, "<< /Type /Page /Kids [10 0 R] >>"},
         {5, "<< /Type /Pages >>"},
         {6, "<< >>"},
         {7, "<< /Kids 11 0 R >>"},
         {8, "(not a node)"},
         {9, "<< /Type /Pages /Kids [12 0 R] >>"},
         {10, "<< /Type /Page >>"},
         {11, "[10 0 R 13 0 R]"},
         {12, "<< /Type /Page >>"},
         {13, "<< /Type /Page >>"}});
    // 3 once; 4 a page despite /Kids; 5 nothing; 6 a page; 7's kids by
    // reference; 8 skipped; 10 reached once.
    EXPECT_EQ(page_numbers(doc), (std::vector<std::uint32_t>{3, 4, 6, 10, 13, 12}));
}

TEST(PageTree, NoTree) {
    for (const char* catalog : {"<< /Type /Catalog >>", "<< /Pages << /Kids [] >> >>", "[1]"}) {
        testing::PdfFixture pdf;
        pdf.object(1, catalog)
            .object(2, "<< /Type /Pages /Kids [3 0 R] >>")
            .object(3, "<< /Type /Page >>");
        auto doc = cos::fixtures::open(pdf.trailer("/Root 1 0 R").build());
        if (!doc) continue; // a catalog the store refuses as well
        EXPECT_TRUE(pages(*doc).empty()) << catalog;
    }
}

TEST(PageTree, InheritedAttributes) {
    const auto doc =
        tree({{2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Resources << /Font << >> >> /Rotate 90 "
                  "/MediaBox [0 0 100 200] /UserUnit 3 >>"},
              {3, "<< /Type /Page /Resources << /Own 1 >> >>"},
              {4, "<< /Type /Page /Parent 2 0 R >>"}});
    const auto ps = pages(doc);
    ASSERT_EQ(ps.size(), 2u);
    EXPECT_EQ(ps[0].dict.get("Resources")->as_dict()->integer("Own"), 1);
    EXPECT_TRUE(ps[1].dict.get("Resources")->as_dict()->contains("Font"));
    // Appended after the page's own keys, in the inheritable order.
    std::vector<std::string> keys;
    for (const auto& [k, v] : ps[1].dict) keys.push_back(k);
    EXPECT_EQ(keys,
              (std::vector<std::string>{"Type", "Parent", "Resources", "MediaBox", "Rotate"}));
    EXPECT_FALSE(ps[1].dict.contains("UserUnit"));
    EXPECT_EQ(ps[1].rotation(doc), 90);
}

TEST(PageTree, Rectangles) {
    const auto doc = tree({{2, "<< /Type /Pages /Kids [] >>"}, {5, "612"}});
    auto r = [&](std::string_view text) {
        cos::Lexer lx(base::as_span(text));
        const Object o = *lx.object();
        return rect(doc, &o);
    };
    EXPECT_EQ(r("[612 792 0 0]"), (Rectangle{0, 0, 612, 792}));
    EXPECT_EQ(r("[0 0 /X 612 792]"), (Rectangle{0, 0, 612, 792}));
    EXPECT_EQ(r("[0 0 5 0 R 792]"), (Rectangle{0, 0, 612, 792}));
    EXPECT_FALSE(r("[0 0 612]"));
    EXPECT_FALSE(r("[0 0 612 1e400]"));
    EXPECT_FALSE(r("(box)"));
    EXPECT_FALSE(rect(doc, nullptr));
}

TEST(PageTree, Geometry) {
    struct Case {
        std::string entries;
        Rectangle crop;
        int rotation;
        double unit;
        std::pair<double, double> size;
    };
    const std::vector<Case> cases = {
        {"", {0, 0, 612, 792}, 0, 1, {612, 792}},
        {"/MediaBox [0 0 612] /CropBox [700 800 900 900]", {0, 0, 612, 792}, 0, 1, {612, 792}},
        {"/MediaBox [0 0 200 300] /CropBox [10 20 100 400]", {10, 20, 100, 300}, 0, 1, {90, 280}},
        {"/Rotate -90", {0, 0, 612, 792}, 270, 1, {792, 612}},
        {"/Rotate 450", {0, 0, 612, 792}, 90, 1, {792, 612}},
        {"/Rotate 45", {0, 0, 612, 792}, 0, 1, {612, 792}},
        {"/Rotate 90.0", {0, 0, 612, 792}, 90, 1, {792, 612}},
        {"/Rotate 90.5", {0, 0, 612, 792}, 0, 1, {612, 792}},
        {"/UserUnit 0.5", {0, 0, 612, 792}, 0, 1, {612, 792}},
        {"/UserUnit 100000", {0, 0, 612, 792}, 0, 75000, {612 * 75000.0, 792 * 75000.0}},
        {"/UserUnit 2 /Rotate 90", {0, 0, 612, 792}, 90, 2, {1584, 1224}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entries);
        const auto doc = tree(
            {{2, "<< /Type /Pages /Kids [3 0 R] >>"}, {3, "<< /Type /Page " + c.entries + " >>"}});
        const auto ps = pages(doc);
        ASSERT_EQ(ps.size(), 1u);
        EXPECT_EQ(ps[0].crop(doc), c.crop);
        EXPECT_EQ(ps[0].rotation(doc), c.rotation);
        EXPECT_EQ(ps[0].user_unit(doc), c.unit);
        EXPECT_EQ(ps[0].display_size(doc), c.size);
    }
}

TEST(PageTree, ViewMatrix) {
    const std::vector<std::pair<int, std::array<double, 6>>> cases = {
        {0, {1, 0, 0, 1, 10, 20}},
        {90, {0, 1, -1, 0, 110, 20}},
        {180, {-1, 0, 0, -1, 110, 220}},
        {270, {0, -1, 1, 0, 10, 220}},
    };
    for (const auto& [rot, m] : cases) {
        const auto doc =
            tree({{2, "<< /Type /Pages /Kids [3 0 R] >>"},
                  {3, fmt::format("<< /Type /Page /MediaBox [10 20 110 220] /Rotate {} >>", rot)}});
        EXPECT_EQ(pages(doc)[0].view_matrix(doc), m) << rot;
    }
    const auto doc =
        tree({{2, "<< /Type /Pages /Kids [3 0 R] >>"},
              {3, "<< /Type /Page /MediaBox [0 0 100 100] /Rotate 90 /UserUnit 2 >>"}});
    EXPECT_EQ(pages(doc)[0].view_matrix(doc), (std::array<double, 6>{0, 0.5, -0.5, 0, 100, 0}));
}

TEST(PageTree, Weight) {
    EXPECT_EQ(weight(Object(1)), 56u);
    EXPECT_EQ(weight(Object::string("abc")), 59u);
    EXPECT_EQ(weight(Object::name("ab")), 58u);
    EXPECT_EQ(weight(Object(cos::Array{Object(1), Object(2)})), 168u);
    EXPECT_EQ(weight(Object(cos::Dict{{"Key", Object(1)}})), 56u + 3 + 56);
    Object deep;
    for (int i = 0; i < 300; ++i) deep = Object(cos::Array{std::move(deep)});
    EXPECT_EQ(weight(deep), std::numeric_limits<std::uint64_t>::max());
}

} // namespace
} // namespace quillery::model
