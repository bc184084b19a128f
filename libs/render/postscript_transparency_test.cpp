#include "render/postscript_transparency.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "render/postscript_test_support.hpp"

namespace quillery::render {
namespace {

using namespace ps_testing;

const std::string non_opaque =
    std::string("Page 1: ") + std::string(ps_transparency_errors::non_opaque);
const std::string invalid =
    std::string("Page 1: ") + std::string(ps_transparency_errors::invalid_alpha);

std::string error_of(const std::string& pdf) {
    const auto out = run_export(pdf, {0});
    return out.ok ? "" : out.error;
}

TEST(PostScriptTransparencyCheck, AlphaEntriesOfResources) {
    struct Case {
        std::string resources;
        std::string message; // empty: accepted
    };
    const std::vector<Case> cases = {
        {"<< /ExtGState << /G << /ca 0.5 >> >> >>", non_opaque},
        {"<< /ExtGState << /G << /ca 1 /CA 1.0 >> >> >>", ""},
        {"<< /ExtGState << /G << /CA 0 >> >> >>", non_opaque},
        {"<< /ExtGState << /G << /ca 100 0 R >> >> >>", non_opaque}, // 0.99 by reference
        {"<< /ExtGState << /G << /ca 101 0 R >> >> >>", ""},         // 1 by reference
        {"<< /ExtGState << /G << /ca /Half >> >> >>", invalid},
        {"<< /ExtGState << /G << /CA (1) >> >> >>", invalid},
        // Under a font, a pattern, a shading and an XObject alike.
        {"<< /Font << /F << /Whatever << /ca 0.2 >> >> >> >>", non_opaque},
        {"<< /Pattern << /Pat << /ExtGState << /ca 0.2 >> >> >> >>", non_opaque},
        {"<< /Shading << /S [<< /CA 0.3 >>] >> >>", non_opaque},
        {"<< /XObject << /X 102 0 R >> >>", non_opaque},
        // Other categories are not roots.
        {"<< /ColorSpace << /C << /ca 0.5 >> >> >>", ""},
    };
    for (const Case& c : cases) {
        const auto pdf = document({{"0 0 1 1 re f", c.resources}},
                                  {obj(100, "0.99"), obj(101, "1"),
                                   stm(102,
                                       "/Subtype /Form /BBox [0 0 1 1] /Resources << "
                                       "/ExtGState << /G << /ca 0.5 >> >> >>",
                                       "")});
        EXPECT_EQ(error_of(pdf), c.message) << c.resources;
    }
}

TEST(PostScriptTransparencyCheck, HiddenAnnotationAppearanceWithNestedFormAlpha) {
    const auto pdf = document(
        {{"", "<<>>", "/Annots [100 0 R]"}},
        {obj(100, "<< /Type /Annot /Subtype /Square /F 2 /Rect [0 0 10 10] /AP << /N 101 0 R >> "
                  ">>"),
         stm(101, "/Subtype /Form /BBox [0 0 10 10] /Resources << /XObject << /X 102 0 R >> >>",
             "/X Do"),
         stm(102,
             "/Subtype /Form /BBox [0 0 10 10] /Resources << /ExtGState << /G << /CA 0 >> >> >>",
             "")});
    EXPECT_EQ(error_of(pdf), non_opaque);
}

TEST(PostScriptTransparencyCheck, AnnotsWalkEndsAtAnEntryThatIsNoDictionary) {
    const auto pdf =
        document({{"", "<<>>", "/Annots [100 0 R null 101 0 R]"}},
                 {obj(100, "<< /Subtype /Square /Rect [0 0 1 1] >>"),
                  obj(101, "<< /Subtype /Square /Rect [0 0 1 1] /AP << /N << /ca 0.5 >> >> >>")});
    EXPECT_EQ(error_of(pdf), "");
}

TEST(PostScriptTransparencyCheck, ParentAndPageBackLinksAreNotFollowed) {
    // An annotation's /P names the page; the page tree node above holds an
    // ExtGState that is no resource of anyone.
    const auto pdf =
        document({{"", "<<>>", "/Annots [100 0 R]"}},
                 {obj(100, "<< /Subtype /Square /P 10 0 R /Rect [0 0 1 1] /AP << /N 101 0 R >> "
                           ">>"),
                  stm(101, "/Subtype /Form /BBox [0 0 1 1] /Parent 2 0 R", "")},
                 "/Junk << /ca 0.5 >>");
    EXPECT_EQ(error_of(pdf), "");
}

TEST(PostScriptTransparencyCheck, CyclesAreWalkedOnce) {
    const auto pdf =
        document({{"", "<< /XObject << /X 100 0 R >> >>"}},
                 {obj(100, "<< /Self 100 0 R /Other 101 0 R >>"), obj(101, "[100 0 R 101 0 R]")});
    EXPECT_EQ(error_of(pdf), "");
}

// A page under `levels` page-tree nodes that each hold a resource
// dictionary (the page's own among them).
std::string nested_levels(int levels, std::string_view top_resources = "<<>>") {
    testing::PdfFixture pdf;
    pdf.object(1, "<< /Type /Catalog /Pages 100 0 R >>");
    // Nodes 100 (root) .. 100 + levels − 2, then the page.
    const int nodes = levels - 1;
    for (int i = 0; i < nodes; ++i) {
        const int num = 100 + i;
        const std::string kid = i + 1 < nodes ? std::to_string(num + 1) : "10";
        const std::string parent = i == 0 ? "" : "/Parent " + std::to_string(num - 1) + " 0 R ";
        pdf.object(num, "<< /Type /Pages " + parent + "/Kids [" + kid + " 0 R] /Count 1 " +
                            "/Resources " + std::string(i == 0 ? top_resources : "<<>>") + " >>");
    }
    pdf.object(10, "<< /Type /Page /Parent " + std::to_string(100 + nodes - 1) +
                       " 0 R /MediaBox [0 0 100 100] /Resources << >> /Contents 11 0 R >>");
    pdf.stream(11, "", "0 0 1 1 re f");
    pdf.trailer("/Root 1 0 R");
    return pdf.build();
}

TEST(PostScriptTransparencyCheck, ResourceInheritanceLimit) {
    EXPECT_EQ(error_of(nested_levels(64)), "");
    EXPECT_EQ(error_of(nested_levels(65)),
              "Page 1: " + std::string(ps_transparency_errors::inheritance));
    // Every level is checked, the top one too.
    EXPECT_EQ(error_of(nested_levels(64, "<< /ExtGState << /G << /ca 0.5 >> >> >>")), non_opaque);
}

TEST(PostScriptTransparencyCheck, DepthAndObjectLimits) {
    // A chain of nested arrays: the walk's depth limit.
    const auto chain = [](int depth) {
        std::string value = "<< >>";
        for (int i = 0; i < depth; ++i) value = "[" + value + "]";
        return value;
    };
    const std::string resources_error = "Page 1: " + std::string(ps_transparency_errors::resources);
    // The category dictionary is depth 0, its entry depth 1.
    EXPECT_EQ(error_of(document({{"", "<< /Font << /F " + chain(63) + " >> >>"}})), "");
    EXPECT_EQ(error_of(document({{"", "<< /Font << /F " + chain(64) + " >> >>"}})),
              resources_error);
    // Many objects: 100,000 entries at once.
    std::string many = "[";
    for (int i = 0; i < 100'000; ++i) many += "0 ";
    many += "]";
    EXPECT_EQ(error_of(document({{"", "<< /Font << /F " + many + " >> >>"}})), resources_error);
    std::string fewer = "[";
    for (int i = 0; i < 99'990; ++i) fewer += "0 ";
    fewer += "]";
    EXPECT_EQ(error_of(document({{"", "<< /Font << /F " + fewer + " >> >>"}})), "");
}

TEST(PostScriptTransparencyCheck, AnnotationCountLimit) {
    const auto annots = [](int n) {
        std::string a = "/Annots [";
        for (int i = 0; i < n; ++i) a += "<< /Subtype /Link >> ";
        return a + "]";
    };
    EXPECT_EQ(error_of(document({{"", "<<>>", annots(100'000)}})), "");
    EXPECT_EQ(error_of(document({{"", "<<>>", annots(100'001)}})),
              "Page 1: " + std::string(ps_transparency_errors::annotations));
}

} // namespace
} // namespace quillery::render
