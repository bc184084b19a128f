// The JBIG2 decoder against jbig2dec's command-line tool, on streams built
// here from Group 4 data that tiffcp codes (JBIG2's MMR generic regions).
#include <gtest/gtest.h>

#include "filters/codec_test_support.hpp"
#include "filters/image_codecs.hpp"

namespace quillery::filters {
namespace {

using namespace test;
using quillery::testing::read_file;
using quillery::testing::TempDir;
using quillery::testing::write_file;

void be32(ByteVector& v, std::uint32_t n) {
    for (int s = 24; s >= 0; s -= 8) v.push_back(static_cast<std::uint8_t>(n >> s));
}

// A segment with a one-byte page association and no referred-to segments.
ByteVector segment(std::uint32_t number, std::uint8_t type, std::uint8_t page,
                   const ByteVector& data) {
    ByteVector v;
    be32(v, number);
    v.push_back(type);
    v.push_back(0);
    v.push_back(page);
    be32(v, static_cast<std::uint32_t>(data.size()));
    v.insert(v.end(), data.begin(), data.end());
    return v;
}

ByteVector page_info(std::uint32_t w, std::uint32_t h) {
    ByteVector d;
    be32(d, w);
    be32(d, h);
    be32(d, 0);
    be32(d, 0);
    d.push_back(0);
    d.push_back(0);
    d.push_back(0);
    return d;
}

// An immediate lossless generic region of MMR data covering the page.
ByteVector mmr_region(std::uint32_t w, std::uint32_t h, const ByteVector& g4) {
    ByteVector d;
    be32(d, w);
    be32(d, h);
    be32(d, 0);
    be32(d, 0);
    d.push_back(0); // OR
    d.push_back(1); // MMR
    d.insert(d.end(), g4.begin(), g4.end());
    return d;
}

// The embedded stream of a one-page picture, as a PDF holds it.
ByteVector embedded(std::uint32_t w, std::uint32_t h, const ByteVector& g4) {
    ByteVector v = segment(0, 48, 1, page_info(w, h));
    const ByteVector region = segment(1, 39, 1, mmr_region(w, h, g4));
    const ByteVector end = segment(2, 49, 1, {});
    v.insert(v.end(), region.begin(), region.end());
    v.insert(v.end(), end.begin(), end.end());
    return v;
}

// The same segments as a sequential JBIG2 file for jbig2dec.
ByteVector file(const ByteVector& stream) {
    ByteVector v{0x97, 0x4A, 0x42, 0x32, 0x0D, 0x0A, 0x1A, 0x0A, 0x01};
    be32(v, 1);
    v.insert(v.end(), stream.begin(), stream.end());
    const ByteVector eof = segment(3, 51, 0, {});
    v.insert(v.end(), eof.begin(), eof.end());
    return v;
}

ByteVector bytes_of(const std::string& s) {
    return ByteVector(s.begin(), s.end());
}

struct Fixture {
    std::uint32_t w, h;
    ByteVector stream;
    ByteVector reference; // jbig2dec's PBM samples, 1 = black
};

Fixture make(const TempDir& dir, std::uint32_t w, std::uint32_t h) {
    must_run({python, "-c", fax_script, dir.path().string(), std::to_string(w), std::to_string(h)});
    Fixture f{w, h, embedded(w, h, bytes_of(read_file(dir / "g4.fax"))), {}};
    const ByteVector whole = file(f.stream);
    write_file(dir / "page.jb2", std::string(whole.begin(), whole.end()));
    must_run(
        {"jbig2dec", "-t", "pbm", "-o", (dir / "page.pbm").string(), (dir / "page.jb2").string()});
    f.reference = parse_pnm(read_file(dir / "page.pbm")).value_or(Pnm{}).bytes;
    return f;
}

TEST(Jbig2, ExactAgainstJbig2dec) {
    for (const auto& [w, h] : {std::pair{203u, 97u}, std::pair{3001u, 21u}, std::pair{1u, 9u}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        TempDir dir;
        const Fixture f = make(dir, w, h);
        const auto got = jbig2::decode(f.stream, {}, 1 << 24);
        ASSERT_TRUE(got) << got.error().text();
        EXPECT_EQ(got->width, w);
        EXPECT_EQ(got->height, h);
        EXPECT_EQ(got->components, 1);
        EXPECT_EQ(got->bits_per_component, 1);
        const std::size_t row = (w + 7) / 8;
        ASSERT_EQ(got->bytes.size(), f.reference.size());
        // Inverted (0 = black), the bits past the width 0.
        for (std::size_t i = 0; i < f.reference.size(); ++i) {
            const auto pad =
                static_cast<std::uint8_t>(i % row == row - 1 && w % 8 ? 0xFF >> (w % 8) : 0);
            ASSERT_EQ(got->bytes[i], static_cast<std::uint8_t>(~f.reference[i] & ~pad)) << i;
        }
        // The same picture as the fax decoder's.
        EXPECT_EQ(got->bytes, ccitt::decode(bytes_of(read_file(dir / "g4.fax")),
                                            {.k = -1, .columns = w, .rows = h}, 1 << 24)
                                  ->bytes);
    }
}

TEST(Jbig2, GlobalsStayApartFromThePage) {
    TempDir dir;
    const Fixture f = make(dir, 40, 30);
    // Page-associated segments in the globals are not the page's: with the
    // data empty there is no page.
    const auto none = jbig2::decode({}, {.globals = f.stream}, 1 << 20);
    EXPECT_FALSE(none);
    // Garbage globals do not spoil a page that needs none.
    const ByteVector junk(40, 0xA5);
    const auto got = jbig2::decode(f.stream, {.globals = junk}, 1 << 20);
    ASSERT_TRUE(got) << got.error().text();
    EXPECT_EQ(got->height, 30u);
}

TEST(Jbig2, HostileStreams) {
    TempDir dir;
    const Fixture f = make(dir, 64, 32);
    // The limit at its boundary.
    EXPECT_TRUE(jbig2::decode(f.stream, {}, 8 * 32));
    EXPECT_EQ(jbig2::decode(f.stream, {}, 8 * 32 - 1).error(), FilterError::limit_exceeded(255));

    // A page of 2^31 x 2^31 pixels is refused by the allocator's cap.
    ByteVector huge = segment(0, 48, 1, page_info(0x7FFFFFFF, 0x7FFFFFFF));
    const auto refused = jbig2::decode(huge, {}, 1 << 20);
    ASSERT_FALSE(refused);

    // No page, garbage, a truncated region.
    EXPECT_FALSE(jbig2::decode({}, {}, 1 << 20));
    const ByteVector garbage(100, 0x5A);
    const auto g = jbig2::decode(garbage, {}, 1 << 20);
    ASSERT_FALSE(g);
    EXPECT_TRUE(g.error().text().starts_with("JBIG2Decode: corrupt data: ")) << g.error().text();
    const ByteVector cut(f.stream.begin(), f.stream.begin() + f.stream.size() / 2);
    const auto partial = jbig2::decode(cut, {}, 1 << 20);
    if (partial) {
        EXPECT_EQ(partial->bytes.size(), 8u * 32u);
    }
}

} // namespace
} // namespace quillery::filters
