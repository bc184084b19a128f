// The object store: one PDF file's bytes turned into objects on demand, for
// many threads at once.
//
// A Document holds the file bytes, the cross-reference index, the trailer, the
// edits made since the file was read and two caches of objects already read.
// Copies are cheap: the bytes, the index and the caches are shared, while the
// trailer and the edits belong to each copy. Reading (get, try_get, resolve,
// scans) needs shared access only; editing needs exclusive access to that one
// copy.
//
//   auto doc = Document::open(base::share(bytes));          // or open_as(...)
//   SharedObject catalog = doc->get(doc->root()->num);
//   SharedObject value = doc->resolve(*catalog->as_dict()->get("Pages"));
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "base/result.hpp"
#include "cos/cache.hpp"
#include "cos/error.hpp"
#include "cos/object.hpp"
#include "cos/parser.hpp"
#include "cos/xref.hpp"
#include "crypt/handler.hpp"
#include "crypt/vo_public_key.hpp"

namespace quillery::crypt {
struct EncryptionRequest;
}

namespace quillery::cos {

struct ObjStm;
class HeaderIndex;
class ObjectWindows;
class ObjectReader;
class ObjectScan;
class ReadState;

// One edit of a document: the number holds an object, or is free.
struct Slot {
    enum class Kind : std::uint8_t { Stored, Freed };

    Kind kind = Kind::Freed;
    std::uint16_t generation = 0;
    SharedObject object; // Stored only

    static Slot stored(std::uint16_t generation, SharedObject object) {
        return {Kind::Stored, generation, std::move(object)};
    }
    static Slot freed(std::uint16_t generation) { return {Kind::Freed, generation, nullptr}; }
    bool is_stored() const { return kind == Kind::Stored; }
};

using Edits = std::map<std::uint32_t, Slot>;

// The proof an open offers for an encrypted file.
//
//   Document::open_as(bytes, Credentials::password("secret"), max_decoded_size);
//   Document::open_as(bytes, Credentials::certificate([&](const crypt::PublicKeyEncryption& p) {
//       return open_envelope_with_my_key(p);   // a crypt::SecurityHandler or a CryptError
//   }), max_decoded_size);
struct Credentials {
    // Given the file's certificate-protection parameters, opens the file key
    // with the user's certificate and private key. Called at most once per
    // authentication, on the opening thread.
    using CertificateOpener = std::function<crypt::CryptResult<crypt::SecurityHandler>(
        const crypt::PublicKeyEncryption&)>;

    // A password as typed; none tries the empty password. A given password is
    // the only one tried (as owner password, then as user password).
    struct Password {
        std::optional<std::string> bytes;
    };
    struct Certificate {
        CertificateOpener open;
    };
    // Bytes of a document already opened with a certificate: its handler is
    // reused when the bytes carry the same identifier and recipients.
    struct SameCertificate {
        std::string id;
        std::vector<std::string> recipients;
        bool encrypt_metadata = true;
        std::shared_ptr<const crypt::SecurityHandler> handler;
    };
    // Bytes of a document already authenticated by the Standard handler: its
    // handler is reused when the bytes carry the same encryption dictionary
    // and identifier.
    struct SameStandard {
        std::string id;
        std::shared_ptr<const crypt::SecurityHandler> handler;
    };
    std::variant<Password, Certificate, SameCertificate, SameStandard> form;

    static Credentials none() { return {Password{}}; }
    static Credentials password(std::string bytes) { return {Password{std::move(bytes)}}; }
    static Credentials certificate(CertificateOpener open) {
        return {Certificate{std::move(open)}};
    }
};

// Where the last object header of a number was found.
struct HeaderOffset {
    std::uint64_t offset = 0;
    std::uint16_t generation = 0;
    bool operator==(const HeaderOffset&) const = default;
};

// The identity shared by all copies of one opened or blank document.
struct IdentityToken {
    char unused = 0;
};

// A chain of nested loads on one thread may be at most this deep.
inline constexpr std::size_t max_load_depth = 32;

namespace detail {

// The highest object number the file is known to name: its trailer's /Size
// less one, the numbers of its index and object headers, and every reference
// in its trailer and in the objects read from it so far. New numbers start
// above it, so that an added object never takes a number that a reference of
// the file still names (one left dangling by damage would otherwise read as
// the new object). Shared by all copies; it only grows.
class NamedNumbers {
public:
    void raise(std::uint32_t num) {
        std::uint32_t seen = highest_.load(std::memory_order_relaxed);
        while (num > seen &&
               !highest_.compare_exchange_weak(seen, num, std::memory_order_relaxed)) {}
    }
    // Raises it to every reference inside the object.
    void raise_refs(const Object& object);
    std::uint32_t highest() const { return highest_.load(std::memory_order_relaxed); }

private:
    std::atomic<std::uint32_t> highest_{0};
};

// Limits met while reading objects after the open, which loads objects only
// when they are asked for: an object nested deeper than the parser reads is
// cut or unreadable, and saving it writes what was read. Each is noted once.
// Shared by all copies of a document (they read the same file).
class LoadNotes {
public:
    void add(std::string text);
    std::vector<std::string> all() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::string> notes_;
};

} // namespace detail

class Document {
public:
    // The blank document: a page tree root (1) and a catalog (2).
    static Document new_empty();
    // Opens file bytes; `decode_limit` bounds every internal stream decoded
    // (object streams, cross-reference streams) and is lowered to 1 GiB.
    static CosResult<Document> open_as(SharedBuffer bytes, const Credentials& credentials,
                                       std::uint64_t decode_limit);
    // open_as without a password and with the full decode limit.
    static CosResult<Document> open(SharedBuffer bytes);

