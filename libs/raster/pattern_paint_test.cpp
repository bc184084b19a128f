#include "raster/pattern_paint.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "base/bytes.hpp"
#include "graphics/budgets.hpp"
#include "graphics/shading.hpp"
#include "interpreter/context.hpp"
#include "interpreter/interpret.hpp"
#include "model/page_tree.hpp"
#include "raster/page_render.hpp"
#include "raster/renderer.hpp"
#include "testing/pdf_fixture.hpp"
#include "testing/tools.hpp"

namespace quillery::raster {
namespace {

graphics::TilingPattern tiling(Rect bbox, float x_step, float y_step) {
    graphics::TilingPattern t;
    t.bbox = bbox;
    t.x_step = x_step;
    t.y_step = y_step;
    return t;
}

Point through(const Matrix& m, Point p) {
    return graphics::apply(m, p);
}

// ---- Tile plans ----

TEST(TilePlan, TilesStayWithinTheSideCap) {
    // XStep 10 at a device scale of 1,000: the cell scaled down to 3,000 px.
    const auto plan = plan_tiling(tiling({0, 0, 10, 10}, 10, 10), Matrix{1000, 0, 0, 1000, 0, 0},
                                  Rect{0, 0, 5000, 5000});
    ASSERT_TRUE(plan);
    EXPECT_FALSE(plan->single);
    EXPECT_EQ(plan->width, 3000u);
    EXPECT_EQ(plan->height, 3000u);
    EXPECT_DOUBLE_EQ(plan->sx, 300);
    // One step of pattern space is one tile on the device.
    const Point a = through(plan->tile_to_device, {0, 0});
    const Point b = through(plan->tile_to_device, {3000, 0});
    EXPECT_NEAR(b.x - a.x, 10000, 1e-6);
}

TEST(TilePlan, SparseTilingsDrawTheOriginCellOnce) {
    // Cell 10 wide, steps 100 at scale 50: 5,000 px between cells.
    const graphics::TilingPattern t = tiling({0, 0, 10, 10}, 100, 100);
    const Matrix m{50, 0, 0, 50, 0, 0};
    const auto inside = plan_tiling(t, m, Rect{-100, -100, 400, 400});
    ASSERT_TRUE(inside);
    EXPECT_TRUE(inside->single);
    EXPECT_EQ(inside->width, 502u); // ceil(10 × 50) + 2
    EXPECT_EQ(inside->height, 502u);
    // A one-pixel transparent border: pattern (0, 0) at tile pixel (1, 1).
    const Point corner = through(inside->cell_transform, {0, 0});
    EXPECT_DOUBLE_EQ(corner.x, 1);
    EXPECT_DOUBLE_EQ(corner.y, 1);
    // A drawing that reaches the next cell (at 5,000 px) repeats the tile.
    EXPECT_TRUE(plan_tiling(t, m, Rect{-100, -100, 4999, 400})->single);
    const auto reaching = plan_tiling(t, m, Rect{-100, -100, 5001, 400});
    ASSERT_TRUE(reaching);
    EXPECT_FALSE(reaching->single);
    EXPECT_EQ(reaching->width, 3000u);
    // Without a device box (nothing known of the drawing) it repeats too.
    EXPECT_FALSE(plan_tiling(t, m, std::nullopt)->single);
}

TEST(TilePlan, TinyCellsAndDegenerateSteps) {
    struct Case {
        float step;
        std::uint32_t pixels;
    };
    // A cell 0.5 px wide is drawn one pixel wide.
    const auto small = plan_tiling(tiling({0, 0, 1, 1}, 1, 1), Matrix{0.5, 0, 0, 0.5, 0, 0}, {});
    ASSERT_TRUE(small);
    EXPECT_EQ(small->width, 1u);
    EXPECT_EQ(small->height, 1u);
    for (const Case c : {Case{0, 1}, Case{INFINITY, 3000}, Case{NAN, 1}, Case{-INFINITY, 3000},
                         Case{0.4f, 1}, Case{2.5f, 3}}) {
        SCOPED_TRACE(c.step);
        const auto plan =
            plan_tiling(tiling({0, 0, 10, 10}, c.step, 10), Matrix{1, 0, 0, 1, 0, 0}, {});
        ASSERT_TRUE(plan);
        EXPECT_EQ(plan->width, c.pixels);
        EXPECT_EQ(plan->height, 10u);
    }
}

TEST(TilePlan, DegenerateMatricesAndCellsDrawNothing) {
    const graphics::TilingPattern t = tiling({0, 0, 10, 10}, 10, 10);
    for (const Matrix m : {Matrix{0, 0, 0, 0, 0, 0}, Matrix{1, 1, 1, 1, 0, 0},
                           Matrix{NAN, 0, 0, 1, 0, 0}, Matrix{INFINITY, 0, 0, 1, 0, 0}})
        EXPECT_FALSE(plan_tiling(t, m, Rect{0, 0, 10, 10}));
    EXPECT_FALSE(plan_tiling(tiling({0, 0, 0, 10}, 10, 10), Matrix{}, {}));
    EXPECT_FALSE(plan_tiling(tiling({0, 0, 10, NAN}, 10, 10), Matrix{}, {}));
}

TEST(TilePlan, NegativeStepsKeepTheLattice) {
    const Matrix m{2, 0, 0, 2, 30, 40};
    const auto pos = plan_tiling(tiling({5, 5, 15, 15}, 10, 10), m, {});
    const auto neg = plan_tiling(tiling({5, 5, 15, 15}, -10, -10), m, {});
    ASSERT_TRUE(pos && neg);
    EXPECT_EQ(pos->width, neg->width);
    // The tile is mirrored, and mapped back: a cell point lands on the same
    // device point either way.
    const Point cell{7, 12};
    const Point via_pos = through(pos->tile_to_device, through(pos->cell_transform, cell));
    const Point via_neg = through(neg->tile_to_device, through(neg->cell_transform, cell));
    EXPECT_NEAR(via_pos.x, via_neg.x, 1e-9);
    EXPECT_NEAR(via_pos.y, via_neg.y, 1e-9);
    EXPECT_NEAR(through(neg->cell_transform, cell).x, 20 - 4, 1e-9);
}

TEST(ShadingBox, StrokesGrowAndTheCanvasClamps) {
    Path p;
    p.move_to({10, 10});
    p.line_to({50, 30});
    const Matrix t{2, 0, 0, 2, 0, 0};
    EXPECT_EQ(*shading_device_box(p, t, std::nullopt, 200, 200), (Rect{20, 20, 100, 60}));
    // Stroke width 5 under a scale of 2 grows every side by 10.
    EXPECT_EQ(*shading_device_box(p, t, 5.0, 200, 200), (Rect{10, 10, 110, 70}));
    EXPECT_EQ(*shading_device_box(p, t, 5.0, 80, 50), (Rect{10, 10, 80, 50}));
    // Wholly off the canvas: an empty box.
    EXPECT_EQ(*shading_device_box(p, Matrix{1, 0, 0, 1, 500, 500}, std::nullopt, 200, 200),
              (Rect{510, 510, 510, 510}));
    EXPECT_FALSE(shading_device_box(Path{}, t, std::nullopt, 200, 200));
}

// ---- The renderer's choice of paint ----

struct ShadingDoc {
    cos::Document doc;
    graphics::SharedShading shading;
};

ShadingDoc shading_doc(const std::string& shading) {
    testing::PdfFixture pdf;
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .object(2, "<< /Type /Pages /Kids [] /Count 0 >>")
        .object(5, shading)
        .trailer("/Root 1 0 R");
    const std::string bytes = pdf.build();
    auto doc = cos::Document::open(base::share(base::ByteVector(bytes.begin(), bytes.end())));
    EXPECT_TRUE(doc);
    ShadingDoc out{std::move(*doc), nullptr};
    auto s = graphics::parse_shading(out.doc, *out.doc.get(5),
                                     graphics::object_id(out.doc, cos::ObjRef{5, 0}));
    EXPECT_TRUE(s);
    out.shading = *s;
    return out;
}

// A shading pattern paint (a pattern object of its own, so Background counts).
Paint shading_paint(const graphics::SharedShading& shading, const Matrix& base, float alpha = 1) {
    auto pattern = std::make_shared<graphics::Pattern>();
    pattern->kind = graphics::ShadingPatternDef{shading};
    pattern->identity.bytes[0] = 0x77;
    Paint paint;
    paint.alpha = alpha;
    paint.pattern = graphics::bind_pattern(pattern, base, 1, nullptr, {}, nullptr);
    return paint;
}

const std::string red_blue = "<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >>";

const char* const axial_extended =
    "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 100 0] /Extend [true true] "
    "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >>";

Path square(double x0, double y0, double x1, double y1) {
    return Path::rectangle(Rect{x0, y0, x1, y1});
}

bool is_gradient(const Renderer& r) {
    return std::holds_alternative<raster::GradientPaint>(r.canvas().paint());
}
const raster::ImagePaint* image_of(const Renderer& r) {
    return std::get_if<raster::ImagePaint>(&r.canvas().paint());
}

TEST(PatternPaint, PlainGradientsAreNativeUnderNormalBlendOnly) {
    const ShadingDoc sd = shading_doc(axial_extended);
    const Paint paint = shading_paint(sd.shading, Matrix{});
    const Path path = square(10, 10, 90, 90);
    {
        Renderer r(100, 100, nullptr, nullptr, std::nullopt, false);
        const PaintOutcome o = r.set_paint(paint, path, false);
        EXPECT_EQ(o.kind, PaintOutcome::Kind::Unclipped);
        EXPECT_TRUE(is_gradient(r));
    }
    {
        Renderer r(100, 100, nullptr, nullptr, std::nullopt, false);
        r.set_blend_mode(BlendMode::Multiply);
        r.set_paint(paint, path, false);
        ASSERT_TRUE(image_of(r));
        EXPECT_TRUE(image_of(r)->pixmap->may_be_translucent);
    }
    {
        // Inside a knockout group everything is drawn with copy.
        Renderer r(100, 100, nullptr, nullptr, std::nullopt, false);
        r.push_transparency_group(1, nullptr, BlendMode::Normal);
        r.mark_knockout_group();
        r.set_blend_mode(BlendMode::Normal);
        r.set_paint(paint, path, false);
        EXPECT_TRUE(image_of(r));
        r.pop_transparency_group();
    }
    {
        // Inside a group with a blend mode of its own.
        Renderer r(100, 100, nullptr, nullptr, std::nullopt, false);
        r.push_transparency_group(1, nullptr, BlendMode::Screen);
        r.set_blend_mode(BlendMode::Normal);
        r.set_paint(paint, path, false);
        EXPECT_TRUE(image_of(r));
        r.pop_transparency_group();
    }
}

TEST(PatternPaint, SampledShadingsAreOpaqueOnlyWhenEveryPixelIs) {
    // A function shading is always sampled.
    const ShadingDoc opaque = shading_doc(
        "<< /ShadingType 1 /ColorSpace /DeviceGray /Domain [0 1 0 1] /Matrix [100 0 0 100 0 0] "
        "/Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> >>");
    Renderer r(100, 100, nullptr, nullptr, std::nullopt, false);
    r.set_paint(shading_paint(opaque.shading, Matrix{}), square(10, 10, 90, 90), false);
    ASSERT_TRUE(image_of(r));
    EXPECT_FALSE(image_of(r)->pixmap->may_be_translucent);
    EXPECT_EQ(image_of(r)->pixmap->width, 80u);
    EXPECT_EQ(image_of(r)->extend_x, raster::Extend::Repeat);
    // Reaching beyond the domain leaves transparent pixels.
    r.set_paint(shading_paint(opaque.shading, Matrix{1, 0, 0, 1, 20, 0}), square(10, 10, 90, 90),
                false);
    ASSERT_TRUE(image_of(r));
    EXPECT_TRUE(image_of(r)->pixmap->may_be_translucent);
    // Half alpha: translucent everywhere.
    r.set_paint(shading_paint(opaque.shading, Matrix{}, 0.5f), square(10, 10, 90, 90), false);
    EXPECT_TRUE(image_of(r)->pixmap->may_be_translucent);
    EXPECT_EQ(image_of(r)->pixmap->data[3], 128);
}

TEST(PatternPaint, StrokesSampleAWiderBox) {
    const ShadingDoc sd = shading_doc(
        "<< /ShadingType 1 /ColorSpace /DeviceGray /Function << /FunctionType 2 /Domain [0 1] "
        "/C0 [0] /C1 [1] /N 1 >> /Domain [-1000 1000 -1000 1000] >>");
    Renderer r(400, 400, nullptr, nullptr, std::nullopt, false);
    r.canvas().set_transform(Matrix{2, 0, 0, 2, 0, 0});
    r.canvas().stroke().width = 5;
    Path line;
    line.move_to({50, 50});
    line.line_to({100, 50});
    r.set_paint(shading_paint(sd.shading, Matrix{}), line, true);
    ASSERT_TRUE(image_of(r));
    // Device box (100, 100)–(200, 100) grown by 5 × 2 on every side.
    EXPECT_EQ(image_of(r)->pixmap->width, 120u);
    EXPECT_EQ(image_of(r)->pixmap->height, 20u);
    // The paint transform puts the image's origin at (90, 90) on the device.
    const Matrix to_device = r.canvas().paint_transform().then(r.canvas().transform());
    EXPECT_NEAR(to_device.e, 90, 1e-9);
    EXPECT_NEAR(to_device.f, 90, 1e-9);
}

TEST(PatternPaint, BBoxOutsideTheDrawingSkipsAndInsideClips) {
    const ShadingDoc sd = shading_doc(
        "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 100 0] /Extend [true true] "
        "/BBox [200 200 300 300] /Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 "
        "1] /N 1 >> >>");
    Renderer r(400, 400, nullptr, nullptr, std::nullopt, false);
    EXPECT_EQ(r.set_paint(shading_paint(sd.shading, Matrix{}), square(0, 0, 100, 100), false).kind,
              PaintOutcome::Kind::Skip);
    const PaintOutcome o =
        r.set_paint(shading_paint(sd.shading, Matrix{}), square(150, 150, 250, 250), false);
    ASSERT_EQ(o.kind, PaintOutcome::Kind::Clip);
    EXPECT_EQ(*o.clip.bounds(), (Rect{200, 200, 300, 300}));
    const ShadingDoc empty = shading_doc(
        "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 100 0] /BBox [10 10 10 50] "
        "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >>");
    EXPECT_EQ(
        r.set_paint(shading_paint(empty.shading, Matrix{}), square(0, 0, 100, 100), false).kind,
        PaintOutcome::Kind::Skip);
}

TEST(PatternPaint, DegenerateTransformsSkip) {
    const ShadingDoc sd = shading_doc(axial_extended);
    Renderer r(100, 100, nullptr, nullptr, std::nullopt, false);
    EXPECT_EQ(r.set_paint(shading_paint(sd.shading, Matrix{0, 0, 0, 0, 0, 0}), square(0, 0, 50, 50),
                          false)
                  .kind,
              PaintOutcome::Kind::Skip);
    r.canvas().set_transform(Matrix{1, 2, 2, 4, 0, 0});
    EXPECT_EQ(r.set_paint(shading_paint(sd.shading, Matrix{}), square(0, 0, 50, 50), false).kind,
              PaintOutcome::Kind::Skip);
}

// The paints the interpreter hands over for fills.
class PaintCollector final : public Device {
public:
    std::vector<Paint> paints;
    void draw_path(const Path&, const Matrix&, const Paint& paint, const DrawMode&) override {
        paints.push_back(paint);
    }
    void draw_rect(const Rect&, const Matrix&, const Paint& paint, const DrawMode&) override {
        paints.push_back(paint);
    }
};

TEST(PatternPaint, ShPaintsAreToldFromShadingPatterns) {
    // sh draws the shading without its Background; a shading pattern with it.
    const std::string shading = "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 10 0] "
                                "/Background [0 1 0] /Function " +
                                red_blue + " >>";
    testing::PdfFixture pdf;
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 144 144] /Contents 4 0 R "
                   "/Resources << /Shading << /S 5 0 R >> /Pattern << /P 6 0 R >> >> >>")
        .stream(4, "", "/S sh /Pattern cs /P scn 0 0 50 50 re f")
        .object(5, shading)
        .object(6, "<< /PatternType 2 /Shading 5 0 R >>")
        .trailer("/Root 1 0 R");
    const std::string bytes = pdf.build();
    auto doc = cos::Document::open(base::share(base::ByteVector(bytes.begin(), bytes.end())));
    ASSERT_TRUE(doc);
    const auto pages = model::pages(*doc);
    ASSERT_EQ(pages.size(), 1u);
    const graphics::PageView page(*doc, pages[0]);
    Context context(*doc, Matrix{}, Rect{0, 0, 144, 144}, InterpreterCache::make(), {});
    PaintCollector device;
    graphics::ContentReader reader = page.content(graphics::thread_budgets().content_left);
    interpret_content(reader, page.resources(), context, device);
    ASSERT_EQ(device.paints.size(), 2u);
    ASSERT_TRUE(device.paints[0].pattern && device.paints[1].pattern);
    EXPECT_TRUE(painted_by_sh(*device.paints[0].pattern));
    EXPECT_FALSE(painted_by_sh(*device.paints[1].pattern));
}

