#include "sign/signatures.hpp"

#include "forms/fields.hpp"

namespace quillery::sign::pdf {

std::vector<SignatureInfo> list(const cos::Document& doc) {
    std::vector<SignatureInfo> out;
    auto fields = forms::fields_with_adopted(doc);
    if (!fields) return out;
    for (const forms::Field& f : fields->fields) {
        if (f.kind != forms::FieldKind::Signature) continue;
        SignatureInfo info;
        info.field_name = f.full_name;
        info.is_signed = f.has_value;
        info.validity = f.has_value ? Validity::NotValidated : Validity::Unsigned;
        info.status = f.has_value ? NOT_VALIDATED : "not signed";
        out.push_back(std::move(info));
    }
    return out;
}

std::vector<SignatureInfo> list_cached(const cos::Document& doc, const base::SharedBuffer&,
                                       const TrustStore&, DigestCache&) {
    return list(doc);
}

} // namespace quillery::sign::pdf