    // ---- Reading ----

    // The object, or Null when it cannot be loaded.
    SharedObject get(std::uint32_t num) const;
    CosResult<SharedObject> try_get(std::uint32_t num) const;
    // A reference loaded by number (whatever its generation); anything else a
    // new shared copy of itself.
    SharedObject resolve(const Object& object) const;
    // The dictionary of the resolved object (a stream's dictionary too).
    std::optional<Dict> dict(const Object& object) const;
    // The trailer's /Root when it is a reference.
    std::optional<ObjRef> root() const;
    std::uint16_t generation(std::uint32_t num) const;
    // Ascending: the index's objects and stored edits, freed edits left out.
    std::vector<std::uint32_t> object_numbers() const;
    ObjectReader object_reader() const;
    // Every object number with its object, through one ObjectReader;
    // unreadable objects come as Null (or as their error when checked).
    ObjectScan scan_objects() const;
    ObjectScan scan_objects_checked() const;
    // The given numbers, read with errors reported: a failed read clears
    // `complete` and the number is skipped.
    ObjectScan scan_objects_subset(std::vector<std::uint32_t> numbers, bool* complete) const;

    // ---- Cross-reference data ----

    CosResult<std::optional<SectionRead>> read_compact_section(std::uint64_t offset) const;
    CosResult<SectionTrailer> read_section(std::uint64_t offset,
                                           std::map<std::uint32_t, XrefEntry>& map,
                                           std::vector<std::uint32_t>& to_locate,
                                           std::vector<std::string>& notes) const;
    CosResult<XrefChain> read_xref_chain(std::vector<std::string>& notes) const;
    // Ascending positions at which the saved revisions end.
    std::vector<std::uint64_t> revision_ends() const;
    // Whether the entry of `num` points exactly at its object.
    bool xref_entry_is_exact(std::uint32_t num) const;

    // ---- Object streams and cache budgets ----

    CosResult<std::shared_ptr<const ObjStm>> objstm(std::uint32_t num) const;
    CosResult<void> evict_editor_cache_if_over_budget(std::uint32_t num,
                                                      const Object& object) const;
    CosResult<void> evict_editor_streams_if_over_budget(std::uint32_t keep) const;

    // ---- Edits ----

    std::uint32_t allocate_num();
    ObjRef add(Object object);
    ObjRef add(Dict dict) { return add(Object(std::move(dict))); }
    void set(std::uint32_t num, std::uint16_t generation, Object object);
    void set(std::uint32_t num, std::uint16_t generation, Dict dict) {
        set(num, generation, Object(std::move(dict)));
    }
    void free(std::uint32_t num, std::uint16_t generation);
    Object adopt(Object object) const;
    // Loads the object, lets `change` alter its dictionary (a stream's
    // dictionary for a stream) and stores the result under the reference;
    // NotDictionary for anything else. The change's result is passed on.
    template <class F>
    auto update_dict(ObjRef ref, F&& change) -> CosResult<std::invoke_result_t<F&, Dict&>>;
    std::vector<std::uint32_t> modified_objects() const;
    CosResult<void> overlay_changes_from(const Document& other);
    void free_unlinked_additions();
    ReadState read_state() const;
    void set_version(std::string version) { version_ = std::move(version); }

    // ---- Security (document_security.cpp) ----

