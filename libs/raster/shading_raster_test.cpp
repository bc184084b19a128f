#include "raster/shading_raster.hpp"

#include <cmath>
#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "base/bytes.hpp"
#include "graphics/budgets.hpp"
#include "testing/pdf_fixture.hpp"
#include "testing/tools.hpp"

namespace quillery::raster {

using graphics::mesh_triangle_budget;
using graphics::object_id;
using graphics::parse_function;
using graphics::parse_shading;
using graphics::reset_thread_budgets;
using graphics::thread_budgets;
namespace {

// Big-endian bit fields, as mesh streams hold them.
class Bits {
public:
    Bits& put(std::uint32_t v, int bits) {
        for (int k = bits - 1; k >= 0; --k) {
            acc_ = (acc_ << 1) | ((v >> k) & 1u);
            if (++n_ == 8) flush();
        }
        return *this;
    }
    Bits& align() {
        while (n_ != 0) put(0, 1);
        return *this;
    }
    std::string bytes() {
        align();
        return out_;
    }

private:
    void flush() {
        out_.push_back(static_cast<char>(acc_ & 0xff));
        acc_ = 0;
        n_ = 0;
    }
    std::string out_;
    std::uint32_t acc_ = 0;
    int n_ = 0;
};

// Mesh vertices with 8-bit flags, 16-bit coordinates over [0, 144] and 8-bit
// colour values over [0, 1].
struct MeshWriter {
    Bits bits;
    int flag_bits = 8;
    int coordinate_bits = 16;
    int component_bits = 8;

    MeshWriter& flag(int f) {
        bits.put(static_cast<std::uint32_t>(f), flag_bits);
        return *this;
    }
    MeshWriter& point(double x, double y) {
        const double max = std::ldexp(1.0, coordinate_bits) - 1;
        bits.put(static_cast<std::uint32_t>(std::lround(x / 144 * max)), coordinate_bits);
        bits.put(static_cast<std::uint32_t>(std::lround(y / 144 * max)), coordinate_bits);
        return *this;
    }
    MeshWriter& color(std::initializer_list<double> c) {
        const double max = std::ldexp(1.0, component_bits) - 1;
        for (double v : c)
            bits.put(static_cast<std::uint32_t>(std::lround(v * max)), component_bits);
        return *this;
    }
    MeshWriter& align() {
        bits.align();
        return *this;
    }
};

// Packed sizes that leave vertices and patches off byte boundaries.
MeshWriter packed() {
    MeshWriter m;
    m.flag_bits = 2;
    m.coordinate_bits = 12;
    m.component_bits = 4;
    return m;
}
constexpr const char* packed_bits = "/BitsPerCoordinate 12 /BitsPerComponent 4 /BitsPerFlag 2";

constexpr const char* rgb_decode = "/Decode [0 144 0 144 0 1 0 1 0 1]";
constexpr const char* mesh_bits = "/BitsPerCoordinate 16 /BitsPerComponent 8 /BitsPerFlag 8";

// A one-page document, 144 pt square, whose content paints shading 5 (object
// 6 and up free for functions).
struct ShadingPage {
    std::string shading;      // object 5: a dictionary ...
    std::string mesh_entries; // ... or a stream's entries with ...
    std::string mesh_data;    // ... its data
    std::string content = "/Sh0 sh";
    std::vector<std::pair<std::uint32_t, std::string>> extra;
    // Stream objects: number, entries, data.
    std::vector<std::tuple<std::uint32_t, std::string, std::string>> extra_streams;

    std::string build() const {
        testing::PdfFixture pdf;
        pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
            .object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
            .object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 144 144] /Contents 4 0 R "
                       "/Resources << /Shading << /Sh0 5 0 R >> >> >>")
            .stream(4, "", content);
        if (mesh_entries.empty())
            pdf.object(5, shading);
        else
            pdf.stream(5, mesh_entries, mesh_data);
        for (const auto& [num, body] : extra) pdf.object(num, body);
        for (const auto& [num, entries, data] : extra_streams) pdf.stream(num, entries, data);
        pdf.trailer("/Root 1 0 R");
        return pdf.build();
    }
};

cos::Document open(const std::string& bytes) {
    auto doc = cos::Document::open(base::share(base::to_vector(bytes)));
    EXPECT_TRUE(doc);
    return doc ? std::move(*doc) : cos::Document::new_empty();
}

