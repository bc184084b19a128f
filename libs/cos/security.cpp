#include "cos/security.hpp"

#include <algorithm>
#include <utility>

namespace quillery::cos::security {

namespace {

using crypt::Method;
using crypt::SecurityHandler;

struct Walker {
    const SecurityHandler& handler;
    std::uint32_t num;
    std::uint16_t generation;
    std::uint8_t mode;

    bool encrypting() const { return mode != decrypt; }
    // Below /V 4 everything is RC4, whatever the crypt filters say.
    bool all_rc4() const { return handler.dict().v < 4; }

    ByteVector apply(Method method, ByteSpan data) const {
        return SecurityHandler::apply(handler.file_key(), method, num, generation, data,
                                      encrypting());
    }

    Object value(const Object& object) const {
        switch (object.type()) {
        case Object::Type::String: return string(*object.as_string());
        case Object::Type::Array: {
            Array out;
            out.reserve(object.as_array()->size());
            for (const Object& element : *object.as_array()) out.push_back(value(element));
            return Object(std::move(out));
        }
        case Object::Type::Dict:
            return Object(dict(*object.as_dict(), is_signature_dict(*object.as_dict())));
        case Object::Type::Stream: return stream(object);
        default: return object;
        }
    }

    Object string(const PdfString& s) const {
        const Method method = all_rc4() ? Method::Rc4 : handler.methods().string;
        const ByteVector bytes = apply(method, base::as_span(s.content));
        // Encrypted strings are binary: they are always written in hex.
        return Object(PdfString{std::string(bytes.begin(), bytes.end()), s.hex || encrypting()});
    }

    Dict dict(const Dict& in, bool signature) const {
        Dict out;
        for (const auto& [key, v] : in) {
            if (signature && key == "Contents" && v.as_string())
                out.set(key, v);
            else
                out.set(key, value(v));
        }
        return out;
    }

    Object stream(const Object& object) const {
        const Stream& in = *object.as_stream();
        const std::optional<std::string_view> type = in.dict.name("Type");
        // Cross-reference streams and the strings of their dictionaries are
        // never encrypted.
        if (mode == decrypt && type == "XRef") return object;
        Stream out{dict(in.dict, false), in.data};
        if (type == "Metadata" && !handler.dict().encrypt_metadata) return Object(std::move(out));

        std::optional<Method> method;
        if (const auto name = crypt_filter_name(in.dict)) {
            const auto& filters = handler.dict().crypt_filters;
            const bool defined = std::any_of(filters.begin(), filters.end(),
                                             [&](const auto& f) { return f.first == *name; });
            if (mode == encrypt_new && !defined)
                remove_crypt_filter(out.dict);
            else
                method = all_rc4() ? Method::Rc4 : handler.methods().get(*name);
        }
        if (!method) {
            if (all_rc4())
                method = Method::Rc4;
            else if (type == "EmbeddedFile")
                method = handler.methods().embedded;
            else
                method = handler.methods().stream;
        }
        out.data = Bytes::own(apply(*method, in.data.view()));
        return Object(std::move(out));
    }

