// Authentication of encrypted files, the owner unlock, reopening bytes with
// the same protection, and the protection changes a save applies.
#include "cos/document_security.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <utility>

#include "base/siphash.hpp"
#include "cos/security.hpp"
#include "crypt/create.hpp"

namespace quillery::cos {

namespace {

using crypt::CryptError;
using crypt::Method;
using crypt::SecurityHandler;
using SharedHandler = std::shared_ptr<const SecurityHandler>;

// The /Filter of certificate protection.
constexpr std::string_view public_key_filter = "Adobe.PubSec";
// The crypt filter names the protection changes write.
constexpr std::string_view standard_crypt_filter = "StdCF";
constexpr std::string_view public_key_crypt_filter = "DefaultCryptFilter";

template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

bool is_public_key(const crypt::EncryptDict& params) {
    return params.filter == public_key_filter;
}

// The value under a key, a reference followed; null when absent.
SharedObject resolved(const Document& doc, const Dict& dict, std::string_view key) {
    const Object* value = dict.get(key);
    return value ? doc.resolve(*value) : nullptr;
}

std::optional<std::int64_t> resolved_whole(const Document& doc, const Dict& dict,
                                           std::string_view key) {
    const SharedObject value = resolved(doc, dict, key);
    return value ? value->as_int() : std::nullopt;
}

std::optional<std::string> direct_name(const Dict& dict, std::string_view key) {
    if (const auto name = dict.name(key)) return std::string(*name);
    return std::nullopt;
}

// The key length in bits by the rules of the /V levels: fixed at AES-256,
// the StdCF length (bytes or bits) or 128 at /V 4, /Length or 40 below.
std::int64_t key_length(const Document& doc, const Dict& encrypt, std::int64_t version) {
    if (version >= 5) return 256;
    if (version == 4) {
        const SharedObject cf = resolved(doc, encrypt, "CF");
        const Dict* filters = cf ? cf->dict_or_stream_dict() : nullptr;
        const SharedObject std_cf =
            filters ? resolved(doc, *filters, standard_crypt_filter) : nullptr;
        const Dict* filter = std_cf ? std_cf->dict_or_stream_dict() : nullptr;
        const Object* length = filter ? filter->get("Length") : nullptr;
        const auto n = length ? length->as_int() : std::nullopt;
        if (n && *n > 0) return *n <= 32 ? *n * 8 : *n;
        return 128;
    }
    return resolved_whole(doc, encrypt, "Length").value_or(40);
}

// The new file identifier of password protection: SipHash-1-3 over the
// entropy, twice, so that the same entropy always gives the same identifier.
std::string new_document_id(const crypt::Seed& entropy) {
    constexpr std::string_view label = "quillery id";
    std::string out;
    for (std::uint8_t i = 0; i < 2; ++i) {
        ByteVector input;
        auto put_u64_le = [&](std::uint64_t v) {
            for (int b = 0; b < 8; ++b) input.push_back(static_cast<std::uint8_t>(v >> (8 * b)));
        };
        put_u64_le(entropy.size());
        input.insert(input.end(), entropy.begin(), entropy.end());
        input.push_back(i);
        put_u64_le(label.size());
        input.insert(input.end(), label.begin(), label.end());
        const std::uint64_t h = base::siphash13_64(input);
        for (int b = 7; b >= 0; --b) out.push_back(static_cast<char>(h >> (8 * b)));
    }
    return out;
}

Object hex_string(std::string bytes) {
    return Object(PdfString{std::move(bytes), true});
}

CosError password_error(const CryptError& e, bool password_given) {
    if (e.kind() == CryptError::Kind::Password)
        return password_given ? CosError::wrong_password() : CosError::password_required();
    return CosError::unsupported_security(e.text());
}

// The Encrypt value of the trailer as a dictionary, or nothing.
std::optional<Dict> trailer_encrypt_dict(const Document& doc) {
    const Object* value = doc.trailer().get("Encrypt");
    if (!value) return std::nullopt;
    return doc.dict(*value);
}

} // namespace

// ---- Reading the encryption dictionary ----

crypt::EncryptDict encrypt_params(const Document& doc, const Dict& encrypt) {
    crypt::EncryptDict d;
    if (const SharedObject cf = resolved(doc, encrypt, "CF"))
        if (const Dict* filters = cf->dict_or_stream_dict())
            for (const auto& [name, value] : *filters) {
                const SharedObject filter = doc.resolve(value);
                const Dict* f = filter->dict_or_stream_dict();
                if (!f) continue;
                const auto cfm = f->name("CFM");
                d.crypt_filters.emplace_back(name,
                                             cfm ? crypt::method_from_cfm(*cfm) : Method::Identity);
            }
    d.v = resolved_whole(doc, encrypt, "V").value_or(0);
    d.length = key_length(doc, encrypt, d.v);
    d.filter = direct_name(encrypt, "Filter").value_or("");
    d.r = resolved_whole(doc, encrypt, "R").value_or(0);
    d.o = security::bytes_of(doc, encrypt, "O");
    d.u = security::bytes_of(doc, encrypt, "U");
    d.oe = security::bytes_of(doc, encrypt, "OE");
    d.ue = security::bytes_of(doc, encrypt, "UE");
    d.perms = security::bytes_of(doc, encrypt, "Perms");
    // The low 32 bits as a signed value: 4294967292 and -4 read alike.
    if (const auto p = resolved_whole(doc, encrypt, "P"))
        d.p = static_cast<std::int32_t>(static_cast<std::uint32_t>(*p));
    const Object* metadata = encrypt.get("EncryptMetadata");
    d.encrypt_metadata = metadata && metadata->as_bool() ? *metadata->as_bool() : true;
    d.stream_filter = direct_name(encrypt, "StmF").value_or("Identity");
    d.string_filter = direct_name(encrypt, "StrF").value_or("Identity");
    d.embedded_filter = direct_name(encrypt, "EFF").value_or("");
    return d;
}

std::string document_id(const Dict& trailer) {
    const Object* id = trailer.get("ID");
    const Array* ids = id ? id->as_array() : nullptr;
    if (!ids || ids->empty()) return {};
    const PdfString* first = ids->front().as_string();
    return first ? first->content : std::string();
}

// ---- Writing encryption dictionaries ----

Dict standard_encrypt_dict(const SecurityHandler& handler) {
    const crypt::EncryptDict& e = handler.dict();
    Dict d;
    d.set("Filter", Object::name("Standard"));
    d.set("V", e.v);
    d.set("R", e.r);
    d.set("Length", e.length);
    d.set("O", hex_string(e.o));
    d.set("U", hex_string(e.u));
    d.set("P", static_cast<std::int64_t>(e.p));
    if (e.v >= 4) {
        Dict filter;
        filter.set("Type", Object::name("CryptFilter"));
        filter.set("CFM", Object::name(e.v == 4 ? "AESV2" : "AESV3"));
        filter.set("Length", e.v == 4 ? 16 : 32);
        filter.set("AuthEvent", Object::name("DocOpen"));
        Dict cf;
        cf.set(std::string(standard_crypt_filter), std::move(filter));
        d.set("CF", std::move(cf));
        d.set("StmF", Object::name(standard_crypt_filter));
        d.set("StrF", Object::name(standard_crypt_filter));
        if (!e.encrypt_metadata) d.set("EncryptMetadata", false);
    }
    if (e.v >= 5) {
        d.set("OE", hex_string(e.oe));
        d.set("UE", hex_string(e.ue));
        d.set("Perms", hex_string(e.perms));
    }
    return d;
}

Dict public_key_encrypt_dict(const crypt::PublicKeyEncryption& params) {
    Array recipients;
    recipients.reserve(params.recipients.size());
    for (const std::string& envelope : params.recipients)
        recipients.push_back(hex_string(envelope));
    Dict filter;
    filter.set("CFM", Object::name("AESV3"));
    // Bits here, where the Standard dictionary's AESV3 filter says 32 bytes.
    filter.set("Length", 256);
    filter.set("AuthEvent", Object::name("DocOpen"));
    filter.set("EncryptMetadata", params.encrypt_metadata);
    filter.set("Recipients", std::move(recipients));
    Dict cf;
    cf.set(std::string(public_key_crypt_filter), std::move(filter));
    Dict d;
    d.set("Filter", Object::name(public_key_filter));
    d.set("SubFilter", Object::name("adbe.pkcs7.s5"));
    d.set("V", 5);
    d.set("Length", 256);
    d.set("CF", std::move(cf));
    d.set("StmF", Object::name(public_key_crypt_filter));
    d.set("StrF", Object::name(public_key_crypt_filter));
    d.set("EFF", Object::name(public_key_crypt_filter));
    return d;
}

namespace security {

std::string bytes_of(const Document& document, const Dict& dict, std::string_view key) {
    return bytes_of([&](ObjRef r) { return document.get(r.num); }, dict, key);
}

CosResult<crypt::PublicKeyEncryption> public_key_params(const Document& document,
                                                        const Dict& encrypt) {
    return public_key_params([&](ObjRef r) { return document.get(r.num); }, encrypt);
}

} // namespace security

// ---- Authentication ----

CosResult<void> Document::authenticate(const Object& encrypt, const Credentials& credentials,
                                       std::vector<std::string>& notes) {
    identity_ = std::make_shared<const IdentityToken>();

    // The encryption dictionary and what it refers to are read in clear, also
    // when a handler is already installed (authentication again after a
    // rebuild), and without filling this document's caches.
    Document plain(*this);
    plain.reading_handler_.reset();
    plain.encrypt_num_.reset();
    plain.replace_caches();

    std::optional<Dict> dict;
    std::optional<std::uint32_t> number;
    if (const Dict* d = encrypt.as_dict()) {
        dict = *d;
    } else if (const auto ref = encrypt.as_ref()) {
        const SharedObject object = plain.get(ref->num);
        if (const Dict* d = object->dict_or_stream_dict()) {
            dict = *d;
            number = ref->num;
        }
    }
    if (!dict) {
        notes.push_back("the trailer names an /Encrypt dictionary that does not exist; reading the "
                        "file as unencrypted");
        trailer_.remove("Encrypt");
        return {};
    }

    crypt::EncryptDict params = encrypt_params(plain, *dict);
    const std::string id = document_id(trailer_);
    const auto check = Overloaded{
        [&](const Credentials::Password& p) -> CosResult<SharedHandler> {
            if (is_public_key(params))
                return std::unexpected(CosError::unsupported_security(
                    "this PDF requires the matching certificate and private key"));
            auto handler = SecurityHandler::open(std::move(params), base::as_span(id),
                                                 p.bytes.value_or(std::string()));
            if (!handler)
                return std::unexpected(password_error(handler.error(), p.bytes.has_value()));
            return std::make_shared<const SecurityHandler>(std::move(*handler));
        },
        [&](const Credentials::Certificate& c) -> CosResult<SharedHandler> {
            if (!is_public_key(params))
                return std::unexpected(
                    CosError::unsupported_security("the document is not certificate-protected"));
            const crypt::PublicKeyEncryption found =
                QTRY(security::public_key_params(plain, *dict));
            // Without a way to open the envelopes the certificate is missing.
            if (!c.open)
                return std::unexpected(CosError::unsupported_security(
                    "this PDF requires the matching certificate and private key"));
            auto handler = c.open(found);
            if (!handler)
                return std::unexpected(CosError::unsupported_security(handler.error().text()));
            return std::make_shared<const SecurityHandler>(std::move(*handler));
        },
        [&](const Credentials::SameCertificate& c) -> CosResult<SharedHandler> {
            if (!is_public_key(params) || id != c.id || !c.handler)
                return std::unexpected(CosError::password_required());
            const crypt::PublicKeyEncryption found =
                QTRY(security::public_key_params(plain, *dict));
            if (found.encrypt_metadata != c.encrypt_metadata || found.recipients != c.recipients)
                return std::unexpected(CosError::password_required());
            return c.handler;
        },
        [&](const Credentials::SameStandard& c) -> CosResult<SharedHandler> {
            if (!c.handler || params != c.handler->dict() || id != c.id)
                return std::unexpected(CosError::password_required());
            return c.handler;
        },
    };
    SharedHandler handler = QTRY(std::visit(check, credentials.form));

    reading_handler_ = std::move(handler);
    encrypt_num_ = number;
    // Whatever was loaded so far was read without decryption.
    replace_caches();
    return {};
}

CosResult<void> Document::unlock(std::string_view password) {
    if (!reading_handler_ || !reading_handler_->opened_as_user()) return {};
    const std::string id = document_id(trailer_);
    auto handler = reading_handler_->authenticate_owner(base::as_span(id), password);
    if (!handler) return std::unexpected(password_error(handler.error(), true));
    // The same file key: what is cached stays right.
    reading_handler_ = std::make_shared<const SecurityHandler>(std::move(*handler));
    return {};
}

// ---- Reopening ----

CosResult<Document> Document::open_with_same_credentials(SharedBuffer bytes) const {
    Credentials credentials = Credentials::none();
    if (reading_handler_ && is_public_key(reading_handler_->dict())) {
        const auto encrypt = trailer_encrypt_dict(*this);
        if (!encrypt) return std::unexpected(CosError::password_required());
        crypt::PublicKeyEncryption params = QTRY(security::public_key_params(*this, *encrypt));
        credentials.form =
            Credentials::SameCertificate{document_id(trailer_), std::move(params.recipients),
                                         params.encrypt_metadata, reading_handler_};
    } else if (reading_handler_) {
        credentials.form = Credentials::SameStandard{document_id(trailer_), reading_handler_};
    }
    return open_as(std::move(bytes), credentials, decode_limit_);
}

CosResult<Document>
Document::reopen_with_current_security(SharedBuffer bytes,
                                       std::optional<std::string> password) const {
    const SharedHandler current = security_changed_ ? writing_handler_ : reading_handler_;
    if (current && is_public_key(current->dict())) {
        if (!trailer_.contains("Encrypt"))
            return std::unexpected(
                CosError::unsupported_security("missing certificate encryption dictionary"));
        const auto encrypt = trailer_encrypt_dict(*this);
        if (!encrypt)
            return std::unexpected(
                CosError::unsupported_security("invalid certificate encryption dictionary"));
        const crypt::PublicKeyEncryption mine = QTRY(security::public_key_params(*this, *encrypt));
        // Only the recipients are compared: the saved file may carry a new /ID.
        const Credentials credentials = Credentials::certificate(
            [&](const crypt::PublicKeyEncryption& saved) -> crypt::CryptResult<SecurityHandler> {
                if (saved.encrypt_metadata != mine.encrypt_metadata ||
                    saved.recipients != mine.recipients)
                    return std::unexpected(CryptError::malformed(
                        "saved certificate recipients do not match the authenticated session"));
                return SecurityHandler(*current);
            });
        return open_as(std::move(bytes), credentials, max_decoded_size);
    }
    return open_as(std::move(bytes), Credentials{Credentials::Password{std::move(password)}},
                   max_decoded_size);
}

// ---- Protection changes ----

CosResult<void> Document::require_owner_access() const {
    if (reading_handler_ && !reading_handler_->permissions().full_access)
        return std::unexpected(CosError::unsupported_security(
            "owner authentication is required to replace protection"));
    return {};
}

std::uint32_t Document::replace_encryption_dict(Dict dict) {
    if (const auto old = trailer_.reference("Encrypt")) free(old->num, old->generation);
    const ObjRef ref = add(std::move(dict));
    trailer_.set("Encrypt", ref);
    return ref.num;
}

CosResult<void> Document::set_encryption(const crypt::EncryptionRequest& request) {
    // Checked before anything changes: a reader who only has the user
    // password must not be able to take the protection off or replace it.
    QTRY_VOID(require_owner_access());
    std::string id;
    const Object* current = trailer_.get("ID");
    if (const Array* ids = current ? current->as_array() : nullptr; ids && ids->size() == 2) {
        if (const PdfString* first = ids->front().as_string()) id = first->content;
    } else {
        id = new_document_id(request.seed);
        trailer_.set("ID", Array{hex_string(id), hex_string(id)});
    }
    SecurityHandler handler = crypt::create(request, base::as_span(id));
    new_encrypt_num_ = replace_encryption_dict(standard_encrypt_dict(handler));
    writing_handler_ = std::make_shared<const SecurityHandler>(std::move(handler));
    security_changed_ = true;
    return {};
}

CosResult<void> Document::set_public_key_encryption(const crypt::PublicKeyEncryption& params,
                                                    SecurityHandler handler) {
    if (auto valid = params.validate(); !valid)
        return std::unexpected(CosError::unsupported_security(valid.error().text()));
    QTRY_VOID(require_owner_access());
    if (!is_public_key(handler.dict()) || handler.file_key().size() != 32 ||
        handler.dict().encrypt_metadata != params.encrypt_metadata)
        return std::unexpected(CosError::unsupported_security(
            "the certificate encryption handler does not match its parameters"));
    new_encrypt_num_ = replace_encryption_dict(public_key_encrypt_dict(params));
    writing_handler_ = std::make_shared<const SecurityHandler>(std::move(handler));
    security_changed_ = true;
    version_ = "2.0";
    return {};
}

CosResult<void> Document::remove_encryption() {
    QTRY_VOID(require_owner_access());
    if (const auto old = trailer_.reference("Encrypt")) free(old->num, old->generation);
    trailer_.remove("Encrypt");
    writing_handler_.reset();
    new_encrypt_num_.reset();
    security_changed_ = true;
    return {};
}

} // namespace quillery::cos
