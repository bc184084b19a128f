#include "render/page_renderer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "render/test_documents.hpp"
#include "testing/tools.hpp"

namespace quillery::render {
namespace {

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float INF = std::numeric_limits<float>::infinity();

RenderRequest page_request(float scale, std::uint64_t page = 0) {
    RenderRequest r;
    r.page = page;
    r.scale = scale;
    return r;
}

TEST(PageSize, BoxesUserUnitAndRotation) {
    struct Case {
        graphics::Rect media;
        graphics::Rect crop;
        double unit;
        int turns;
        float width;
        float height;
    };
    const graphics::Rect letter{0, 0, 612, 792};
    const Case cases[] = {
        {letter, letter, 1, 0, 612, 792},
        {letter, letter, 1, 1, 792, 612},
        {letter, letter, 1, 3, 792, 612},
        {letter, letter, 2, 0, 1224, 1584},
        // The crop box cut by the media box.
        {letter, {100, -50, 300, 500}, 1, 0, 200, 500},
        // A not-a-number edge gives way to the other box's.
        {letter, {NaN, 0, 300, NaN}, 1, 0, 300, 792},
        // Boxes that miss each other, and a zero-width crop box: A4.
        {letter, {700, 0, 800, 100}, 1, 0, 595.27557f, 841.88977f},
        {letter, {10, 0, 10, 100}, 1, 1, 841.88977f, 595.27557f},
        // Sides raised to one unit of the page.
        {{0, 0, 0.25, 10}, {0, 0, 0.25, 10}, 1, 0, 1, 10},
        {{0, 0, 0.25, 10}, {0, 0, 0.25, 10}, 3, 0, 1, 30},
    };
    for (const Case& c : cases) {
        const PageSize s = page_size_points(c.media, c.crop, c.unit, c.turns);
        EXPECT_EQ(s.width, c.width) << c.crop.x0 << " " << c.crop.x1;
        EXPECT_EQ(s.height, c.height) << c.crop.x0 << " " << c.crop.x1;
    }
}

TEST(PlanRaster, WholePageSizes) {
    struct Case {
        PageSize size;
        float scale;
        std::uint32_t width;
        std::uint32_t height;
    };
    const Case cases[] = {
        {{595.27557f, 841.88977f}, 1, 596, 842},
        {{612, 792}, 4, 2448, 3168},
        {{612, 792}, 20, 6331, 8192},    // held to 8192 / 792
        {{14400, 14400}, 1, 8000, 8000}, // held to the pixel budget
        {{612, 792}, NaN, 6331, 8192},   // no usable scale: the largest allowed
        {{612, 792}, 0, 6331, 8192},
        {{612, 792}, -3, 6331, 8192},
        {{612, 792}, INF, 6331, 8192},
        {{612, 792}, 1e-9f, 1, 1}, // never below one pixel
        {{792, 612}, 1, 792, 612},
    };
    for (const Case& c : cases) {
        auto plan = plan_raster(c.size, RenderConfig{}, page_request(c.scale));
        ASSERT_TRUE(plan) << c.size.width << " at " << c.scale << ": " << plan.error();
        EXPECT_EQ(plan->width, c.width) << c.size.width << " at " << c.scale;
        EXPECT_EQ(plan->height, c.height) << c.size.width << " at " << c.scale;
        EXPECT_EQ(plan->origin, (std::array<float, 2>{0, 0}));
    }
}

TEST(PlanRaster, RoundingNeverCarriesAPagePastThePixelBudget) {
    // Rounded up, this page would be 8000 x 8001 pixels at its largest scale.
    for (float scale : {2.0f, NaN}) {
        auto plan = plan_raster({7000, 7000.53f}, RenderConfig{}, page_request(scale));
        ASSERT_TRUE(plan) << plan.error();
        EXPECT_LE(std::uint64_t(plan->width) * plan->height, MAX_RASTER_PIXELS);
        EXPECT_EQ(plan->width, 7999u);
        EXPECT_EQ(plan->height, 8000u);
    }
    // Exactly at the budget is allowed.
    auto plan = plan_raster({8000, 8000}, RenderConfig{}, page_request(1));
    ASSERT_TRUE(plan);
    EXPECT_EQ(std::uint64_t(plan->width) * plan->height, MAX_RASTER_PIXELS);
}

TEST(PlanRaster, ExactScale) {
    RenderConfig exact;
    exact.exact_scale = true;
    const float budget_scale = std::sqrt(64'000'000.0f / (14400.0f * 14400.0f));
    const std::string budget = format_float(budget_scale);
    EXPECT_EQ(budget, "0.5555555");
    struct Case {
        PageSize size;
        float scale;
        std::string error;
    };
    const Case cases[] = {
        {{14400, 14400},
         1,
         "requested page 1 raster scale 1 exceeds renderer limits (maximum scale 0.5555555)"},
        {{612, 792},
         20,
         "requested page 1 raster scale 20 exceeds renderer limits (maximum scale " +
             format_float(8192.0f / 792.0f) + ")"},
        {{612, 792},
         NaN,
         "requested page 1 raster scale NaN exceeds renderer limits (maximum scale " +
             format_float(8192.0f / 792.0f) + ")"},
        {{612, 792},
         -INF,
         "requested page 1 raster scale -inf exceeds renderer limits (maximum scale " +
             format_float(8192.0f / 792.0f) + ")"},
    };
    for (const Case& c : cases) {
        auto plan = plan_raster(c.size, exact, page_request(c.scale));
        ASSERT_FALSE(plan) << c.error;
        EXPECT_EQ(plan.error(), c.error);
    }
    // Within the limits the switch changes nothing; tiles ignore it.
    auto fine = plan_raster({612, 792}, exact, page_request(4));
    ASSERT_TRUE(fine);
    EXPECT_EQ(fine->width, 2448u);
    RenderRequest tile = page_request(1000);
    tile.tile = Tile{0, 0, 10, 10};
    ASSERT_TRUE(plan_raster({612, 792}, exact, tile));
}

TEST(PlanRaster, Tiles) {
    struct Case {
        Tile tile;
        float scale;
        std::uint32_t width;
        std::uint32_t height;
        float plan_scale;
    };
    const Case cases[] = {
        {{10, 20, 256, 128}, 2, 256, 128, 2},    {{0, 0, 0, 5}, 1, 1, 5, 1},
        {{0, 0, 10000, 4097}, 1, 4096, 4096, 1}, {{0, 0, 8, 8}, NaN, 8, 8, 0.01f},
        {{0, 0, 8, 8}, 0.001f, 8, 8, 0.01f},     {{0, 0, 8, 8}, 1e6f, 8, 8, 400},
    };
    for (const Case& c : cases) {
        RenderRequest r = page_request(c.scale);
        r.tile = c.tile;
        auto plan = plan_raster({612, 792}, RenderConfig{}, r);
        ASSERT_TRUE(plan);
        EXPECT_EQ(plan->width, c.width);
        EXPECT_EQ(plan->height, c.height);
        EXPECT_EQ(plan->scale, c.plan_scale);
        EXPECT_EQ(plan->origin, (std::array<float, 2>{float(c.tile.x), float(c.tile.y)}));
    }
}

TEST(PlanRaster, InvalidBox) {
    auto plan = plan_raster({INF, 10}, RenderConfig{}, page_request(1, 4));
    ASSERT_FALSE(plan);
    EXPECT_EQ(plan.error(), "page 5 has an empty or invalid page box (inf\u00d710 pt)");
    plan = plan_raster({0.25f, 10}, RenderConfig{}, page_request(1));
    ASSERT_FALSE(plan);
    EXPECT_EQ(plan.error(), "page 1 has an empty or invalid page box (0.25\u00d710 pt)");
}

TEST(PlanRaster, BackgroundAndReplacement) {
    RenderConfig config;
    config.reading = *ReadingColors::parse("yellow-on-black", {}, {}, {}, {});
    config.paper = Rgba8{255, 0, 0, 255};
    auto plan = plan_raster({612, 792}, config, page_request(1));
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->background, (std::array<float, 4>{0, 0, 0, 1}));
    ASSERT_TRUE(plan->replacement);
    EXPECT_EQ(plan->replacement->text, (Rgb8{255, 255, 0}));

