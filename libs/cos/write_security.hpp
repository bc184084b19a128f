// What encryption the writers apply to the objects they write: the handler of
// the document's active writing slot (the one the file was opened with, or one
// newly set), the number of its Encrypt dictionary, and the objects that make
// up the encryption set and so are always written in clear.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_set>

#include "cos/error.hpp"
#include "cos/object.hpp"
#include "cos/security.hpp"

namespace quillery::crypt {
class SecurityHandler;
}

namespace quillery::cos {

class Document;

struct WriteSecurity {
    // None: every object is written as loaded, that is in clear.
    std::shared_ptr<const crypt::SecurityHandler> handler;
    // The number the document keeps for that handler's Encrypt dictionary.
    std::optional<std::uint32_t> encrypt_num;
    // The encryption walk's mode: writing back under the encryption the file
    // was opened with, or under encryption newly set.
    std::uint8_t mode = security::encrypt_reading;
    // Encryption was set, changed or removed since the file was read: only a
    // full rewrite can express that.
    bool changed = false;

    // The state of a document's active writing slot.
    static WriteSecurity of(const Document& document);

    // Whether the document can be written under this state: not when it was
    // opened read-only with a decode limit, nor when it was read encrypted
    // but its trailer no longer names the encryption dictionary (a repair
    // that lost it): the objects would be written without the dictionary
    // that a reader needs to decrypt them.
    CosResult<void> check_savable(const Document& document) const;

    bool encrypts() const { return handler != nullptr; }
    // The object as written under `num` `generation`: encrypted unless there is
    // no handler or `exempt` (a member of the encryption set).
    Object prepare(const Object& object, std::uint32_t num, std::uint16_t generation,
                   bool exempt) const;
};

// The references reachable from the trailer's /Encrypt value (a reference to
// the Encrypt dictionary, or a direct dictionary whose entries refer to other
// objects), the Encrypt dictionary itself included. `load` gives the object
// of a number (Null when it cannot be loaded).
std::unordered_set<ObjRef> encryption_set(const Dict& trailer,
                                          const std::function<SharedObject(std::uint32_t)>& load);

} // namespace quillery::cos
