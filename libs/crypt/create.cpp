#include "crypt/create.hpp"

#include <algorithm>

#include "base/result.hpp"
#include "crypt/cipher.hpp"
#include "crypt/password.hpp"
#include "crypt/primitives.hpp"
#include "crypt/standard.hpp"

namespace quillery::crypt {

using base::as_span;

CryptResult<Seed> random_seed() {
    Seed seed{};
    QTRY_VOID(random_bytes(seed));
    return seed;
}

std::int32_t permission_value(std::uint32_t requested) {
    return static_cast<std::int32_t>((requested & permission_mask) | (~permission_mask & ~0x3u));
}

std::string effective_password(EncryptionLevel level, std::string_view password) {
    if (level == EncryptionLevel::Aes256) return sasl_password(password);
    std::string out = legacy_password(password);
    out.append(password_padding.begin(), password_padding.begin() + (32 - out.size()));
    return out;
}

ByteVector expand(const Seed& seed, std::string_view label, std::size_t n) {
    static constexpr std::array<std::uint8_t, 4> counter{};
    const Sha256Digest digest = sha256({seed, as_span(label), counter});
    return ByteVector(digest.begin(),
                      digest.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(n, 32)));
}

namespace {

std::string chars(const ByteVector& v) {
    return std::string(v.begin(), v.end());
}

SecurityHandler create_r4(const EncryptionRequest& request, ByteSpan id0) {
    EncryptDict dict;
    dict.filter = "Standard";
    dict.stream_filter.clear();
    dict.string_filter.clear();
    dict.p = permission_value(request.permissions);
    switch (request.level) {
    case EncryptionLevel::Rc4_40: dict.v = 1, dict.r = 2, dict.length = 40; break;
    case EncryptionLevel::Rc4_128: dict.v = 2, dict.r = 3, dict.length = 128; break;
    default:
        dict.v = 4, dict.r = 4, dict.length = 128;
        dict.crypt_filters = {{"StdCF", Method::AesV2}};
        dict.stream_filter = dict.string_filter = "StdCF";
        dict.encrypt_metadata = request.encrypt_metadata;
        break;
    }

    const std::string user = legacy_password(request.user_password);
    // An owner password that is empty in effect would let the empty password
    // open the document with full access: the open password stands in.
    std::string owner = legacy_password(request.owner_password);
    if (owner.empty()) owner = user;

    const ByteVector key = owner_rc4_key(dict.r, dict.length, as_span(owner));
    std::string padded_user = user;
    padded_user.append(password_padding.begin(), password_padding.begin() + (32 - user.size()));
    ByteVector o = rc4(key, as_span(padded_user));
    if (dict.r >= 3)
        for (std::uint8_t i = 1; i <= 19; ++i) {
            ByteVector k = key;
            for (std::uint8_t& b : k) b ^= i;
            o = rc4(k, o);
        }
    dict.o = chars(o);

    ByteVector file_key = file_key_r4(dict, id0, as_span(user));
    dict.u = chars(u_value_r4(dict.r, id0, file_key));
    return SecurityHandler(std::move(dict), std::move(file_key), user, false);
}

SecurityHandler create_r6(const EncryptionRequest& request) {
    EncryptDict dict;
    dict.filter = "Standard";
    dict.v = 5;
    dict.r = 6;
    dict.length = 256;
    dict.crypt_filters = {{"StdCF", Method::AesV3}};
    dict.stream_filter = dict.string_filter = "StdCF";
    dict.p = permission_value(request.permissions);
    dict.encrypt_metadata = request.encrypt_metadata;

    const std::string user = sasl_password(request.user_password);
    // As at the lower levels: never an empty owner password beside a user one.
    std::string owner = sasl_password(request.owner_password);
    if (owner.empty()) owner = user;

    const ByteVector file_key = expand(request.seed, "file key", 32);
    const ByteVector salts = expand(request.seed, "salts", 32);
    const ByteSpan s(salts);

    ByteVector u = hash_r6(6, as_span(user), s.subspan(0, 8), {});
    u.insert(u.end(), salts.begin(), salts.begin() + 16);
    const ByteVector ue =
        aes_cbc_encrypt(hash_r6(6, as_span(user), s.subspan(8, 8), {}), zero_iv, file_key, false);
    ByteVector o = hash_r6(6, as_span(owner), s.subspan(16, 8), u);
    o.insert(o.end(), salts.begin() + 16, salts.end());
    const ByteVector oe =
        aes_cbc_encrypt(hash_r6(6, as_span(owner), s.subspan(24, 8), u), zero_iv, file_key, false);

    const auto p = static_cast<std::uint32_t>(dict.p);
    std::array<std::uint8_t, 16> block = {
        static_cast<std::uint8_t>(p),
        static_cast<std::uint8_t>(p >> 8),
        static_cast<std::uint8_t>(p >> 16),
        static_cast<std::uint8_t>(p >> 24),
        0xFF,
        0xFF,
        0xFF,
        0xFF,
        static_cast<std::uint8_t>(dict.encrypt_metadata ? 'T' : 'F'),
        'a',
        'd',
        'b'};
    const ByteVector filler = expand(request.seed, "perms", 4);
    std::copy(filler.begin(), filler.end(), block.begin() + 12);

    dict.o = chars(o);
    dict.u = chars(u);
    dict.oe = chars(oe);
    dict.ue = chars(ue);
    dict.perms = chars(aes_cbc_encrypt(file_key, zero_iv, block, false));
    return SecurityHandler(std::move(dict), file_key, std::nullopt, false);
}

} // namespace

SecurityHandler create(const EncryptionRequest& request, ByteSpan id0) {
    if (request.level == EncryptionLevel::Aes256) return create_r6(request);
    return create_r4(request, id0);
}

} // namespace quillery::crypt
