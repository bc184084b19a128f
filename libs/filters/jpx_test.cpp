// The JPEG 2000 decoder against opj_decompress on files that opj_compress
// makes at test time.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "filters/codec_test_support.hpp"
#include "filters/image_codecs.hpp"

namespace quillery::filters {
namespace {

using namespace test;
using quillery::testing::read_file;
using quillery::testing::TempDir;
using quillery::testing::write_file;

std::string encode(const TempDir& dir, std::uint32_t w, std::uint32_t h, int channels,
                   const std::string& out, const std::vector<std::string>& options) {
    const std::string in = (dir / (channels == 3 ? "in.ppm" : "in.pgm")).string();
    write_file(in, pnm(w, h, channels, picture(w, h, channels, w + 7 * h)));
    std::vector<std::string> argv{"opj_compress", "-i", in, "-o", (dir / out).string()};
    argv.insert(argv.end(), options.begin(), options.end());
    must_run(argv);
    return read_file(dir / out);
}

Pnm reference(const TempDir& dir, const std::string& file, int channels,
              const std::vector<std::string>& options = {}) {
    const std::string out = (dir / (channels == 3 ? "ref.ppm" : "ref.pgm")).string();
    std::vector<std::string> argv{"opj_decompress", "-i", (dir / file).string(), "-o", out};
    argv.insert(argv.end(), options.begin(), options.end());
    must_run(argv);
    return parse_pnm(read_file(out)).value_or(Pnm{});
}

TEST(Jpx, ExactAgainstOpjDecompress) {
    struct Case {
        const char* name;
        std::uint32_t w, h;
        int channels;
        const char* file;
        std::vector<std::string> options;
    };
    const Case cases[] = {
        {"lossless JP2", 64, 48, 3, "a.jp2", {"-n", "4"}},
        {"lossy codestream", 77, 31, 3, "a.j2k", {"-r", "20", "-n", "3"}},
        {"gray tiles", 100, 90, 1, "a.jp2", {"-t", "32,32", "-n", "3"}},
        {"irreversible, RPCL", 50, 50, 3, "a.jp2", {"-I", "-p", "RPCL", "-n", "3"}},
        {"one pixel", 1, 1, 1, "a.j2k", {"-n", "1"}},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string jpx = encode(dir, c.w, c.h, c.channels, c.file, c.options);
        const Pnm ref = reference(dir, c.file, c.channels);
        const auto got = jpx::decode(span(jpx), {}, 1 << 20);
        ASSERT_TRUE(got) << got.error().text();
        EXPECT_EQ(got->width, c.w);
        EXPECT_EQ(got->height, c.h);
        EXPECT_EQ(got->components, c.channels);
        EXPECT_EQ(got->bits_per_component, 8);
        EXPECT_EQ(got->source_precision, 8);
        EXPECT_EQ(got->family, c.channels == 1 ? ColorFamily::Gray : ColorFamily::Rgb);
        EXPECT_EQ(got->bytes, ref.bytes);
        EXPECT_FALSE(got->alpha);
    }
}

TEST(Jpx, ReducesTowardsTheTargetSize) {
    TempDir dir;
    const std::string jpx = encode(dir, 400, 300, 3, "big.jp2", {"-n", "5"});
    struct Case {
        std::uint32_t target_w, target_h;
        std::uint8_t reduction;
        std::uint32_t w, h;
    };
    const Case cases[] = {
        {400, 300, 0, 400, 300}, // full size
        {200, 150, 1, 200, 150}, // exactly half
        {199, 100, 1, 200, 150}, // half still covers
        {30, 20, 3, 50, 38},     // 1/8 covers, 1/16 (25 x 19) would not
        {1, 1, 4, 25, 19},       // never more than the levels allow
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("{}x{}", c.target_w, c.target_h));
        ImageHints hints;
        hints.target_width = c.target_w;
        hints.target_height = c.target_h;
        const auto got = jpx::decode(span(jpx), hints, 1 << 20);
        ASSERT_TRUE(got) << got.error().text();
        EXPECT_EQ(got->reduction, c.reduction);
        EXPECT_EQ(got->width, c.w);
        EXPECT_EQ(got->height, c.h);
        const Pnm ref = reference(dir, "big.jp2", 3, {"-r", std::to_string(c.reduction)});
        EXPECT_EQ(got->bytes, ref.bytes);
    }
}

TEST(Jpx, OpacityChannelAndPrecision) {
    TempDir dir;
    // An RGBA PNG: the channel definition marks the fourth as opacity.
    must_run({"convert", "-size", "64x40", "gradient:red-blue", "-alpha", "set", "-channel", "A",
              "-fx", "i/w", "-depth", "8", (dir / "a.png").string()});
    must_run({"opj_compress", "-i", (dir / "a.png").string(), "-o", (dir / "a.jp2").string(), "-n",
              "3"});
    // opj_decompress's reading, as RGBA bytes through Pillow.
    must_run({"opj_decompress", "-i", (dir / "a.jp2").string(), "-o", (dir / "ref.png").string()});
    must_run({python, "-c",
              "import sys; from PIL import Image; im = Image.open(sys.argv[1]).convert('RGBA'); "
              "open(sys.argv[2], 'wb').write(im.tobytes())",
              (dir / "ref.png").string(), (dir / "a.rgba").string()});
    const std::string jpx = read_file(dir / "a.jp2");
    const std::string rgba = read_file(dir / "a.rgba");

    ImageHints hints;
    hints.smask_in_data = true;
    auto got = jpx::decode(span(jpx), hints, 1 << 20);
    ASSERT_TRUE(got) << got.error().text();
    EXPECT_EQ(got->components, 3);
    ASSERT_TRUE(got->alpha);
    ASSERT_EQ(got->alpha->size(), 64u * 40u);
    for (std::size_t i = 0; i < 64 * 40; ++i) {
        ASSERT_EQ((*got->alpha)[i], static_cast<std::uint8_t>(rgba[4 * i + 3])) << i;
        ASSERT_EQ(got->bytes[3 * i], static_cast<std::uint8_t>(rgba[4 * i])) << i;
    }
    // Without SMaskInData the opacity is dropped.
    got = jpx::decode(span(jpx), {}, 1 << 20);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->components, 3);
    EXPECT_FALSE(got->alpha);

