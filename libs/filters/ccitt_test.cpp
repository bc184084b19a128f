// The fax decoder against libtiff's (read through Pillow) on files that
// tiffcp codes at test time in every Group 3 and Group 4 form.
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

struct Form {
    const char* name;
    ccitt::Params params;
};

ccitt::Params with(std::int64_t k, bool eol, bool align, std::uint32_t w, std::uint32_t h) {
    ccitt::Params p;
    p.k = k;
    p.end_of_line = eol;
    p.encoded_byte_align = align;
    p.columns = w;
    p.rows = h;
    p.black_is_1 = true; // as libtiff delivers the samples
    return p;
}

std::vector<Form> forms(std::uint32_t w, std::uint32_t h) {
    return {
        {"g3_1d", with(0, true, false, w, h)},     {"g3_2d", with(4, true, false, w, h)},
        {"g3_1d_fill", with(0, true, true, w, h)}, {"g3_2d_fill", with(4, true, true, w, h)},
        {"g4", with(-1, false, false, w, h)},      {"rle", with(0, false, true, w, h)},
    };
}

void make(const TempDir& dir, std::uint32_t w, std::uint32_t h) {
    must_run({python, "-c", fax_script, dir.path().string(), std::to_string(w), std::to_string(h)});
}

ByteVector file_bytes(const std::filesystem::path& p) {
    const std::string s = read_file(p);
    return ByteVector(s.begin(), s.end());
}

TEST(Ccitt, ExactAgainstLibtiffInEveryForm) {
    struct Size {
        std::uint32_t w, h;
    };
    // Ordinary, long runs (extended make-up codes), one column, one byte.
    for (const Size size : {Size{203, 97}, Size{3001, 21}, Size{1, 7}, Size{8, 3}}) {
        TempDir dir;
        make(dir, size.w, size.h);
        for (const Form& form : forms(size.w, size.h)) {
            SCOPED_TRACE(fmt::format("{} at {}x{}", form.name, size.w, size.h));
            const ByteVector fax = file_bytes(dir / (std::string(form.name) + ".fax"));
            const ByteVector ref = file_bytes(dir / (std::string(form.name) + ".ref"));
            const auto got = ccitt::decode(fax, form.params, 1 << 24);
            ASSERT_TRUE(got) << got.error().text();
            EXPECT_EQ(got->width, size.w);
            EXPECT_EQ(got->height, size.h);
            EXPECT_EQ(got->bits_per_component, 1);
            EXPECT_EQ(got->components, 1);
            EXPECT_EQ(got->bytes, ref);
            EXPECT_TRUE(got->warnings.empty()) << got->warnings.front();

            // Without Rows the data says how many rows there are; BlackIs1
            // false gives 0 for black, with the pad bits still 0.
            ccitt::Params open = form.params;
            open.rows = 0;
            open.black_is_1 = false;
            const auto unbounded = ccitt::decode(fax, open, 1 << 24);
            ASSERT_TRUE(unbounded) << unbounded.error().text();
            EXPECT_EQ(unbounded->height, size.h);
            const std::size_t row = (size.w + 7) / 8;
            for (std::size_t i = 0; i < ref.size(); ++i) {
                const std::uint8_t pad = (i % row == row - 1 && size.w % 8)
                                             ? static_cast<std::uint8_t>(0xFF >> (size.w % 8))
                                             : 0;
                ASSERT_EQ(unbounded->bytes[i], static_cast<std::uint8_t>(~ref[i] & ~pad)) << i;
            }
        }
    }
}

TEST(Ccitt, RowsEndOfBlockAndLimits) {
    TempDir dir;
    make(dir, 64, 40);
    const ByteVector g4 = file_bytes(dir / "g4.fax");
    const ByteVector ref = file_bytes(dir / "g4.ref");
    ccitt::Params p = with(-1, false, false, 64, 10);

    // Rows stops early.
    auto got = ccitt::decode(g4, p, 1 << 20);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->height, 10u);
    EXPECT_EQ(got->bytes, ByteVector(ref.begin(), ref.begin() + 80));

    // An end-of-block mark ends the data; what follows is not read.
    ByteVector marked = g4;
    for (std::uint8_t b : {0x00, 0x10, 0x01, 0xDE, 0xAD, 0xBE, 0xEF}) marked.push_back(b);
    p.rows = 0;
    got = ccitt::decode(marked, p, 1 << 20);
    ASSERT_TRUE(got) << got.error().text();
    EXPECT_EQ(got->bytes, ref);

    // The output limit, at its boundary, before and while decoding.
    p.rows = 40;
    EXPECT_TRUE(ccitt::decode(g4, p, 8 * 40));
    EXPECT_EQ(ccitt::decode(g4, p, 8 * 40 - 1).error(), FilterError::limit_exceeded(319));
    p.rows = 0;
    EXPECT_EQ(ccitt::decode(g4, p, 8 * 40 - 1).error(), FilterError::limit_exceeded(319));

    // Parameters out of range.
    for (const std::int64_t columns :
         {std::int64_t{0}, std::int64_t{-5}, std::int64_t{max_image_side} + 1}) {
        p.columns = columns;
        const auto bad = ccitt::decode(g4, p, 1 << 20);
        ASSERT_FALSE(bad);
        EXPECT_EQ(bad.error().kind(), FilterError::Kind::Corrupt);
    }
    EXPECT_FALSE(ccitt::decode({}, {}, 1 << 20));
}