    // Raises a document opened with the user password to owner access, given
    // the owner password; nothing to do without restrictions. WrongPassword
    // for any other password; the document is unchanged on error.
    CosResult<void> unlock(std::string_view password);
    // Opens other bytes of the same file (an earlier revision, a copy) with
    // the handler this document was authenticated with, asking for nothing
    // again; PasswordRequired when they carry other protection.
    CosResult<Document> open_with_same_credentials(SharedBuffer bytes) const;
    // Opens freshly saved bytes of this document under the protection the
    // save applied: the certificate handler is carried over, password
    // protection takes `password` (none tries the empty one).
    CosResult<Document> reopen_with_current_security(SharedBuffer bytes,
                                                     std::optional<std::string> password) const;
    // Protects the next save with passwords. Requires owner access when the
    // document was opened encrypted; gives the trailer an /ID when it lacks a
    // usable one.
    CosResult<void> set_encryption(const crypt::EncryptionRequest& request);
    // Protects the next save for the recipients of `params`, encrypted with
    // `handler` (made by crypt::SecurityHandler::for_public_key for them).
    CosResult<void> set_public_key_encryption(const crypt::PublicKeyEncryption& params,
                                              crypt::SecurityHandler handler);
    // The next save writes every object in clear. Requires owner access when
    // the document was opened encrypted.
    CosResult<void> remove_encryption();

    // ---- Repair ----

    // Rebuilds index, trailer and revisions from the object headers.
    CosResult<void> reconstruct();
    // The last indirect object in the file whose header names `num`.
    std::optional<IndirectObject> scan_for(std::uint32_t num) const;
    void note_repair(std::string text);
    // The notes of the open's repairs, then those of the limits met by the
    // loads since (see detail::LoadNotes).
    std::vector<std::string> repair_notes() const;

    // ---- Fields ----

    const SharedBuffer& file_bytes() const { return file_; }
    ByteSpan bytes() const { return ByteSpan(file_->data(), file_->size()); }
    const Dict& trailer() const { return trailer_; }
    Dict& trailer_mut() { return trailer_; }
    const XrefIndex& index() const { return *index_; }
    const std::vector<Revision>& revisions() const { return *revisions_; }
    const std::vector<std::pair<std::uint64_t, std::uint32_t>>& numbers_to_locate() const {
        return *to_locate_;
    }
    const std::map<std::uint32_t, HeaderOffset>& header_offsets() const { return *header_offsets_; }
    std::uint64_t decode_limit() const { return decode_limit_; }
    const Edits& edits() const { return edits_; }
    std::uint32_t next_object_number() const { return next_num_; }
    // The highest object number known to be named by the file (see
    // detail::NamedNumbers); allocation starts above it.
    std::uint32_t highest_named_number() const { return named_->highest(); }
    std::uint64_t header_offset() const { return header_offset_; }
    const std::string& version() const { return version_; }
    const std::shared_ptr<const IdentityToken>& identity() const { return identity_; }
    bool security_changed() const { return security_changed_; }
    void set_security_changed(bool v) { security_changed_ = v; }
    bool full_rewrite_required() const { return full_rewrite_required_; }
    void set_full_rewrite_required(bool v) { full_rewrite_required_ = v; }
    const std::shared_ptr<const crypt::SecurityHandler>& reading_handler() const {
        return reading_handler_;
    }
    std::optional<std::uint32_t> encryption_dict_number() const { return encrypt_num_; }
    const std::shared_ptr<const crypt::SecurityHandler>& writing_handler() const {
        return writing_handler_;
    }
    std::optional<std::uint32_t> new_encryption_dict_number() const { return new_encrypt_num_; }
    // The number of objects and object streams cached now (all copies share them).
    std::size_t cached_objects() const;
    std::size_t cached_object_streams() const;

private:
    friend class ObjectReader;
    struct Opener;

    Document();
    XrefSource source() const;
    // Loading behind the caches (loader.cpp).
    CosResult<SharedObject> load_uncached(std::uint32_t num) const;
    // `syntax_end`: where the object's syntax must end (see ObjectWindows).
    // Notes object `num` as cut by the nesting limit.
    void note_cut(std::uint32_t num) const;
    // Notes object `num` as unreadable for its nesting, and the error saying so.
    CosError too_deep_error(std::uint32_t num, std::uint64_t offset) const;
    // `too_deep` is set when the parse failed for nesting deeper than the
    // parser reads.
    std::optional<Object> load_at(std::uint32_t num, std::uint64_t offset,
                                  std::uint64_t syntax_end, bool& too_deep) const;
    CosResult<Object> load_in_use(std::uint32_t num, const XrefEntry& entry) const;
    CosResult<Object> load_compressed(std::uint32_t num, const XrefEntry& entry) const;
    std::optional<std::uint64_t> resolve_length(std::uint32_t num) const;
    // Decrypts an object read from the file under its own number and
    // generation with the reading handler (the encryption dictionary stays
    // as read).
    Object decrypt_loaded(Object object, ObjRef ref) const;
    // Authenticates against the trailer's /Encrypt value and installs the
    // reading handler (document_security.cpp).
    CosResult<void> authenticate(const Object& encrypt, const Credentials& credentials,
                                 std::vector<std::string>& notes);
    // The refusal of a protection change while only the user password was given.
    CosResult<void> require_owner_access() const;
    // Frees the current encryption dictionary (an edit) and points the
    // trailer's /Encrypt at `dict` added as a new object; gives its number.
    std::uint32_t replace_encryption_dict(Dict dict);
    CosResult<Object> detach_dict_object(ObjRef ref) const;
    // Whether a load of `num` could give a dictionary or stream: "<<" follows
    // an object header at one of the positions the loader would parse.
    bool may_load_dictionary(std::uint32_t num) const;
    // Takes a new index (during the open only), with windows of its own.
    void set_index(std::shared_ptr<const XrefIndex> index);
    void replace_caches();
    CosResult<void> clear_object_cache() const;

