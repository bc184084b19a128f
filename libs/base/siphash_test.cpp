#include "base/siphash.hpp"

#include <gtest/gtest.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <string>
#include <vector>

namespace quillery::base {
namespace {

// OpenSSL's SIPHASH MAC with one compression and three finalisation rounds.
std::vector<std::uint8_t> openssl_siphash13(ByteSpan data, const SipKey& key, std::size_t size) {
    EVP_MAC* mac = EVP_MAC_fetch(nullptr, "SIPHASH", nullptr);
    EVP_MAC_CTX* ctx = EVP_MAC_CTX_new(mac);
    unsigned c_rounds = 1, d_rounds = 3;
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_size_t(OSSL_MAC_PARAM_SIZE, &size),
        OSSL_PARAM_construct_uint(OSSL_MAC_PARAM_C_ROUNDS, &c_rounds),
        OSSL_PARAM_construct_uint(OSSL_MAC_PARAM_D_ROUNDS, &d_rounds),
        OSSL_PARAM_construct_end(),
    };
    EXPECT_EQ(EVP_MAC_init(ctx, key.data(), key.size(), params), 1);
    EXPECT_EQ(EVP_MAC_update(ctx, data.data(), data.size()), 1);
    std::vector<std::uint8_t> out(size);
    std::size_t written = 0;
    EXPECT_EQ(EVP_MAC_final(ctx, out.data(), &written, out.size()), 1);
    EXPECT_EQ(written, size);
    EVP_MAC_CTX_free(ctx);
    EVP_MAC_free(mac);
    return out;
}

TEST(SipHash13, MatchesOpenSslOnATableOfInputs) {
    SipKey counting{};
    for (int i = 0; i < 16; ++i) counting[i] = static_cast<std::uint8_t>(i);
    std::string long_input(1000, '\0');
    for (std::size_t i = 0; i < long_input.size(); ++i) long_input[i] = static_cast<char>(i * 7);

    // Every tail length 0..7 and a few whole-block lengths, with both keys.
    std::vector<std::string> inputs = {"",
                                       "a",
                                       "ab",
                                       "abc",
                                       "abcd",
                                       "abcde",
                                       "abcdef",
                                       "abcdefg",
                                       "abcdefgh",
                                       "abcdefghi",
                                       "The quick brown fox jumps",
                                       std::string(64, 'x'),
                                       long_input};
    for (const SipKey& key : {SipKey{}, counting}) {
        for (const std::string& s : inputs) {
            SCOPED_TRACE("length " + std::to_string(s.size()));
            const ByteSpan data = as_span(s);
            const auto want64 = openssl_siphash13(data, key, 8);
            std::uint64_t got64 = siphash13_64(data, key);
            std::vector<std::uint8_t> got64_bytes(8);
            for (int i = 0; i < 8; ++i)
                got64_bytes[i] = static_cast<std::uint8_t>(got64 >> (8 * i));
            EXPECT_EQ(got64_bytes, want64);

            const auto want128 = openssl_siphash13(data, key, 16);
            const auto got128 = siphash13_128(data, key);
            EXPECT_EQ(std::vector<std::uint8_t>(got128.begin(), got128.end()), want128);
        }
    }
}

TEST(SipHash13, ZeroKeyIsTheDefault) {
    const ByteSpan data = as_span("document");
    EXPECT_EQ(siphash13_64(data), siphash13_64(data, SipKey{}));
    EXPECT_NE(siphash13_64(data), siphash13_64(as_span("documenu")));
}

} // namespace
} // namespace quillery::base
