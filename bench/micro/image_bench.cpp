// Image resampling and decoding throughput.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "cos/document.hpp"
#include "filters/filters.hpp"
#include "interpreter/context.hpp"
#include "interpreter/image_decode.hpp"
#include "interpreter/x_object.hpp"
#include "raster/resample.hpp"

namespace {

using namespace quillery;

// A 2,000 × 2,000 image reduced to a quarter (the common minified draw),
// by filter and channel count.
void BM_Resample(benchmark::State& state) {
    const auto channels = static_cast<std::size_t>(state.range(0));
    const auto filter =
        state.range(1) ? raster::ResampleFilter::CatmullRom : raster::ResampleFilter::Nearest;
    const raster::ImageSize source{2000, 2000}, target{500, 500};
    base::ByteVector src(std::size_t{2000} * 2000 * channels);
    for (std::size_t i = 0; i < src.size(); ++i) src[i] = static_cast<std::uint8_t>(i * 31);
    auto plan = raster::ResamplePlan::make(source, target, channels, filter, channels == 4);
    base::ByteVector out(plan->output_bytes()), scratch(plan->scratch_bytes());
    for (auto _ : state) {
        benchmark::DoNotOptimize(plan->resample(src, out, scratch));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * src.size()));
}
BENCHMARK(BM_Resample)
    ->Args({1, 1})
    ->Args({3, 1})
    ->Args({4, 1})
    ->Args({3, 0})
    ->Unit(benchmark::kMillisecond);

// Enlarging 250 × 250 RGB to 1,000 × 1,000.
void BM_ResampleEnlarge(benchmark::State& state) {
    base::ByteVector src(250 * 250 * 3, 0x40);
    auto plan = raster::ResamplePlan::make({250, 250}, {1000, 1000}, 3,
                                           raster::ResampleFilter::CatmullRom, false);
    base::ByteVector out(plan->output_bytes()), scratch(plan->scratch_bytes());
    for (auto _ : state) benchmark::DoNotOptimize(plan->resample(src, out, scratch));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * out.size()));
}
BENCHMARK(BM_ResampleEnlarge)->Unit(benchmark::kMillisecond);

// A 1,000 × 1,000 image of the given kind in a document, decoded.
struct DecodeFixture {
    std::unique_ptr<cos::Document> doc;
    std::unique_ptr<interpreter::Context> context;
    std::optional<interpreter::ImageXObject> image;

    DecodeFixture(const std::string& entries, const base::ByteVector& data) {
        std::string pdf = "%PDF-1.7\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
                          "2 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n";
        const std::size_t at = pdf.size();
        pdf += "3 0 obj\n<< /Subtype /Image /Width 1000 /Height 1000 " + entries + " /Length " +
               std::to_string(data.size()) + " >>\nstream\n";
        pdf.append(data.begin(), data.end());
        pdf += "\nendstream\nendobj\n";
        const std::size_t xref = pdf.size();
        char line[64];
        pdf += "xref\n0 4\n0000000000 65535 f \n";
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", std::size_t{9});
        pdf += line;
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", pdf.find("2 0 obj"));
        pdf += line;
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", at);
        pdf += line;
        pdf +=
            "trailer\n<< /Size 4 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
        auto opened = cos::Document::open(base::share(base::ByteVector(pdf.begin(), pdf.end())));
        doc = std::make_unique<cos::Document>(std::move(*opened));
        context = std::make_unique<interpreter::Context>(
            *doc, graphics::Matrix{}, graphics::Rect{0, 0, 10, 10},
            interpreter::InterpreterCache::make(), interpreter::InterpreterSettings{});
        graphics::Resources resources;
        interpreter::DeviceSpaces spaces(*doc, resources, context->objects().get());
        image = interpreter::ImageXObject::make(*doc, doc->get(3), *context, spaces);
    }
};

void BM_DecodeRaster(benchmark::State& state) {
    const struct {
        const char* entries;
        std::size_t bytes;
    } kinds[] = {
        {"/ColorSpace /DeviceRGB /BitsPerComponent 8", 3'000'000},
        {"/ColorSpace /DeviceGray /BitsPerComponent 1", 125'000},
        {"/ColorSpace [/Indexed /DeviceRGB 255 <00>] /BitsPerComponent 8", 1'000'000},
        {"/ColorSpace /DeviceRGB /BitsPerComponent 16", 6'000'000},
        {"/ColorSpace /DeviceRGB /BitsPerComponent 8 /Decode [1 0 1 0 1 0]", 3'000'000},
    };
    const auto& kind = kinds[state.range(0)];
    base::ByteVector data(kind.bytes);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7);
    const bool flate = state.range(1) != 0;
    std::string entries = kind.entries;
    if (flate) {
        data = filters::flate::encode_level(data, 6);
        entries += " /Filter /FlateDecode";
    }
    DecodeFixture fixture(entries, data);
    for (auto _ : state)
        benchmark::DoNotOptimize(interpreter::decode_raster(*fixture.image, std::nullopt));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 1'000'000);
}
BENCHMARK(BM_DecodeRaster)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({2, 0})
    ->Args({3, 0})
    ->Args({4, 0})
    ->Unit(benchmark::kMillisecond);

} // namespace