    // The page's own colours: no replacement, the paper colour.
    RenderRequest own = page_request(1);
    own.tag = TAG_OWN_COLORS | 7;
    plan = plan_raster({612, 792}, config, own);
    ASSERT_TRUE(plan);
    EXPECT_FALSE(plan->replacement);
    EXPECT_EQ(plan->background, (std::array<float, 4>{1, 0, 0, 1}));

    config.transparent = true;
    plan = plan_raster({612, 792}, config, page_request(1));
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->background, (std::array<float, 4>{0, 0, 0, 0}));
    EXPECT_TRUE(plan->replacement);

    plan = plan_raster({612, 792}, RenderConfig{}, page_request(1));
    EXPECT_EQ(plan->background, (std::array<float, 4>{1, 1, 1, 1}));
}

TEST(FormatFloat, ShortestPositional) {
    EXPECT_EQ(format_float(20), "20");
    EXPECT_EQ(format_float(0.5f), "0.5");
    EXPECT_EQ(format_float(595.27557f), "595.2756");
    EXPECT_EQ(format_float(-0.0f), "0");
    EXPECT_EQ(format_float(-12.5f), "-12.5");
    EXPECT_EQ(format_float(3e-40f), "0.0000000000000000000000000000000000000003");
    EXPECT_EQ(format_float(1e20f), "100000000000000000000");
    EXPECT_EQ(format_float(1e-7f), "0.0000001");
    EXPECT_EQ(format_float(-INF), "-inf");
    EXPECT_EQ(format_float(NaN), "NaN");
}

