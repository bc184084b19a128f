// The object store record: the blank document, object access, copies,
// whole-document readers and scans, and the questions asked of the index.
#include "cos/document.hpp"
#include "base/saturating.hpp"

#include <algorithm>
#include <limits>

#include "cos/object_refs.hpp"
#include "cos/object_stream.hpp"
#include "cos/parser.hpp"
#include "cos/repair.hpp"

namespace quillery::cos {

using base::saturating_add;

namespace {

template <class T>
std::shared_ptr<const T> empty_shared() {
    return std::make_shared<const T>();
}

} // namespace

void detail::NamedNumbers::raise_refs(const Object& object) {
    std::uint32_t top = 0;
    collect_refs(object, [&](ObjRef r) { top = std::max(top, r.num); });
    raise(top);
}

Document::Document()
    : file_(base::share({}))
    , endstreams_(std::make_shared<EndstreamTable>())
    , header_index_(std::make_shared<HeaderIndex>())
    , named_(std::make_shared<detail::NamedNumbers>())
    , identity_(std::make_shared<const IdentityToken>())
    , index_(empty_shared<XrefIndex>())
    , windows_(std::make_shared<ObjectWindows>())
    , revisions_(empty_shared<std::vector<Revision>>())
    , to_locate_(empty_shared<std::vector<std::pair<std::uint64_t, std::uint32_t>>>())
    , header_offsets_(empty_shared<std::map<std::uint32_t, HeaderOffset>>())
    , notes_(empty_shared<std::vector<std::string>>())
    , load_notes_(std::make_shared<detail::LoadNotes>())
    , objects_(std::make_shared<detail::ObjectCache>())
    , objstms_(std::make_shared<detail::ObjStmCache>()) {}

Document Document::new_empty() {
    Document d;
    Dict pages;
    pages.set("Type", Object::name("Pages"));
    pages.set("Kids", Array{});
    pages.set("Count", 0);
    const ObjRef pages_ref = d.add(std::move(pages));
    Dict catalog;
    catalog.set("Type", Object::name("Catalog"));
    catalog.set("Pages", pages_ref);
    const ObjRef catalog_ref = d.add(std::move(catalog));
    d.trailer_.set("Root", catalog_ref);
    return d;
}

CosResult<Document> Document::open(SharedBuffer bytes) {
    return open_as(std::move(bytes), Credentials::none(), max_decoded_size);
}

XrefSource Document::source() const {
    return XrefSource{bytes(), &file_, endstreams_.get(), header_offset_, decode_limit_};
}

// ---- Reading ----

SharedObject Document::get(std::uint32_t num) const {
    auto r = try_get(num);
    if (!r) return std::make_shared<const Object>();
    return std::move(*r);
}

SharedObject Document::resolve(const Object& object) const {
    if (auto ref = object.as_ref()) return get(ref->num);
    return std::make_shared<const Object>(object);
}

std::optional<Dict> Document::dict(const Object& object) const {
    const SharedObject o = resolve(object);
    if (const Dict* d = o->dict_or_stream_dict()) return *d;
    return std::nullopt;
}

std::optional<ObjRef> Document::root() const {
    return trailer_.reference("Root");
}

std::uint16_t Document::generation(std::uint32_t num) const {
    if (auto it = edits_.find(num); it != edits_.end()) return it->second.generation;
    const auto e = index_->lookup(num, bytes());
    if (e && e->kind != XrefEntry::Kind::Compressed) return e->generation;
    return 0;
}

std::vector<std::uint32_t> Document::object_numbers() const {
    const std::vector<std::uint32_t> indexed = index_->object_numbers(bytes());
    std::vector<std::uint32_t> out;
    out.reserve(indexed.size() + edits_.size());
    auto e = edits_.begin();
    for (std::uint32_t n : indexed) {
        for (; e != edits_.end() && e->first < n; ++e)
            if (e->second.is_stored()) out.push_back(e->first);
        if (e != edits_.end() && e->first == n) {
            if (e->second.is_stored()) out.push_back(n);
            ++e;
        } else {
            out.push_back(n);
        }
    }
    for (; e != edits_.end(); ++e)
        if (e->second.is_stored()) out.push_back(e->first);
    return out;
}

ObjectReader Document::object_reader() const {
    return ObjectReader(*this);
}

ObjectScan Document::scan_objects() const {
    return ObjectScan(*this, object_numbers(), ObjectScan::Mode::Plain, nullptr);
}

ObjectScan Document::scan_objects_checked() const {
    return ObjectScan(*this, object_numbers(), ObjectScan::Mode::Checked, nullptr);
}

ObjectScan Document::scan_objects_subset(std::vector<std::uint32_t> numbers, bool* complete) const {
    return ObjectScan(*this, std::move(numbers), ObjectScan::Mode::Subset, complete);
}

std::size_t Document::cached_objects() const {
    auto lock = objects_->mutex.lock();
    return lock ? objects_->map.size() : 0;
}

std::size_t Document::cached_object_streams() const {
    auto lock = objstms_->mutex.lock();
    return lock ? objstms_->map.size() : 0;
}

void Document::set_index(std::shared_ptr<const XrefIndex> index) {
    index_ = std::move(index);
    windows_ = std::make_shared<ObjectWindows>();
}

void Document::replace_caches() {
    objects_ = std::make_shared<detail::ObjectCache>();
    objstms_ = std::make_shared<detail::ObjStmCache>();
}

CosResult<void> Document::clear_object_cache() const {
    auto lock = objects_->mutex.lock();
    if (!lock) return std::unexpected(CosError::lock_poisoned());
    objects_->clear();
    return {};
}

// ---- ObjectReader and scans ----

ObjectReader::ObjectReader(const Document& document)
    : doc_(document) {
    doc_.replace_caches();
}

CosResult<SharedObject> ObjectReader::try_get(std::uint32_t num) {
    auto result = doc_.try_get(num);
    trim(num);
    return result;
}

SharedObject ObjectReader::get(std::uint32_t num) {
    auto r = try_get(num);
    if (!r) return std::make_shared<const Object>();
    return std::move(*r);
}

void ObjectReader::trim(std::uint32_t num) {
    if (auto lock = doc_.objstms_->mutex.lock()) {
        auto& map = doc_.objstms_->map;
        if (map.size() != remembered_streams_) {
            unsigned __int128 sum = 0;
            for (const auto& [n, s] : map) sum += s->estimated_size();
            if (map.size() >= reader_cache_entries || sum > reader_cache_bytes) {
                std::optional<std::uint32_t> keep;
                const auto e = doc_.index_->lookup(num, doc_.bytes());
                if (e && e->kind == XrefEntry::Kind::Compressed) keep = e->stream;
                for (auto it = map.begin(); it != map.end();)
                    it = (keep && it->first == *keep) ? std::next(it) : map.erase(it);
            }
            remembered_streams_ = map.size();
        }
    }
    if (auto lock = doc_.objects_->mutex.lock()) {
        auto& cache = *doc_.objects_;
        if (cache.map.size() >= reader_cache_entries || cache.owned_total > reader_cache_bytes)
            cache.clear();
    }
}

ObjectScan::ObjectScan(const Document& document, std::vector<std::uint32_t> numbers, Mode mode,
                       bool* complete)
    : reader_(document)
    , numbers_(std::move(numbers))
    , mode_(mode)
    , complete_(complete) {}

std::optional<ObjectScan::Item> ObjectScan::next() {
    while (pos_ < numbers_.size()) {
        const std::uint32_t n = numbers_[pos_++];
        const ObjRef ref{n, reader_.document().generation(n)};
        auto r = reader_.try_get(n);
        if (r) return Item{ref, std::move(r)};
        switch (mode_) {
        case Mode::Plain: return Item{ref, std::make_shared<const Object>()};
        case Mode::Checked: return Item{ref, std::move(r)};
        case Mode::Subset:
            if (complete_) *complete_ = false;
            continue;
        }
    }
    return std::nullopt;
}

// ---- Cross-reference questions ----

CosResult<std::optional<SectionRead>> Document::read_compact_section(std::uint64_t offset) const {
    return cos::read_compact_section(source(), offset);
}

CosResult<SectionTrailer> Document::read_section(std::uint64_t offset,
                                                 std::map<std::uint32_t, XrefEntry>& map,
                                                 std::vector<std::uint32_t>& to_locate,
                                                 std::vector<std::string>& notes) const {
    EntryBudget budget{full_pass_entry_limit(file_->size())};
    return read_full_section(source(), offset, map, to_locate, notes, budget);
}

CosResult<XrefChain> Document::read_xref_chain(std::vector<std::string>& notes) const {
    return cos::read_xref_chain(source(), notes);
}

std::vector<std::uint64_t> Document::revision_ends() const {
    std::vector<std::uint64_t> out;
    const std::string_view text = base::as_chars(bytes());
    const std::uint64_t len = text.size();
    for (const Revision& r : *revisions_) {
        const std::uint64_t start = std::min(len, saturating_add(header_offset_, r.offset));
        if (len - start < 5) continue;
        const std::size_t at = text.find("%%EOF", static_cast<std::size_t>(start));
        if (at == std::string_view::npos) continue;
        std::size_t end = at + 5;
        for (int i = 0; i < 2 && end < text.size() && (text[end] == '\r' || text[end] == '\n'); ++i)
            ++end;
        if (out.empty() || end > out.back()) out.push_back(end);
    }
    return out;
}

bool Document::xref_entry_is_exact(std::uint32_t num) const {
    const auto e = index_->lookup(num, bytes());
    if (!e || e->is_free()) return true;
    if (e->kind == XrefEntry::Kind::Compressed) {
        auto stm = objstm(e->stream);
        return stm && e->index < (*stm)->listings.size() && (*stm)->listings[e->index].valid &&
               (*stm)->listings[e->index].num == num;
    }
    const LengthResolver resolver = [this](std::uint32_t n, std::uint16_t) {
        return resolve_length(n);
    };
    auto parses_as = [&](std::uint64_t offset) {
        if (offset >= file_->size()) return false;
        auto io = parse_indirect_in(bytes(), &file_, static_cast<std::size_t>(offset), resolver,
                                    endstreams_.get());
        return io && io->ref.num == num;
    };
    if (parses_as(e->offset)) return true;
    return header_offset_ != 0 && parses_as(saturating_add(e->offset, header_offset_));
}

} // namespace quillery::cos
