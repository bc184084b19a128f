// Loading one object: the edits, the object cache, the thread's loading
// stack, then the index, with the fallbacks for misplaced objects.
#include <algorithm>
#include <limits>
#include <unordered_map>

#include <fmt/format.h>

#include "base/saturating.hpp"
#include "cos/document.hpp"
#include "cos/object_stream.hpp"
#include "cos/parser.hpp"
#include "cos/repair.hpp"
#include "cos/security.hpp"

namespace quillery::cos {

using base::saturating_add;

namespace {

// The numbers whose loads are in progress on this thread (innermost last),
// and the indirect /Length values resolved during the outermost load.
struct LoadingState {
    std::vector<std::uint32_t> stack;
    std::unordered_map<std::uint32_t, std::optional<std::int64_t>> lengths;
};

LoadingState& loading() {
    thread_local LoadingState state;
    return state;
}

// Ends one load on every way out: pops its number and, when that ends the
// outermost load, forgets the lengths.
class LoadGuard {
public:
    explicit LoadGuard(std::uint32_t num) { loading().stack.push_back(num); }
    LoadGuard(const LoadGuard&) = delete;
    LoadGuard& operator=(const LoadGuard&) = delete;
    ~LoadGuard() {
        LoadingState& s = loading();
        s.stack.pop_back();
        if (s.stack.empty()) s.lengths.clear();
    }
};

} // namespace

CosResult<SharedObject> Document::try_get(std::uint32_t num) const {
    if (auto it = edits_.find(num); it != edits_.end()) {
        if (it->second.is_stored()) return it->second.object;
        return std::make_shared<const Object>();
    }
    {
        auto lock = objects_->mutex.lock();
        if (!lock) return std::unexpected(CosError::lock_poisoned());
        auto it = objects_->map.find(num);
        if (it != objects_->map.end()) return it->second.object;
    }
    LoadingState& state = loading();
    if (state.stack.size() >= max_load_depth ||
        std::find(state.stack.begin(), state.stack.end(), num) != state.stack.end())
        return std::unexpected(
            CosError::syntax(fmt::format("reference cycle while loading object {}", num), 0));
    LoadGuard guard(num);
    SharedObject shared = QTRY(load_uncached(num));
    named_->raise_refs(*shared);
    const std::uint64_t owned = owned_bytes(*shared, file_);
    {
        auto lock = objects_->mutex.lock();
        if (!lock) return std::unexpected(CosError::lock_poisoned());
        objects_->put(num, {shared, owned});
    }
    QTRY_VOID(evict_editor_cache_if_over_budget(num, *shared));
    return shared;
}

CosResult<SharedObject> Document::load_uncached(std::uint32_t num) const {
    const auto entry = index_->lookup(num, bytes());
    if (!entry || entry->is_free()) return std::make_shared<const Object>();
    Object object = entry->kind == XrefEntry::Kind::InUse ? QTRY(load_in_use(num, *entry))
                                                          : QTRY(load_compressed(num, *entry));
    return std::make_shared<const Object>(std::move(object));
}

std::optional<Object> Document::load_at(std::uint32_t num, std::uint64_t offset,
                                        std::uint64_t syntax_end, bool& too_deep) const {
    if (offset >= file_->size()) return std::nullopt;
    const LengthResolver resolver = [this](std::uint32_t n,
                                           std::uint16_t) -> std::optional<std::uint64_t> {
        return resolve_length(n);
    };
    auto io = parse_indirect_in(
        bytes(), &file_, static_cast<std::size_t>(offset), resolver, endstreams_.get(),
        static_cast<std::size_t>(std::min<std::uint64_t>(syntax_end, file_->size())));
    if (!io) {
        if (io.error().kind() == CosError::Kind::Syntax &&
            io.error().message() == nesting_too_deep)
            too_deep = true;
        return std::nullopt;
    }
    if (io->ref.num != num) return std::nullopt;
    if (io->cut) note_cut(num);
    return decrypt_loaded(std::move(io->object), io->ref);
}

void Document::note_cut(std::uint32_t num) const {
    load_notes_->add(fmt::format("object {} is nested deeper than {} levels; what lies deeper was "
                                 "left out",
                                 num, max_nesting));
}

CosError Document::too_deep_error(std::uint32_t num, std::uint64_t offset) const {
    load_notes_->add(fmt::format("object {} is nested deeper than {} levels and cannot be read; "
                                 "it reads as null",
                                 num, max_nesting));
    return CosError::syntax(
        fmt::format("object {} is nested deeper than {} levels", num, max_nesting),
        static_cast<std::size_t>(offset));
}

CosResult<Object> Document::load_in_use(std::uint32_t num, const XrefEntry& entry) const {
    const ByteSpan b = bytes();
    bool too_deep = false;
    // Each parse ends where the next object begins (ObjectWindows): at the
    // index's next offset, or for a header found by position at the next
    // header position.
    if (auto o = load_at(num, entry.offset, windows_->end_after(*index_, b, entry.offset, 0),
                         too_deep))
        return std::move(*o);
    if (header_offset_ != 0)
        if (auto o = load_at(num, saturating_add(entry.offset, header_offset_),
                             windows_->end_after(*index_, b, entry.offset, header_offset_),
                             too_deep))
            return std::move(*o);
    if (auto it = header_offsets_->find(num); it != header_offsets_->end())
        if (auto o = load_at(num, it->second.offset,
                             header_index_->next_after(b, it->second.offset), too_deep))
            return std::move(*o);
    // An object the parser refuses for its depth is found where the index
    // says; the search would only report it missing.
    if (too_deep) return std::unexpected(too_deep_error(num, entry.offset));
    if (auto found = scan_for(num)) {
        if (found->cut) note_cut(num);
        return decrypt_loaded(std::move(found->object), found->ref);
    }
    return std::unexpected(CosError::missing(num));
}

CosResult<Object> Document::load_compressed(std::uint32_t num, const XrefEntry& entry) const {
    const std::shared_ptr<const ObjStm> stm = QTRY(objstm(entry.stream));
    const auto member = stm->member(num, entry.index);
    if (!member) return std::unexpected(CosError::missing(num));
    const ByteSpan data(stm->data->data(), stm->data->size());
    const auto end =
        static_cast<std::size_t>(std::min<std::uint64_t>(stm->member_end(*member), data.size()));
    Lexer lx(data.first(end), static_cast<std::size_t>(std::min<std::uint64_t>(
                                  stm->listings[*member].offset, data.size())));
    auto object = lx.object();
    if (lx.reached_depth_limit()) {
        if (!object) return std::unexpected(too_deep_error(num, stm->listings[*member].offset));
        note_cut(num);
    }
    return object;
}

std::optional<std::uint64_t> Document::resolve_length(std::uint32_t num) const {
    {
        LoadingState& state = loading();
        if (auto it = state.lengths.find(num); it != state.lengths.end()) {
            if (!it->second || *it->second < 0) return std::nullopt;
            return static_cast<std::uint64_t>(*it->second);
        }
    }
    std::optional<std::int64_t> value;
    if (auto r = try_get(num)) {
        const Object& o = **r;
        if (o.type() == Object::Type::Integer || o.type() == Object::Type::Real) value = o.as_int();
    }
    // The memo lives for the thread's outermost load; outside any load there
    // is nothing to tie it to.
    LoadingState& state = loading();
    if (!state.stack.empty()) state.lengths[num] = value;
    if (!value || *value < 0) return std::nullopt;
    return static_cast<std::uint64_t>(*value);
}

Object Document::decrypt_loaded(Object object, ObjRef ref) const {
    // The encryption dictionary's own strings (O, U, ...) are stored in clear.
    if (!reading_handler_ || (encrypt_num_ && ref.num == *encrypt_num_)) return object;
    return security::walk(object, *reading_handler_, ref.num, ref.generation, security::decrypt);
}

std::optional<IndirectObject> Document::scan_for(std::uint32_t num) const {
    const ByteSpan b = bytes();
    // A header found by position is read up to the next header position.
    auto parse = [&](std::uint64_t at) {
        return parse_indirect_in(b, &file_, static_cast<std::size_t>(at), LengthResolver{},
                                 endstreams_.get(),
                                 static_cast<std::size_t>(header_index_->next_after(b, at)));
    };
    if (const auto known = header_index_->remembered(num)) {
        if (!*known) return std::nullopt;
        if (auto io = parse(**known); io && io->ref.num == num) return std::move(*io);
    }
    // The candidates from the last: the first that parses as object `num` is
    // the last match in the file.
    const std::vector<std::uint64_t> candidates = header_index_->candidates(b, num);
    named_->raise(header_index_->highest_number(b));
    const std::uint64_t limit = repair_work_limit(b.size());
    std::uint64_t work = 0;
    for (auto it = candidates.rbegin(); it != candidates.rend() && work <= limit; ++it) {
        auto io = parse(*it);
        if (io && io->ref.num == num) {
            header_index_->remember(num, *it);
            return std::move(*io);
        }
        work += !io && io.error().offset() > *it ? io.error().offset() - *it : 1;
    }
    header_index_->remember(num, std::nullopt);
    return std::nullopt;
}

bool Document::may_load_dictionary(std::uint32_t num) const {
    const ByteSpan b = bytes();
    const auto entry = index_->lookup(num, b);
    if (!entry || entry->kind != XrefEntry::Kind::InUse) return true;
    auto dict_at = [&](std::uint64_t at) {
        if (at >= b.size()) return false;
        Lexer lx(b, static_cast<std::size_t>(at));
        lx.skip_white();
        lx.token();
        lx.skip_white();
        lx.token();
        if (!lx.eat_keyword("obj")) return false;
        lx.skip_white();
        const std::size_t p = lx.position();
        return p + 1 < b.size() && b[p] == '<' && b[p + 1] == '<';
    };
    if (dict_at(entry->offset)) return true;
    if (header_offset_ != 0 && dict_at(saturating_add(entry->offset, header_offset_))) return true;
    if (auto it = header_offsets_->find(num);
        it != header_offsets_->end() && dict_at(it->second.offset))
        return true;
    for (std::uint64_t at : header_index_->candidates(b, num))
        if (dict_at(at)) return true;
    return false;
}

} // namespace quillery::cos
