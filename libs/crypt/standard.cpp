// The Standard security handler: authentication with a password, revisions 2
// to 6, and the permission answer.
#include "crypt/standard.hpp"

#include <openssl/crypto.h>

#include <algorithm>
#include <array>
#include <string>

#include "base/result.hpp"
#include "crypt/cipher.hpp"
#include "crypt/password.hpp"
#include "crypt/primitives.hpp"

namespace quillery::crypt {

using base::as_span;

Method method_from_cfm(std::string_view cfm) {
    if (cfm == "V2") return Method::Rc4;
    if (cfm == "AESV2") return Method::AesV2;
    if (cfm == "AESV3") return Method::AesV3;
    return Method::Identity;
}

Methods::Methods(const EncryptDict& dict) {
    for (const auto& [name, method] : dict.crypt_filters) by_name_.try_emplace(name, method);
    string = get(dict.string_filter);
    stream = get(dict.stream_filter);
    embedded = dict.embedded_filter.empty() ? stream : get(dict.embedded_filter);
}

Method Methods::get(std::string_view name) const {
    if (name.empty() || name == "Identity" || by_name_.empty()) return Method::Identity;
    const auto it = by_name_.find(std::string(name));
    return it == by_name_.end() ? Method::Identity : it->second;
}

SecurityHandler::SecurityHandler(EncryptDict dict, ByteVector file_key,
                                 std::optional<std::string> user_password, bool opened_as_user)
    : dict_(std::move(dict))
    , file_key_(std::move(file_key))
    , user_password_(std::move(user_password))
    , methods_(dict_)
    , opened_as_user_(opened_as_user) {}

namespace {

ByteSpan prefix(ByteSpan s, std::size_t n) {
    return s.first(std::min(n, s.size()));
}
ByteSpan prefix(std::string_view s, std::size_t n) {
    return prefix(as_span(s), n);
}

// The password's first 32 bytes, completed with the start of the padding.
std::array<std::uint8_t, 32> padded(ByteSpan password) {
    std::array<std::uint8_t, 32> out{};
    const std::size_t n = std::min<std::size_t>(password.size(), 32);
    std::copy_n(password.begin(), n, out.begin());
    std::copy_n(password_padding.begin(), 32 - n, out.begin() + static_cast<std::ptrdiff_t>(n));
    return out;
}

ByteVector xored(ByteSpan key, std::uint8_t x) {
    ByteVector out(key.begin(), key.end());
    for (std::uint8_t& b : out) b ^= x;
    return out;
}

bool same(ByteSpan a, ByteSpan b) {
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// The user password inside the padded value decrypted from /O.
std::string strip_padding(const ByteVector& value) {
    if (value.size() < 32) return std::string(value.begin(), value.end());
    for (std::size_t k = 0; k < 32; ++k)
        if (std::equal(value.begin() + static_cast<std::ptrdiff_t>(k), value.begin() + 32,
                       password_padding.begin()))
            return std::string(value.begin(), value.begin() + static_cast<std::ptrdiff_t>(k));
    return std::string(value.begin(), value.begin() + 32);
}

CryptResult<SecurityHandler> open_r4(EncryptDict dict, ByteSpan id0, std::string_view password) {
    std::vector<std::string> candidates{legacy_password(password)};
    // Programs that wrote the raw UTF-8 bytes of a password whose characters
    // PDFDocEncoding cannot hold.
    if (!all_pdfdoc(password))
        candidates.emplace_back(password.substr(0, std::min(password.size(), legacy_password_max)));

    for (const std::string& candidate : candidates) {
        // Owner: /O is the user password encrypted under a key from the owner's.
        const ByteVector key = owner_rc4_key(dict.r, dict.length, as_span(candidate));
        ByteVector user = ByteVector(prefix(dict.o, 32).begin(), prefix(dict.o, 32).end());
        if (dict.r == 2) {
            user = rc4(key, user);
        } else {
            for (int i = 19; i >= 0; --i)
                user = rc4(xored(key, static_cast<std::uint8_t>(i)), user);
        }
        if (auto file_key = user_key_r4(dict, id0, user)) {
            std::string plain = strip_padding(user);
            return SecurityHandler(std::move(dict), std::move(*file_key), std::move(plain), false);
        }
        if (auto file_key = user_key_r4(dict, id0, as_span(candidate)))
            return SecurityHandler(std::move(dict), std::move(*file_key), std::nullopt, true);
    }
    return std::unexpected(CryptError::password());
}

CryptResult<SecurityHandler> open_r6(EncryptDict dict, std::string_view password) {
    const std::string prepared = sasl_password(password);
    if (auto key = QTRY(key_r6(dict, as_span(prepared), true)))
        return SecurityHandler(std::move(dict), std::move(*key), std::nullopt, false);
    if (auto key = QTRY(key_r6(dict, as_span(prepared), false)))
        return SecurityHandler(std::move(dict), std::move(*key), std::nullopt, true);
    return std::unexpected(CryptError::password());
}

} // namespace

std::size_t key_bytes_r4(std::int64_t r, std::int64_t length) {
    if (r == 2) return 5;
    return static_cast<std::size_t>(std::clamp<std::int64_t>(length, 40, 128) / 8);
}

ByteVector file_key_r4(const EncryptDict& dict, ByteSpan id0, ByteSpan password) {
    const std::size_t n = key_bytes_r4(dict.r, dict.length);
    const auto pw = padded(password);
    const auto p = static_cast<std::uint32_t>(dict.p);
    const std::array<std::uint8_t, 4> p_bytes = {
        static_cast<std::uint8_t>(p), static_cast<std::uint8_t>(p >> 8),
        static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 24)};
    static constexpr std::array<std::uint8_t, 4> no_metadata = {0xFF, 0xFF, 0xFF, 0xFF};
    const bool skip_metadata = dict.r >= 4 && !dict.encrypt_metadata;
    Md5Digest hash = md5(
        {pw, prefix(dict.o, 32), p_bytes, id0, skip_metadata ? ByteSpan(no_metadata) : ByteSpan()});
    if (dict.r >= 3)
        for (int i = 0; i < 50; ++i) hash = md5({ByteSpan(hash).first(n)});
    return ByteVector(hash.begin(), hash.begin() + static_cast<std::ptrdiff_t>(n));
}

ByteVector owner_rc4_key(std::int64_t r, std::int64_t length, ByteSpan owner_password) {
    const std::size_t n = key_bytes_r4(r, length);
    Md5Digest hash = md5({padded(owner_password)});
    if (r >= 3)
        for (int i = 0; i < 50; ++i) hash = md5({hash});
    return ByteVector(hash.begin(), hash.begin() + static_cast<std::ptrdiff_t>(n));
}

ByteVector u_value_r4(std::int64_t r, ByteSpan id0, ByteSpan file_key) {
    if (r == 2) return rc4(file_key, password_padding);
    const Md5Digest hash = md5({password_padding, id0});
    ByteVector out = rc4(file_key, hash);
    for (std::uint8_t i = 1; i <= 19; ++i) out = rc4(xored(file_key, i), out);
    out.resize(32, 0);
    return out;
}

std::optional<ByteVector> user_key_r4(const EncryptDict& dict, ByteSpan id0, ByteSpan password) {
    const std::size_t checked = dict.r == 2 ? 32 : 16;
    const auto check = [&](const EncryptDict& d) -> std::optional<ByteVector> {
        if (d.u.size() < checked) return std::nullopt;
        ByteVector key = file_key_r4(d, id0, password);
        const ByteVector u = u_value_r4(d.r, id0, key);
        if (!same(prefix(d.u, checked), ByteSpan(u).first(checked))) return std::nullopt;
        return key;
    };
    if (auto key = check(dict)) return key;
    // Files that declare unencrypted metadata but derived their key as if
    // it were encrypted.
    if (dict.r >= 4 && !dict.encrypt_metadata) {
        EncryptDict with_metadata = dict;
        with_metadata.encrypt_metadata = true;
        return check(with_metadata);
    }
    return std::nullopt;
}

ByteVector hash_r6(std::int64_t r, ByteSpan password, ByteSpan salt, ByteSpan extra) {
    const Sha256Digest first = sha256({password, salt, extra});
    ByteVector k(first.begin(), first.end());
    if (r == 5) return k;

    ByteVector k1;
    for (std::size_t round = 0;; ++round) {
        const std::size_t piece = password.size() + k.size() + extra.size();
        k1.clear();
        k1.reserve(piece * 64);
        for (int i = 0; i < 64; ++i) {
            k1.insert(k1.end(), password.begin(), password.end());
            k1.insert(k1.end(), k.begin(), k.end());
            k1.insert(k1.end(), extra.begin(), extra.end());
        }
        const ByteVector e =
            aes_cbc_encrypt(ByteSpan(k).first(16), ByteSpan(k).subspan(16, 16), k1, false);
        unsigned sum = 0;
        for (std::size_t i = 0; i < 16; ++i) sum += e[i];
        static constexpr int bits[] = {256, 384, 512};
        k = sha2(bits[sum % 3], e);
        const std::size_t rounds_run = round + 1;
        if (rounds_run >= 64 && e.back() <= rounds_run - 32) break;
    }
    k.resize(32);
    return k;
}

CryptResult<std::optional<ByteVector>> key_r6(const EncryptDict& dict, ByteSpan password,
                                              bool owner) {
    if (dict.o.size() < 48 || dict.u.size() < 48)
        return std::unexpected(CryptError::malformed("/O and /U must be 48 bytes for R5/R6"));
    const ByteSpan x = as_span(owner ? dict.o : dict.u);
    const ByteSpan extra = owner ? prefix(dict.u, 48) : ByteSpan();
    const ByteVector check = hash_r6(dict.r, password, x.subspan(32, 8), extra);
    if (!same(check, x.first(32))) return std::optional<ByteVector>();
    const std::string& wrapped = owner ? dict.oe : dict.ue;
    if (wrapped.size() < 32)
        return std::unexpected(CryptError::malformed("/OE or /UE must be 32 bytes"));
    const ByteVector key = hash_r6(dict.r, password, x.subspan(40, 8), extra);
    return std::optional<ByteVector>(aes_cbc_decrypt(key, zero_iv, prefix(wrapped, 32), false));
}

CryptResult<SecurityHandler> SecurityHandler::open(EncryptDict dict, ByteSpan id0,
                                                   std::string_view password) {
    if (!dict.filter.empty() && dict.filter != "Standard") {
        // The name's bytes as UTF-8 text (invalid sequences become U+FFFD).
        const std::string name = encode_utf8(decode_utf8(dict.filter));
        return std::unexpected(CryptError::unsupported("/Filter /" + name));
    }
    switch (dict.r) {
    case 2:
    case 3:
    case 4: return open_r4(std::move(dict), id0, password);
    case 5:
    case 6: return open_r6(std::move(dict), password);
    default: return std::unexpected(CryptError::unsupported("revision " + std::to_string(dict.r)));
    }
}

CryptResult<SecurityHandler> SecurityHandler::authenticate_owner(ByteSpan id0,
                                                                 std::string_view password) const {
    SecurityHandler opened = QTRY(open(dict_, id0, password));
    if (opened.opened_as_user_ || !same(opened.file_key_, file_key_))
        return std::unexpected(CryptError::password());
    return opened;
}

Permissions SecurityHandler::permissions() const {
    std::uint32_t bits = 0xFFFFFFFF;
    if ((dict_.r == 5 || dict_.r == 6) && dict_.perms.size() >= 16) {
        const ByteVector block =
            aes_cbc_decrypt(file_key_, zero_iv, prefix(dict_.perms, 16), false);
        if (block.size() == 16 && block[9] == 'a' && block[10] == 'd' && block[11] == 'b')
            bits = static_cast<std::uint32_t>(block[0]) |
                   static_cast<std::uint32_t>(block[1]) << 8 |
                   static_cast<std::uint32_t>(block[2]) << 16 |
                   static_cast<std::uint32_t>(block[3]) << 24;
    }
    return {bits & static_cast<std::uint32_t>(dict_.p), !opened_as_user_};
}

} // namespace quillery::crypt
