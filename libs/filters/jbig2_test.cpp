// The JBIG2 decoder against jbig2dec's command-line tool, on streams built
// here from Group 4 data that tiffcp codes (JBIG2's MMR generic regions).
#include <gtest/gtest.h>

#include "filters/codec_test_support.hpp"
#include "filters/image_codecs.hpp"
#include "filters/jbig2_test_encoder.hpp"

namespace quillery::filters {
namespace {

using namespace test;
using quillery::testing::read_file;
using quillery::testing::TempDir;
using quillery::testing::write_file;

void be32(ByteVector& v, std::uint32_t n) {
    for (int s = 24; s >= 0; s -= 8) v.push_back(static_cast<std::uint8_t>(n >> s));
}

// A segment with a one-byte page association (numbers up to 256 refer with
// one byte each).
ByteVector segment(std::uint32_t number, std::uint8_t type, std::uint8_t page,
                   const ByteVector& data, const std::vector<std::uint8_t>& refers = {}) {
    ByteVector v;
    be32(v, number);
    v.push_back(type);
    v.push_back(static_cast<std::uint8_t>(refers.size() << 5));
    v.insert(v.end(), refers.begin(), refers.end());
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

// The same segments as a sequential JBIG2 file for jbig2dec, the globals'
// first.
ByteVector file(const ByteVector& stream, const ByteVector& globals = {}) {
    ByteVector v{0x97, 0x4A, 0x42, 0x32, 0x0D, 0x0A, 0x1A, 0x0A, 0x01};
    be32(v, 1);
    v.insert(v.end(), globals.begin(), globals.end());
    v.insert(v.end(), stream.begin(), stream.end());
    const ByteVector eof = segment(9, 51, 0, {});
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

    // A page of 2^31 x 2^31 pixels is refused from its header.
    const ByteVector huge = segment(0, 48, 1, page_info(0x7FFFFFFF, 0x7FFFFFFF));
    const auto refused = jbig2::decode(huge, {}, 1 << 20);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), FilterError::limit_exceeded(1 << 20));

    // A symbol dictionary that announces 100 million symbols: jbig2dec's
    // symbol table meets the allocator's cap.
    ByteVector dict{0x00, 0x00};
    dict.insert(dict.end(), std::begin(test::nominal_at), std::end(test::nominal_at));
    be32(dict, 100'000'000);
    be32(dict, 100'000'000);
    dict.insert(dict.end(), 64, 0x00);
    ByteVector many = segment(0, 48, 1, page_info(64, 32));
    const ByteVector symbols = segment(1, 0, 1, dict);
    many.insert(many.end(), symbols.begin(), symbols.end());
    const auto capped = jbig2::decode(many, {}, 1 << 20);
    ASSERT_FALSE(capped) << capped->width << "x" << capped->height;
    EXPECT_EQ(capped.error().kind(), FilterError::Kind::LimitExceeded) << capped.error().text();

    // A text region may place at most 2^22 symbols: a count in a few bytes
    // must not keep jbig2dec decoding for minutes.
    for (const std::uint32_t instances : {1u << 22, (1u << 22) + 1}) {
        ByteVector text;
        for (std::uint32_t n : {64u, 32u, 0u, 0u}) be32(text, n);
        text.insert(text.end(), {0, 0x00, 0x10});
        be32(text, instances);
        text.insert(text.end(), 8, 0x00);
        ByteVector page = segment(0, 48, 1, page_info(64, 32));
        const ByteVector region = segment(1, 6, 1, text);
        page.insert(page.end(), region.begin(), region.end());
        const auto got = jbig2::decode(page, {}, 1 << 20);
        const bool refused =
            !got &&
            got.error().text() == "JBIG2Decode: corrupt data: more than 4194304 symbol placements";
        EXPECT_EQ(refused, instances > (1u << 22)) << instances;
    }