TEST(Ccitt, DamagedRows) {
    TempDir dir;
    make(dir, 203, 97);
    ByteVector g3 = file_bytes(dir / "g3_1d.fax");
    const ByteVector ref = file_bytes(dir / "g3_1d.ref");
    ByteVector g4 = file_bytes(dir / "g4.fax");
    // Ones in the middle of the data are no code of either colour.
    for (std::size_t i = g3.size() / 2; i < g3.size() / 2 + 3; ++i) g3[i] = 0xFF;
    for (std::size_t i = g4.size() / 2; i < g4.size() / 2 + 3; ++i) g4[i] = 0x00;
    const std::size_t row = (203 + 7) / 8;

    // Not tolerated: the rows before the damage, and a warning.
    ccitt::Params p = with(0, true, false, 203, 97);
    auto got = ccitt::decode(g3, p, 1 << 20);
    ASSERT_TRUE(got);
    ASSERT_LT(got->height, 97u);
    EXPECT_GT(got->height, 10u);
    EXPECT_EQ(got->bytes, ByteVector(ref.begin(), ref.begin() + got->height * row));
    ASSERT_EQ(got->warnings.size(), 1u);
    EXPECT_TRUE(got->warnings[0].starts_with("row ")) << got->warnings[0];

    // Tolerated: decoding goes on at the next EOL, a damaged row repeating
    // the row above (a destroyed EOL loses one row), and the rows after the
    // damage are the reference's.
    p.damaged_rows_before_error = 10;
    got = ccitt::decode(g3, p, 1 << 20);
    ASSERT_TRUE(got);
    EXPECT_GE(got->height, 95u);
    EXPECT_FALSE(got->warnings.empty());
    const std::size_t tail = 30 * row;
    EXPECT_TRUE(std::equal(ref.end() - tail, ref.end(), got->bytes.end() - tail));

    // Group 4 cannot resynchronise.
    got = ccitt::decode(g4, with(-1, false, false, 203, 97), 1 << 20);
    ASSERT_TRUE(got);
    EXPECT_LT(got->height, 97u);
    EXPECT_FALSE(got->warnings.empty());

    // Nothing decodable at all (0000001 starts uncompressed mode).
    const ByteVector junk(50, 0x02);
    const auto none = ccitt::decode(junk, with(-1, false, false, 203, 0), 1 << 20);
    ASSERT_FALSE(none);
    EXPECT_TRUE(none.error().text().starts_with("CCITTFaxDecode: corrupt data: row 1: "))
        << none.error().text();
}

TEST(Ccitt, HandCodedRows) {
    // Rows of 16 pixels. In Group 4 against the white row above, V0 (1) is
    // a white row.
    struct Case {
        const char* name;
        ByteVector data;
        ccitt::Params params;
        std::uint32_t rows;
        ByteVector bytes;
    };
    const auto params = [](std::int64_t k, bool align, bool eol) {
        ccitt::Params p;
        p.k = k;
        p.columns = 16;
        p.encoded_byte_align = align;
        p.end_of_line = eol;
        return p;
    };
    const Case cases[] = {
        // Byte-aligned rows: one row a byte.
        {"aligned white rows",
         {0x80, 0x80, 0x80},
         params(-1, true, false),
         3,
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        // The same bytes unaligned: a row, then 0000000 1 is no mode code.
        {"unaligned", {0x80, 0x80, 0x80}, params(-1, false, false), 1, {0xFF, 0xFF}},
        // 001 00110101 011 1: a black run of four at the start of the row,
        // then V0 at b1 = 16 (the white reference) ends it.
        {"horizontal then vertical", {0x26, 0xAE}, params(-1, false, false), 1, {0x0F, 0xFF}},
        // Group 3 1D rows after EOLs: white 16 (101010) per row.
        {"1D rows with EOLs",
         {0x00, 0x1A, 0x80, 0x06, 0xA0},
         params(0, false, true),
         2,
         {0xFF, 0xFF, 0xFF, 0xFF}},
        // EndOfLine without EOLs before the rows: the first row is damaged.
        {"missing EOL", {0xAA, 0xA8}, params(0, false, true), 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = ccitt::decode(c.data, c.params, 1 << 10);
        if (c.rows == 0) {
            EXPECT_FALSE(got);
            continue;
        }
        ASSERT_TRUE(got) << got.error().text();
        EXPECT_EQ(got->height, c.rows);
        EXPECT_EQ(got->bytes, c.bytes);
    }
}

} // namespace
} // namespace quillery::filters