    // 12-bit samples come out scaled to 8 bits.
    ByteVector deep;
    std::string pgm = "P5\n30 20\n4095\n";
    for (int i = 0; i < 600; ++i) {
        const int v = (i * 37) % 4096;
        pgm.push_back(static_cast<char>(v >> 8));
        pgm.push_back(static_cast<char>(v & 0xFF));
    }
    write_file(dir / "deep.pgm", pgm);
    must_run({"opj_compress", "-i", (dir / "deep.pgm").string(), "-o", (dir / "deep.j2k").string(),
              "-n", "2"});
    const std::string deep_jpx = read_file(dir / "deep.j2k");
    got = jpx::decode(span(deep_jpx), {}, 1 << 20);
    ASSERT_TRUE(got) << got.error().text();
    EXPECT_EQ(got->source_precision, 12);
    for (int i = 0; i < 600; ++i) {
        const int v = (i * 37) % 4096;
        ASSERT_EQ(got->bytes[i], (v * 255 + 2047) / 4095) << i;
    }
}

TEST(Jpx, HostileData) {
    TempDir dir;
    const std::string j2k = encode(dir, 40, 30, 3, "a.j2k", {"-n", "3"});
    // The limit at its boundary.
    EXPECT_TRUE(jpx::decode(span(j2k), {}, 40 * 30 * 3));
    EXPECT_EQ(jpx::decode(span(j2k), {}, 40 * 30 * 3 - 1).error(),
              FilterError::limit_exceeded(3599));

    // Size segment fields (Xsiz at 8, XTsiz at 24, Csiz at 40) made hostile.
    const auto patched = [&](std::size_t at, std::vector<std::uint8_t> bytes) {
        std::string s = j2k;
        for (std::size_t i = 0; i < bytes.size(); ++i) s[at + i] = static_cast<char>(bytes[i]);
        return s;
    };
    struct Case {
        const char* name;
        std::string data;
        FilterError::Kind kind;
    };
    const Case cases[] = {
        {"not JPEG 2000", "GIF89a", FilterError::Kind::Corrupt},
        {"empty", "", FilterError::Kind::Corrupt},
        {"cut in the size segment", j2k.substr(0, 30), FilterError::Kind::Corrupt},
        {"huge image", patched(8, {0x7F, 0xFF, 0xFF, 0xFF}), FilterError::Kind::Corrupt},
        {"over the limit", patched(8, {0x00, 0x01, 0x00, 0x00}), FilterError::Kind::LimitExceeded},
        {"a million one-pixel tiles", patched(8, {0, 0, 0x03, 0xE8, 0, 0, 0x03, 0xE8, 0, 0, 0, 0,
                                                  0, 0, 0,    0,    0, 0, 0,    1,    0, 0, 0, 1}),
         FilterError::Kind::Corrupt},
        {"a JP2 without codestream", std::string("\0\0\0\x0CjP  \r\n\x87\n", 12) + "\0\0\0\x08junk",
         FilterError::Kind::Corrupt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = jpx::decode(span(c.data), {}, 1 << 20);
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error().kind(), c.kind) << got.error().text();
    }
    // A truncated body decodes what is there or fails; either way no crash.
    const auto cut = jpx::decode(span(j2k.substr(0, j2k.size() / 2)), {}, 1 << 20);
    if (cut) {
        EXPECT_EQ(cut->bytes.size(), 40u * 30u * 3u);
    }
}