    SharedBuffer file_;
    std::shared_ptr<EndstreamTable> endstreams_;
    std::shared_ptr<HeaderIndex> header_index_;
    std::shared_ptr<detail::NamedNumbers> named_;
    std::shared_ptr<const IdentityToken> identity_;
    std::shared_ptr<const XrefIndex> index_;
    std::shared_ptr<ObjectWindows> windows_; // of index_
    Dict trailer_;
    std::shared_ptr<const std::vector<Revision>> revisions_;
    std::shared_ptr<const std::vector<std::pair<std::uint64_t, std::uint32_t>>> to_locate_;
    std::shared_ptr<const std::map<std::uint32_t, HeaderOffset>> header_offsets_;
    std::shared_ptr<const std::vector<std::string>> notes_;
    std::shared_ptr<detail::LoadNotes> load_notes_;
    std::shared_ptr<detail::ObjectCache> objects_;
    std::shared_ptr<detail::ObjStmCache> objstms_;
    std::uint64_t decode_limit_ = max_decoded_size;
    Edits edits_;
    std::uint32_t next_num_ = 1;
    std::uint64_t header_offset_ = 0;
    std::string version_ = "1.7";
    std::shared_ptr<const crypt::SecurityHandler> reading_handler_;
    std::optional<std::uint32_t> encrypt_num_;
    bool security_changed_ = false;
    bool full_rewrite_required_ = false;
    std::shared_ptr<const crypt::SecurityHandler> writing_handler_;
    std::optional<std::uint32_t> new_encrypt_num_;
};

// A document copy with small caches of its own, for walks over every object:
// they neither fill nor evict the caches that interactive work keeps.
class ObjectReader {
public:
    explicit ObjectReader(const Document& document);

    CosResult<SharedObject> try_get(std::uint32_t num);
    SharedObject get(std::uint32_t num);
    const Document& document() const { return doc_; }

private:
    void trim(std::uint32_t num);

    Document doc_;
    std::size_t remembered_streams_ = 0;
};

// A lazily read sequence of (reference, object) over a list of numbers.
class ObjectScan {
public:
    enum class Mode : std::uint8_t { Plain, Checked, Subset };
    struct Item {
        ObjRef ref;
        CosResult<SharedObject> object;
    };

    ObjectScan(const Document& document, std::vector<std::uint32_t> numbers, Mode mode,
               bool* complete);
    // The next item; nothing at the end. Plain scans give Null for errors;
    // subset scans skip them.
    std::optional<Item> next();
    std::size_t size() const { return numbers_.size(); }

private:
    ObjectReader reader_;
    std::vector<std::uint32_t> numbers_;
    std::size_t pos_ = 0;
    Mode mode_;
    bool* complete_;
};

// Whether a document is still in the state an editor started from.
class ReadState {
public:
    bool matches(const Document& document) const;

private:
    friend class Document;
    std::weak_ptr<const IdentityToken> identity_;
    Dict trailer_;
    Edits edits_;
};

// Numbers whose slot is Stored, that the index does not list as an object,
// and that no reference reaches from the trailer or from stored objects that
// replace objects of the file.
std::vector<std::uint32_t> unlinked_additions(const Document& document);

template <class F>
auto Document::update_dict(ObjRef ref, F&& change) -> CosResult<std::invoke_result_t<F&, Dict&>> {
    using R = std::invoke_result_t<F&, Dict&>;
    Object object = QTRY(detach_dict_object(ref));
    Dict& dict = *object.dict_or_stream_dict();
    if constexpr (std::is_void_v<R>) {
        change(dict);
        set(ref.num, ref.generation, std::move(object));
        return {};
    } else {
        R result = change(dict);
        set(ref.num, ref.generation, std::move(object));
        return result;
    }
}

} // namespace quillery::cos
