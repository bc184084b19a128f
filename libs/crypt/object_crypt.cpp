// Per-object encryption: the key of one object and the encryption or
// decryption of one string's or stream's bytes.
#include <algorithm>
#include <array>

#include "crypt/cipher.hpp"
#include "crypt/handler.hpp"
#include "crypt/primitives.hpp"

namespace quillery::crypt {

ByteVector SecurityHandler::object_key(ByteSpan file_key, Method method, std::uint32_t num,
                                       std::uint16_t generation) {
    if (method == Method::AesV3) return ByteVector(file_key.begin(), file_key.end());
    // Only 24 bits of the number enter the key.
    const std::array<std::uint8_t, 5> id = {
        static_cast<std::uint8_t>(num), static_cast<std::uint8_t>(num >> 8),
        static_cast<std::uint8_t>(num >> 16), static_cast<std::uint8_t>(generation),
        static_cast<std::uint8_t>(generation >> 8)};
    static constexpr std::array<std::uint8_t, 4> salt = {0x73, 0x41, 0x6C, 0x54}; // "sAlT"
    const Md5Digest hash =
        md5({file_key, id, method == Method::AesV2 ? ByteSpan(salt) : ByteSpan()});
    const std::size_t n = std::min<std::size_t>(file_key.size() + 5, 16);
    return ByteVector(hash.begin(), hash.begin() + static_cast<std::ptrdiff_t>(n));
}

ByteVector SecurityHandler::apply(ByteSpan file_key, Method method, std::uint32_t num,
                                  std::uint16_t generation, ByteSpan data, bool encrypt) {
    switch (method) {
    case Method::Identity: return ByteVector(data.begin(), data.end());
    case Method::Rc4: return rc4(object_key(file_key, method, num, generation), data);
    case Method::AesV2:
    case Method::AesV3: break;
    }
    const ByteVector key = object_key(file_key, method, num, generation);
    if (!encrypt) {
        if (data.size() < aes_block) return {};
        return aes_cbc_decrypt(key, data.first(aes_block), data.subspan(aes_block), true);
    }
    // The IV is derived, not drawn: encrypting the same object twice gives the
    // same bytes, and the full 32-bit number separates objects whose keys
    // coincide.
    const std::array<std::uint8_t, 6> id = {
        static_cast<std::uint8_t>(num),        static_cast<std::uint8_t>(num >> 8),
        static_cast<std::uint8_t>(num >> 16),  static_cast<std::uint8_t>(num >> 24),
        static_cast<std::uint8_t>(generation), static_cast<std::uint8_t>(generation >> 8)};
    const Sha256Digest digest = sha256({key, id, data});
    Iv iv{};
    std::copy_n(digest.begin(), iv.size(), iv.begin());

    // One buffer of the final size: IV, data, padding; encrypted in place.
    const std::size_t padding = aes_block - data.size() % aes_block;
    ByteVector out;
    out.reserve(aes_block + data.size() + padding);
    out.insert(out.end(), iv.begin(), iv.end());
    out.insert(out.end(), data.begin(), data.end());
    out.insert(out.end(), padding, static_cast<std::uint8_t>(padding));
    aes_cbc::Cipher(key).encrypt_in_place(iv, out.data() + aes_block, out.size() - aes_block);
    return out;
}

} // namespace quillery::crypt
