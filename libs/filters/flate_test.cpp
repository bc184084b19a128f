#include "filters/flate.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>

#include "filters/predictor.hpp"
#include "filters/test_support.hpp"

// Under AddressSanitizer the allocator reports every allocation and release
// to hooks, so the decompression-bomb test can see the peak its decoder held.
#if defined(__SANITIZE_ADDRESS__)
#define QUILLERY_COUNTS_ALLOCATIONS 1
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*,
                                                                  std::size_t),
                                                         void (*)(const volatile void*));
extern "C" std::size_t __sanitizer_get_allocated_size(const volatile void* p);

namespace {
std::atomic<std::int64_t> held{0};
std::atomic<std::int64_t> peak{0};

void on_malloc(const volatile void*, std::size_t size) {
    const std::int64_t now = held += static_cast<std::int64_t>(size);
    std::int64_t seen = peak.load();
    while (now > seen && !peak.compare_exchange_weak(seen, now)) {}
}
void on_free(const volatile void* p) {
    if (p != nullptr) held -= static_cast<std::int64_t>(__sanitizer_get_allocated_size(p));
}
const bool hooks_installed = __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free) != 0;
} // namespace
#endif

namespace quillery::filters {
namespace {

using test::bytes;
using test::text;
using K = Filter::Kind;

const Chain flate_chain{{Filter(K::FlateDecode), Params{}}};

ByteVector sample(std::size_t n) {
    ByteVector v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = static_cast<std::uint8_t>("the quick fox "[i % 14] + i / 500);
    return v;
}

TEST(Flate, HeaderAndChecksumVariantsDecode) {
    const ByteVector original = sample(3000);
    const ByteVector zlib = flate::encode_level(original, 6);
    ASSERT_EQ(zlib[0], 0x78);
    ByteVector no_checksum(zlib.begin(), zlib.end() - 4);
    ByteVector bad_checksum = zlib;
    bad_checksum.back() ^= 0xFF;
    ByteVector raw(zlib.begin() + 2, zlib.end() - 4);
    // A stored raw block whose first two bytes pass the header test (08 1D):
    // read after the "header" it fails at once, so the whole input is inflated.
    ByteVector stored{0x08, 0x1D, 0x00, 0xE2, 0xFF};
    const std::string stored_text = "twenty-nine bytes stored here";
    stored.insert(stored.end(), stored_text.begin(), stored_text.end());
    for (std::uint8_t b : {0x01, 0x00, 0x00, 0xFF, 0xFF}) stored.push_back(b);

    const std::pair<const char*, ByteVector> inputs[] = {
        {"zlib", zlib}, {"no checksum", no_checksum}, {"bad checksum", bad_checksum}, {"raw", raw}};
    for (const auto& [label, input] : inputs) {
        const auto got = decode(flate_chain, input, 1 << 20);
        ASSERT_TRUE(got) << label << ": " << got.error().text();
        EXPECT_EQ(*got, original) << label;
    }
    const auto got = decode(flate_chain, stored, 1 << 20);
    ASSERT_TRUE(got) << got.error().text();
    EXPECT_EQ(text(*got), stored_text);
}

TEST(Flate, CorruptInputs) {
    struct Case {
        const char* label;
        ByteVector input;
        std::string message;
    };
    const ByteVector zlib = flate::encode_level(sample(3000), 6);
    const Case cases[] = {
        {"preset dictionary",
         {0x78, 0x20, 0x01, 0x02},
         "FlateDecode: corrupt data: zlib preset dictionary is not allowed in PDF"},
        {"empty", {}, "FlateDecode: corrupt data: unexpected end of deflate data"},
        {"truncated", ByteVector(zlib.begin(), zlib.begin() + 40),
         "FlateDecode: corrupt data: unexpected end of deflate data"},
        {"bad block type",
         {0x07},
         "FlateDecode: corrupt data: deflate decompression error: invalid block type"},
    };
    for (const Case& c : cases) {
        const auto got = decode(flate_chain, c.input, 1 << 20);
        ASSERT_FALSE(got) << c.label;
        EXPECT_EQ(got.error().text(), c.message) << c.label;
    }
    const DecodeOutcome empty = run(flate_chain, {}, 100, false, false);
    ASSERT_TRUE(empty.outcome);
    EXPECT_TRUE(empty.outcome->salvaged);
    EXPECT_TRUE(empty.outcome->bytes.empty());
}

TEST(Flate, TolerantTruncationKeepsTheUnpredictedPrefix) {
    Params png;
    png.predictor = 12;
    png.columns = 10;
    const ByteVector original = sample(20000);
    const ByteVector encoded = *encode(Filter(K::FlateDecode), png, original);
    const ByteVector cut(encoded.begin(), encoded.begin() + static_cast<long>(encoded.size() / 2));
    const Chain c{{Filter(K::FlateDecode), png}};

    const DecodeOutcome strict = run(c, cut, 1 << 20, true, false);
    ASSERT_FALSE(strict.outcome);
    EXPECT_EQ(strict.outcome.error().detail(), "unexpected end of deflate data");

    const DecodeOutcome tolerant = run(c, cut, 1 << 20, false, false);
    ASSERT_TRUE(tolerant.outcome);
    EXPECT_TRUE(tolerant.outcome->salvaged);
    const ByteVector& got = tolerant.outcome->bytes;
    ASSERT_GT(got.size(), 1000u);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), original.begin())); // predictor undone
    EXPECT_EQ(tolerant.produced, got.size() + (got.size() + 9) / 10);  // type bytes counted
}