// ---- Whole pages against the reference renderers ----

struct Rgb8 {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
};

std::optional<Rgb8> read_ppm(const std::string& bytes) {
    int w = 0, h = 0, max = 0, used = 0;
    if (std::sscanf(bytes.c_str(), "P6 %d %d %d%n", &w, &h, &max, &used) != 3 || max != 255)
        return std::nullopt;
    const std::size_t start = static_cast<std::size_t>(used) + 1;
    if (bytes.size() < start + static_cast<std::size_t>(w) * h * 3) return std::nullopt;
    Rgb8 out{w, h, {}};
    out.rgb.assign(bytes.begin() + static_cast<std::ptrdiff_t>(start),
                   bytes.begin() + static_cast<std::ptrdiff_t>(start) + w * h * 3);
    return out;
}

std::vector<Rgb8> oracle_renders(const std::string& pdf) {
    testing::TempDir dir;
    testing::write_file(dir / "page.pdf", pdf);
    std::vector<Rgb8> out;
    if (testing::run_tool({"mutool", "draw", "-q", "-r", "150", "-o", (dir / "mu.ppm").string(),
                           (dir / "page.pdf").string()})
            .exit_code == 0)
        if (auto img = read_ppm(testing::read_file(dir / "mu.ppm"))) out.push_back(*img);
    if (testing::run_tool({"pdftoppm", "-r", "150", "-singlefile", (dir / "page.pdf").string(),
                           (dir / "pp").string()})
            .exit_code == 0)
        if (auto img = read_ppm(testing::read_file(dir / "pp.ppm"))) out.push_back(*img);
    return out;
}

