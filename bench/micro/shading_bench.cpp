// Shading and pattern figures: sampling function, axial and radial shadings
// into 512 × 512 images, cutting and filling a Coons patch mesh, finding
// native gradient stops, and planning tiles.
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cos/document.hpp"
#include "graphics/budgets.hpp"
#include "graphics/shading.hpp"
#include "raster/pattern_paint.hpp"
#include "raster/shading_raster.hpp"

namespace {

using namespace quillery;
using namespace quillery::graphics;
using raster::DeviceShading;

constexpr int side = 512;

// A document whose object 3 is `shading` (a dictionary, or a stream when
// `data` is given).
cos::Document document(const std::string& shading, const std::string& data = {}) {
    std::vector<std::string> bodies{"<< /Type /Catalog /Pages 2 0 R >>",
                                    "<< /Type /Pages /Kids [] /Count 0 >>"};
    bodies.push_back(data.empty() ? shading
                                  : fmt::format("<< {} /Length {} >>\nstream\n{}\nendstream",
                                                shading, data.size(), data));
    std::string file = "%PDF-1.7\n";
    std::string xref = fmt::format("xref\n0 {}\n0000000000 65535 f \n", bodies.size() + 1);
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        xref += fmt::format("{:010} 00000 n \n", file.size());
        file += fmt::format("{} 0 obj\n{}\nendobj\n", i + 1, bodies[i]);
    }
    const std::size_t at = file.size();
    file += xref + fmt::format("trailer\n<< /Size {} /Root 1 0 R >>\nstartxref\n{}\n%%EOF\n",
                               bodies.size() + 1, at);
    return cos::Document::open(base::share(base::to_vector(file))).value();
}

SharedShading shading_of(const cos::Document& doc) {
    return parse_shading(doc, *doc.get(3), object_id(doc, cos::ObjRef{3, 0})).value();
}

const Matrix to_device{side / 100.0, 0, 0, side / 100.0, 0, 0};
const Rect box{0, 0, side, side};

void sample(benchmark::State& state, const std::string& dict, const std::string& data = {}) {
    const cos::Document doc = document(dict, data);
    const SharedShading shading = shading_of(doc);
    for (auto _ : state) {
        reset_thread_budgets();
        const auto encoded = DeviceShading::encode(shading, to_device, box, false);
        auto image = encoded->sample(0, 0, side, side, 1, nullptr);
        benchmark::DoNotOptimize(image);
    }
    state.SetItemsProcessed(state.iterations() * side * side);
}

const std::string red_blue = "<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >>";

void BM_SampleAxial(benchmark::State& state) {
    sample(state, "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [10 10 90 60] /Extend [true "
                  "true] /Function " +
                      red_blue + " >>");
}
BENCHMARK(BM_SampleAxial);

void BM_SampleRadial(benchmark::State& state) {
    sample(state, "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [40 40 5 60 60 50] /Extend "
                  "[true true] /Function " +
                      red_blue + " >>");
}
BENCHMARK(BM_SampleRadial);

void BM_SampleFunctionShading(benchmark::State& state) {
    sample(state, "<< /ShadingType 1 /ColorSpace /DeviceRGB /Domain [0 1 0 1] /Matrix [100 0 0 "
                  "100 0 0] /Function << /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 1 1] "
                  "/N 1 >> >>");
}
BENCHMARK(BM_SampleFunctionShading);

std::string coons_data(int patches) {
    std::string out;
    const auto put16 = [&](double v) {
        const auto q = static_cast<std::uint16_t>(v / 100 * 65535);
        out.push_back(static_cast<char>(q >> 8));
        out.push_back(static_cast<char>(q & 0xff));
    };
    for (int k = 0; k < patches; ++k) {
        const double o = k * 2;
        out.push_back('\0');
        const double pts[12][2] = {{0, 0},     {5, 33},  {-5, 66},  {0, 100}, {33, 95}, {66, 105},
                                   {100, 100}, {95, 66}, {105, 33}, {100, 0}, {66, 5},  {33, -5}};
        for (const auto& p : pts) {
            put16(std::clamp(p[0] * 0.9 + o, 0.0, 100.0));
            put16(std::clamp(p[1] * 0.9 + o, 0.0, 100.0));
        }
        for (const char c : std::string("\xff\x00\x00\x00\xff\x00\x00\x00\xff\xff\xff\x00", 12))
            out.push_back(c);
    }
    return out;
}

void BM_SampleCoonsMesh(benchmark::State& state) {
    sample(state,
           "/ShadingType 6 /ColorSpace /DeviceRGB /BitsPerCoordinate 16 /BitsPerComponent 8 "
           "/BitsPerFlag 8 /Decode [0 100 0 100 0 1 0 1 0 1]",
           coons_data(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_SampleCoonsMesh)->Arg(1)->Arg(16);

void BM_NativeGradientStops(benchmark::State& state) {
    const cos::Document doc =
        document("<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 100 0] /Extend [true "
                 "true] /Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 2.2 >> >>");
    const SharedShading shading = shading_of(doc);
    const auto encoded = DeviceShading::encode(shading, to_device, box, false);
    for (auto _ : state) {
        auto g = encoded->native_gradient(box);
        benchmark::DoNotOptimize(g);
    }
}
BENCHMARK(BM_NativeGradientStops);

void BM_PlanTiling(benchmark::State& state) {
    TilingPattern tiling;
    tiling.bbox = Rect{0, 0, 10, 10};
    tiling.x_step = 12;
    tiling.y_step = 12;
    const Matrix m{2.5, 0.3, -0.3, 2.5, 40, 50};
    for (auto _ : state) {
        auto plan = raster::plan_tiling(tiling, m, Rect{0, 0, 1000, 1000});
        benchmark::DoNotOptimize(plan);
    }
}
BENCHMARK(BM_PlanTiling);

} // namespace
