#include "cos/write_security.hpp"

#include <vector>

#include "cos/document.hpp"
#include "cos/object_refs.hpp"

namespace quillery::cos {

WriteSecurity WriteSecurity::of(const Document& document) {
    WriteSecurity s;
    s.changed = document.security_changed();
    if (s.changed) {
        s.handler = document.writing_handler();
        s.encrypt_num = document.new_encryption_dict_number();
        s.mode = security::encrypt_new;
    } else {
        s.handler = document.reading_handler();
        s.encrypt_num = document.encryption_dict_number();
        s.mode = security::encrypt_reading;
    }
    return s;
}

CosResult<void> WriteSecurity::check_savable(const Document& document) const {
    if (document.decode_limit() < max_decoded_size) return std::unexpected(CosError::read_only());
    if (!changed && (document.reading_handler() || document.encryption_dict_number()) &&
        !document.trailer().get("Encrypt"))
        return std::unexpected(
            CosError::unsavable("the file is encrypted but its repaired trailer no longer names "
                                "the encryption dictionary; saving would leave its content "
                                "unreadable"));
    return {};
}

Object WriteSecurity::prepare(const Object& object, std::uint32_t num, std::uint16_t generation,
                              bool exempt) const {
    if (!handler || exempt) return object;
    return security::walk(object, *handler, num, generation, mode);
}

std::unordered_set<ObjRef> encryption_set(const Dict& trailer,
                                          const std::function<SharedObject(std::uint32_t)>& load) {
    std::unordered_set<ObjRef> set;
    const Object* encrypt = trailer.get("Encrypt");
    if (!encrypt) return set;
    std::vector<ObjRef> stack;
    collect_refs(*encrypt, [&](ObjRef r) { stack.push_back(r); });
    while (!stack.empty()) {
        const ObjRef r = stack.back();
        stack.pop_back();
        if (!set.insert(r).second) continue;
        const SharedObject o = load(r.num);
        if (o) collect_refs(*o, [&](ObjRef inner) { stack.push_back(inner); });
    }
    return set;
}

} // namespace quillery::cos