SharedShading shading_of(const cos::Document& doc) {
    const cos::SharedObject object = doc.get(5);
    if (!object) return nullptr;
    auto s = parse_shading(doc, *object, object_id(doc, cos::ObjRef{5, 0}));
    EXPECT_TRUE(s) << (s ? "" : s.error().text());
    return s ? *s : nullptr;
}

constexpr int page_pixels = 300; // 144 pt at 150 dpi
const Matrix page_to_device{150.0 / 72, 0, 0, -150.0 / 72, 0, 300};

struct Rgb8 {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
};

// A binary PPM (P6, maxval 255).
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

// The page rendered by both oracles at 150 dpi.
std::vector<Rgb8> oracle_renders(const std::string& pdf) {
    testing::TempDir dir;
    testing::write_file(dir / "page.pdf", pdf);
    std::vector<Rgb8> out;
    const auto mu = testing::run_tool({"mutool", "draw", "-q", "-r", "150", "-o",
                                       (dir / "mu.ppm").string(), (dir / "page.pdf").string()});
    if (mu.exit_code == 0)
        if (auto img = read_ppm(testing::read_file(dir / "mu.ppm"))) out.push_back(*img);
    const auto pp = testing::run_tool({"pdftoppm", "-r", "150", "-singlefile",
                                       (dir / "page.pdf").string(), (dir / "pp").string()});
    if (pp.exit_code == 0)
        if (auto img = read_ppm(testing::read_file(dir / "pp.ppm"))) out.push_back(*img);
    return out;
}

struct Fidelity {
    double over_48 = 1;    // share of pixels off by more than 48 in a channel
    double mean_abs = 255; // mean absolute channel difference
};