// Our render of the first page at 150 dpi (premultiplied over white).
std::vector<std::uint8_t> render(const std::string& pdf, int& width, int& height) {
    auto doc = cos::Document::open(base::share(base::ByteVector(pdf.begin(), pdf.end())));
    if (!doc) return {};
    const auto pages = model::pages(*doc);
    if (pages.empty()) return {};
    const graphics::PageView page(*doc, pages[0]);
    RenderCache cache;
    PageRasterSettings raster;
    raster.scale_x = raster.scale_y = 150.0f / 72;
    raster.width = raster.height = 300;
    const auto [w, h] = render_size(page, raster);
    width = w;
    height = h;
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * h * 4);
    render_into(page, cache, InterpreterSettings{}, raster, rgba);
    return rgba;
}

struct Fidelity {
    double over_48 = 1;
    double mean_abs = 255;
};

Fidelity compare(const std::vector<std::uint8_t>& rgba, int width, int height,
                 const std::vector<Rgb8>& oracles) {
    Fidelity f;
    std::uint64_t bad = 0, sum = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
            int best_max = 256, best_sum = 0;
            for (const Rgb8& o : oracles) {
                if (x >= o.width || y >= o.height) continue;
                const std::uint8_t* q = &o.rgb[(static_cast<std::size_t>(y) * o.width + x) * 3];
                int m = 0, s = 0;
                for (int c = 0; c < 3; ++c) {
                    const int d = std::abs(p[c] + 255 - p[3] - q[c]);
                    m = std::max(m, d);
                    s += d;
                }
                if (m < best_max || (m == best_max && s < best_sum)) {
                    best_max = m;
                    best_sum = s;
                }
            }
            bad += best_max > 48;
            sum += static_cast<std::uint64_t>(best_sum);
        }
    }
    const double pixels = static_cast<double>(width) * height;
    f.over_48 = static_cast<double>(bad) / pixels;
    f.mean_abs = static_cast<double>(sum) / (pixels * 3);
    return f;
}