void box(std::string& out, const char* type, const std::string& body) {
    const auto n = static_cast<std::uint32_t>(body.size() + 8);
    for (int sh = 24; sh >= 0; sh -= 8) out.push_back(static_cast<char>(n >> sh));
    out.append(type, 4);
    out += body;
}

TEST(Jpx, PaletteIndicesForIndexedSpaces) {
    // A gray codestream of indices 0..3 wrapped in a JP2 file with a
    // four-entry RGB palette.
    TempDir dir;
    std::string pgm = "P5\n24 8\n255\n";
    for (int i = 0; i < 24 * 8; ++i) pgm.push_back(static_cast<char>((i / 5) % 4));
    write_file(dir / "idx.pgm", pgm);
    must_run({"opj_compress", "-i", (dir / "idx.pgm").string(), "-o", (dir / "idx.j2k").string(),
              "-n", "2"});
    const std::string codestream = read_file(dir / "idx.j2k");
    std::string header;
    box(header, "ihdr", std::string("\0\0\0\x08\0\0\0\x18\0\x01\x07\x07\0\0", 14));
    box(header, "colr", std::string("\x01\0\0\0\0\0\x10", 7));
    std::string palette("\0\x04\x03\x07\x07\x07", 6);
    palette += std::string("\xFF\0\0"
                           "\0\xFF\0"
                           "\0\0\xFF"
                           "\x10\x20\x30",
                           12);
    box(header, "pclr", palette);
    box(header, "cmap",
        std::string("\0\0\x01\0"
                    "\0\0\x01\x01"
                    "\0\0\x01\x02",
                    12));
    std::string jp2("\0\0\0\x0CjP  \r\n\x87\n", 12);
    box(jp2, "ftyp", std::string("jp2 \0\0\0\0jp2 ", 12));
    box(jp2, "jp2h", header);
    box(jp2, "jp2c", codestream);
    write_file(dir / "idx.jp2", jp2);

    // Expanded through the palette, as opj_decompress does.
    const auto rgb = jpx::decode(span(jp2), {}, 1 << 20);
    ASSERT_TRUE(rgb) << rgb.error().text();
    EXPECT_EQ(rgb->components, 3);
    EXPECT_EQ(rgb->bytes, reference(dir, "idx.jp2", 3).bytes);
    EXPECT_EQ(ByteVector(rgb->bytes.begin() + 3 * 15, rgb->bytes.begin() + 3 * 16),
              (ByteVector{0x10, 0x20, 0x30})); // index 3

    // With an Indexed colour space in the dictionary: the indices.
    ImageHints hints;
    hints.indexed = true;
    hints.has_color_space = true;
    hints.color_components = 1;
    const auto indices = jpx::decode(span(jp2), hints, 1 << 20);
    ASSERT_TRUE(indices) << indices.error().text();
    EXPECT_EQ(indices->components, 1);
    ASSERT_EQ(indices->bytes.size(), 24u * 8u);
    for (int i = 0; i < 24 * 8; ++i) ASSERT_EQ(indices->bytes[i], (i / 5) % 4) << i;
}

} // namespace
} // namespace quillery::filters
