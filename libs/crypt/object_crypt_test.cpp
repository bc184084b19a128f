#include <gtest/gtest.h>

#include "crypt/handler.hpp"

namespace quillery::crypt {
namespace {

using base::as_span;

ByteVector bytes(std::size_t n, std::uint8_t start = 1) {
    ByteVector out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(start + i * 13);
    return out;
}

TEST(ObjectKey, LengthsAndMethods) {
    const ByteVector key5 = bytes(5), key16 = bytes(16), key32 = bytes(32);
    EXPECT_EQ(SecurityHandler::object_key(key5, Method::Rc4, 7, 0).size(), 10u);
    const ByteVector aes = SecurityHandler::object_key(key16, Method::AesV2, 7, 0);
    EXPECT_EQ(aes.size(), 16u);
    EXPECT_NE(aes, SecurityHandler::object_key(key16, Method::Rc4, 7, 0)); // "sAlT"
    for (std::uint32_t num : {1u, 7u, 0xFFFFFFFFu})
        EXPECT_EQ(SecurityHandler::object_key(key32, Method::AesV3, num, 3), key32);
    // Only 24 bits of the number enter the key.
    for (Method m : {Method::Rc4, Method::AesV2})
        EXPECT_EQ(SecurityHandler::object_key(key16, m, 5, 2),
                  SecurityHandler::object_key(key16, m, 5 + (1u << 24), 2));
    EXPECT_NE(SecurityHandler::object_key(key16, Method::Rc4, 5, 2),
              SecurityHandler::object_key(key16, Method::Rc4, 5, 3));
}

TEST(Apply, AesLayoutAndDeterminism) {
    const ByteVector key = bytes(16);
    for (Method m : {Method::AesV2, Method::AesV3}) {
        const ByteVector k = m == Method::AesV3 ? bytes(32) : key;
        const ByteVector empty = SecurityHandler::apply(k, m, 4, 0, {}, true);
        EXPECT_EQ(empty.size(), 32u);
        EXPECT_TRUE(SecurityHandler::apply(k, m, 4, 0, empty, false).empty());
        for (std::size_t n : {1u, 15u, 16u, 17u, 100u}) {
            const ByteVector data = bytes(n);
            const ByteVector enc = SecurityHandler::apply(k, m, 4, 0, data, true);
            EXPECT_EQ(enc.size(), 16 + 16 * (n / 16 + 1));
            EXPECT_EQ(SecurityHandler::apply(k, m, 4, 0, data, true), enc);
            EXPECT_NE(SecurityHandler::apply(k, m, 4, 1, data, true), enc);
            EXPECT_EQ(SecurityHandler::apply(k, m, 4, 0, enc, false), data);
        }
        // Objects whose keys coincide still get different IVs.
        const ByteVector a = SecurityHandler::apply(k, m, 5, 0, bytes(8), true);
        const ByteVector b = SecurityHandler::apply(k, m, 5 + (1u << 24), 0, bytes(8), true);
        EXPECT_NE(ByteVector(a.begin(), a.begin() + 16), ByteVector(b.begin(), b.begin() + 16));
        // Too short to hold an IV, or only an IV: empty.
        for (std::size_t n = 0; n <= 16; ++n)
            EXPECT_TRUE(SecurityHandler::apply(k, m, 4, 0, bytes(n), false).empty()) << n;
    }
}

TEST(Apply, IdentityAndRc4) {
    const ByteVector key = bytes(5);
    const ByteVector data = bytes(40);
    EXPECT_EQ(SecurityHandler::apply(key, Method::Identity, 1, 0, data, true), data);
    EXPECT_EQ(SecurityHandler::apply(key, Method::Identity, 1, 0, data, false), data);
    const ByteVector enc = SecurityHandler::apply(key, Method::Rc4, 1, 0, data, true);
    EXPECT_EQ(enc.size(), data.size());
    EXPECT_NE(enc, data);
    EXPECT_EQ(SecurityHandler::apply(key, Method::Rc4, 1, 0, enc, true), data);
}

TEST(Methods, LookupRules) {
    EncryptDict d;
    d.crypt_filters = {{"StdCF", Method::AesV2},
                       {"Identity", Method::Rc4},
                       {"StdCF", Method::Rc4},
                       {"Other", Method::AesV3}};
    d.string_filter = "StdCF";
    d.stream_filter = "Other";
    const Methods m(d);
    EXPECT_EQ(m.get("StdCF"), Method::AesV2); // the first entry wins
    EXPECT_EQ(m.get("Identity"), Method::Identity);
    EXPECT_EQ(m.get("Missing"), Method::Identity);
    EXPECT_EQ(m.get(""), Method::Identity);
    EXPECT_EQ(m.string, Method::AesV2);
    EXPECT_EQ(m.stream, Method::AesV3);
    EXPECT_EQ(m.embedded, Method::AesV3); // no /EFF: the stream method
    d.embedded_filter = "StdCF";
    EXPECT_EQ(Methods(d).embedded, Method::AesV2);
    d.crypt_filters.clear();
    EXPECT_EQ(Methods(d).get("StdCF"), Method::Identity);
    EXPECT_EQ(method_from_cfm("V2"), Method::Rc4);
    EXPECT_EQ(method_from_cfm("AESV2"), Method::AesV2);
    EXPECT_EQ(method_from_cfm("AESV3"), Method::AesV3);
    EXPECT_EQ(method_from_cfm("None"), Method::Identity);
    EXPECT_EQ(method_from_cfm("aesv3"), Method::Identity);
}

} // namespace
} // namespace quillery::crypt
