// Authentication of the Standard security handler with Encrypt dictionary
// values, a document identifier and a password all taken from the input:
// every value of a file's /Encrypt dictionary and the typed password are
// outside data.
//
// Input layout: a flag byte (revision selector in bits 0-2, /EncryptMetadata
// in bit 3, a foreign /Filter in bit 4, a creation round trip in bit 5, its
// level in bits 6-7), /V (1 byte), /Length (2 bytes, low first), /P (4 bytes,
// low first), then /O, /U, /OE, /UE, /Perms and id0 each as a length byte and
// that many bytes; the rest is the password.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "crypt/create.hpp"
#include "crypt/handler.hpp"

namespace {

struct Input {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;

    std::uint8_t byte() { return at < size ? data[at++] : 0; }
    std::string field() {
        const std::size_t n = std::min<std::size_t>(byte(), size - at);
        std::string out(reinterpret_cast<const char*>(data + at), n);
        at += n;
        return out;
    }
    std::string_view rest() const { return {reinterpret_cast<const char*>(data + at), size - at}; }
};

using namespace quillery::crypt;

void exercise(const SecurityHandler& h, std::string_view id0, std::string_view password) {
    (void)h.permissions();
    (void)h.authenticate_owner(quillery::base::as_span(id0), password);
    const std::string data = "some object data";
    for (Method m : {Method::Rc4, Method::AesV2, Method::AesV3}) {
        const ByteVector enc =
            SecurityHandler::apply(h.file_key(), m, 3, 0, quillery::base::as_span(data), true);
        const ByteVector dec = SecurityHandler::apply(h.file_key(), m, 3, 0, enc, false);
        if (std::string(dec.begin(), dec.end()) != data) std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in{data, size};
    const std::uint8_t flags = in.byte();
    static constexpr std::int64_t revisions[] = {2, 3, 4, 5, 6, 0, 7, -1};
    EncryptDict d;
    d.filter = flags & 0x10 ? "Foo\xFF" : "Standard";
    d.r = revisions[flags & 7];
    d.encrypt_metadata = (flags & 8) != 0;
    d.v = in.byte();
    d.length = in.byte();
    d.length |= static_cast<std::int64_t>(in.byte()) << 8;
    std::uint32_t p = 0;
    for (int i = 0; i < 4; ++i) p |= static_cast<std::uint32_t>(in.byte()) << (8 * i);
    d.p = static_cast<std::int32_t>(p);
    d.o = in.field();
    d.u = in.field();
    d.oe = in.field();
    d.ue = in.field();
    d.perms = in.field();
    const std::string id0 = in.field();
    const std::string_view password = in.rest();

    auto opened = SecurityHandler::open(d, quillery::base::as_span(id0), password);
    if (opened) {
        const std::size_t key = opened->file_key().size();
        if (d.r >= 5 ? key != 32 : key < 5 || key > 16) std::abort();
        exercise(*opened, id0, password);
    } else {
        (void)opened.error().text();
    }

    if (flags & 0x20) {
        // New encryption with this password opens again with it, as the owner
        // (the permissions password is left empty, so it stands in).
        EncryptionRequest request;
        request.user_password = std::string(password);
        request.permissions = p;
        request.level = static_cast<EncryptionLevel>(flags >> 6);
        request.encrypt_metadata = d.encrypt_metadata;
        const SecurityHandler made = create(request, quillery::base::as_span(id0));
        auto again = SecurityHandler::open(made.dict(), quillery::base::as_span(id0), password);
        if (!again || again->opened_as_user() || again->file_key() != made.file_key()) std::abort();
    }
    return 0;
}
