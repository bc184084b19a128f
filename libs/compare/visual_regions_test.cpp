#include "compare/visual_regions.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "testing/tools.hpp"

namespace quillery::compare {
namespace {

// An opaque raster of one colour.
struct Raster {
    std::uint32_t width, height;
    std::vector<std::uint8_t> bytes;

    Raster(std::uint32_t w, std::uint32_t h, std::uint8_t grey = 200)
        : width(w)
        , height(h)
        , bytes(std::size_t(w) * h * 4, grey) {
        for (std::size_t i = 3; i < bytes.size(); i += 4) bytes[i] = 255;
    }
    std::uint8_t* at(std::uint32_t x, std::uint32_t y) {
        return &bytes[(std::size_t(y) * width + x) * 4];
    }
    RasterView view() const { return {bytes, width, height}; }
};

TEST(VisualRegions, ThresholdIsExclusiveAndAlphaIsIgnored) {
    struct Case {
        int channel;
        int delta;
        bool marked;
    };
    const Case cases[] = {
        {0, 24, false}, {0, 25, true}, {1, -24, false},
        {1, -25, true}, {2, 25, true}, {3, 200, false}, // alpha only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "channel " << c.channel << " delta " << c.delta);
        Raster a(20, 20), b(20, 20);
        b.at(9, 10)[c.channel] = static_cast<std::uint8_t>(200 + c.delta);
        const auto regions = visual_regions(a.view(), b.view(), 24);
        if (c.marked)
            EXPECT_EQ(regions, (std::vector<Region>{{8, 8, 16, 16}}));
        else
            EXPECT_TRUE(regions.empty());
    }
}

TEST(VisualRegions, CellsTwoApartJoinAndThreeApartDoNot) {
    Raster a(40, 8), b(40, 8);
    b.at(0, 3)[0] = 0;
    b.at(16, 3)[0] = 0;
    EXPECT_EQ(visual_regions(a.view(), b.view(), 24), (std::vector<Region>{{0, 0, 24, 8}}));

    Raster c(40, 8);
    c.at(0, 3)[0] = 0;
    c.at(24, 3)[0] = 0;
    EXPECT_EQ(visual_regions(a.view(), c.view(), 24),
              (std::vector<Region>{{0, 0, 8, 8}, {24, 0, 32, 8}}));

    // Diagonal neighbours two cells away join too.
    Raster d(40, 40);
    d.at(1, 1)[1] = 0;
    d.at(17, 17)[1] = 0;
    EXPECT_EQ(visual_regions(Raster(40, 40).view(), d.view(), 24),
              (std::vector<Region>{{0, 0, 24, 24}}));
}

TEST(VisualRegions, RegionsFoundInRowMajorOrderAndClippedToTheRaster) {
    Raster a(37, 29), b(37, 29);
    b.at(36, 2)[2] = 0; // cell (4, 0): right edge
    b.at(3, 28)[2] = 0; // cell (0, 3): bottom edge
    EXPECT_EQ(visual_regions(a.view(), b.view(), 24),
              (std::vector<Region>{{32, 0, 37, 8}, {0, 24, 8, 29}}));
}

TEST(VisualRegions, DifferentSizesSampleBAtTheScaledPosition) {
    // b is three times as wide and twice as high; a pixel (x, y) of a is
    // compared with b's (3x, 2y), the other pixels of b are never read.
    Raster a(16, 16), b(48, 32);
    b.at(3 * 10, 2 * 12)[0] = 0;
    b.at(3 * 2 + 1, 2 * 2)[0] = 0; // not a sampled pixel
    EXPECT_EQ(visual_regions(a.view(), b.view(), 24), (std::vector<Region>{{8, 8, 16, 16}}));
    // b smaller: a's pixels (2x..2x+1) all read b's pixel x.
    Raster small(8, 8);
    small.at(5, 1)[1] = 0;
    EXPECT_EQ(visual_regions(a.view(), small.view(), 24), (std::vector<Region>{{8, 0, 16, 8}}));
}

TEST(VisualRegions, EmptyAndShortRasters) {
    Raster a(16, 16), b(16, 16, 0);
    EXPECT_TRUE(visual_regions({a.bytes, 0, 16}, b.view(), 24).empty());
    EXPECT_TRUE(visual_regions(a.view(), {b.bytes, 16, 0}, 24).empty());
    // A buffer shorter than the stated size: pixels outside count as unchanged.
    // b holds 1.5 rows of the 16: the difference covers cells of row 0 only,
    // and its last pixel has three colour bytes and no alpha.
    const std::size_t b_bytes = 16 * 4 + 8 * 4 + 3;
    EXPECT_EQ(visual_regions(a.view(), {std::span(b.bytes).first(b_bytes), 16, 16}, 24),
              (std::vector<Region>{{0, 0, 16, 8}}));
    // Pixel 8 of row 1 has only two bytes inside: not compared.
    Raster c(16, 16);
    c.at(8, 1)[0] = 0;
    c.at(8, 1)[1] = 0;
    EXPECT_TRUE(visual_regions(a.view(), {std::span(c.bytes).first(16 * 4 + 8 * 4 + 2), 16, 16}, 24)
                    .empty());
    // A short a: its missing pixels are not compared either.
    EXPECT_EQ(visual_regions({std::span(a.bytes).first(12 * 4), 16, 16}, b.view(), 24),
              (std::vector<Region>{{0, 0, 16, 8}}));
}

TEST(VisualRegions, HugeStatedSizeWithATinyBufferIsCheap) {
    Raster a(4, 4), b(4, 4, 0);
    const auto start = std::chrono::steady_clock::now();
    const auto regions =
        visual_regions({a.bytes, 4'000'000'000u, 4'000'000'000u}, {b.bytes, 4, 4}, 24);
    EXPECT_EQ(regions, (std::vector<Region>{{0, 0, 16, 8}}));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

// The oracle: ImageMagick's difference map of the two rasters, thresholded,
// gathered into 8 x 8 cells, doubled, bordered and dilated by one pixel so
// that cells at most two apart touch, then its connected components.
std::vector<Region> oracle_regions(const std::filesystem::path& a, const std::filesystem::path& b,
                                   std::uint32_t width, std::uint32_t height, int threshold) {
    const std::uint32_t cols = (width + 7) / 8, rows = (height + 7) / 8;
    // d > threshold in 8 bits, whatever the quantum depth of ImageMagick.
    const std::string percent = std::to_string((threshold + 0.5) / 255.0 * 100.0) + "%";
    const auto run = testing::run_tool({"convert",
                                        a.string(),
                                        b.string(),
                                        "-alpha",
                                        "off",
                                        "-compose",
                                        "difference",
                                        "-composite",
                                        "-separate",
                                        "-evaluate-sequence",
                                        "max",
                                        "-threshold",
                                        percent,
                                        "-background",
                                        "black",
                                        "-gravity",
                                        "northwest",
                                        "-extent",
                                        std::to_string(cols * 8) + "x" + std::to_string(rows * 8),
                                        "-scale",
                                        "12.5%",
                                        "-threshold",
                                        "0",
                                        "-scale",
                                        "200%",
                                        "-bordercolor",
                                        "black",
                                        "-border",
                                        "1",
                                        "-morphology",
                                        "Dilate",
                                        "Square:1",
                                        "-define",
                                        "connected-components:verbose=true",
                                        "-connected-components",
                                        "8",
                                        "null:"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    std::vector<Region> out;
    const std::regex object(R"(^\s*\d+: (\d+)x(\d+)\+(\d+)\+(\d+) \S+ \d+ (\S+))");
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (!std::regex_search(line, m, object) || m[5] != "gray(255)") continue;
        const std::uint32_t w = std::stoul(m[1]), h = std::stoul(m[2]);
        const std::uint32_t x = std::stoul(m[3]), y = std::stoul(m[4]);
        // Cell c covers doubled, bordered, dilated pixels 2c .. 2c + 3.
        const std::uint32_t c0 = x / 2, c1 = (x + w - 1 - 3) / 2;
        const std::uint32_t r0 = y / 2, r1 = (y + h - 1 - 3) / 2;
        out.push_back(
            {c0 * 8, r0 * 8, std::min((c1 + 1) * 8, width), std::min((r1 + 1) * 8, height)});
    }
    return out;
}

std::vector<std::uint8_t> raw_rgba(const std::filesystem::path& png,
                                   const std::filesystem::path& to) {
    const auto run =
        testing::run_tool({"convert", png.string(), "-depth", "8", "rgba:" + to.string()});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    const std::string bytes = testing::read_file(to);
    return {bytes.begin(), bytes.end()};
}

// Pairs of PNG rasters made with PIL: noise or flat pages with changed
// rectangles and pixels whose channel differences lie around the threshold,
// alpha-only changes, and pairs of different sizes (one side a nearest-
// neighbour enlargement, so that any sampling of its blocks reads the same).
constexpr const char* kMakePairs = R"(
import random, sys
from PIL import Image
out, count = sys.argv[1], int(sys.argv[2])
rng = random.Random(20261217)
def base(w, h):
    im = Image.new('RGBA', (w, h))
    if rng.random() < 0.5:
        im.putdata([(rng.randrange(256), rng.randrange(256), rng.randrange(256), 255) for _ in range(w * h)])
    else:
        im.paste((rng.randrange(256),) * 3 + (255,), (0, 0, w, h))
    return im
def change(im, threshold):
    px = im.load(); w, h = im.size
    for _ in range(rng.randrange(0, 12)):
        rw, rh = rng.choice([1, 1, 2, 5, 9, 20]), rng.choice([1, 1, 3, 8, 15])
        x0, y0 = rng.randrange(w), rng.randrange(h)
        ch = rng.randrange(4)
        d = rng.choice([threshold - 1, threshold, threshold + 1, threshold + 2, 90])
        for y in range(y0, min(h, y0 + rh)):
            for x in range(x0, min(w, x0 + rw)):
                p = list(px[x, y]); v = p[ch]
                p[ch] = v + d if v + d <= 255 else v - d
                px[x, y] = tuple(p)
with open(out + '/pairs.txt', 'w') as manifest:
    for i in range(count):
        w, h = rng.randrange(1, 90), rng.randrange(1, 70)
        a = base(w, h); b = a.copy(); change(b, 24)
        kind = i % 3
        if kind == 0:
            a.save(f'{out}/a{i}.png'); b.save(f'{out}/b{i}.png')
            manifest.write(f'a{i}.png b{i}.png b{i}.png\n')
        elif kind == 1:
            a.save(f'{out}/a{i}.png'); b.save(f'{out}/o{i}.png')
            b.resize((w * 2, h * 3), Image.NEAREST).save(f'{out}/b{i}.png')
            manifest.write(f'a{i}.png b{i}.png o{i}.png\n')
        else:
            a.resize((w * 2, h * 2), Image.NEAREST).save(f'{out}/a{i}.png')
            b.save(f'{out}/b{i}.png')
            b.resize((w * 2, h * 2), Image.NEAREST).save(f'{out}/o{i}.png')
            manifest.write(f'a{i}.png b{i}.png o{i}.png\n')
)";

TEST(VisualRegions, AgreeWithImageMagickDifferenceMaps) {
    if (!testing::tool_available("convert") || !testing::tool_available("compare") ||
        !std::filesystem::exists("/usr/bin/python3"))
        GTEST_SKIP() << "ImageMagick or python3 is missing";
    testing::TempDir dir;
    const auto made =
        testing::run_tool({"/usr/bin/python3", "-c", kMakePairs, dir.path().string(), "30"});
    if (made.exit_code != 0) GTEST_SKIP() << "python3-pil is missing: " << made.err;

    std::istringstream manifest(testing::read_file(dir / "pairs.txt"));
    std::size_t pairs = 0, with_regions = 0;
    for (std::string a_name, b_name, oracle_b; manifest >> a_name >> b_name >> oracle_b;) {
        SCOPED_TRACE(a_name);
        ++pairs;
        const auto a_png = dir / a_name, b_png = dir / b_name, o_png = dir / oracle_b;
        const auto info =
            testing::run_tool({"identify", "-format", "%w %h\n", a_png.string(), b_png.string()});
        ASSERT_EQ(info.exit_code, 0) << info.err;
        std::uint32_t aw, ah, bw, bh;
        std::istringstream(info.out) >> aw >> ah >> bw >> bh;
        const auto a = raw_rgba(a_png, dir / "a.rgba");
        const auto b = raw_rgba(b_png, dir / "b.rgba");
        ASSERT_EQ(a.size(), std::size_t(aw) * ah * 4);
        ASSERT_EQ(b.size(), std::size_t(bw) * bh * 4);

        // The difference map and ImageMagick's count of differing pixels agree.
        const auto map = testing::run_tool(
            {"convert", a_png.string(), o_png.string(), "-alpha", "off", "-compose", "difference",
             "-composite", "-separate", "-evaluate-sequence", "max", "-depth", "8", "gray:-"});
        ASSERT_EQ(map.exit_code, 0) << map.err;
        ASSERT_EQ(map.out.size(), std::size_t(aw) * ah);
        const auto ae = testing::run_tool(
            {"compare", "-metric", "AE", "-alpha", "off", a_png.string(), o_png.string(), "null:"});
        EXPECT_EQ(std::stoul(ae.err),
                  std::count_if(map.out.begin(), map.out.end(), [](char c) { return c != 0; }));

        for (const int threshold : {24, 0, 89}) {
            SCOPED_TRACE(threshold);
            auto ours =
                visual_regions({a, aw, ah}, {b, bw, bh}, static_cast<std::uint8_t>(threshold));
            // Every pixel over the threshold lies in a region.
            for (std::uint32_t y = 0; y < ah; ++y)
                for (std::uint32_t x = 0; x < aw; ++x) {
                    if (static_cast<std::uint8_t>(map.out[std::size_t(y) * aw + x]) <= threshold)
                        continue;
                    EXPECT_TRUE(std::any_of(ours.begin(), ours.end(),
                                            [&](const Region& r) {
                                                return x >= r.x0 && x < r.x1 && y >= r.y0 &&
                                                       y < r.y1;
                                            }))
                        << x << "," << y;
                }
            auto want = oracle_regions(a_png, o_png, aw, ah, threshold);
            auto key = [](const Region& r) { return std::tie(r.y0, r.x0, r.y1, r.x1); };
            auto by_key = [&](const Region& l, const Region& r) { return key(l) < key(r); };
            std::sort(ours.begin(), ours.end(), by_key);
            std::sort(want.begin(), want.end(), by_key);
            EXPECT_EQ(ours, want);
            if (!ours.empty()) ++with_regions;
        }
    }
    EXPECT_EQ(pairs, 30u);
    EXPECT_GT(with_regions, 30u); // the generator really makes differences
}

} // namespace
} // namespace quillery::compare