// Our image over white against the nearer oracle pixel by pixel.
Fidelity compare(const ShadingImage& ours, const std::vector<Rgb8>& oracles) {
    Fidelity f;
    if (oracles.empty()) return f;
    std::uint64_t bad = 0, sum = 0, count = 0;
    for (int y = 0; y < ours.height; ++y) {
        for (int x = 0; x < ours.width; ++x) {
            const std::uint8_t* p = &ours.rgba[(static_cast<std::size_t>(y) * ours.width + x) * 4];
            const int mine[3] = {p[0] + 255 - p[3], p[1] + 255 - p[3], p[2] + 255 - p[3]};
            int best_max = 256, best_sum = 0;
            for (const Rgb8& o : oracles) {
                if (x >= o.width || y >= o.height) continue;
                const std::uint8_t* q = &o.rgb[(static_cast<std::size_t>(y) * o.width + x) * 3];
                int m = 0, s = 0;
                for (int c = 0; c < 3; ++c) {
                    const int d = std::abs(mine[c] - q[c]);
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
            count += 3;
        }
    }
    const double pixels = static_cast<double>(ours.width) * ours.height;
    f.over_48 = static_cast<double>(bad) / pixels;
    f.mean_abs = static_cast<double>(sum) / static_cast<double>(count);
    return f;
}

struct OracleCase {
    const char* name;
    ShadingPage page;
};

std::vector<OracleCase> oracle_cases() {
    const std::string red_blue = "<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >>";
    std::vector<OracleCase> cases;
    {
        ShadingPage p;
        p.shading = "<< /ShadingType 1 /ColorSpace /DeviceRGB /Domain [0 1 0 1] "
                    "/Matrix [100 20 -20 100 30 10] /Function 6 0 R >>";
        // r = x, g = y, b = 0.5.
        p.extra_streams.push_back(
            {6, "/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1]", "{ 0.5 }"});
        cases.push_back({"function", p});
    }
    {
        ShadingPage p;
        p.shading = "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [20 30 120 100] "
                    "/Extend [true true] /Function 6 0 R >>";
        p.extra.push_back({6, "<< /FunctionType 3 /Domain [0 1] /Bounds [0.5] /Encode [0 1 0 1] "
                              "/Functions [" +
                                  red_blue +
                                  " << /FunctionType 2 /Domain [0 1] /C0 [0 1 0] /C1 [1 1 0] "
                                  "/N 2 >>] >>"});
        cases.push_back({"axial", p});
    }
    {
        ShadingPage p;
        p.shading = "<< /ShadingType 2 /ColorSpace /DeviceCMYK /Coords [30 0 110 0] "
                    "/Function << /FunctionType 2 /Domain [0 1] /C0 [0 0.2 0.8 0] "
                    "/C1 [0.9 0 0 0.1] /N 1 >> >>";
        cases.push_back({"axial-no-extend", p});
    }
    {
        ShadingPage p;
        p.shading = "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [60 60 5 80 75 55] "
                    "/Extend [true true] /Function " +
                    red_blue + " >>";
        cases.push_back({"radial", p});
    }
    {
        ShadingPage p;
        p.shading = "<< /ShadingType 3 /ColorSpace /DeviceGray /Coords [40 40 30 100 90 20] "
                    "/Extend [false true] /Function << /FunctionType 2 /Domain [0 1] /C0 [0.1] "
                    "/C1 [0.9] /N 1.5 >> >>";
        cases.push_back({"radial-cone", p});
    }
    {
        ShadingPage p;
        MeshWriter m;
        m.flag(0).point(10, 10).color({1, 0, 0});
        m.flag(0).point(130, 20).color({0, 1, 0});
        m.flag(0).point(40, 130).color({0, 0, 1});
        m.flag(1).point(135, 120).color({1, 1, 0});
        p.mesh_entries =
            std::string("/ShadingType 4 /ColorSpace /DeviceRGB ") + mesh_bits + " " + rgb_decode;
        p.mesh_data = m.bits.bytes();
        cases.push_back({"free-form", p});
    }
    {
        ShadingPage p;
        MeshWriter m;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                m.point(10 + c * 60 + r * 5, 10 + r * 60 + c * 3)
                    .color({c / 2.0, r / 2.0, (r + c) % 2 ? 1.0 : 0.2});
        p.mesh_entries = std::string("/ShadingType 5 /ColorSpace /DeviceRGB /VerticesPerRow 3 "
                                     "/BitsPerCoordinate 16 /BitsPerComponent 8 ") +
                         rgb_decode;
        p.mesh_data = m.bits.bytes();
        cases.push_back({"lattice", p});
    }
    {
        ShadingPage p;
        MeshWriter m;
        // p00 p01 p02 p03 p13 p23 p33 p32 p31 p30 p20 p10, colours at the
        // corners p00, p03, p33, p30.
        m.flag(0)
            .point(10, 10)
            .point(0, 50)
            .point(30, 90)
            .point(15, 130)
            .point(60, 110)
            .point(90, 140)
            .point(130, 125)
            .point(110, 90)
            .point(140, 50)
            .point(125, 15)
            .point(80, 40)
            .point(50, 0)
            .color({1, 0, 0})
            .color({0, 1, 0})
            .color({0, 0, 1})
            .color({1, 1, 0});
        p.mesh_entries =
            std::string("/ShadingType 6 /ColorSpace /DeviceRGB ") + mesh_bits + " " + rgb_decode;
        p.mesh_data = m.bits.bytes();
        cases.push_back({"coons", p});
    }
    {
        ShadingPage p;
        MeshWriter m;
        m.flag(0)
            .point(10, 10)
            .point(10, 50)
            .point(10, 90)
            .point(10, 130)
            .point(50, 130)
            .point(90, 130)
            .point(130, 130)
            .point(130, 90)
            .point(130, 50)
            .point(130, 10)
            .point(90, 10)
            .point(50, 10)
            .point(80, 90)  // p11
            .point(30, 100) // p12
            .point(60, 40)  // p22
            .point(110, 60) // p21
            .color({0.2, 0.3, 0.9})
            .color({0.9, 0.1, 0.1})
            .color({0.1, 0.9, 0.2})
            .color({1, 1, 1});
        p.mesh_entries =
            std::string("/ShadingType 7 /ColorSpace /DeviceRGB ") + mesh_bits + " " + rgb_decode;
        p.mesh_data = m.bits.bytes();
        cases.push_back({"tensor", p});
    }
    {
        ShadingPage p;
        MeshWriter m;
        m.flag(0).point(5, 5).color({0});
        m.flag(0).point(140, 10).color({0.5});
        m.flag(0).point(70, 140).color({1});
        p.mesh_entries = std::string("/ShadingType 4 /ColorSpace /DeviceRGB ") + mesh_bits +
                         " /Decode [0 144 0 144 0 1] /Function 6 0 R";
        p.mesh_data = m.bits.bytes();
        p.extra.push_back({6, "<< /FunctionType 3 /Domain [0 1] /Bounds [0.5] /Encode [0 1 0 1] "
                              "/Functions [" +
                                  red_blue + " " + red_blue + "] >>"});
        cases.push_back({"free-form-function", p});
    }
    {
        // Each vertex of a free-form mesh starts on a byte boundary.
        ShadingPage p;
        MeshWriter m = packed();
        m.flag(0).point(10, 10).color({1, 0, 0}).align();
        m.flag(0).point(130, 20).color({0, 1, 0}).align();
        m.flag(0).point(40, 130).color({0, 0, 1}).align();
        m.flag(2).point(120, 135).color({1, 1, 0}).align();
        p.mesh_entries =
            std::string("/ShadingType 4 /ColorSpace /DeviceRGB ") + packed_bits + " " + rgb_decode;
        p.mesh_data = m.bits.bytes();
        cases.push_back({"free-form-packed", p});
    }
    {
        // Lattice vertices follow each other without padding.
        ShadingPage p;
        MeshWriter m = packed();
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 3; ++c)
                m.point(10 + c * 60, 10 + r * 120).color({c / 2.0, r * 1.0, 0.4});
        p.mesh_entries = std::string("/ShadingType 5 /ColorSpace /DeviceRGB /VerticesPerRow 3 "
                                     "/BitsPerCoordinate 12 /BitsPerComponent 4 ") +
                         rgb_decode;
        p.mesh_data = m.bits.bytes();
        cases.push_back({"lattice-packed", p});
    }
    {
        // Each patch starts on a byte boundary; the second shares an edge.
        ShadingPage p;
        MeshWriter m = packed();
        m.flag(0);
        for (const auto& [x, y] : std::initializer_list<std::pair<double, double>>{{10, 10},
                                                                                   {10, 30},
                                                                                   {10, 50},
                                                                                   {10, 70},
                                                                                   {30, 75},
                                                                                   {50, 65},
                                                                                   {70, 70},
                                                                                   {72, 50},
                                                                                   {68, 30},
                                                                                   {70, 10},
                                                                                   {50, 5},
                                                                                   {30, 15}})
            m.point(x, y);
        m.color({1, 0, 0}).color({0, 1, 0}).color({0, 0, 1}).color({1, 1, 1}).align();
        m.flag(2);
        for (const auto& [x, y] : std::initializer_list<std::pair<double, double>>{{90, 10},
                                                                                   {110, 10},
                                                                                   {130, 10},
                                                                                   {130, 30},
                                                                                   {130, 50},
                                                                                   {130, 70},
                                                                                   {110, 70},
                                                                                   {90, 70}})
            m.point(x, y);
        m.color({0, 0, 0}).color({1, 0, 1}).align();
        p.mesh_entries =
            std::string("/ShadingType 6 /ColorSpace /DeviceRGB ") + packed_bits + " " + rgb_decode;
        p.mesh_data = m.bits.bytes();
        cases.push_back({"coons-packed", p});
    }
    return cases;
}

TEST(ShadingRasterOracle, EveryTypeMatchesTheReferenceRenderers) {
    if (!testing::tool_available("mutool") || !testing::tool_available("pdftoppm"))
        GTEST_SKIP() << "oracles missing";
    for (OracleCase c : oracle_cases()) {
        SCOPED_TRACE(c.name);
        const std::string pdf = c.page.build();
        const cos::Document doc = open(pdf);
        const SharedShading shading = shading_of(doc);
        ASSERT_TRUE(shading);
        reset_thread_budgets();
        const Rect box{0, 0, page_pixels, page_pixels};
        const auto encoded = DeviceShading::encode(shading, page_to_device, box, false);
        ASSERT_TRUE(encoded);
        const auto image = encoded->sample(0, 0, page_pixels, page_pixels, 1, nullptr);
        ASSERT_TRUE(image);
        const auto oracles = oracle_renders(pdf);
        ASSERT_EQ(oracles.size(), 2u);
        const Fidelity f = compare(*image, oracles);
        std::printf("[fidelity] %-20s over48=%.4f%% mean=%.3f\n", c.name, f.over_48 * 100,
                    f.mean_abs);
        EXPECT_LE(f.over_48, 0.01);
        EXPECT_LE(f.mean_abs, 3.0);
    }
}

// ---- Without oracles ----

struct Prepared {
    cos::Document doc;
    SharedShading shading;
};

Prepared prepared(const ShadingPage& page) {
    Prepared p{open(page.build()), nullptr};
    p.shading = shading_of(p.doc);
    return p;
}

ShadingPage axial(std::string extend, std::string more = "") {
    ShadingPage p;
    p.shading = "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 100 0] /Extend " + extend +
                " /Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> " +
                more + ">>";
    return p;
}

TEST(ShadingRaster, ExtendFlagsDecideWhatLiesBeyondTheEnds) {
    struct Case {
        const char* extend;
        bool before;
        bool after;
    };
    for (const Case c : {Case{"[false false]", false, false}, Case{"[true false]", true, false},
                         Case{"[false true]", false, true}, Case{"[true true]", true, true}}) {
        SCOPED_TRACE(c.extend);
        const Prepared p = prepared(axial(c.extend));
        const auto e = DeviceShading::encode(p.shading, Matrix{}, Rect{-50, -10, 150, 10}, false);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->color_at({-20, 0}).has_value(), c.before);
        EXPECT_EQ(e->color_at({120, 0}).has_value(), c.after);
        const auto mid = e->color_at({50, 3});
        ASSERT_TRUE(mid);
        EXPECT_NEAR(mid->r, 0.5, 0.01);
        EXPECT_NEAR(mid->b, 0.5, 0.01);
        if (c.before) {
            EXPECT_NEAR(e->color_at({-20, 0})->r, 1, 1e-6);
        }
    }
}

