// New password encryption: the /Encrypt values and the ready handler for a
// document protected with passwords at one of four compatibility levels.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "crypt/error.hpp"
#include "crypt/handler.hpp"

namespace quillery::crypt {

// The compatibility levels, numbered as the protection request numbers them.
enum class EncryptionLevel : std::uint8_t {
    Rc4_40 = 0,  // "RC4-40 (PDF 1.1)": /V 1, /R 2
    Rc4_128 = 1, // "RC4-128 (PDF 1.4)": /V 2, /R 3
    Aes128 = 2,  // "AES-128 (PDF 1.6)": /V 4, /R 4
    Aes256 = 3,  // "AES-256 (PDF 2.0)": /V 5, /R 6
};

using Seed = std::array<std::uint8_t, 32>;

// 32 bytes from the operating system's random source (getrandom). Every
// request made for a user's document takes its seed from here.
CryptResult<Seed> random_seed();

struct EncryptionRequest {
    // The only source of the file key, the salts and the /Perms filler of
    // AES-256 encryption: it must be unpredictable and fresh for every
    // request, that is drawn with random_seed(). A fixed seed (tests, and
    // reproducible output on purpose) gives the same keys every time.
    Seed seed{};
    // The open password (UTF-8); empty when the document opens without one.
    std::string user_password;
    // The permissions password (UTF-8). When it is empty in effect, the open
    // password serves as permissions password.
    std::string owner_password;
    // The requested permission bits, laid out as /P.
    std::uint32_t permissions = 0;
    EncryptionLevel level = EncryptionLevel::Aes256;
    bool encrypt_metadata = true;
};

// The /P value of requested permissions: the bits of the mask kept, bits 1
// and 2 cleared, the others set.
inline constexpr std::uint32_t permission_mask = 0xF3C;
std::int32_t permission_value(std::uint32_t requested);

// The bytes key derivation uses for a password at a level: the SASLprep form
// at Aes256, else the PDFDocEncoding form completed with the padding to 32.
std::string effective_password(EncryptionLevel level, std::string_view password);

// The first n (at most 32) bytes of SHA-256 over the seed, the label and a
// zero 32-bit block counter.
ByteVector expand(const Seed& seed, std::string_view label, std::size_t n);

// The handler of new Standard encryption, not restricted. id0 is the first
// element of the trailer's /ID. A pure function of its arguments.
SecurityHandler create(const EncryptionRequest& request, ByteSpan id0);

} // namespace quillery::crypt