TEST(Warnings, EachKindOnceAndDecodeFailuresLeftOut) {
    auto list = std::make_shared<WarningList>();
    const interpreter::InterpreterSettings s =
        warning_settings(interpreter::InterpreterSettings{}, list);
    for (int i = 0; i < 3; ++i) {
        (*s.warning_sink)(interpreter::InterpreterWarning::ImageDecodeFailure);
        (*s.warning_sink)(interpreter::InterpreterWarning::ColorFallback);
        (*s.warning_sink)(interpreter::InterpreterWarning::ContentTruncated);
    }
    EXPECT_EQ(take_warnings(list), (std::vector<RenderWarning>{RenderWarning::ColourFallback,
                                                               RenderWarning::ContentTruncated}));
    EXPECT_TRUE(take_warnings(list).empty());
}

TEST(Finish, ResultRecord) {
    const auto t0 = Clock::time_point{} + std::chrono::seconds(100);
    RenderRequest r = page_request(2, 3);
    RenderedPage ok =
        finish_at(r, t0, t0 + std::chrono::microseconds(2999),
                  RenderOutput{2, 1, Pixels(8, 9), nullptr}, {RenderWarning::ColourFallback});
    EXPECT_EQ(ok.elapsed_ms, 2u);
    EXPECT_EQ(ok.width, 2u);
    EXPECT_EQ(ok.pixels.size(), 8u);
    EXPECT_FALSE(ok.error);
    EXPECT_EQ(ok.request.page, 3u);
    EXPECT_EQ(ok.warnings.size(), 1u);

    RenderedPage bad = finish_at(r, t0, t0 - std::chrono::seconds(1),
                                 std::unexpected(RenderFailure{"nope", false}), {});
    EXPECT_EQ(bad.elapsed_ms, 0u); // the clock went backwards
    EXPECT_EQ(bad.error, "nope");
    EXPECT_EQ(bad.width, 0u);
    EXPECT_TRUE(bad.pixels.empty());
}

TEST(PanicMessage, Payloads) {
    EXPECT_EQ(panic_message(std::make_exception_ptr("static text")), "static text");
    EXPECT_EQ(panic_message(std::make_exception_ptr(std::string("owned"))), "owned");
    EXPECT_EQ(panic_message(std::make_exception_ptr(std::runtime_error("thrown"))), "thrown");
    EXPECT_EQ(panic_message(std::make_exception_ptr(42)), "unknown panic");
}