TEST(ShadingRaster, BackgroundFillsWhereTheShadingPaintsNothingOnlyWhenAsked) {
    const Prepared p = prepared(axial("[false false]", "/Background [0 1 0]"));
    const Rect box{-50, -10, 150, 10};
    const auto with = DeviceShading::encode(p.shading, Matrix{}, box, true);
    const auto without = DeviceShading::encode(p.shading, Matrix{}, box, false);
    ASSERT_TRUE(with && without);
    const auto c = with->color_at({-20, 0});
    ASSERT_TRUE(c);
    EXPECT_EQ(*c, (Rgba{0, 1, 0, 1}));
    EXPECT_FALSE(without->color_at({-20, 0}));
    // Sampled: the left pixels take the background, opaque.
    const auto image = with->sample(-50, -1, 20, 2, 1, nullptr);
    ASSERT_TRUE(image);
    EXPECT_FALSE(image->translucent);
    EXPECT_EQ(image->rgba[0], 0);
    EXPECT_EQ(image->rgba[1], 255);
    const auto bare = without->sample(-50, -1, 20, 2, 1, nullptr);
    ASSERT_TRUE(bare);
    EXPECT_TRUE(bare->translucent);
    EXPECT_EQ(bare->rgba[3], 0);
}

TEST(ShadingRaster, BBoxIsMappedToDeviceSpace) {
    const Prepared p = prepared(axial("[true true]", "/BBox [10 20 30 5]"));
    const Matrix m{2, 0, 0, -2, 100, 200};
    const auto e = DeviceShading::encode(p.shading, m, Rect{0, 0, 400, 400}, false);
    ASSERT_TRUE(e);
    ASSERT_TRUE(e->own_box());
    EXPECT_EQ(*e->own_box(), (Rect{120, 160, 160, 190}));
    const Prepared none = prepared(axial("[true true]"));
    EXPECT_FALSE(DeviceShading::encode(none.shading, m, Rect{0, 0, 1, 1}, false)->own_box());
}