struct PageCase {
    const char* name;
    // Tiles are resampled bilinearly at the cell's sub-pixel phase, so
    // their edges soften by up to a pixel where the references draw each
    // cell on the device grid: a looser bound.
    bool tiling;
    std::string resources;
    std::string content;
    std::vector<std::pair<std::uint32_t, std::string>> objects;
    std::vector<std::tuple<std::uint32_t, std::string, std::string>> streams;
};

std::string page_pdf(const PageCase& c) {
    testing::PdfFixture pdf;
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 144 144] /Contents 4 0 R "
                   "/Resources " +
                       c.resources + " >>")
        .stream(4, "", c.content);
    for (const auto& [num, body] : c.objects) pdf.object(num, body);
    for (const auto& [num, entries, data] : c.streams) pdf.stream(num, entries, data);
    pdf.trailer("/Root 1 0 R");
    return pdf.build();
}

std::vector<PageCase> page_cases() {
    std::vector<PageCase> cases;
    cases.push_back({"sh-axial-native",
                     false,
                     "<< /Shading << /S 5 0 R >> >>",
                     "q 1 0 0 1 10 10 cm /S sh Q",
                     {{5, "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 120 40] /Extend "
                          "[true true] /Function " +
                              red_blue + " >>"}},
                     {}});
    cases.push_back({"sh-radial-native",
                     false,
                     "<< /Shading << /S 5 0 R >> >>",
                     "q 20 20 100 100 re W n /S sh Q",
                     {{5, "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [50 60 0 80 70 60] "
                          "/Extend [true true] /Function " +
                              red_blue + " >>"}},
                     {}});
    cases.push_back(
        {"pattern-axial-bbox-background",
         false,
         "<< /Pattern << /P 6 0 R >> >>",
         "/Pattern cs /P scn 10 10 124 124 re f",
         {{5, "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [40 0 100 0] /BBox [20 20 130 "
              "110] /Background [0.2 0.8 0.3] /Function " +
                  red_blue + " >>"},
          {6, "<< /PatternType 2 /Shading 5 0 R /Matrix [1 0 0 1 0 5] >>"}},
         {}});
    cases.push_back({"pattern-radial-multiply",
                     false,
                     "<< /Pattern << /P 6 0 R >> /ExtGState << /G << /BM /Multiply >> >> >>",
                     "0.9 0.9 0.5 rg 0 0 144 72 re f /G gs /Pattern cs /P scn 10 10 124 124 re f",
                     {{5, "<< /ShadingType 3 /ColorSpace /DeviceGray /Coords [72 72 0 72 72 60] "
                          "/Extend [false false] /Function << /FunctionType 2 /Domain [0 1] /C0 "
                          "[0] /C1 [1] /N 1 >> >>"},
                      {6, "<< /PatternType 2 /Shading 5 0 R >>"}},
                     {}});
    cases.push_back({"tiling-coloured",
                     true,
                     "<< /Pattern << /P 6 0 R >> >>",
                     "/Pattern cs /P scn 8 8 128 128 re f",
                     {},
                     {{6,
                       "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 20 20] /XStep 24 "
                       "/YStep 24 /Matrix [1 0 0 1 3 3] /Resources << >>",
                       "1 0 0 rg 0 0 10 10 re f 0 0 1 rg 10 10 10 10 re f 0 0.6 0 RG 2 w 0 20 m "
                       "20 0 l S"}}});
    cases.push_back({"tiling-uncoloured-rotated",
                     true,
                     "<< /Pattern << /P 6 0 R >> /ColorSpace << /C [/Pattern /DeviceRGB] >> >>",
                     "/C cs 0.8 0.2 0.1 /P scn 8 8 128 128 re f",
                     {},
                     {{6,
                       "/PatternType 1 /PaintType 2 /TilingType 1 /BBox [0 0 16 16] /XStep 16 "
                       "/YStep 16 /Matrix [0.866 0.5 -0.5 0.866 0 0] /Resources << >>",
                       "0 0 m 8 16 l 16 0 l f"}}});
    cases.push_back({"tiling-sparse-single",
                     true,
                     "<< /Pattern << /P 6 0 R >> >>",
                     "/Pattern cs /P scn 20 20 100 100 re f",
                     {},
                     {{6,
                       "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 144 144] /XStep 5000 "
                       "/YStep 5000 /Resources << >>",
                       "0 0 1 rg 30 30 60 40 re f 1 0 0 rg 60 60 m 110 90 l 80 120 l f"}}});
    cases.push_back({"sh-translucent-function",
                     false,
                     "<< /Shading << /S 5 0 R >> /ExtGState << /G << /ca 0.5 >> >> >>",
                     "0 0 1 rg 0 0 72 144 re f /G gs 20 20 100 100 re W n /S sh",
                     {{5, "<< /ShadingType 1 /ColorSpace /DeviceRGB /Domain [0 1 0 1] /Matrix "
                          "[144 0 0 144 0 0] /Function << /FunctionType 2 /Domain [0 1] /C0 [1 1 "
                          "0] /C1 [1 0 0] /N 1 >> >>"}},
                     {}});
    cases.push_back({"tiling-translucent",
                     true,
                     "<< /Pattern << /P 6 0 R >> /ExtGState << /G << /ca 0.5 >> >> >>",
                     "0 0 1 rg 0 0 72 144 re f /G gs /Pattern cs /P scn 8 8 128 128 re f",
                     {},
                     {{6,
                       "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 24 24] /XStep 24 "
                       "/YStep 24 /Resources << >>",
                       "1 0 0 rg 0 0 12 24 re f"}}});
    cases.push_back({"tiling-cell-sh",
                     true,
                     "<< /Pattern << /P 6 0 R >> >>",
                     "q 40 40 80 80 re W n /Pattern cs /P scn 40 40 80 80 re f Q",
                     {{5, "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 24 0] /Extend "
                          "[true true] /Function " +
                              red_blue + " >>"}},
                     {{6,
                       "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 24 24] /XStep 24 "
                       "/YStep 24 /Resources << /Shading << /S 5 0 R >> >>",
                       "/S sh"}}});
    return cases;
}

