#include "crypt/cipher.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillery::crypt {
namespace {

ByteVector hex(std::string_view h) {
    ByteVector out;
    for (std::size_t i = 0; i + 1 < h.size(); i += 2)
        out.push_back(
            static_cast<std::uint8_t>(std::stoi(std::string(h.substr(i, 2)), nullptr, 16)));
    return out;
}

ByteVector counting(std::size_t n) {
    ByteVector out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(i * 31 + 7);
    return out;
}

// RFC 6229: keystream of RC4 (the cipher output over zero bytes) at offsets.
TEST(Rc4, Rfc6229KeystreamVectors) {
    struct Case {
        const char* key;
        std::size_t offset;
        const char* stream;
    };
    const Case cases[] = {
        {"0102030405", 0, "b2396305f03dc027ccc3524a0a1118a8"},
        {"0102030405", 16, "6982944f18fc82d589c403a47a0d0919"},
        {"0102030405", 240, "28cb1132c96ce286421dcaadb8b69eae"},
        {"0102030405", 256, "1cfcf62b03eddb641d77dfcf7f8d8c93"},
        {"0102030405", 4096, "ff25b58995996707e51fbdf08b34d875"},
        {"0102030405060708090a0b0c0d0e0f10", 0, "9ac7cc9a609d1ef7b2932899cde41b97"},
        {"0102030405060708090a0b0c0d0e0f10", 16, "5248c4959014126a6e8a84f11d1a9e1c"},
        {"0102030405060708090a0b0c0d0e0f10", 240, "065902e4b620f6cc36c8589f66432f2b"},
        {"0102030405060708090a0b0c0d0e0f10", 256, "d39d566bc6bce3010768151549f3873f"},
        {"0102030405060708090a0b0c0d0e0f10", 4096, "a36a4c301ae8ac13610ccbc12256cacc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " @" + std::to_string(c.offset));
        const ByteVector stream = rc4(hex(c.key), ByteVector(c.offset + 16, 0));
        EXPECT_EQ(ByteVector(stream.end() - 16, stream.end()), hex(c.stream));
    }
}

TEST(Rc4, EmptyKeyOrDataAndSymmetry) {
    const ByteVector data = counting(100);
    EXPECT_EQ(rc4({}, data), data);
    EXPECT_TRUE(rc4(hex("0102030405"), {}).empty());
    const ByteVector once = rc4(hex("0102030405"), data);
    EXPECT_NE(once, data);
    EXPECT_EQ(rc4(hex("0102030405"), once), data);
}

const char* const sp800_plain = "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
                                "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710";
const char* const sp800_iv = "000102030405060708090a0b0c0d0e0f";

// NIST SP 800-38A F.2.1 to F.2.6: CBC-AES128 and CBC-AES256.
TEST(AesCbc, Sp800_38aVectors) {
    struct Case {
        const char* key;
        const char* cipher;
    };
    const Case cases[] = {
        {"2b7e151628aed2a6abf7158809cf4f3c",
         "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
         "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7"},
        {"603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
         "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
         "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(aes_cbc_encrypt(hex(c.key), hex(sp800_iv), hex(sp800_plain), false),
                  hex(c.cipher));
        EXPECT_EQ(aes_cbc_decrypt(hex(c.key), hex(sp800_iv), hex(c.cipher), false),
                  hex(sp800_plain));
    }
}

TEST(AesCbc, KeySizeRule) {
    const ByteVector data = counting(48);
    const ByteVector iv = counting(16);
    ByteVector key5 = hex("0102030405");
    ByteVector key5_padded = key5;
    key5_padded.resize(16, 0);
    ByteVector key20 = counting(20);
    ByteVector key40 = counting(40);
    struct Case {
        const char* what;
        ByteVector key;
        ByteVector same_as;
        bool aes256;
    };
    const Case cases[] = {
        {"5 bytes: AES-128 with zero bytes appended", key5, key5_padded, false},
        {"20 bytes: AES-128 on the first 16", key20, ByteVector(key20.begin(), key20.begin() + 16),
         false},
        {"40 bytes: AES-256 on the first 32", key40, ByteVector(key40.begin(), key40.begin() + 32),
         true},
        {"empty: the all-zero AES-128 key", {}, ByteVector(16, 0), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(aes_cbc::Cipher(c.key).is_aes256(), c.aes256);
        EXPECT_EQ(aes_cbc_encrypt(c.key, iv, data, false),
                  aes_cbc_encrypt(c.same_as, iv, data, false));
    }
}

TEST(AesCbc, LengthsWithAndWithoutPadding) {
    const ByteVector key = counting(16);
    const ByteVector iv = counting(16);
    struct Case {
        std::size_t in;
        bool pad;
        std::size_t out;
    };
    const Case cases[] = {{0, true, 16}, {16, true, 32},  {17, true, 32},
                          {0, false, 0}, {20, false, 32}, {32, false, 32}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.in) + (c.pad ? " padded" : " unpadded"));
        EXPECT_EQ(aes_cbc_encrypt(key, iv, counting(c.in), c.pad).size(), c.out);
    }
    // Without padding, a partial block is completed with zero bytes.
    ByteVector twenty = counting(20);
    ByteVector zero_filled = twenty;
    zero_filled.resize(32, 0);
    EXPECT_EQ(aes_cbc_encrypt(key, iv, twenty, false),
              aes_cbc_encrypt(key, iv, zero_filled, false));
}

TEST(AesCbc, DecryptIgnoresPartialBlocks) {
    const ByteVector key = counting(16);
    const ByteVector iv = counting(16);
    const ByteVector cipher = aes_cbc_encrypt(key, iv, counting(32), false);
    ByteVector thirty_one(cipher.begin(), cipher.begin() + 31);
    EXPECT_EQ(aes_cbc_decrypt(key, iv, thirty_one, false),
              aes_cbc_decrypt(key, iv, ByteSpan(cipher).first(16), false));
    EXPECT_EQ(aes_cbc_decrypt(key, iv, thirty_one, false).size(), 16u);
    EXPECT_TRUE(aes_cbc_decrypt(key, iv, ByteSpan(cipher).first(15), true).empty());
}

TEST(AesCbc, UnpaddingKeepsMalformedPadding) {
    const ByteVector key = counting(32);
    const ByteVector iv = counting(16);
    struct Case {
        const char* what;
        const char* tail; // the last bytes of a 32-byte plaintext
        std::size_t kept;
    };
    const Case cases[] = {
        {"04 04 04 04 removed", "04040404", 28},
        {"a whole block of 16", "10101010101010101010101010101010", 16},
        {"last byte 0 kept", "00", 32},
        {"last byte 17 kept", "11", 32},
        {"05 05 05 04 05 kept", "0505050405", 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ByteVector plain = counting(32);
        const ByteVector tail = hex(c.tail);
        std::copy(tail.begin(), tail.end(), plain.end() - static_cast<std::ptrdiff_t>(tail.size()));
        const ByteVector cipher = aes_cbc_encrypt(key, iv, plain, false);
        const ByteVector back = aes_cbc_decrypt(key, iv, cipher, true);
        ASSERT_EQ(back.size(), c.kept);
        EXPECT_TRUE(std::equal(back.begin(), back.end(), plain.begin()));
    }
}

TEST(AesCbc, PaddedRoundTripAtEveryLength) {
    for (const std::size_t key_size : {16u, 32u}) {
        const ByteVector key = counting(key_size);
        const ByteVector iv = counting(16);
        for (std::size_t n = 0; n <= 64; ++n) {
            SCOPED_TRACE(std::to_string(key_size) + "/" + std::to_string(n));
            const ByteVector data = counting(n);
            EXPECT_EQ(aes_cbc_decrypt(key, iv, aes_cbc_encrypt(key, iv, data, true), true), data);
        }
    }
}

} // namespace
} // namespace quillery::crypt