    // Drops the /Crypt filter and its decode parameters from a stream
    // dictionary being written under new encryption.
    static void remove_crypt_filter(Dict& d) {
        const Object* filter = d.get("Filter");
        if (!filter) return;
        std::size_t position = 0;
        std::optional<Array> remaining;
        if (const Array* filters = filter->as_array()) {
            const auto it = std::find_if(filters->begin(), filters->end(),
                                         [](const Object& f) { return f.as_name() == "Crypt"; });
            if (it == filters->end()) return;
            position = static_cast<std::size_t>(it - filters->begin());
            remaining = *filters;
            remaining->erase(remaining->begin() + static_cast<std::ptrdiff_t>(position));
        } else if (filter->as_name() != "Crypt") {
            return;
        }
        if (const Object* parms = d.get("DecodeParms")) {
            if (parms->as_dict() && position == 0) {
                d.remove("DecodeParms");
            } else if (const Array* list = parms->as_array(); list && list->size() > position) {
                Array shortened = *list;
                shortened.erase(shortened.begin() + static_cast<std::ptrdiff_t>(position));
                d.set("DecodeParms", Object(std::move(shortened)));
            }
        }
        if (remaining && !remaining->empty()) {
            d.set("Filter", Object(std::move(*remaining)));
            return;
        }
        d.remove("Filter");
        if (const Object* parms = d.get("DecodeParms");
            parms && parms->as_array() && parms->as_array()->empty())
            d.remove("DecodeParms");
    }
};

const Dict* dict_of(const Object* o) {
    return o ? o->dict_or_stream_dict() : nullptr;
}

} // namespace

Object walk(const Object& object, const crypt::SecurityHandler& handler, std::uint32_t num,
            std::uint16_t generation, std::uint8_t mode) {
    return Walker{handler, num, generation, mode}.value(object);
}

bool is_signature_dict(const Dict& dict) {
    if (dict.contains("Subtype")) return false;
    if (const Object* type = dict.get("Type")) {
        const auto name = type->as_name();
        return name == "Sig" || name == "DocTimeStamp";
    }
    const Object* contents = dict.get("Contents");
    const Object* range = dict.get("ByteRange");
    return contents && contents->as_string() && range && range->as_array();
}

std::optional<std::string> crypt_filter_name(const Dict& stream_dict) {
    const Object* filter = stream_dict.get("Filter");
    if (!filter) return std::nullopt;
    // The position of /Crypt among the filter names.
    std::optional<std::size_t> position;
    if (filter->as_name() == "Crypt") {
        position = 0;
    } else if (const Array* filters = filter->as_array()) {
        std::size_t names = 0;
        for (const Object& f : *filters) {
            const auto name = f.as_name();
            if (!name) continue;
            if (*name == "Crypt") {
                position = names;
                break;
            }
            ++names;
        }
    }
    if (!position) return std::nullopt;
    const Dict* parms = nullptr;
    if (const Object* p = stream_dict.get("DecodeParms")) {
        if (p->as_dict() && *position == 0)
            parms = p->as_dict();
        else if (const Array* list = p->as_array(); list && *position < list->size())
            parms = dict_of(&(*list)[*position]);
    }
    if (parms)
        if (const auto name = parms->name("Name")) return std::string(*name);
    return std::string("Identity");
}

namespace {

// An object with a reference resolved; `keep` holds what was loaded.
const Object* resolved(const Resolve& resolve, const Object* o, SharedObject& keep) {
    if (!o) return nullptr;
    if (const auto ref = o->as_ref()) {
        keep = resolve ? resolve(*ref) : nullptr;
        return keep.get();
    }
    return o;
}

bool is_number(const Object* o, std::int64_t n) {
    return o && o->as_int() == n;
}
bool is_name(const Object* o, std::string_view n) {
    return o && o->as_name() == n;
}

} // namespace

std::string bytes_of(const Resolve& resolve, const Dict& dict, std::string_view key) {
    SharedObject keep;
    const Object* value = resolved(resolve, dict.get(key), keep);
    const PdfString* s = value ? value->as_string() : nullptr;
    return s ? s->content : std::string();
}

CosResult<crypt::PublicKeyEncryption> public_key_params(const Resolve& resolve,
                                                        const Dict& encrypt) {
    const auto refuse = [] {
        return std::unexpected(CosError::unsupported_security(
            "unsupported or malformed certificate protection; expected document-level AES-256"));
    };
    static constexpr std::string_view filter_name = "DefaultCryptFilter";
    if (!is_name(encrypt.get("SubFilter"), "adbe.pkcs7.s5")) return refuse();
    if (!is_number(encrypt.get("V"), 5)) return refuse();
    if (!is_number(encrypt.get("Length"), 256)) return refuse();
    if (!is_name(encrypt.get("StmF"), filter_name)) return refuse();
    if (!is_name(encrypt.get("StrF"), filter_name)) return refuse();
    if (const Object* eff = encrypt.get("EFF"); eff && !is_name(eff, filter_name)) return refuse();

    SharedObject keep_cf, keep_filter, keep_recipients;
    const Dict* cf = dict_of(resolved(resolve, encrypt.get("CF"), keep_cf));
    if (!cf || cf->size() != 1 || cf->entries()[0].first != filter_name) return refuse();
    const Dict* filter = dict_of(resolved(resolve, &cf->entries()[0].second, keep_filter));
    if (!filter) return refuse();
    if (!is_name(filter->get("CFM"), "AESV3")) return refuse();
    const Object* length = filter->get("Length");
    if (!is_number(length, 256) && !is_number(length, 32)) return refuse();
    if (const Object* event = filter->get("AuthEvent"); event && !is_name(event, "DocOpen"))
        return refuse();
    const Object* list_object = resolved(resolve, filter->get("Recipients"), keep_recipients);
    const Array* list = list_object ? list_object->as_array() : nullptr;
    // Refused before any element is read.
    if (!list || list->size() > crypt::max_recipients) return refuse();

    crypt::PublicKeyEncryption out;
    out.recipients.reserve(list->size());
    for (const Object& element : *list) {
        SharedObject keep;
        const Object* value = resolved(resolve, &element, keep);
        const PdfString* s = value ? value->as_string() : nullptr;
        if (!s) return refuse();
        out.recipients.push_back(s->content);
    }
    const Object* flag = filter->get("EncryptMetadata");
    out.encrypt_metadata = flag && flag->as_bool() ? *flag->as_bool() : true;
    if (auto valid = out.validate(); !valid)
        return std::unexpected(CosError::unsupported_security(valid.error().text()));
    return out;
}

} // namespace quillery::cos::security