    // A symbol dictionary whose height classes never end (jbig2dec goes on
    // decoding empty classes past the data): stopped by the step budget.
    const ByteVector endless{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x22, 0x00,
                             0x00, 0x03, 0xFB, 0xFD, 0xFF, 0x02, 0xFE, 0xFE, 0xFE, 0x00, 0x00, 0x14,
                             0x00, 0x00, 0x00, 0x00, 0x4D, 0x3C, 0xF5, 0x1B, 0x13, 0x13, 0x13, 0x13,
                             0x13, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x2F, 0x03};
    const auto stopped = jbig2::decode(f.stream, {.globals = endless}, 1 << 20);
    ASSERT_FALSE(stopped);
    EXPECT_TRUE(
        stopped.error().text().starts_with("JBIG2Decode: corrupt data: decoding did not end"))
        << stopped.error().text();
    // The next decoding is unaffected.
    EXPECT_TRUE(jbig2::decode(f.stream, {}, 1 << 20));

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

// Runs jbig2dec on a file and gives its samples (1 = black).
ByteVector jbig2dec(const TempDir& dir, const ByteVector& whole) {
    write_file(dir / "arith.jb2", std::string(whole.begin(), whole.end()));
    must_run({"jbig2dec", "-t", "pbm", "-o", (dir / "arith.pbm").string(),
              (dir / "arith.jb2").string()});
    return parse_pnm(read_file(dir / "arith.pbm")).value_or(Pnm{}).bytes;
}

// Packs a bitmap as PBM rows (1 = black).
ByteVector packed(const test::Bitmap& b) {
    const std::size_t row = (b.w + 7) / 8;
    ByteVector v(row * b.h);
    for (std::uint32_t y = 0; y < b.h; ++y)
        for (std::uint32_t x = 0; x < b.w; ++x)
            if (b.at(x, y)) v[y * row + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    return v;
}

// Our output turned back to JBIG2's sense, the pad bits left 0.
ByteVector as_jbig2(const DecodedImage& image) {
    const std::size_t row = (image.width + 7) / 8;
    ByteVector v = image.bytes;
    for (std::size_t i = 0; i < v.size(); ++i) {
        v[i] = static_cast<std::uint8_t>(~v[i]);
        if (i % row == row - 1 && image.width % 8)
            v[i] &= static_cast<std::uint8_t>(0xFF00 >> (image.width % 8));
    }
    return v;
}

test::Bitmap drawing(std::uint32_t w, std::uint32_t h) {
    test::Bitmap b{w, h, std::vector<std::uint8_t>(std::size_t{w} * h)};
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
            b.px[y * w + x] =
                ((x / 5 + y / 3) % 4 == 0) || (x * x + y * y) % 97 < 9 || (y == h / 2);
    return b;
}

TEST(Jbig2, ArithmeticGenericRegionExact) {
    TempDir dir;
    const test::Bitmap b = drawing(70, 33);
    test::MqEncoder mq;
    test::GenericCoder generic;
    generic.encode(mq, b);
    ByteVector region;
    for (std::uint32_t n : {b.w, b.h, 0u, 0u}) be32(region, n);
    region.push_back(0); // OR
    region.push_back(0); // arithmetic, template 0, no typical prediction
    region.insert(region.end(), std::begin(test::nominal_at), std::end(test::nominal_at));
    const ByteVector coded = mq.finish();
    region.insert(region.end(), coded.begin(), coded.end());
    ByteVector stream = segment(0, 48, 1, page_info(b.w, b.h));
    for (const ByteVector& s : {segment(1, 38, 1, region), segment(2, 49, 1, {})})
        stream.insert(stream.end(), s.begin(), s.end());

    const auto got = jbig2::decode(stream, {}, 1 << 20);
    ASSERT_TRUE(got) << got.error().text();
    EXPECT_EQ(as_jbig2(*got), packed(b));
    EXPECT_EQ(as_jbig2(*got), jbig2dec(dir, file(stream)));
}

TEST(Jbig2, SymbolsFromTheGlobals) {
    TempDir dir;
    // Two symbols of one height class in a dictionary in the globals.
    const test::Bitmap glyph_a{5, 7, {0, 1, 1, 1, 0, 1, 0, 0, 0, 1, 1, 0, 0, 0, 1, 1, 1, 1,
                                      1, 1, 1, 0, 0, 0, 1, 1, 0, 0, 0, 1, 1, 0, 0, 0, 1}};
    test::Bitmap glyph_b{6, 7, std::vector<std::uint8_t>(42, 1)};
    for (std::uint32_t y = 2; y < 5; ++y)
        for (std::uint32_t x = 2; x < 4; ++x) glyph_b.px[y * 6 + x] = 0;

    test::MqEncoder dict_mq;
    test::IntegerCoder iadh, iadw, iaex;
    test::GenericCoder dict_generic;
    iadh.encode(dict_mq, 7);
    iadw.encode(dict_mq, 5);
    dict_generic.encode(dict_mq, glyph_a);
    iadw.encode(dict_mq, 1);
    dict_generic.encode(dict_mq, glyph_b);
    iadw.encode_oob(dict_mq);
    iaex.encode(dict_mq, 0); // none left out
    iaex.encode(dict_mq, 2); // both exported
    ByteVector dict{0x00, 0x00};
    dict.insert(dict.end(), std::begin(test::nominal_at), std::end(test::nominal_at));
    be32(dict, 2);
    be32(dict, 2);
    const ByteVector dict_data = dict_mq.finish();
    dict.insert(dict.end(), dict_data.begin(), dict_data.end());
    const ByteVector globals = segment(0, 0, 0, dict);

    // A text region on the page: A B A in one strip at T = 2.
    test::MqEncoder text_mq;
    test::IntegerCoder iadt, iafs, iads;
    test::IdCoder iaid(1);
    iadt.encode(text_mq, 0); // the initial strip
    iadt.encode(text_mq, 2);
    iafs.encode(text_mq, 3);
    iaid.encode(text_mq, 0);
    iads.encode(text_mq, 2);
    iaid.encode(text_mq, 1);
    iads.encode(text_mq, 1);
    iaid.encode(text_mq, 0);
    iads.encode_oob(text_mq);
    ByteVector text;
    for (std::uint32_t n : {40u, 20u, 0u, 0u}) be32(text, n);
    text.push_back(0);
    text.push_back(0x00);
    text.push_back(0x10); // arithmetic, one strip, top-left reference corner, OR
    be32(text, 3);
    const ByteVector text_data = text_mq.finish();
    text.insert(text.end(), text_data.begin(), text_data.end());
    ByteVector stream = segment(1, 48, 1, page_info(40, 20));
    for (const ByteVector& s : {segment(2, 6, 1, text, {0}), segment(3, 49, 1, {})})
        stream.insert(stream.end(), s.begin(), s.end());

    test::Bitmap expected{40, 20, std::vector<std::uint8_t>(800)};
    const auto place = [&](const test::Bitmap& g, std::uint32_t x0) {
        for (std::uint32_t y = 0; y < g.h; ++y)
            for (std::uint32_t x = 0; x < g.w; ++x)
                expected.px[(y + 2) * 40 + x0 + x] |= g.px[y * g.w + x];
    };
    place(glyph_a, 3);
    place(glyph_b, 9);
    place(glyph_a, 15);

    const auto got = jbig2::decode(stream, {.globals = globals}, 1 << 20);
    ASSERT_TRUE(got) << got.error().text();
    EXPECT_EQ(as_jbig2(*got), packed(expected));
    EXPECT_EQ(as_jbig2(*got), jbig2dec(dir, file(stream, globals)));

    // Without the globals the symbols are missing: no text is drawn.
    const auto bare = jbig2::decode(stream, {}, 1 << 20);
    if (bare) {
        EXPECT_NE(as_jbig2(*bare), packed(expected));
    }
}

} // namespace
} // namespace quillery::filters
