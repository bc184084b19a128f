// Helpers shared by the image codec tests: test pictures, PNM files (what the
// reference decoders write) and running those decoders.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "filters/image_codecs.hpp"
#include "testing/tools.hpp"

namespace quillery::filters::test {

// A picture with smooth gradients, edges and some noise, `channels` bytes a
// pixel: compresses like a photograph with text on it.
inline ByteVector picture(std::uint32_t width, std::uint32_t height, int channels,
                          std::uint32_t seed = 1) {
    ByteVector v;
    v.reserve(std::size_t{width} * height * channels);
    std::uint32_t s = seed;
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            for (int c = 0; c < channels; ++c) {
                s = s * 1103515245 + 12345;
                int value = static_cast<int>((x * (c + 1) * 255) / (width + 1) +
                                             (y * (3 - c % 3) * 80) / (height + 1));
                if (((x / 9) + (y / 7)) % 5 == 0) value = 255 - value; // edges
                value += static_cast<int>(s >> 29);                    // noise
                v.push_back(static_cast<std::uint8_t>(value & 0xFF));
            }
        }
    }
    return v;
}

struct Pnm {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int channels = 0;         // 1 gray (P5, P4), 3 RGB (P6)
    std::uint32_t maxval = 0; // 1 for P4
    ByteVector bytes;         // P4: packed rows, 1 = black as in the file
};

inline std::optional<Pnm> parse_pnm(std::string_view file) {
    if (file.size() < 3 || file[0] != 'P') return std::nullopt;
    const char kind = file[1];
    std::size_t pos = 2;
    auto number = [&]() -> std::uint32_t {
        while (pos < file.size()) {
            if (file[pos] == '#') {
                while (pos < file.size() && file[pos] != '\n') ++pos;
            } else if (std::isspace(static_cast<unsigned char>(file[pos]))) {
                ++pos;
            } else {
                break;
            }
        }
        std::uint32_t n = 0;
        while (pos < file.size() && std::isdigit(static_cast<unsigned char>(file[pos])))
            n = n * 10 + static_cast<std::uint32_t>(file[pos++] - '0');
        return n;
    };
    Pnm p;
    p.width = number();
    p.height = number();
    p.channels = kind == '6' ? 3 : 1;
    p.maxval = kind == '4' ? 1 : number();
    ++pos; // the single white space before the samples
    if (pos > file.size()) return std::nullopt;
    p.bytes.assign(file.begin() + static_cast<std::ptrdiff_t>(pos), file.end());
    return p;
}

inline std::string pnm(std::uint32_t width, std::uint32_t height, int channels,
                       const ByteVector& bytes) {
    std::string s = std::string(channels == 3 ? "P6" : "P5") + "\n" + std::to_string(width) + " " +
                    std::to_string(height) + "\n255\n";
    s.append(bytes.begin(), bytes.end());
    return s;
}

inline ByteSpan span(const std::string& s) {
    return ByteSpan(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
}

// Runs a tool and fails the test when it does not exit with 0.
inline testing::ToolResult must_run(const std::vector<std::string>& argv) {
    testing::ToolResult r = testing::run_tool(argv);
    EXPECT_EQ(r.exit_code, 0) << argv[0] << ": " << r.err;
    return r;
}

// Draws a bilevel page with text, boxes and ellipses, codes it with tiffcp
// in each form and writes, per form, the raw strip (NAME.fax) and libtiff's
// decoding of it (NAME.ref, 1 = fax black).
inline constexpr const char* fax_script = R"(
import sys, random, subprocess
from PIL import Image, ImageDraw
out, w, h = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
im = Image.new('1', (w, h), 1)
d = ImageDraw.Draw(im)
r = random.Random(w * 7 + h)
for i in range(60):
    x, y = r.randrange(w), r.randrange(h)
    d.rectangle([x, y, x + r.randrange(1, 40), y + r.randrange(1, 9)], fill=0)
    d.ellipse([y % w, x % h, y % w + 25, x % h + 13], outline=0)
d.rectangle([0, h // 2, w - 1, h // 2 + 1], fill=0)
d.text((3, 3), "Quillery fax 0123456789", fill=0)
im.save(out + '/src.tif')
im.save(out + '/rle.tif', compression='tiff_ccitt')
for name, c in [('g3_1d', 'g3:1d'), ('g3_2d', 'g3:2d'), ('g3_1d_fill', 'g3:1d:fill'),
                ('g3_2d_fill', 'g3:2d:fill'), ('g4', 'g4')]:
    subprocess.run(['tiffcp', '-r', '1000000', '-c', c, out + '/src.tif', out + '/' + name + '.tif'], check=True)
for name in ['g3_1d', 'g3_2d', 'g3_1d_fill', 'g3_2d_fill', 'g4', 'rle']:
    t = Image.open(out + '/' + name + '.tif')
    raw = open(out + '/' + name + '.tif', 'rb').read()
    off, cnt = t.tag_v2[273][0], t.tag_v2[279][0]
    open(out + '/' + name + '.fax', 'wb').write(raw[off:off + cnt])
    ref = t.tobytes()
    if t.tag_v2.get(262, 1) == 0:
        ref = bytes(255 - b for b in ref)  # Pillow turned min-is-white around
    open(out + '/' + name + '.ref', 'wb').write(ref)
)";

// The Python that has Pillow (the system one).
inline constexpr const char* python = "/usr/bin/python3";

} // namespace quillery::filters::test