TEST(ShadingRaster, SingularMatricesCannotBeEncoded) {
    const Prepared p = prepared(axial("[true true]"));
    for (const Matrix m : {Matrix{0, 0, 0, 0, 0, 0}, Matrix{1, 2, 2, 4, 0, 0},
                           Matrix{NAN, 0, 0, 1, 0, 0}, Matrix{1e-7, 0, 0, 1e-7, 0, 0}})
        EXPECT_FALSE(DeviceShading::encode(p.shading, m, Rect{0, 0, 10, 10}, false));
}

TEST(ShadingRaster, OpacityAndTransferAreAppliedBeforePremultiplying) {
    ShadingPage page;
    page.shading = "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 100 0] /Extend [true "
                   "true] /Function << /FunctionType 2 /Domain [0 1] /C0 [1 0.5 0] /C1 [1 0.5 0] "
                   "/N 1 >> >>";
    const Prepared p = prepared(page);
    const auto e = DeviceShading::encode(p.shading, Matrix{}, Rect{0, 0, 4, 4}, false);
    ASSERT_TRUE(e);
    const auto half = e->sample(0, 0, 2, 2, 0.5f, nullptr);
    ASSERT_TRUE(half);
    EXPECT_TRUE(half->translucent);
    // r = trunc(1 × 0.5 × 255 + 0.5) = 128, g = trunc(0.5 × 0.5 × 255 + 0.5) = 64.
    EXPECT_EQ(half->rgba[0], 128);
    EXPECT_EQ(half->rgba[1], 64);
    EXPECT_EQ(half->rgba[2], 0);
    EXPECT_EQ(half->rgba[3], 128);

    // An inverting transfer function.
    const std::string fn_pdf = [] {
        testing::PdfFixture f;
        f.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
            .object(2, "<< /Type /Pages /Kids [] /Count 0 >>")
            .object(3, "<< /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >>")
            .trailer("/Root 1 0 R");
        return f.build();
    }();
    const cos::Document fdoc = open(fn_pdf);
    auto fn = parse_function(fdoc, cos::Object(cos::ObjRef{3, 0}));
    ASSERT_TRUE(fn);
    Transfer transfer;
    transfer.functions.push_back(*fn);
    const auto opaque = e->sample(0, 0, 2, 2, 1, &transfer);
    ASSERT_TRUE(opaque);
    EXPECT_FALSE(opaque->translucent);
    EXPECT_EQ(opaque->rgba[0], 0);
    EXPECT_NEAR(opaque->rgba[1], 128, 1); // the transfer is tabled
    EXPECT_EQ(opaque->rgba[2], 255);
    EXPECT_EQ(apply_transfer(transfer, Rgba{0.25f, 1, 0, 0.5f}), (Rgba{0.75f, 0, 1, 0.5f}));
}

