#include "cos/writer_full.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <string_view>
#include <utility>
#include <vector>

#include "cos/document_security.hpp"
#include "cos/writer.hpp"
#include "cos/xref_writer.hpp"
#include "crypt/primitives.hpp"

namespace quillery::cos {

namespace {

// The trailer keys the full rewrite makes itself; every other key is carried
// over with its references renumbered.
constexpr std::array<std::string_view, 13> rebuilt_keys = {
    "W",     "ID",     "Info",   "Prev",    "Root",    "Size",       "Type",
    "Index", "Filter", "Length", "Encrypt", "XRefStm", "DecodeParms"};

bool is_rebuilt(std::string_view key) {
    return std::find(rebuilt_keys.begin(), rebuilt_keys.end(), key) != rebuilt_keys.end();
}

// The comment line after the header: four bytes above 127 tell transfer
// programs that the file is binary.
// The version a header gets when the document's own cannot be written.
constexpr std::string_view fallback_version = "1.7";

constexpr std::string_view binary_comment = "%\xE2\xE3\xCF\xD3\n";

// The version the header gets: the first three characters of the
// document's version, at least 1.5 when objects go into object streams (they
// came with 1.5). A version text that is not printable ASCII (read from a
// damaged header) would put line ends or binary bytes into the header line:
// the blank document's version stands in for it.
std::string header_version(const Document& document, bool object_streams) {
    const std::string& text = document.version();
    std::size_t end = 0;
    for (int chars = 0; chars < 3 && end < text.size(); ++chars) {
        ++end;
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
    }
    std::string v = text.substr(0, end);
    const bool printable =
        !v.empty() && std::all_of(v.begin(), v.end(), [](char c) { return c > 0x20 && c < 0x7F; });
    if (!printable) v = fallback_version;
    if (object_streams && v < "1.5") v = "1.5";
    return v;
}

struct Reached {
    ObjRef ref;
    bool stream = false;
};

// Loads an object again just before it is written; it must still be the kind
// of object it was when it was reached.
CosResult<SharedObject> read_again(ObjectReader& reader, ObjRef ref, bool stream) {
    SharedObject o = QTRY(reader.try_get(ref.num));
    if (o->is_null() || (o->type() == Object::Type::Stream) != stream)
        return std::unexpected(CosError::syntax(
            fmt::format("object {} read differently while saving; nothing was written", ref.num),
            0));
    return o;
}

void put(ByteVector& out, std::string_view text) {
    out.insert(out.end(), text.begin(), text.end());
}

// The bytes of `data` a file identifier is hashed over: every k-th byte from
// the first (k grows with the length so that about 4096 are taken), then the
// last 64 from the end backwards, after the length itself.
constexpr std::size_t id_sample_bytes = 4096;
constexpr std::size_t id_tail_bytes = 64;

void append_sample(ByteVector& out, ByteSpan data) {
    const std::uint64_t n = data.size();
    for (int i = 7; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
    const std::size_t step = n < id_sample_bytes ? 1 : n / id_sample_bytes;
    for (std::size_t i = 0; i < n; i += step) out.push_back(data[i]);
    for (std::size_t i = 0; i < std::min<std::size_t>(n, id_tail_bytes); ++i)
        out.push_back(data[n - 1 - i]);
}

} // namespace

Object renumber(const Object& object, const Renumbering& map) {
    switch (object.type()) {
    case Object::Type::Array: {
        Array out;
        out.reserve(object.as_array()->size());
        for (const Object& e : *object.as_array()) out.push_back(renumber(e, map));
        return Object(std::move(out));
    }
    case Object::Type::Dict: {
        Dict out;
        for (const auto& [k, v] : *object.as_dict()) out.set(k, renumber(v, map));
        return Object(std::move(out));
    }
    case Object::Type::Stream: {
        const Stream& s = *object.as_stream();
        Dict dict;
        for (const auto& [k, v] : s.dict) dict.set(k, renumber(v, map));
        return Object(Stream{std::move(dict), s.data});
    }
    case Object::Type::Reference: {
        const auto it = map.find(*object.as_ref());
        if (it == map.end()) return Object();
        return Object(ObjRef{it->second, 0});
    }
    default: return object;
    }
}

void stamp_mod_date(Document& document, const WriteOptions& options) {
    if (!options.mod_date) return;
    const Object value = Object::string(*options.mod_date);
    if (const auto info = document.trailer().reference("Info")) {
        Object copy = *document.get(info->num);
        if (Dict* d = copy.dict_or_stream_dict()) {
            d->set("ModDate", value);
            document.set(info->num, info->generation, std::move(copy));
        }
        return;
    }
    Dict info;
    info.set("ModDate", value);
    const ObjRef ref = document.add(std::move(info));
    document.trailer_mut().set("Info", Object(ref));
}

void ensure_id(Dict& trailer, std::optional<std::uint64_t> seed, ByteSpan file, ByteSpan content) {
    if (const Object* id = trailer.get("ID"); id && id->as_array() && id->as_array()->size() == 2)
        return;
    ByteVector material;
    material.reserve(2 * (id_sample_bytes + id_tail_bytes + 16) + 64);
    put(material, "quillery file identifier");
    if (seed) {
        material.push_back('S');
        for (int i = 7; i >= 0; --i)
            material.push_back(static_cast<std::uint8_t>(*seed >> (8 * i)));
    } else {
        material.push_back('R');
        std::array<std::uint8_t, 32> entropy{};
        if (!crypt::random_bytes(entropy)) {
            // Without the system's random source the clock still tells two
            // saves apart; the content sample below tells documents apart.
            const auto now = std::chrono::system_clock::now().time_since_epoch().count();
            const auto tick = std::chrono::steady_clock::now().time_since_epoch().count();
            for (int i = 0; i < 8; ++i) {
                entropy[i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(now) >> (8 * i));
                entropy[8 + i] =
                    static_cast<std::uint8_t>(static_cast<std::uint64_t>(tick) >> (8 * i));
            }
        }
        material.insert(material.end(), entropy.begin(), entropy.end());
    }
    append_sample(material, file);
    append_sample(material, content);
    const crypt::Sha256Digest digest = crypt::sha256({ByteSpan(material)});
    const std::string id(digest.begin(), digest.begin() + 16);
    trailer.set("ID", Object(Array{Object::string(id, true), Object::string(id, true)}));
}

void ensure_id_under(Dict& trailer, const WriteSecurity& security,
                     std::optional<std::uint64_t> seed, ByteSpan file, ByteSpan content) {
    if (!security.encrypts()) return ensure_id(trailer, seed, file, content);
    const crypt::EncryptDict& params = security.handler->dict();
    // Revisions 5 and 6 and certificate protection key from the password or
    // the envelopes alone.
    if (params.filter == "Adobe.PubSec" || params.r >= 5)
        return ensure_id(trailer, seed, file, content);
    const Object* id = trailer.get("ID");
    const Array* ids = id ? id->as_array() : nullptr;
    if (ids && ids->size() == 2 && (*ids)[0].as_string() && (*ids)[1].as_string()) return;
    const std::string first = document_id(trailer);
    trailer.set("ID", Object(Array{Object::string(first, true), Object::string(first, true)}));
}

CosResult<ByteVector> write_full_with_flate_level(const Document& document,
                                                  const WriteOptions& options, std::uint8_t level) {
    return detail::write_full(document, options, level, WriteSecurity::of(document));
}

CosResult<ByteVector> detail::write_full(const Document& document, const WriteOptions& options,
                                         std::uint8_t level, const WriteSecurity& security) {
    level = std::min<std::uint8_t>(level, 9);
    QTRY_VOID(security.check_savable(document));

    // A copy with caches of its own: stamping the date and loading every
    // object leave the caller's document and its caches alone.
    Document copy = ObjectReader(document).document();
    stamp_mod_date(copy, options);
    ObjectReader reader(copy);
    const Dict& trailer = copy.trailer();

    // Reachability, breadth first: the catalog becomes 1, then Info, then the
    // Encrypt dictionary.
    Renumbering numbers;
    std::vector<Reached> order;
    std::vector<ObjRef> queue;
    const auto push = [&](ObjRef r) { queue.push_back(r); };
    for (std::string_view key : {"Root", "Info", "Encrypt"})
        if (const auto r = trailer.reference(key)) queue.push_back(*r);
    // A direct Encrypt dictionary may refer to other objects (an indirect
    // /Recipients array, say): they are written and its references renumbered.
    if (const Object* enc = trailer.get("Encrypt"); enc && enc->as_dict()) collect_refs(*enc, push);
    for (const auto& [key, value] : trailer)
        if (!is_rebuilt(key)) collect_refs(value, push);
    for (std::size_t head = 0; head < queue.size(); ++head) {
        const ObjRef ref = queue[head];
        if (numbers.contains(ref)) continue;
        const SharedObject o = reader.get(ref.num);
        if (o->is_null()) continue;
        if (order.size() >= std::uint64_t{max_object_number} + 1)
            return std::unexpected(too_many_objects());
        numbers.emplace(ref, static_cast<std::uint32_t>(order.size() + 1));
        order.push_back({ref, o->type() == Object::Type::Stream});
        collect_refs(*o, push);
    }
    queue = {};

    ByteVector out;
    put(out, "%PDF-");
    put(out, header_version(copy, options.object_streams));
    put(out, "\n");
    put(out, binary_comment);

    // Everything the Encrypt entry reaches is written in clear: readers need
    // it before they have a key.
    const std::unordered_set<ObjRef> clear =
        encryption_set(trailer, [&](std::uint32_t n) { return reader.get(n); });
    std::optional<ObjRef> protected_catalog;
    if (security.encrypts()) protected_catalog = trailer.reference("Root");

    Rows rows;
    std::vector<std::size_t> candidates;
    for (std::size_t i = 0; i < order.size(); ++i) {
        const Reached& e = order[i];
        const auto num = static_cast<std::uint32_t>(i + 1);
        const bool in_clear =
            clear.contains(e.ref) || (security.encrypt_num && e.ref.num == *security.encrypt_num);
        if (!e.stream && options.object_streams && !in_clear && e.ref != protected_catalog) {
            candidates.push_back(i);
            continue;
        }
        const SharedObject o = QTRY(read_again(reader, e.ref, e.stream));
        const Object renumbered = renumber(*o, numbers);
        rows[num] = Row::in_use(0, out.size());
        write_indirect(num, 0, security.prepare(renumbered, num, 0, in_clear), out);
    }
    if (order.size() > max_object_number) return std::unexpected(too_many_objects());
    auto next_num = static_cast<std::uint32_t>(order.size() + 1);

    ObjectStreamBatch batch(security, level);
    ByteVector scratch;
    for (std::size_t i : candidates) {
        const SharedObject o = QTRY(read_again(reader, order[i].ref, false));
        scratch.clear();
        serialize(renumber(*o, numbers), scratch);
        QTRY_VOID(batch.add(static_cast<std::uint32_t>(i + 1), scratch, next_num, rows, out));
    }
    QTRY_VOID(batch.flush(next_num, rows, out));

    // The new trailer.
    Dict nt;
    const auto carry = [&](std::string_view key) {
        if (const auto r = trailer.reference(key))
            if (const auto it = numbers.find(*r); it != numbers.end())
                nt.set(std::string(key), Object(ObjRef{it->second, 0}));
    };
    carry("Root");
    carry("Info");
    if (const Object* enc = trailer.get("Encrypt")) {
        if (enc->as_ref())
            carry("Encrypt");
        else if (enc->as_dict())
            nt.set("Encrypt", renumber(*enc, numbers));
    }
    if (const Object* id = trailer.get("ID")) nt.set("ID", *id);
    for (const auto& [key, value] : trailer)
        if (!is_rebuilt(key)) nt.set(key, renumber(value, numbers));
    // Encryption needs an /ID; one the file key was derived from stays.
    ensure_id_under(nt, security, options.id_seed, document.bytes(), out);

    if (options.object_streams) {
        write_xref_stream_at_level(out, 0, nt, std::move(rows), next_num, level);
    } else {
        nt.set("Size", Object(next_num));
        const std::uint64_t table_at = out.size();
        TableEntries entries;
        for (const auto& [n, r] : rows)
            entries.emplace_hint(entries.end(), n, TableEntry{r.offset, 0, true});
        write_xref_table(out, entries, true);
        put(out, "trailer\n");
        write_dict(nt, out);
        write_tail(out, table_at);
    }
    out.shrink_to_fit();
    return out;
}

} // namespace quillery::cos
