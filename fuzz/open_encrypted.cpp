// Opens arbitrary bytes as an encrypted PDF file with credentials taken from
// the input, then reads every object through decryption, unlocks with the
// same password and opens the bytes again with the same credentials.
//
// Input: one byte, then the password, then the file. The byte's top two bits
// choose the credentials (0 and 1: the password; 2: none; 3: a certificate
// holder whose key opens nothing but whose handler is used as given); its low
// five bits are the password's length.
#include <cstddef>
#include <cstdint>
#include <string>

#include "cos/document.hpp"
#include "crypt/handler.hpp"

namespace {

using namespace quillery;

// Bounds the stream decoding of one input.
constexpr std::uint64_t decode_limit = 1 << 20;

cos::Credentials credentials_of(std::uint8_t mode, std::string password) {
    switch (mode) {
    case 2: return cos::Credentials::none();
    case 3:
        return cos::Credentials::certificate([](const crypt::PublicKeyEncryption& params) {
            return crypt::SecurityHandler::for_public_key(params, base::ByteVector(32, 0x11),
                                                          0xFFFFFFFF, false);
        });
    default: return cos::Credentials::password(std::move(password));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::uint8_t mode = data[0] >> 6;
    const std::size_t length = std::min<std::size_t>(data[0] & 0x1F, size - 1);
    std::string password(reinterpret_cast<const char*>(data + 1), length);
    const std::uint8_t* file = data + 1 + length;
    const std::size_t file_size = size - 1 - length;
    auto bytes = base::share(base::ByteVector(file, file + file_size));

    auto doc = cos::Document::open_as(bytes, credentials_of(mode, password), decode_limit);
    if (!doc) return 0;
    auto scan = doc->scan_objects_checked();
    while (auto item = scan.next()) {
        if (!item->object) continue;
        if (const cos::Stream* s = (*item->object)->as_stream())
            (void)s->decoded_within(decode_limit);
    }
    (void)doc->unlock(password);
    if (auto again = doc->open_with_same_credentials(bytes)) (void)again->get(1);
    return 0;
}