TEST(ShadingRaster, NativeGradientsOnlyWhereThePadShowsNothingWrong) {
    {
        const Prepared p = prepared(axial("[true true]"));
        const auto e = DeviceShading::encode(p.shading, Matrix{}, Rect{0, 0, 10, 10}, false);
        const auto g = e->native_gradient(Rect{-100, -100, 300, 100});
        ASSERT_TRUE(g);
        EXPECT_EQ(g->kind, NativeGradient::Kind::Linear);
        // A linear function in RGB needs only its two ends.
        ASSERT_EQ(g->stops.size(), 2u);
        EXPECT_EQ(g->stops[0], (ShadingStop{0, Rgba{1, 0, 0, 1}}));
        EXPECT_EQ(g->stops[1], (ShadingStop{1, Rgba{0, 0, 1, 1}}));
    }
    {
        // Without extension: native only while the box lies between the ends.
        const Prepared p = prepared(axial("[false false]"));
        const auto e = DeviceShading::encode(p.shading, Matrix{}, Rect{0, 0, 10, 10}, false);
        EXPECT_TRUE(e->native_gradient(Rect{0, -50, 100, 50}));
        EXPECT_FALSE(e->native_gradient(Rect{-1, -50, 100, 50}));
        EXPECT_FALSE(e->native_gradient(Rect{0, -50, 101, 50}));
    }
    {
        // A curved function needs more stops, each within half a level.
        ShadingPage page = axial("[true true]");
        page.shading = "<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 100 0] /Extend "
                       "[true true] /Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] "
                       "/N 3 >> >>";
        const Prepared p = prepared(page);
        const auto e =
            DeviceShading::encode(p.shading, Matrix{4, 0, 0, 4, 0, 0}, Rect{0, 0, 10, 10}, false);
        const auto g = e->native_gradient(Rect{0, 0, 400, 10});
        ASSERT_TRUE(g);
        EXPECT_GT(g->stops.size(), 8u);
        for (double s = 0; s <= 1; s += 0.01) {
            std::size_t k = 1;
            while (k + 1 < g->stops.size() && g->stops[k].offset < s) ++k;
            const ShadingStop& a = g->stops[k - 1];
            const ShadingStop& b = g->stops[k];
            const double f = (s - a.offset) / (b.offset - a.offset);
            EXPECT_NEAR(a.color.r + f * (b.color.r - a.color.r), std::pow(s, 3), 1.0 / 255);
        }
    }
    {
        ShadingPage radial;
        radial.shading = "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [0 0 0 0 0 50] "
                         "/Extend [true true] /Background [1 1 1] /Function << /FunctionType 2 "
                         "/Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >>";
        const Prepared p = prepared(radial);
        const auto e = DeviceShading::encode(p.shading, Matrix{}, Rect{0, 0, 10, 10}, false);
        const auto g = e->native_gradient(Rect{0, 0, 10, 10});
        ASSERT_TRUE(g);
        EXPECT_EQ(g->kind, NativeGradient::Kind::Radial);
        // With its Background in use it is sampled.
        const auto bg = DeviceShading::encode(p.shading, Matrix{}, Rect{0, 0, 10, 10}, true);
        EXPECT_FALSE(bg->native_gradient(Rect{0, 0, 10, 10}));
    }
}

