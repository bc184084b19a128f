// Saving: the bytes of an ordinary or full save, their check, the saved
// state, new documents and recovery snapshots.
#include <fmt/format.h>

#include <filesystem>

#include "engine/internal.hpp"
#include "engine/session.hpp"
#include "organize/organize.hpp"

namespace quillery::engine {

namespace {

const std::string* ptr(const std::optional<std::string>& s) {
    return s ? &*s : nullptr;
}

cos::WriteOptions save_options(std::optional<std::string> date, bool free_unlinked) {
    cos::WriteOptions options;
    options.mod_date = std::move(date);
    options.object_streams = true;
    options.free_unlinked = free_unlinked;
    return options;
}

std::optional<std::string> date_from(const std::function<std::int64_t()>& clock) {
    if (clock) return cos::pdf_date(clock());
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
    if (secs < 0) return std::nullopt;
    return cos::pdf_date(secs);
}

// Reopens bytes under the store's current protection with the keys' store
// password.
cos::CosResult<cos::Document> reopen(const cos::Document& store, const SharedBuffer& bytes,
                                     const Keys& keys) {
    return store.reopen_with_current_security(bytes, keys.permissions);
}

} // namespace

Result<cos::Document, EditError> writable(const cos::Document& store) {
    if (forms::password_fields(store).empty()) return store;
    cos::Document copy = store;
    auto cleared = forms::clear_password_values(copy);
    if (!cleared) return std::unexpected(EditError::write(cleared.error().text()));
    return copy;
}

void Session::adopt_keys(Document& doc) {
    if (!doc.editor) return;
    doc.password = doc.editor->current_keys.open;
    doc.render_config.password =
        doc.password ? std::make_shared<const std::string>(*doc.password) : nullptr;
}

Result<SharedBuffer, EditError> Session::save_bytes(DocId id) const {
    const Document* doc = find(id);
    if (!doc) return std::unexpected(EditError::no_such_document());
    if (!doc->editor) return doc->bytes;
    const Editor& editor = *doc->editor;
    const bool is_signed = doc->is_signed();
    // The save graph: no stamps or fixed placements are pending yet, so it is
    // the working store itself.
    const cos::Document& graph = editor.store;
    if (graph.file_bytes() == editor.base_bytes && !has_pending(graph) &&
        (!graph.revisions().empty() || is_signed))
        return editor.base_bytes;
    const cos::WriteOptions options = save_options(mod_date(), true);
    const bool direct = graph.security_changed() || graph.full_rewrite_required() ||
                        graph.file_bytes() == editor.base_bytes || graph.revisions().empty();
    cos::Document store = QTRY(writable(graph));
    if (!direct) {
        // The working store rests on other bytes than the saved file: the
        // update is rebuilt on the saved file so that it stays a prefix.
        auto base = cos::Document::open_as(editor.base_bytes,
                                           editor.saved_keys.permissions
                                               ? cos::Credentials::password(*editor.saved_keys.permissions)
                                               : cos::Credentials::none(),
                                           OPEN_DECODE_LIMIT);
        if (!base) return std::unexpected(EditError::write(base.error().text()));
        auto overlaid = base->overlay_changes_from(store);
        if (!overlaid) return std::unexpected(EditError::write(overlaid.error().text()));
        store = std::move(*base);
    }
    auto written = cos::write_incremental(store, options);
    if (!written) return std::unexpected(EditError::write(written.error().text()));
    return base::share(std::move(*written));
}

Result<SharedBuffer, EditError> Session::save_full_bytes(DocId id) const {
    const Document* doc = find(id);
    if (!doc) return std::unexpected(EditError::no_such_document());
    if (doc->is_signed()) return std::unexpected(EditError::signed_document());
    if (!doc->editor) return std::unexpected(EditError::not_editable(doc->edit_error.value_or("")));
    const cos::Document store = QTRY(writable(doc->editor->store));
    auto written = cos::write_full_with_flate_level(store, save_options(mod_date(), false),
                                                    cos::default_flate_level);
    if (!written) return std::unexpected(EditError::write(written.error().text()));
    return base::share(std::move(*written));
}

Result<void, EditError> Session::check_save(DocId id, const SharedBuffer& bytes) const {
    const Document* doc = find(id);
    if (!doc) return std::unexpected(EditError::no_such_document());
    if (!doc->editor) return {};
    const Editor& editor = *doc->editor;
    auto reopened = reopen(editor.store, bytes, editor.current_keys);
    if (!reopened) return std::unexpected(EditError::reopen(reopened.error().text()));
    SharedBuffer check = bytes;
    if (certificate_protected(*reopened)) {
        auto plain = certificate_render_bytes(*reopened);
        if (!plain) return std::unexpected(EditError::reopen(plain.error()));
        check = *plain;
    }
    auto counted = render::inspect::check_pages(
        check, certificate_protected(*reopened) ? nullptr : ptr(doc->password), doc->page_count());
    if (!counted) return std::unexpected(EditError::reopen(counted.error().text()));
    return {};
}

namespace {

std::string name_from_path(const std::string& path) {
    const std::filesystem::path p(path);
    const std::filesystem::path last = p.filename();
    if (last.empty() || last == "." || last == "..") return path;
    return last.string();
}

} // namespace

Result<void, EditError> Session::mark_saved(DocId id, SharedBuffer bytes,
                                            std::optional<std::string> path) {
    Document* doc = find(id);
    if (!doc) return std::unexpected(EditError::no_such_document());
    if (doc->editor) {
        Editor& editor = *doc->editor;
        const bool history_reset = doc->placement_applied;
        const Keys keys = editor.current_keys;
        const auto passwords = forms::password_values(editor.store);
        auto reopened = reopen(editor.store, bytes, keys);
        if (!reopened) return std::unexpected(EditError::reopen(reopened.error().text()));
        editor.store = std::move(*reopened);
        auto restored = forms::restore_password_values(editor.store, passwords);
        if (!restored) return std::unexpected(EditError::reopen(restored.error().text()));
        editor.base_bytes = bytes;
        editor.saved_keys = keys;
        editor.created = false;
        if (history_reset) {
            editor.undo.clear();
            editor.redo.clear();
        }
        doc->placement_applied = false;
    }
    if (path) {
        doc->name = name_from_path(*path);
        doc->path = std::move(path);
    }
    doc->modified = false;
    ++doc->change_counter;
    auto refreshed = guard([&] { return refresh_with_indexes(*doc, true); });
    if (!refreshed || !*refreshed) {
        // Show the saved bytes whatever the refresh left.
        if (doc->editor) {
            doc->bytes = bytes;
            doc->display_bytes = bytes;
        }
        show_released(*doc);
        return std::unexpected(refreshed ? refreshed->error() : EditError::reopen(refreshed.error()));
    }
    return {};
}

Result<SharedBuffer, EditError> Session::write_unchecked(const std::function<std::int64_t()>& clock,
                                                         const cos::Document& store) {
    const cos::Document plain = QTRY(writable(store));
    auto written = cos::write_full_with_flate_level(plain, save_options(date_from(clock), false),
                                                    cos::default_flate_level);
    if (!written) return std::unexpected(EditError::write(written.error().text()));
    return base::share(std::move(*written));
}

Result<SharedBuffer, EditError> Session::write_new(const cos::Document& store) const {
    SharedBuffer bytes = QTRY(write_unchecked(clock, store));
    auto pages = organize::page_count(store);
    if (!pages) return std::unexpected(EditError::organize(pages.error()));
    auto reopened = cos::Document::open_as(bytes, cos::Credentials::none(), OPEN_DECODE_LIMIT);
    if (!reopened) return std::unexpected(EditError::reopen(reopened.error().text()));
    auto checked = render::inspect::check_pages(bytes, nullptr, *pages);
    if (!checked) return std::unexpected(EditError::reopen(checked.error().text()));
    return bytes;
}

std::vector<RecoverySnapshot> Session::autosave_snapshots() {
    std::vector<RecoverySnapshot> out;
    for (auto& doc : documents) {
        if (!doc->modified || doc->change_counter == doc->snapshot_mark) continue;
        SharedBuffer bytes = doc->bytes;
        bool encrypted = doc->info.encrypted;
        if (doc->editor) {
            const cos::Document& store = doc->editor->store;
            encrypted = encrypted || store.reading_handler() != nullptr;
            if (!forms::password_fields(store).empty()) {
                auto plain = writable(store);
                if (!plain) continue;
                auto written = cos::write_incremental(*plain, save_options(std::nullopt, false));
                if (!written) continue;
                bytes = base::share(std::move(*written));
            }
        }
        doc->snapshot_mark = doc->change_counter;
        out.push_back(RecoverySnapshot{doc->id, doc->name, doc->path, std::move(bytes), encrypted});
    }
    return out;
}

} // namespace quillery::engine