// Our render of the case and the references' (none when they could not be
// made), with the fidelity printed and checked against the bounds of its
// kind.
struct PageRenders {
    std::vector<std::uint8_t> ours;
    std::vector<Rgb8> oracles;
};

std::optional<PageRenders> check_against_references(const PageCase& c) {
    const std::string pdf = page_pdf(c);
    int w = 0, h = 0;
    PageRenders out{render(pdf, w, h), oracle_renders(pdf)};
    if (w != 300 || h != 300 || out.oracles.size() != 2) {
        ADD_FAILURE() << "render size " << w << " x " << h << ", " << out.oracles.size()
                      << " references";
        return std::nullopt;
    }
    const Fidelity f = compare(out.ours, w, h, out.oracles);
    if (const char* dump = std::getenv("QUILLERY_PATTERN_DUMP")) {
        std::string ppm = "P6 300 300 255\n";
        for (std::size_t i = 0; i < out.ours.size(); i += 4)
            for (int k = 0; k < 3; ++k)
                ppm.push_back(static_cast<char>(out.ours[i + k] + 255 - out.ours[i + 3]));
        testing::write_file(std::string(dump) + "/" + c.name + ".ppm", ppm);
        testing::write_file(std::string(dump) + "/" + c.name + ".pdf", pdf);
    }
    std::printf("[fidelity] %-30s over48=%.4f%% mean=%.3f\n", c.name, f.over_48 * 100, f.mean_abs);
    EXPECT_LE(f.over_48, c.tiling ? 0.08 : 0.01);
    EXPECT_LE(f.mean_abs, c.tiling ? 8.0 : 3.0);
    return out;
}