TEST(ShadingRaster, RadialShadingFollowsTheLargestCircle) {
    ShadingPage page;
    // Two circles side by side, no extension: the cone between them.
    page.shading = "<< /ShadingType 3 /ColorSpace /DeviceGray /Coords [0 0 10 100 0 10] "
                   "/Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> >>";
    const Prepared p = prepared(page);
    const auto e = DeviceShading::encode(p.shading, Matrix{}, Rect{0, 0, 10, 10}, false);
    ASSERT_TRUE(e);
    EXPECT_FALSE(e->color_at({50, 20}));
    // The largest s whose circle passes through the point: at x = 105 on
    // the axis s = 0.95 (1.15 lies beyond the unextended end).
    EXPECT_NEAR(e->color_at({105, 0})->r, 0.95, 0.005);
    EXPECT_NEAR(e->color_at({50, 5})->r, 0.5 + std::sqrt(75.0) / 100, 0.005);
    EXPECT_FALSE(e->color_at({-15, 0}));
}

ShadingPage coons_page(int patches) {
    ShadingPage p;
    MeshWriter m;
    for (int k = 0; k < patches; ++k) {
        m.flag(0);
        for (int q = 0; q < 12; ++q) m.point(10 + q * 5, 10 + (q % 4) * 20);
        m.color({1, 0, 0}).color({0, 1, 0}).color({0, 0, 1}).color({1, 1, 1});
    }
    p.mesh_entries =
        std::string("/ShadingType 6 /ColorSpace /DeviceRGB ") + mesh_bits + " " + rgb_decode;
    p.mesh_data = m.bits.bytes();
    return p;
}

TEST(ShadingRaster, MeshesStayWithinTheTriangleBudget) {
    const Prepared p = prepared(coons_page(3));
    const Rect box{0, 0, 1000, 1000};
    const Matrix zoom{8, 0, 0, 8, 0, 0};
    const auto e = DeviceShading::encode(p.shading, zoom, box, false);
    ASSERT_TRUE(e);
    const auto count = [&] {
        return e->mesh_triangles(box, [](const MeshTriangle&) { return true; });
    };

    reset_thread_budgets();
    const std::uint64_t full = count();
    EXPECT_EQ(full, 3u * 2 * max_patch_steps * max_patch_steps);
    EXPECT_EQ(thread_budgets().mesh_triangles_left, mesh_triangle_budget - full);

    // A budget that pays for one full patch and a coarser second one.
    thread_budgets().mesh_triangles_left = 2 * 64 * 64 + 200;
    EXPECT_EQ(count(), 2u * 64 * 64 + 2 * 10 * 10);
    EXPECT_EQ(thread_budgets().mesh_triangles_left, 0u);
    EXPECT_EQ(count(), 0u);

    // Patches outside the box cost nothing.
    reset_thread_budgets();
    EXPECT_EQ(
        e->mesh_triangles(Rect{5000, 5000, 6000, 6000}, [](const MeshTriangle&) { return true; }),
        0u);
    EXPECT_EQ(thread_budgets().mesh_triangles_left, mesh_triangle_budget);
    reset_thread_budgets();
}

