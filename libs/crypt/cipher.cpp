#include "crypt/cipher.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <memory>

#include "crypt/primitives.hpp"

namespace quillery::crypt {

ByteVector rc4(ByteSpan key, ByteSpan data) {
    ByteVector out(data.begin(), data.end());
    if (key.empty()) return out;
    std::array<std::uint8_t, 256> s{};
    for (std::size_t i = 0; i < 256; ++i) s[i] = static_cast<std::uint8_t>(i);
    std::uint8_t j = 0;
    for (std::size_t i = 0; i < 256; ++i) {
        j = static_cast<std::uint8_t>(j + s[i] + key[i % key.size()]);
        std::swap(s[i], s[j]);
    }
    std::uint8_t i = 0;
    j = 0;
    for (std::uint8_t& byte : out) {
        i = static_cast<std::uint8_t>(i + 1);
        j = static_cast<std::uint8_t>(j + s[i]);
        std::swap(s[i], s[j]);
        byte ^= s[static_cast<std::uint8_t>(s[i] + s[j])];
    }
    return out;
}

namespace {

Iv iv_of(ByteSpan iv) {
    Iv out{};
    std::copy_n(iv.begin(), std::min(iv.size(), out.size()), out.begin());
    return out;
}

} // namespace

ByteVector aes_cbc_encrypt(ByteSpan key, ByteSpan iv, ByteSpan data, bool pad) {
    const std::size_t rest = data.size() % aes_block;
    const std::size_t size =
        pad ? data.size() + (aes_block - rest) : data.size() + (rest == 0 ? 0 : aes_block - rest);
    ByteVector out;
    out.reserve(size);
    out.assign(data.begin(), data.end());
    // PKCS#7 fill bytes carry their count; the zero fill carries zeros.
    const auto fill = pad ? static_cast<std::uint8_t>(size - data.size()) : std::uint8_t{0};
    out.resize(size, fill);
    aes_cbc::Cipher(key).encrypt_in_place(iv_of(iv), out.data(), out.size());
    return out;
}

ByteVector aes_cbc_decrypt(ByteSpan key, ByteSpan iv, ByteSpan data, bool unpad) {
    const std::size_t size = data.size() / aes_block * aes_block;
    if (size == 0) return {};
    ByteVector out(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(size));
    aes_cbc::Cipher(key).decrypt_in_place(iv_of(iv), out.data(), out.size());
    if (unpad) {
        const std::uint8_t n = out.back();
        if (n >= 1 && n <= aes_block &&
            std::all_of(out.end() - n, out.end(), [n](std::uint8_t b) { return b == n; }))
            out.resize(out.size() - n);
    }
    return out;
}

namespace aes_cbc {

Cipher::Cipher(ByteSpan key) {
    aes256_ = key.size() >= 32;
    std::copy_n(key.begin(), std::min<std::size_t>(key.size(), aes256_ ? 32 : 16), key_.begin());
}

namespace {

struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};

// One CBC pass over whole blocks with OpenSSL's padding switched off, in place
// (OpenSSL allows the output to be the input).
void run(const Cipher& cipher, bool encrypt, const Iv& iv, std::uint8_t* data, std::size_t size) {
    if (size == 0) return;
    std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
    if (!ctx) detail::openssl_failure("EVP_CIPHER_CTX_new");
    const EVP_CIPHER* kind = cipher.is_aes256() ? EVP_aes_256_cbc() : EVP_aes_128_cbc();
    if (EVP_CipherInit_ex(ctx.get(), kind, nullptr, cipher.key().data(), iv.data(),
                          encrypt ? 1 : 0) != 1)
        detail::openssl_failure("EVP_CipherInit_ex");
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    // EVP lengths are int: feed large buffers in whole-block chunks.
    constexpr std::size_t chunk = std::size_t{1} << 30;
    for (std::size_t done = 0; done < size;) {
        const std::size_t n = std::min(chunk, size - done);
        int written = 0;
        if (EVP_CipherUpdate(ctx.get(), data + done, &written, data + done, static_cast<int>(n)) !=
                1 ||
            static_cast<std::size_t>(written) != n)
            detail::openssl_failure("EVP_CipherUpdate");
        done += n;
    }
}

} // namespace

void Cipher::encrypt_in_place(const Iv& iv, std::uint8_t* data, std::size_t size) const {
    run(*this, true, iv, data, size);
}

void Cipher::decrypt_in_place(const Iv& iv, std::uint8_t* data, std::size_t size) const {
    run(*this, false, iv, data, size);
}

} // namespace aes_cbc
} // namespace quillery::crypt
