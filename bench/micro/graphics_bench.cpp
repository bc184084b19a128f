// Graphics service figures: evaluating functions of each type (per call, as
// shadings and tint transforms use them) and converting colours and image
// rows to sRGB in the device, CIE-based, ICC and special spaces.
#include <benchmark/benchmark.h>

#include <fmt/format.h>
#include <lcms2.h>

#include <map>
#include <string>
#include <vector>

#include "cos/document.hpp"
#include "cos/parser.hpp"
#include "graphics/color_space.hpp"
#include "graphics/function.hpp"

namespace {

using namespace quillery;
using namespace quillery::graphics;

std::string stream_object(std::string_view entries, std::string_view data) {
    return fmt::format("<< {} /Length {} >>\nstream\n{}\nendstream", entries, data.size(), data);
}

// A document of the given objects (numbered 3 up, without gaps) with a
// catalog and a classic cross-reference table.
cos::Document document(const std::map<std::uint32_t, std::string>& objects) {
    std::vector<std::string> bodies{"<< /Type /Catalog /Pages 2 0 R >>",
                                    "<< /Type /Pages /Kids [] /Count 0 >>"};
    for (const auto& [n, body] : objects) bodies.push_back(body);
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

std::string srgb_profile() {
    cmsHPROFILE p = cmsCreate_sRGBProfile();
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(p, nullptr, &size);
    std::string out(size, '\0');
    cmsSaveProfileToMem(p, out.data(), &size);
    cmsCloseProfile(p);
    return out;
}

cos::Object object(std::string_view text) {
    cos::Lexer lexer(base::as_span(text));
    return lexer.object().value();
}

// A DeviceN-style tint transform: two inks to CMYK.
constexpr std::string_view tint_program =
    "{ 2 copy add 2 div 3 1 roll dup 0.5 gt { 0.5 sub 2 mul } { pop 0 } ifelse exch 0.9 mul "
    "exch 4 -1 roll 0.1 mul }";

void evaluate(benchmark::State& state, const Function& f) {
    std::vector<float> in(f.inputs(), 0.0f), out(f.outputs());
    float t = 0;
    for (auto _ : state) {
        for (float& v : in) v = t;
        t = t >= 1 ? 0 : t + 0.001f;
        benchmark::DoNotOptimize(f.evaluate(in, out));
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_FunctionCalculator(benchmark::State& state) {
    const cos::Document doc =
        document({{3, stream_object("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1 0 1]",
                                    tint_program)}});
    evaluate(state, *parse_function(doc, *doc.get(3)).value());
}
BENCHMARK(BM_FunctionCalculator);

void BM_FunctionSampled(benchmark::State& state) {
    // Two inputs on a 17 × 17 grid, three outputs of 8 bits.
    std::string table;
    for (int i = 0; i < 17 * 17 * 3; ++i) table.push_back(static_cast<char>(i * 7));
    const cos::Document doc = document(
        {{3, stream_object("/FunctionType 0 /Domain [0 1 0 1] /Range [0 1 0 1 0 1] /Size [17 17] "
                           "/BitsPerSample 8",
                           table)}});
    evaluate(state, *parse_function(doc, *doc.get(3)).value());
}
BENCHMARK(BM_FunctionSampled);

void BM_FunctionStitching(benchmark::State& state) {
    // A gradient of eight exponential pieces.
    std::string functions, bounds, encode;
    for (int i = 0; i < 8; ++i) {
        functions += "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 0.5 0.25] /N 1 >> ";
        encode += "0 1 ";
        if (i < 7) bounds += fmt::format("{} ", (i + 1) / 8.0);
    }
    const auto f = parse_function(cos::Document::new_empty(),
                                  object(fmt::format("<< /FunctionType 3 /Domain [0 1] /Functions "
                                                     "[{}] /Bounds [{}] /Encode [{}] >>",
                                                     functions, bounds, encode)))
                       .value();
    evaluate(state, *f);
}
BENCHMARK(BM_FunctionStitching);

// Solid colours, one call each, as fills and strokes convert them.
void solid(benchmark::State& state, const ColorSpace& space) {
    std::vector<float> colour(space.components(), 0.25f);
    float t = 0;
    for (auto _ : state) {
        colour[0] = t;
        t = t >= 1 ? 0 : t + 0.001f;
        benchmark::DoNotOptimize(space.to_rgba(colour, 1));
    }
    state.SetItemsProcessed(state.iterations());
}

// Image rows of 8-bit samples: 256 × 256 pixels per iteration.
void rows(benchmark::State& state, const ColorSpace& space) {
    constexpr std::size_t pixels = 256 * 256;
    std::vector<std::uint8_t> samples(pixels * space.components()), rgb(pixels * 3);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::uint8_t>(i * 13);
    for (auto _ : state) {
        space.bytes_to_rgb8(samples, pixels, rgb);
        benchmark::DoNotOptimize(rgb.data());
    }
    state.SetItemsProcessed(state.iterations() * pixels);
}

SharedColorSpace parsed(const cos::Document& doc, std::string_view text, IccCache* icc = nullptr) {
    return parse_color_space(doc, object(text), icc).value();
}

void BM_SolidDeviceCmyk(benchmark::State& state) {
    solid(state, *ColorSpace::device_cmyk());
}
BENCHMARK(BM_SolidDeviceCmyk);

void BM_SolidLab(benchmark::State& state) {
    solid(state, *parsed(cos::Document::new_empty(), "[/Lab << /WhitePoint [0.9505 1 1.089] >>]"));
}
BENCHMARK(BM_SolidLab);

void BM_SolidIcc(benchmark::State& state) {
    const cos::Document doc = document({{3, stream_object("/N 3", srgb_profile())}});
    solid(state, *parsed(doc, "[/ICCBased 3 0 R]"));
}
BENCHMARK(BM_SolidIcc);

void BM_SolidDeviceN(benchmark::State& state) {
    const cos::Document doc =
        document({{3, stream_object("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1 0 1]",
                                    tint_program)}});
    solid(state, *parsed(doc, "[/DeviceN [/Spot1 /Spot2] /DeviceCMYK 3 0 R]"));
}
BENCHMARK(BM_SolidDeviceN);

void BM_RowsDeviceCmyk(benchmark::State& state) {
    rows(state, *ColorSpace::device_cmyk());
}
BENCHMARK(BM_RowsDeviceCmyk);

void BM_RowsIcc(benchmark::State& state) {
    const cos::Document doc = document({{3, stream_object("/N 3", srgb_profile())}});
    rows(state, *parsed(doc, "[/ICCBased 3 0 R]"));
}
BENCHMARK(BM_RowsIcc);

void BM_RowsCalRgb(benchmark::State& state) {
    rows(state, *parsed(cos::Document::new_empty(),
                        "[/CalRGB << /WhitePoint [0.9505 1 1.089] /Gamma [2.2 2.2 2.2] >>]"));
}
BENCHMARK(BM_RowsCalRgb);

void BM_RowsIndexed(benchmark::State& state) {
    std::string table = "<";
    for (int i = 0; i < 256 * 3; ++i) table += fmt::format("{:02X}", (i * 11) & 0xFF);
    rows(state,
         *parsed(cos::Document::new_empty(), fmt::format("[/Indexed /DeviceRGB 255 {}>]", table)));
}
BENCHMARK(BM_RowsIndexed);

void BM_RowsSeparation(benchmark::State& state) {
    rows(state, *parsed(cos::Document::new_empty(),
                        "[/Separation /Spot /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 "
                        "0 0] /C1 [0 1 0.5 0] /N 1 >>]"));
}
BENCHMARK(BM_RowsSeparation);

void BM_IccCacheHit(benchmark::State& state) {
    const std::string profile = srgb_profile();
    IccCache cache;
    cache.get(base::as_span(profile), 3);
    for (auto _ : state) benchmark::DoNotOptimize(cache.get(base::as_span(profile), 3));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(profile.size()));
}
BENCHMARK(BM_IccCacheHit);

} // namespace