TEST(ShadingRaster, MeshesOfHugeOverlappingTrianglesStopAtTheirPixelWork) {
    // 15,000 red then 5,000 green triangles, each covering the whole image:
    // the work cap (2^20 pixel tests, about 10,486 triangles of 100 pixels)
    // ends the drawing among the red ones.
    ShadingPage p;
    MeshWriter m;
    for (int k = 0; k < 20'000; ++k) {
        const double g = k < 15'000 ? 0 : 1;
        m.flag(0).point(0, 0).color({1 - g, g, 0});
        m.flag(0).point(144, 0).color({1 - g, g, 0});
        m.flag(0).point(0, 144).color({1 - g, g, 0});
    }
    p.mesh_entries =
        std::string("/ShadingType 4 /ColorSpace /DeviceRGB ") + mesh_bits + " " + rgb_decode;
    p.mesh_data = m.bits.bytes();
    const Prepared prep = prepared(p);
    const auto e = DeviceShading::encode(prep.shading, Matrix{}, Rect{0, 0, 10, 10}, false);
    ASSERT_TRUE(e);
    reset_thread_budgets();
    const auto image = e->sample(0, 0, 10, 10, 1, nullptr);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->rgba[0], 255);
    EXPECT_EQ(image->rgba[1], 0);
    const std::uint64_t charged = mesh_triangle_budget - thread_budgets().mesh_triangles_left;
    EXPECT_EQ(charged, min_mesh_work / 100 + 1);
    reset_thread_budgets();
}

TEST(ShadingRaster, FreeFormFlagsShareEdges) {
    ShadingPage p;
    MeshWriter m;
    m.flag(0).point(0, 0).color({1, 0, 0});
    m.flag(2).point(100, 0).color({1, 0, 0});   // flags of a fresh triangle's
    m.flag(1).point(0, 100).color({1, 0, 0});   // later vertices do not count
    m.flag(1).point(100, 100).color({0, 1, 0}); // (b, c, new)
    m.flag(2).point(50, 140).color({0, 0, 1});  // (a, c, new)
    m.flag(7).point(1, 1).color({0, 0, 0});     // not a flag: the mesh ends
    m.flag(0).point(1, 1).color({0, 0, 0});
    p.mesh_entries =
        std::string("/ShadingType 4 /ColorSpace /DeviceRGB ") + mesh_bits + " " + rgb_decode;
    p.mesh_data = m.bits.bytes();
    const Prepared prep = prepared(p);
    const auto e = DeviceShading::encode(prep.shading, Matrix{}, Rect{0, 0, 200, 200}, false);
    ASSERT_TRUE(e);
    reset_thread_budgets();
    std::vector<MeshTriangle> got;
    e->mesh_triangles(Rect{-10, -10, 200, 200}, [&](const MeshTriangle& t) {
        got.push_back(t);
        return true;
    });
    ASSERT_EQ(got.size(), 3u);
    const auto near = [](Point a, Point b) {
        return std::fabs(a.x - b.x) < 0.01 && std::fabs(a.y - b.y) < 0.01;
    };
    EXPECT_TRUE(near(got[1].p[0], {100, 0}) && near(got[1].p[1], {0, 100}) &&
                near(got[1].p[2], {100, 100}));
    EXPECT_TRUE(near(got[2].p[0], {100, 0}) && near(got[2].p[1], {100, 100}) &&
                near(got[2].p[2], {50, 140}));
    EXPECT_NEAR(got[2].rgb[2].b, 1, 1e-6);
}

TEST(ShadingRaster, UnusableMeshesAndHugeImagesAreRefused) {
    ShadingPage p = coons_page(1);
    // Decode too short for three colour components.
    p.mesh_entries = std::string("/ShadingType 6 /ColorSpace /DeviceRGB ") + mesh_bits +
                     " /Decode [0 144 0 144 0 1]";
    const Prepared prep = prepared(p);
    EXPECT_FALSE(DeviceShading::encode(prep.shading, Matrix{}, Rect{0, 0, 10, 10}, false));

    const Prepared ok = prepared(axial("[true true]"));
    const auto e = DeviceShading::encode(ok.shading, Matrix{}, Rect{0, 0, 10, 10}, false);
    EXPECT_FALSE(e->sample(0, 0, 65535, 65535, 1, nullptr));
    EXPECT_FALSE(e->sample(0, 0, 0, 10, 1, nullptr));
    // Truncated mesh data: the patches read so far are drawn.
    ShadingPage cut = coons_page(2);
    cut.mesh_data.resize(cut.mesh_data.size() - 3);
    const Prepared c = prepared(cut);
    const auto ce = DeviceShading::encode(c.shading, Matrix{}, Rect{0, 0, 200, 200}, false);
    ASSERT_TRUE(ce);
    reset_thread_budgets();
    EXPECT_GT(ce->mesh_triangles(Rect{0, 0, 200, 200}, [](const MeshTriangle&) { return true; }),
              0u);
}

} // namespace
} // namespace quillery::raster