TEST(OpenError, DisplayTexts) {
    EXPECT_EQ(OpenError(OpenError::Unreadable{"no header"}).text(),
              "the file is not a readable PDF: no header");
    EXPECT_EQ(OpenError(OpenError::NeedsPassword{}).text(),
              "the document is protected by a password");
    EXPECT_EQ(OpenError(OpenError::WrongPassword{}).text(), "the password is incorrect");
    EXPECT_EQ(OpenError(OpenError::Other{"as is"}).text(), "as is");
    EXPECT_TRUE(std::holds_alternative<OpenError::Unreadable>(
        open_document(base::share({'x'}), nullptr).error().value()));
}

TEST(OpenError, Passwords) {
    if (!testing::tool_available("qpdf")) GTEST_SKIP() << "qpdf is missing";
    testing::TempDir dir;
    const auto plain = test::document(1);
    testing::write_file(
        dir.path() / "in.pdf",
        std::string_view(reinterpret_cast<const char*>(plain->data()), plain->size()));
    const auto r =
        testing::run_tool({"qpdf", "--encrypt", "user", "owner", "256", "--",
                           (dir.path() / "in.pdf").string(), (dir.path() / "out.pdf").string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string locked = testing::read_file(dir.path() / "out.pdf");
    const auto bytes = base::share(base::ByteVector(locked.begin(), locked.end()));
    EXPECT_TRUE(std::holds_alternative<OpenError::NeedsPassword>(
        open_document(bytes, nullptr).error().value()));
    const std::string wrong = "guess";
    EXPECT_TRUE(std::holds_alternative<OpenError::WrongPassword>(
        open_document(bytes, &wrong).error().value()));
    const std::string right = "user";
    EXPECT_TRUE(open_document(bytes, &right));

    // The renderer opens with the configuration's password.
    RenderConfig config;
    config.password = std::make_shared<const std::string>("user");
    PageRenderer renderer(bytes, config);
    EXPECT_TRUE(renderer.opened());
    EXPECT_FALSE(renderer.render(page_request(0.1f)).error);
    PageRenderer locked_out(bytes, RenderConfig{});
    EXPECT_EQ(locked_out.render(page_request(1)).error, "the document could not be parsed");
}

// ---- Rendering through the page render entry ----

std::array<std::uint8_t, 4> pixel(const RenderedPage& page, std::uint32_t x, std::uint32_t y) {
    const std::size_t at = (std::size_t(y) * page.width + x) * 4;
    return {page.pixels[at], page.pixels[at + 1], page.pixels[at + 2], page.pixels[at + 3]};
}

TEST(PageRenderer, RendersPagesAndReportsFailures) {
    // A red square in the lower-left quarter of a 200 × 100 page.
    PageRenderer renderer(test::document(2, "/MediaBox [0 0 200 100]", "1 0 0 rg 0 0 100 50 re f"),
                          RenderConfig{});
    RenderedPage page = renderer.render(page_request(1));
    ASSERT_FALSE(page.error) << *page.error;
    EXPECT_EQ(page.width, 200u);
    EXPECT_EQ(page.height, 100u);
    ASSERT_EQ(page.pixels.size(), 200u * 100 * 4);
    EXPECT_EQ(pixel(page, 10, 90), (std::array<std::uint8_t, 4>{255, 0, 0, 255}));
    EXPECT_EQ(pixel(page, 150, 10), (std::array<std::uint8_t, 4>{255, 255, 255, 255}));

    RenderRequest tile = page_request(2);
    tile.tile = Tile{0, 100, 50, 100};
    page = renderer.render(tile);
    ASSERT_FALSE(page.error);
    EXPECT_EQ(page.width, 50u);
    EXPECT_EQ(pixel(page, 5, 95), (std::array<std::uint8_t, 4>{255, 0, 0, 255}));

    page = renderer.render(page_request(1, 2));
    EXPECT_EQ(page.error, "page 3 does not exist");
    EXPECT_TRUE(page.pixels.empty());
    RenderRequest text = page_request(1, 5);
    text.text = true;
    EXPECT_EQ(renderer.render(text).error, "page 6 does not exist");
    text.page = 0;
    const RenderedPage no_text = renderer.render(text);
    ASSERT_FALSE(no_text.error) << *no_text.error;
    ASSERT_TRUE(no_text.text);
    EXPECT_TRUE(no_text.text->glyphs.empty());
    EXPECT_TRUE(no_text.pixels.empty());
}

TEST(PageRenderer, AnswersTextRequestsWithThePageText) {
    PageRenderer renderer(
        test::document(1,
                       "/MediaBox [0 0 200 100] /Resources << /Font << /F1 << /Type /Font "
                       "/Subtype /Type1 /BaseFont /Helvetica >> >> >>",
                       "BT /F1 12 Tf 10 50 Td (Hello world) Tj 0 -20 Td (again) Tj ET"),
        RenderConfig{});
    RenderRequest request = page_request(1);
    request.text = true;
    const RenderedPage page = renderer.render(request);
    ASSERT_FALSE(page.error) << *page.error;
    ASSERT_TRUE(page.text);
    EXPECT_EQ(page.text->text(), "Hello world\nagain");
    EXPECT_EQ(page.width, 0u);
    EXPECT_FLOAT_EQ(page.text->width, 200);
    // The first glyph's box: the em box from 0.2 em below the baseline.
    const TextGlyph& h = page.text->glyphs.front();
    EXPECT_NEAR(h.rect.x0, 10, 0.01);
    EXPECT_NEAR(h.rect.y0, 100 - 50 - 12 * 0.8, 0.01);
    EXPECT_NEAR(h.rect.y1, 100 - 50 + 12 * 0.2, 0.01);

    auto filtered = renderer.filtered_text(0, {});
    ASSERT_TRUE(filtered);
    EXPECT_EQ(filtered->text(), "Hello world\nagain");
    EXPECT_EQ(renderer.filtered_text(1, {}).error(), "the page could not be read");
    request.page = 3;
    EXPECT_EQ(renderer.render(request).error, "page 4 does not exist");
}

TEST(PageRenderer, RotatedPageAndReadingColours) {
    RenderConfig config;
    config.reading = *ReadingColors::parse("white-on-black", {}, {}, {}, {});
    PageRenderer renderer(
        test::document(1, "/MediaBox [0 0 200 100] /Rotate 90", "0 0 0 rg 0 0 20 20 re f"), config);
    RenderedPage page = renderer.render(page_request(1));
    ASSERT_FALSE(page.error);
    EXPECT_EQ(page.width, 100u);
    EXPECT_EQ(page.height, 200u);
    // Black content turns white, the white page black.
    EXPECT_EQ(pixel(page, 50, 100), (std::array<std::uint8_t, 4>{0, 0, 0, 255}));
    EXPECT_EQ(pixel(page, 5, 5), (std::array<std::uint8_t, 4>{255, 255, 255, 255}));

    RenderRequest own = page_request(1);
    own.tag = TAG_OWN_COLORS;
    page = renderer.render(own);
    EXPECT_EQ(pixel(page, 50, 100), (std::array<std::uint8_t, 4>{255, 255, 255, 255}));
}

TEST(PageRenderer, TransparentKeepsUntouchedPixelsClear) {
    RenderConfig config;
    config.transparent = true;
    config.paper = Rgba8{10, 20, 30, 255};
    PageRenderer renderer(test::document(1, "/MediaBox [0 0 20 20]"), config);
    RenderedPage page = renderer.render(page_request(1));
    ASSERT_FALSE(page.error);
    EXPECT_EQ(pixel(page, 10, 10), (std::array<std::uint8_t, 4>{0, 0, 0, 0}));
}

TEST(PageRenderer, UnreadableBytes) {
    PageRenderer renderer(base::share({'n', 'o'}), RenderConfig{});
    EXPECT_FALSE(renderer.opened());
    EXPECT_EQ(renderer.render(page_request(1)).error, "the document could not be parsed");
    EXPECT_EQ(renderer.filtered_text(0, {}).error(), "the document could not be parsed");
}

} // namespace
} // namespace quillery::render
