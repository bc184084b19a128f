#include "crypt/primitives.hpp"

#include <openssl/evp.h>
#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace quillery::crypt {

namespace detail {
void openssl_failure(const char* what) {
    std::fprintf(stderr, "quillery: OpenSSL failed in %s (out of memory)\n", what);
    std::abort();
}
} // namespace detail

namespace {

struct MdCtxFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

void digest_into(const EVP_MD* md, std::initializer_list<ByteSpan> parts, std::uint8_t* out) {
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestInit_ex(ctx.get(), md, nullptr) != 1)
        detail::openssl_failure("EVP_DigestInit_ex");
    for (ByteSpan part : parts)
        if (!part.empty() && EVP_DigestUpdate(ctx.get(), part.data(), part.size()) != 1)
            detail::openssl_failure("EVP_DigestUpdate");
    unsigned int written = 0;
    if (EVP_DigestFinal_ex(ctx.get(), out, &written) != 1)
        detail::openssl_failure("EVP_DigestFinal_ex");
}

} // namespace

Md5Digest md5(std::initializer_list<ByteSpan> parts) {
    Md5Digest out{};
    digest_into(EVP_md5(), parts, out.data());
    return out;
}

Sha256Digest sha256(std::initializer_list<ByteSpan> parts) {
    Sha256Digest out{};
    digest_into(EVP_sha256(), parts, out.data());
    return out;
}

ByteVector sha2(int bits, ByteSpan data) {
    const EVP_MD* md = bits == 512 ? EVP_sha512() : bits == 384 ? EVP_sha384() : EVP_sha256();
    ByteVector out(static_cast<std::size_t>(EVP_MD_get_size(md)));
    digest_into(md, {data}, out.data());
    return out;
}

CryptResult<void> random_bytes(std::span<std::uint8_t> out) {
    std::size_t filled = 0;
    while (filled < out.size()) {
        const ssize_t got = getrandom(out.data() + filled, out.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(CryptError::random_unavailable(std::strerror(errno)));
        }
        filled += static_cast<std::size_t>(got);
    }
    return {};
}

} // namespace quillery::crypt