TEST(PatternPaintOracle, PagesMatchTheReferenceRenderers) {
    if (!testing::tool_available("mutool") || !testing::tool_available("pdftoppm"))
        GTEST_SKIP() << "oracles missing";
    for (const PageCase& c : page_cases()) {
        SCOPED_TRACE(c.name);
        check_against_references(c);
    }
}

// Pixels visibly painted (over white): ours premultiplied RGBA, a reference
// RGB.
std::size_t painted_pixels(const std::vector<std::uint8_t>& rgba) {
    std::size_t n = 0;
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4)
        for (int k = 0; k < 3; ++k)
            if (rgba[i + k] + 255 - rgba[i + 3] < 224) {
                ++n;
                break;
            }
    return n;
}
std::size_t painted_pixels(const Rgb8& rgb) {
    std::size_t n = 0;
    for (std::size_t i = 0; i + 2 < rgb.rgb.size(); i += 3)
        if (std::min({rgb.rgb[i], rgb.rgb[i + 1], rgb.rgb[i + 2]}) < 224) ++n;
    return n;
}

TEST(PatternPaintOracle, CellsUsingShUnderAClipArePainted) {
    // The cell is drawn into a tile with a device space of its own: sh in
    // the cell, in a glyph or a soft mask the cell draws, covers the tile,
    // however far the page's clip lies from the tile's origin.
    if (!testing::tool_available("mutool") || !testing::tool_available("pdftoppm"))
        GTEST_SKIP() << "oracles missing";
    const std::string gradient = "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 24 0] "
                                 "/Extend [true true] /Function " +
                                 red_blue + " >>";
    const std::string pattern =
        "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 24 24] /XStep 24 /YStep 24 ";
    std::vector<PageCase> cases;
    cases.push_back({"cell-sh-scaled-clip-in-cell",
                     true,
                     "<< /Pattern << /P 6 0 R >> >>",
                     "q 70 80 60 50 re W n /Pattern cs /P scn 0 0 144 144 re f Q",
                     {{5, gradient}},
                     {{6,
                       pattern + "/Matrix [1.5 0 0 1.5 5 7] /Resources << /Shading << /S 5 0 R "
                                 ">> >>",
                       "q 0 0 12 24 re W n /S sh Q 0 0.6 0 rg 12 0 12 6 re f"}}});
    cases.push_back(
        {"cell-sh-in-type3-glyph",
         true,
         "<< /Pattern << /P 6 0 R >> >>",
         "q 90 20 40 100 re W n /Pattern cs /P scn 90 20 40 100 re f Q",
         {{5, gradient},
          {7, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [1 0 0 "
              "1 0 0] /CharProcs << /a 8 0 R >> /Encoding << /Differences [97 /a] >> "
              "/FirstChar 97 /LastChar 97 /Widths [1] /Resources << /Shading << /S 5 "
              "0 R >> >> >>"}},
         {{6, pattern + "/Resources << /Font << /T3 7 0 R >> >>", "BT /T3 1 Tf (a) Tj ET"},
          {8, "", "1 0 d0 0 0 12 24 re W n /S sh"}}});
    cases.push_back({"cell-sh-in-soft-mask",
                     true,
                     "<< /Pattern << /P 6 0 R >> >>",
                     "q 20 90 100 30 re W n /Pattern cs /P scn 20 90 100 30 re f Q",
                     {{5, "<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 24 0] /Extend "
                          "[true true] /Function << /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] "
                          "/N 1 >> >>"}},
                     {{6,
                       pattern + "/Resources << /ExtGState << /G << /SMask << /S /Luminosity /G "
                                 "7 0 R >> >> >> >>",
                       "/G gs 0 0 1 rg 0 0 24 24 re f"},
                      {7,
                       "/Subtype /Form /BBox [0 0 24 24] /Group << /S /Transparency /CS "
                       "/DeviceGray >> /Resources << /Shading << /S 5 0 R >> >>",
                       "/S sh"}}});
    for (const PageCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto renders = check_against_references(c);
        if (!renders) continue;
        // Not blank: about as much painted as the references show.
        const std::size_t reference = painted_pixels(renders->oracles[0]);
        EXPECT_GT(reference, 1000u);
        EXPECT_GE(painted_pixels(renders->ours), reference * 9 / 10);
    }
}

} // namespace
} // namespace quillery::raster
