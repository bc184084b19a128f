// Image codec throughput in decoded bytes a second: a photograph-like JPEG
// and JPEG 2000 picture, and a text page at 300 dpi in Group 4 and as a JBIG2
// MMR page. The inputs are made once by the reference encoders (cjpeg,
// opj_compress, tiffcp through Pillow); a codec whose encoder is missing is
// skipped.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "filters/image_codecs.hpp"

namespace {

using namespace quillery::filters;
namespace fs = std::filesystem;

const fs::path& work_dir() {
    static const fs::path dir = [] {
        fs::path d =
            fs::temp_directory_path() / ("quillery_codecs_bench_" + std::to_string(::getpid()));
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

std::optional<ByteVector> read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return std::nullopt;
    return ByteVector(std::istreambuf_iterator<char>(in), {});
}

bool run(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

constexpr std::uint32_t photo_w = 2048, photo_h = 1536;
constexpr std::uint32_t page_w = 2480, page_h = 3508;

// A smooth picture with edges and noise, as a PPM file.
const fs::path& photo_ppm() {
    static const fs::path p = [] {
        const fs::path f = work_dir() / "photo.ppm";
        std::ofstream out(f, std::ios::binary);
        out << "P6\n" << photo_w << " " << photo_h << "\n255\n";
        std::uint32_t s = 1;
        for (std::uint32_t y = 0; y < photo_h; ++y) {
            for (std::uint32_t x = 0; x < photo_w; ++x) {
                for (int c = 0; c < 3; ++c) {
                    s = s * 1103515245 + 12345;
                    int v = static_cast<int>((x * (c + 1) * 255) / photo_w + (y * 80) / photo_h);
                    if ((x / 40 + y / 30) % 7 == 0) v = 255 - v;
                    out.put(static_cast<char>((v + static_cast<int>(s >> 29)) & 0xFF));
                }
            }
        }
        return f;
    }();
    return p;
}

const std::optional<ByteVector>& jpeg() {
    static const auto data = []() -> std::optional<ByteVector> {
        const fs::path out = work_dir() / "photo.jpg";
        if (!run("cjpeg -quality 85 -outfile " + out.string() + " " + photo_ppm().string()))
            return std::nullopt;
        return read(out);
    }();
    return data;
}

const std::optional<ByteVector>& jpeg2000() {
    static const auto data = []() -> std::optional<ByteVector> {
        const fs::path out = work_dir() / "photo.jp2";
        if (!run("opj_compress -r 20 -n 6 -i " + photo_ppm().string() + " -o " + out.string()))
            return std::nullopt;
        return read(out);
    }();
    return data;
}

// A page of text lines and rules, Group 4 coded by libtiff.
const std::optional<ByteVector>& group4() {
    static const auto data = []() -> std::optional<ByteVector> {
        const fs::path dir = work_dir();
        const std::string script =
            "import sys\n"
            "from PIL import Image, ImageDraw\n"
            "w, h = " +
            std::to_string(page_w) + ", " + std::to_string(page_h) +
            "\n"
            "im = Image.new('1', (w, h), 1)\n"
            "d = ImageDraw.Draw(im)\n"
            "for y in range(150, h - 150, 60):\n"
            "    d.text((150, y), 'The quick brown fox jumps over the lazy dog 0123456789 ' * 3, "
            "fill=0)\n"
            "    if y % 600 == 0: d.rectangle([150, y + 30, w - 150, y + 33], fill=0)\n"
            "im.save(sys.argv[1] + '/plain.tif')\n"
            "import subprocess\n"
            "subprocess.run(['tiffcp', '-r', '1000000', '-c', 'g4', sys.argv[1] + '/plain.tif', "
            "sys.argv[1] + '/page.tif'], check=True)\n"
            "t = Image.open(sys.argv[1] + '/page.tif')\n"
            "raw = open(sys.argv[1] + '/page.tif', 'rb').read()\n"
            "off, cnt = t.tag_v2[273], t.tag_v2[279]\n"
            "open(sys.argv[1] + '/page.g4', 'wb').write(b''.join(raw[o:o + c] for o, c in zip(off, "
            "cnt)))\n";
        { std::ofstream(dir / "page.py") << script; }
        if (!run("/usr/bin/python3 " + (dir / "page.py").string() + " " + dir.string()))
            return std::nullopt;
        return read(dir / "page.g4");
    }();
    return data;
}

void be32(ByteVector& v, std::uint32_t n) {
    for (int s = 24; s >= 0; s -= 8) v.push_back(static_cast<std::uint8_t>(n >> s));
}

// The Group 4 page as a JBIG2 page with one MMR generic region.
const std::optional<ByteVector>& jbig2_page() {
    static const auto data = []() -> std::optional<ByteVector> {
        if (!group4()) return std::nullopt;
        ByteVector v;
        const auto header = [&](std::uint32_t number, std::uint8_t type, std::uint32_t length) {
            be32(v, number);
            v.push_back(type);
            v.push_back(0);
            v.push_back(1);
            be32(v, length);
        };
        header(0, 48, 19);
        for (std::uint32_t n : {page_w, page_h, 0u, 0u}) be32(v, n);
        v.insert(v.end(), {0, 0, 0});
        header(1, 39, static_cast<std::uint32_t>(18 + group4()->size()));
        for (std::uint32_t n : {page_w, page_h, 0u, 0u}) be32(v, n);
        v.insert(v.end(), {0, 1});
        v.insert(v.end(), group4()->begin(), group4()->end());
        header(2, 49, 0);
        return v;
    }();
    return data;
}

constexpr std::uint64_t limit = 1u << 30;

template <typename F>
void decode_loop(benchmark::State& state, const std::optional<ByteVector>& input, F decode) {
    if (!input) {
        state.SkipWithError("the reference encoder is not available");
        return;
    }
    std::size_t produced = 0;
    for (auto _ : state) {
        auto image = decode(*input);
        if (!image) {
            state.SkipWithError(image.error().text().c_str());
            return;
        }
        produced = image->bytes.size();
        benchmark::DoNotOptimize(image);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * produced));
}

void BM_DctDecode(benchmark::State& state) {
    decode_loop(state, jpeg(), [](const ByteVector& d) { return dct::decode(d, {}, limit); });
}
void BM_JpxDecode(benchmark::State& state) {
    decode_loop(state, jpeg2000(), [](const ByteVector& d) { return jpx::decode(d, {}, limit); });
}
void BM_JpxDecodeReduced(benchmark::State& state) {
    ImageHints hints;
    hints.target_width = photo_w / 4;
    hints.target_height = photo_h / 4;
    decode_loop(state, jpeg2000(),
                [&](const ByteVector& d) { return jpx::decode(d, hints, limit); });
}
void BM_CcittG4Decode(benchmark::State& state) {
    ccitt::Params p;
    p.k = -1;
    p.columns = page_w;
    p.rows = page_h;
    decode_loop(state, group4(), [&](const ByteVector& d) { return ccitt::decode(d, p, limit); });
}
void BM_Jbig2MmrDecode(benchmark::State& state) {
    decode_loop(state, jbig2_page(),
                [](const ByteVector& d) { return jbig2::decode(d, {}, limit); });
}

BENCHMARK(BM_DctDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpxDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpxDecodeReduced)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CcittG4Decode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Jbig2MmrDecode)->Unit(benchmark::kMillisecond);

} // namespace
