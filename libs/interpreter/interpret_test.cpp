#include "interpreter/interpret.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "filters/filters.hpp"
#include "interpreter/test_support.hpp"

namespace quillery::interpreter {
namespace {

using namespace testing_support;
using ::testing::ElementsAre;

const std::string I = "transform=[1 0 0 1 0 0]";
const std::string Gray0 = "paint=DeviceGray(0)@1";

struct GoldenCase {
    const char* name;
    std::string content;
    std::vector<std::string> paints; // the trace without soft-mask and blend reports
};

TEST(Interpret, GoldenTracesOfPathsAndClips) {
    const std::string hairline = "stroke width=0.001 miter=10 dash=[] phase=0 cap=butt join=bevel";
    const std::string solid = "stroke width=1 miter=10 dash=[] phase=0 cap=butt join=miter";
    const std::vector<GoldenCase> cases = {
        {"degenerate line keeps a length",
         "0 0 m 0 0 l S",
         {"draw_path " + solid + " " + I + " " + Gray0 + " path=M 0 0 L 0.0001 0"}},
        {"line on an empty path", "5 5 l S", {}},
        {"close after a lone move",
         "1 1 m h S",
         {"draw_path " + solid + " " + I + " " + Gray0 + " path=M 1 1"}},
        {"re fills a rectangle",
         "0 0 100 50 re f",
         {"draw_rect fill nonzero rect=[0 0 100 50] " + I + " " + Gray0}},
        {"four lines back to the start",
         "0 0 m 100 0 l 100 50 l 0 50 l 0 0 l f",
         {"draw_rect fill nonzero rect=[0 0 100 50] " + I + " " + Gray0}},
        {"rotated square",
         "50 0 m 100 50 l 50 100 l 0 50 l h f",
         {"draw_path fill nonzero " + I + " " + Gray0 + " path=M 50 0 L 100 50 L 50 100 L 0 50 Z"}},
        {"vanishing fill becomes a hairline",
         "0 0 m 100 0 l 100 0.001 l h f",
         {"draw_path " + hairline + " " + I + " " + Gray0 + " path=M 0 0 L 100 0.001"}},
        {"even-odd and stroke of b*",
         "0 0 m 10 0 l 10 10 l b*",
         {"draw_path fill evenodd " + I + " " + Gray0 + " path=M 0 0 L 10 0 L 10 10 Z",
          "draw_path " + solid + " " + I + " " + Gray0 + " path=M 0 0 L 10 0 L 10 10 Z"}},
        {"clip containing the page pushes nothing",
         "q -10 -10 700 900 re W n 0 0 5 5 re f Q",
         {"draw_rect fill nonzero rect=[0 0 5 5] " + I + " " + Gray0}},
        {"clip inside the page is pushed and popped",
         "q 10 10 20 20 re W n 0 0 5 5 re f Q 1 1 1 1 re f",
         {"push_clip_path nonzero path=M 10 10 L 30 10 L 30 30 L 10 30 Z",
          "draw_rect fill nonzero rect=[0 0 5 5] " + I + " " + Gray0, "pop_clip_path",
          "draw_rect fill nonzero rect=[1 1 2 2] " + I + " " + Gray0}},
        {"clip takes effect after the paint",
         "0 0 9 9 re W f",
         {"draw_rect fill nonzero rect=[0 0 9 9] " + I + " " + Gray0,
          "push_clip_path nonzero path=M 0 0 L 9 0 L 9 9 L 0 9 Z", "pop_clip_path"}},
        {"line parameters",
         "[0 3] 2 d 5 J 7 j 2.9 w 0 0 m 5 5 l S 1.7 J -1 j 0 0 m 1 1 l S",
         {"draw_path stroke width=2.9 miter=10 dash=[0.01 3] phase=2 cap=butt join=miter " + I +
              " " + Gray0 + " path=M 0 0 L 5 5",
          "draw_path stroke width=2.9 miter=10 dash=[0.01 3] phase=2 cap=round join=miter " + I +
              " " + Gray0 + " path=M 0 0 L 1 1"}},
        {"malformed path operator ends the stream", "0 0 m 1 l 0 0 5 5 re f", {}},
        {"colours",
         "1 0 0 rg 0 0 1 RG 0.5 g 0 0 1 1 re B 0.1 0.2 0.3 0.4 k 0 0 2 2 re f",
         {"draw_rect fill nonzero rect=[0 0 1 1] " + I + " paint=DeviceGray(0.5)@1",
          "draw_rect " + solid + " rect=[0 0 1 1] " + I + " paint=DeviceRGB(0 0 1)@1",
          "draw_rect fill nonzero rect=[0 0 2 2] " + I + " paint=DeviceCMYK(0.1 0.2 0.3 0.4)@1"}},
        {"cm applies before the current matrix",
         "2 0 0 2 0 0 cm 1 0 0 1 5 0 cm 0 0 1 1 re f",
         {"draw_rect fill nonzero rect=[0 0 1 1] transform=[2 0 0 2 10 0] " + Gray0}},
        {"unbalanced Q does nothing on the last state",
         "Q Q 0 0 1 1 re f",
         {"draw_rect fill nonzero rect=[0 0 1 1] " + I + " " + Gray0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(run_content(c.content).paints(), c.paints) << c.name;
    }
}

TEST(Interpret, WindowsBehaveAsOneStream) {
    // Far more than one window, with operators, strings and inline image data
    // straddling window ends, and a state that carries over.
    std::string content = "1 0 0 rg 2 w ";
    for (int k = 0; content.size() < 3 * window_size; ++k) {
        content += "q 1 0 0 1 " + std::to_string(k % 97) + ".5 0 cm 0 0 m 10 " +
                   std::to_string(k % 13) + " l S Q /Span <</ActualText (" +
                   std::string(static_cast<std::size_t>(k % 50), 'x') + ")>> BDC EMC ";
        if (k % 40 == 0)
            content += "BI /W 4 /H 4 /CS /G /BPC 8 ID " + std::string(16, '\xEE') + " EI ";
    }
    content += "0 0 5 5 re f";
    const auto windowed = run_content(content);

    auto doc = cos::Document::new_empty();
    Context context(doc, Matrix{}, Rect{0, 0, 612, 792}, InterpreterCache::make(), {});
    RecordingDevice device;
    interpret(base::as_span(content), graphics::Resources(), context, device);
    EXPECT_EQ(windowed.lines, device.lines());
    EXPECT_GT(windowed.count("draw_image"), 4u);
}

TEST(Interpret, SoftMaskAndBlendComeBeforeEveryPaint) {
    const auto run = run_content("0 0 1 1 re f");
    EXPECT_THAT(run.lines, ElementsAre("set_soft_mask none", "set_blend_mode Normal",
                                       "draw_rect fill nonzero rect=[0 0 1 1] " + I + " " + Gray0,
                                       // The page's closing restore.
                                       "set_soft_mask none"));
}

TEST(Interpret, StateStackOverflowRecordsClipDepthsOnly) {
    std::string content;
    for (int k = 0; k < 5000; ++k) content += "q ";
    content += "2 w 10 10 20 20 re W n ";
    // The page pass saved once: 4,094 of the saves copy, 906 overflow.
    for (int k = 0; k < 906; ++k) content += "Q ";
    content += "0 0 m 1 1 l S Q 0 0 m 1 1 l S ";
    for (int k = 0; k < 4094; ++k) content += "Q ";
    const auto run = run_content(content);
    const auto paints = run.paints();
    ASSERT_EQ(paints.size(), 4u) << ::testing::PrintToString(paints);
    EXPECT_TRUE(paints[0].starts_with("push_clip_path"));
    // The overflow Q restored the clip but left the width in force ...
    EXPECT_EQ(paints[1], "pop_clip_path");
    EXPECT_TRUE(paints[2].starts_with("draw_path stroke width=2 ")) << paints[2];
    // ... which the next real restore undoes.
    EXPECT_TRUE(paints[3].starts_with("draw_path stroke width=1 ")) << paints[3];
}

TEST(Interpret, StateStackBoundsAtTheirLimits) {
    auto doc = cos::Document::new_empty();
    Context context(doc, Matrix{}, Rect{0, 0, 10, 10}, InterpreterCache::make(), {});
    for (std::size_t k = 1; k < graphics::max_saved_states; ++k) context.save();
    EXPECT_EQ(context.state_count(), graphics::max_saved_states);
    context.save();
    EXPECT_EQ(context.state_count(), graphics::max_saved_states);
    EXPECT_EQ(context.depth(), graphics::max_saved_states + 1);
    // The memory bound: long dash arrays make each state heavier.
    Context heavy(doc, Matrix{}, Rect{0, 0, 10, 10}, InterpreterCache::make(), {});
    heavy.state().dash.assign(100'000, 1.0f);
    const std::uint64_t each = heavy.state().estimate();
    const std::uint64_t fit = graphics::max_saved_state_bytes / each;
    for (std::uint64_t k = 0; k < fit; ++k) heavy.save();
    EXPECT_EQ(heavy.state_count(), fit + 1);
    EXPECT_LE(heavy.saved_estimate(), graphics::max_saved_state_bytes);
    heavy.save();
    EXPECT_EQ(heavy.state_count(), fit + 1);
}

TEST(Interpret, ColourSpaceFallbackIsReportedOnce) {
    const auto run =
        run_content("/Missing cs 0 0 1 1 re f /CS0 CS", "<< /ColorSpace << /CS0 /DeviceRGB >> >>");
    EXPECT_EQ(run.paints().at(0), "draw_rect fill nonzero rect=[0 0 1 1] " + I + " " + Gray0);
    EXPECT_EQ(run.warnings, std::vector<InterpreterWarning>{InterpreterWarning::ColorFallback});
    EXPECT_FALSE(graphics::thread_budgets().color_fallback);
}

TEST(Interpret, NamedColourSpacesAndDefaults) {
    const auto run =
        run_content("/CS0 cs 0.5 sc 0 0 1 1 re f /DeviceRGB cs 0 0 2 2 re f 1 0 0 rg 0 0 3 3 re f "
                    "/CalCMYK cs 0 0 4 4 re f",
                    "<< /ColorSpace << /CS0 [/Indexed /DeviceRGB 1 <000000FFFFFF>] "
                    "/DefaultRGB [/CalRGB << /WhitePoint [0.9505 1 1.089] >>] >> >>");
    const auto paints = run.paints();
    ASSERT_EQ(paints.size(), 4u);
    EXPECT_THAT(paints[0], ::testing::HasSubstr("paint=Indexed(0.5)@1"));
    EXPECT_THAT(paints[1], ::testing::HasSubstr("paint=CalRGB(0 0 0)@1"));
    EXPECT_THAT(paints[2], ::testing::HasSubstr("paint=CalRGB(1 0 0)@1"));
    EXPECT_THAT(paints[3], ::testing::HasSubstr("paint=DeviceCMYK(0 0 0 1)@1"));
    EXPECT_TRUE(run.warnings.empty());
}

TEST(Interpret, MarkedContentAndReplacementText) {
    const auto run = run_content("/Span <</ActualText (abc) /MCID 3>> BDC EMC "
                                 "/Span <</VoActualText (vo)>> BDC EMC "
                                 "/Span <</VoActualText (vo) /ActualText <6869>>> BDC EMC "
                                 "/P /MC0 BDC EMC /Tag BMC EMC EMC /X /Y MP /X <<>> DP",
                                 "<< /Properties << /MC0 5 0 R >> >>",
                                 {object(5, "<< /ActualText 6 0 R >>"), object(6, "(ref)")});
    EXPECT_THAT(run.paints(),
                ElementsAre("begin_marked_content Span mcid=3", "actual_text abc",
                            "end_marked_content", "begin_marked_content Span", "actual_text vo",
                            "end_marked_content", "begin_marked_content Span", "actual_text hi",
                            "end_marked_content", "begin_marked_content P", "actual_text ref",
                            "end_marked_content", "begin_marked_content Tag", "end_marked_content",
                            "end_marked_content"));
}

std::string layered_pdf() {
    return one_page_pdf(
        "/OC <</OC 5 0 R>> BDC 0 0 1 1 re f 10 10 20 20 re W n q Q /Inner BMC 0 0 2 2 re f EMC "
        "EMC 0 0 3 3 re f /OC /L1 BDC 0 0 4 4 re f EMC",
        "<< /Properties << /L1 5 0 R >> >>", {object(5, "<< /Type /OCG /Name (Layer) >>")},
        "/OCProperties << /OCGs [5 0 R] /D << /OFF [5 0 R] >> >>");
}

TEST(Interpret, OptionalContentHidesPaintsButNotState) {
    const auto hidden = run_pdf(layered_pdf());
    // Only the fill outside the group is drawn; the clip inside still
    // reaches the device.
    EXPECT_THAT(hidden.paints(),
                ElementsAre("begin_marked_content OC",
                            "push_clip_path nonzero path=M 10 10 L 30 10 L 30 30 L 10 30 Z",
                            "begin_marked_content Inner", "end_marked_content",
                            "end_marked_content",
                            "draw_rect fill nonzero rect=[0 0 3 3] " + I + " " + Gray0,
                            "begin_marked_content OC", "end_marked_content", "pop_clip_path"));

    InterpreterSettings shown;
    shown.layer_states = std::make_shared<const std::vector<graphics::LayerState>>(
        std::vector<graphics::LayerState>{{5, 0, true}});
    const auto visible = run_pdf(layered_pdf(), shown);
    EXPECT_EQ(visible.count("draw_rect"), 4u);
}

TEST(Interpret, OptionalContentMembershipPolicies) {
    struct Case {
        std::string ocmd;
        bool drawn;
    };
    // Group 5 is off, group 6 on.
    const std::vector<Case> cases = {
        {"<< /Type /OCMD /OCGs [5 0 R 6 0 R] >>", true},
        {"<< /Type /OCMD /OCGs [5 0 R 6 0 R] /P /AllOn >>", false},
        {"<< /Type /OCMD /OCGs [5 0 R 6 0 R] /P /AnyOff >>", true},
        {"<< /Type /OCMD /OCGs 5 0 R /P /AllOff >>", true},
        {"<< /Type /OCMD /OCGs 5 0 R >>", false},
        {"<< /Type /OCMD /VE [/Not 5 0 R] /OCGs 5 0 R >>", true},
        {"<< /Type /OCMD /VE [/And 6 0 R [/Or 5 0 R [/Not 6 0 R]]] >>", false},
        {"<< /Type /OCMD >>", true},
    };
    for (const auto& c : cases) {
        const auto run = run_pdf(one_page_pdf(
            "/OC /M BDC 0 0 1 1 re f EMC", "<< /Properties << /M 7 0 R >> >>",
            {object(5, "<< /Type /OCG >>"), object(6, "<< /Type /OCG >>"), object(7, c.ocmd)},
            "/OCProperties << /OCGs [5 0 R 6 0 R] /D << /OFF [5 0 R] >> >>"));
        EXPECT_EQ(run.count("draw_rect"), c.drawn ? 1u : 0u) << c.ocmd;
    }
}

TEST(Interpret, VisibilityExpressionDepthIsCapped) {
    // Nested deeper than the cap: counts as visible instead of recursing on.
    std::string ve = "5 0 R";
    for (unsigned k = 0; k < graphics::max_visibility_expression_depth + 2; ++k)
        ve = "[/Not " + ve + "]";
    const auto run = run_pdf(
        one_page_pdf("/OC /M BDC 0 0 1 1 re f EMC", "<< /Properties << /M 7 0 R >> >>",
                     {object(5, "<< /Type /OCG >>"), object(7, "<< /Type /OCMD /VE " + ve + " >>")},
                     "/OCProperties << /OCGs [5 0 R] /D << /OFF [5 0 R] >> >>"));
    EXPECT_EQ(run.count("draw_rect"), 1u);
}

TEST(Interpret, CancelFlagStopsBeforeTheNextOperator) {
    InterpreterSettings settings;
    settings.cancel_flag = std::make_shared<std::atomic<bool>>(true);
    const auto run = run_pdf(one_page_pdf("0 0 1 1 re f /Tag BMC EMC"), settings);
    EXPECT_TRUE(run.paints().empty());
    EXPECT_TRUE(run.pass.cancelled);
    // interpret_window itself reports nothing at all.
    auto doc = cos::Document::new_empty();
    Context context(doc, Matrix{}, Rect{0, 0, 10, 10}, InterpreterCache::make(), settings);
    RecordingDevice device;
    const std::string content = "q 0 0 1 1 re f Q";
    graphics::OperatorReader ops(base::as_span(content), true);
    interpret_window(ops, graphics::Resources(), context, device);
    EXPECT_TRUE(device.lines().empty());
}

TEST(Interpret, InlineImages) {
    const auto run =
        run_content("BI /W 0 /H 2 /CS /G /BPC 8 ID \x01\x02 EI "
                    "BI /IM true /W 1 /H 1 /CS /RGB ID \x80 EI "
                    "BI /W 1 /H 1 /CS /RGB /BPC 8 ID abc EI "
                    "BI /Width 2 /Height 1 /ColorSpace /CS0 /BitsPerComponent 8 ID \x00\x01 EI",
                    "<< /ColorSpace << /CS0 [/Indexed /DeviceRGB 1 <000000FFFFFF>] >> >>");
    const auto paints = run.paints();
    ASSERT_EQ(paints.size(), 9u);
    EXPECT_EQ(paints[0], "push_transparency_group opacity=1 mask=none blend=Normal");
    EXPECT_EQ(paints[1], "draw_image stencil 1x1 transform=[1 0 0 -1 0 1] paint=DeviceGray(0)@1");
    EXPECT_EQ(paints[2], "pop_transparency_group");
    EXPECT_EQ(paints[4], "draw_image raster 1x1 space=DeviceRGB transform=[1 0 0 -1 0 1]");
    EXPECT_EQ(paints[7], "draw_image raster 2x1 space=Indexed transform=[0.5 0 0 -1 0 1]");
}

// ---- Form and image XObjects ----

TEST(XObjects, FormsMatrixBBoxAndGroups) {
    const auto run = run_content(
        "/F0 Do /F1 Do /GS0 gs /F2 Do /F3 Do",
        "<< /XObject << /F0 5 0 R /F1 6 0 R /F2 7 0 R /F3 8 0 R >> "
        "/ExtGState << /GS0 << /ca 0.5 >> >> >>",
        {stream(5, "/Subtype /Form", "0 0 1 1 re f"),
         stream(6, "/Subtype /Form /BBox [0 0 10 10] /Matrix [2 0 0 2 5 5]", "0 0 1 1 re f"),
         stream(7, "/Subtype /Form /BBox [0 0 10 10] /Group << /S /Transparency >>",
                "0 0 1 1 re f"),
         stream(8, "/Subtype /Form /BBox [0 0 10 10]", "0 0 1 1 re f")});
    EXPECT_THAT(run.paints(),
                ElementsAre(
                    // F0 has no BBox: not drawn. F1: matrix first, clip to its box.
                    "push_clip_path nonzero path=M 5 5 L 25 5 L 25 25 L 5 25 Z",
                    "draw_rect fill nonzero rect=[0 0 1 1] transform=[2 0 0 2 5 5] " + Gray0,
                    "pop_clip_path",
                    // F2 under ca 0.5 with a Group: one group, content at alpha 1.
                    "push_transparency_group opacity=0.5 mask=none blend=Normal",
                    "push_clip_path nonzero path=M 0 0 L 10 0 L 10 10 L 0 10 Z",
                    "draw_rect fill nonzero rect=[0 0 1 1] " + I + " " + Gray0, "pop_clip_path",
                    "pop_transparency_group",
                    // F3 without a Group: no group, the alpha applies to each object.
                    "push_clip_path nonzero path=M 0 0 L 10 0 L 10 10 L 0 10 Z",
                    "draw_rect fill nonzero rect=[0 0 1 1] " + I + " paint=DeviceGray(0)@0.5",
                    "pop_clip_path"));
}

TEST(XObjects, GroupWithoutTransparencyNeedsNoGroup) {
    const auto run = run_content(
        "/F Do", "<< /XObject << /F 5 0 R >> >>",
        {stream(5, "/Subtype /Form /BBox [0 0 10 10] /Group << /S /Transparency >>", "")});
    EXPECT_EQ(run.count("push_transparency_group"), 0u);
    const auto isolated = run_content(
        "/F Do", "<< /XObject << /F 5 0 R >> >>",
        {stream(5, "/Subtype /Form /BBox [0 0 10 10] /Group << /S /Transparency /I true >>", "")});
    EXPECT_EQ(isolated.count("push_transparency_group"), 1u);
}

// Forms 5, 6, ... each filling a rectangle and invoking the next.
std::vector<ExtraObject> nested_forms(int count) {
    std::vector<ExtraObject> out;
    for (int k = 0; k < count; ++k) {
        const int num = 5 + k;
        const std::string next =
            k + 1 < count ? "/Resources << /XObject << /N " + std::to_string(num + 1) + " 0 R >> >>"
                          : "";
        out.push_back(stream(static_cast<std::uint32_t>(num),
                             "/Subtype /Form /BBox [0 0 100 100] " + next, "0 0 1 1 re f /N Do"));
    }
    return out;
}

TEST(XObjects, NestingLimits) {
    const auto run = run_content("/N Do", "<< /XObject << /N 5 0 R >> >>", nested_forms(60));
    EXPECT_EQ(run.count("draw_rect"), graphics::max_form_depth);

    // Nested paints: a form invoking the next, drawn once the count allows.
    std::string pdf = one_page_pdf("/N Do /N Do", "<< /XObject << /N 5 0 R >> >>", nested_forms(3));
    const auto limited = run_pdf(pdf, {}, [](Context&) {
        graphics::thread_budgets().nested_paints = graphics::max_nested_paints - 1;
    });
    // Both top-level forms are drawn; the one nested paint left goes to
    // the first one's child.
    EXPECT_EQ(limited.count("draw_rect"), 3u);
}

TEST(XObjects, OptionalContentOfXObjects) {
    const auto run =
        run_pdf(one_page_pdf("/F Do /Im Do /Tag BMC EMC", "<< /XObject << /F 5 0 R /Im 6 0 R >> >>",
                             {stream(5, "/Subtype /Form /BBox [0 0 1 1] /OC 7 0 R", "0 0 1 1 re f"),
                              stream(6,
                                     "/Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
                                     "/BitsPerComponent 8 /OC << /Type /OCMD /OCGs 7 0 R >>",
                                     "\x80"),
                              object(7, "<< /Type /OCG >>")},
                             "/OCProperties << /OCGs [7 0 R] /D << /BaseState /OFF >> >>"));
    EXPECT_THAT(run.paints(), ElementsAre("begin_marked_content Tag", "end_marked_content"));
}

TEST(XObjects, ImagesAlwaysHaveTheirOwnGroup) {
    const auto run = run_content(
        "/GS0 gs 2 0 0 3 0 0 cm /Im Do /Masked Do",
        "<< /XObject << /Im 5 0 R /Masked 6 0 R >> "
        "/ExtGState << /GS0 << /ca 0.25 /BM /Multiply /SMask << /S /Luminosity /G 7 0 R >> >> >> "
        ">>",
        {stream(5, "/Subtype /Image /W 4 /Width 9 /H 2 /ColorSpace /DeviceRGB /BitsPerComponent 8",
                std::string(24, 'x')),
         stream(6,
                "/Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
                "/BitsPerComponent 8 /SMask 5 0 R",
                "x"),
         stream(7, "/Subtype /Form /BBox [0 0 1 1] /Group << /S /Transparency >>", "")});
    const auto paints = run.paints();
    ASSERT_EQ(paints.size(), 6u);
    EXPECT_TRUE(paints[0].starts_with("push_transparency_group opacity=0.25 mask=")) << paints[0];
    EXPECT_FALSE(paints[0].ends_with("mask=none blend=Multiply")) << paints[0];
    // The abbreviated width wins over the full one.
    EXPECT_EQ(paints[1], "draw_image raster 4x2 space=DeviceRGB transform=[0.5 0 0 -1.5 0 3]");
    // An image with its own mask ignores the ExtGState's.
    EXPECT_EQ(paints[3], "push_transparency_group opacity=0.25 mask=none blend=Multiply");
}

TEST(XObjects, ImageKeysAbbreviatedOrFull) {
    for (const char* dict : {"/IM true /W 3 /H 2", "/ImageMask true /Width 3 /Height 2",
                             "/IM true /Width 9 /W 3 /H 2 /Height 7"}) {
        const auto run =
            run_content("/Im Do", "<< /XObject << /Im 5 0 R >> >>",
                        {stream(5, std::string("/Subtype /Image ") + dict, "\x00\x00")});
        EXPECT_THAT(run.paints(),
                    ::testing::Contains(
                        "draw_image stencil 3x2 transform=[0.3333333333333333 0 0 -0.5 0 1] "
                        "paint=DeviceGray(0)@1"))
            << dict;
    }
}

TEST(XObjects, ShadingOperatorFillsTheClipBox) {
    const auto run = run_content(
        "q 10 20 30 40 re W n 2 0 0 2 0 0 cm /Sh sh Q /Missing sh",
        "<< /Shading << /Sh << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] "
        "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >> >> >>");
    const auto paints = run.paints();
    ASSERT_EQ(paints.size(), 3u);
    EXPECT_EQ(paints[1], "draw_rect fill nonzero rect=[5 10 20 30] transform=[2 0 0 2 0 0] "
                         "paint=pattern(shading)@1");
}

// ---- Budgets ----

TEST(Budgets, DecompressionBombInPageContentIsTruncated) {
    const std::string plain(2 << 20, ' ');
    const auto packed = filters::encode(filters::Filter(filters::Filter::Kind::FlateDecode), {},
                                        base::as_span(plain));
    ASSERT_TRUE(packed);
    testing::PdfFixture pdf;
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.object(3,
               "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents [5 0 R 4 0 R] >>");
    pdf.stream(4, "/Filter /FlateDecode", std::string(packed->begin(), packed->end()));
    pdf.stream(5, "", "0 0 1 1 re f");
    pdf.trailer("/Root 1 0 R");
    const auto run = run_pdf(pdf.build(), {},
                             [](Context&) { graphics::thread_budgets().content_left = 1 << 20; });
    EXPECT_EQ(run.count("draw_rect"), 1u);
    EXPECT_TRUE(run.pass.truncated);
    EXPECT_EQ(run.warnings, std::vector<InterpreterWarning>{InterpreterWarning::ContentTruncated});
}

TEST(Budgets, FormsPastTheContentBudgetAreSkippedAndReported) {
    const std::string plain(2 << 20, ' ');
    const auto packed = filters::encode(filters::Filter(filters::Filter::Kind::FlateDecode), {},
                                        base::as_span(plain + "0 0 1 1 re f"));
    ASSERT_TRUE(packed);
    const auto run =
        run_pdf(one_page_pdf("/F Do /F Do", "<< /XObject << /F 5 0 R >> >>",
                             {stream(5, "/Subtype /Form /BBox [0 0 1 1] /Filter /FlateDecode",
                                     std::string(packed->begin(), packed->end()))}),
                {}, [](Context&) { graphics::thread_budgets().content_left = 3 << 20; });
    // The form's charge is given back after drawing, so both draw.
    EXPECT_EQ(run.count("draw_rect"), 2u);
    EXPECT_TRUE(run.warnings.empty());
    const auto starved =
        run_pdf(one_page_pdf("/F Do", "<< /XObject << /F 5 0 R >> >>",
                             {stream(5, "/Subtype /Form /BBox [0 0 1 1] /Filter /FlateDecode",
                                     std::string(packed->begin(), packed->end()))}),
                {}, [](Context&) { graphics::thread_budgets().content_left = 1 << 20; });
    EXPECT_EQ(starved.count("draw_rect"), 0u);
    EXPECT_EQ(starved.warnings,
              std::vector<InterpreterWarning>{InterpreterWarning::ContentTruncated});
}

TEST(Budgets, MakingAPageContextResetsThem) {
    graphics::thread_budgets().nested_paints = 7;
    graphics::thread_budgets().content_left = 0;
    graphics::thread_budgets().content_truncated = true;
    auto doc = cos::Document::new_empty();
    Context context(doc, Matrix{}, Rect{0, 0, 1, 1}, InterpreterCache::make(), {});
    EXPECT_EQ(graphics::thread_budgets().nested_paints, 0u);
    EXPECT_EQ(graphics::thread_budgets().content_left, graphics::content_budget);
    EXPECT_FALSE(graphics::thread_budgets().content_truncated);
    Context sub(context, context.state(), Matrix{}, Rect{0, 0, 1, 1});
    graphics::thread_budgets().nested_paints = 3;
    Context sub2(context, context.state(), Matrix{}, Rect{0, 0, 1, 1});
    EXPECT_EQ(graphics::thread_budgets().nested_paints, 3u);
}

} // namespace
} // namespace quillery::interpreter