TEST(Flate, LimitBoundary) {
    for (std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{4095}, std::size_t{4096},
                          std::size_t{70000}}) {
        const ByteVector zlib = flate::encode_level(sample(n), 9);
        const auto exact = decode(flate_chain, zlib, n);
        ASSERT_TRUE(exact) << n << ": " << exact.error().text();
        EXPECT_EQ(exact->size(), n);
        if (n == 0) continue;
        for (bool strict : {true, false}) {
            const DecodeOutcome over = run(flate_chain, zlib, n - 1, strict, false);
            ASSERT_FALSE(over.outcome) << n;
            EXPECT_EQ(over.outcome.error(), FilterError::limit_exceeded(n - 1));
            EXPECT_EQ(over.produced, 0u);
        }
        const auto raw = flate::inflate_raw(ByteSpan(zlib).subspan(2), n - 1);
        ASSERT_FALSE(raw);
        EXPECT_TRUE(raw.error().partial.empty());
    }
}

TEST(Flate, DecompressionBombStopsNearTheLimit) {
    constexpr std::uint64_t limit = 1 << 20;
    // 64 MiB of zeros compress to about 64 KB.
    const ByteVector bomb = flate::encode_level(ByteVector(64u << 20, 0), 9);
    ASSERT_LT(bomb.size(), 100'000u);
#ifdef QUILLERY_COUNTS_ALLOCATIONS
    ASSERT_TRUE(hooks_installed);
    const std::int64_t before = held.load();
    peak.store(before);
#endif
    const auto got = decode(flate_chain, bomb, limit);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), FilterError::limit_exceeded(limit));
#ifdef QUILLERY_COUNTS_ALLOCATIONS
    const std::int64_t grew = peak.load() - before;
    // The output buffer reaches limit + 1 bytes; while it grows the old block
    // may still be held, so at most about twice the limit, whatever the bomb.
    EXPECT_GT(grew, static_cast<std::int64_t>(limit));
    EXPECT_LT(grew, static_cast<std::int64_t>(2 * limit + 64 * 1024)) << grew;
#endif
}

TEST(Flate, EncodeLevelClampsAndProducesZlib) {
    const ByteVector data = sample(10000);
    const ByteVector l9 = flate::encode_level(data, 9);
    EXPECT_EQ(flate::encode_level(data, 200), l9);
    const ByteVector l0 = flate::encode_level(data, 0);
    EXPECT_GT(l0.size(), data.size()); // stored blocks
    for (const ByteVector* z : {&l9, &l0}) {
        EXPECT_EQ(((*z)[0] * 256 + (*z)[1]) % 31, 0);
        EXPECT_EQ(*decode(flate_chain, *z, data.size()), data);
    }
}

} // namespace
} // namespace quillery::filters
