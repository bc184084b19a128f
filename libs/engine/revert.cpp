// Revert, reload, earlier revisions and unlocking: whole-document operations
// outside the undo history.
#include <fmt/format.h>

#include "engine/internal.hpp"
#include "engine/session.hpp"

namespace quillery::engine {

Result<void, EditError> Session::revert(DocId id) {
    Document* doc = find(id);
    if (!doc) return std::unexpected(EditError::no_such_document());
    if (!doc->editor) return std::unexpected(EditError::not_editable(doc->edit_error.value_or("")));
    Editor& editor = *doc->editor;
    std::vector<Keys> candidates{editor.saved_keys, editor.current_keys};
    for (auto it = editor.undo.rbegin(); it != editor.undo.rend(); ++it)
        candidates.push_back(it->keys);
    candidates.push_back(Keys{});
    std::optional<cos::Document> reopened;
    Keys worked;
    for (const Keys& keys : candidates) {
        auto store = editor.store.reopen_with_current_security(editor.base_bytes, keys.permissions);
        if (store) {
            reopened = std::move(*store);
            worked = keys;
            break;
        }
    }
    if (!reopened) return std::unexpected(EditError::reopen("the saved file can't be opened"));
    editor.store = std::move(*reopened);
    editor.current_keys = worked;
    editor.undo.clear();
    editor.redo.clear();
    doc->placement_applied = false;
    adopt_keys(*doc);
    doc->modified = editor.created || has_pending(editor.store) ||
                    editor.store.file_bytes() != editor.base_bytes;
    ++doc->change_counter;
    auto refreshed = guard([&] { return refresh_with_indexes(*doc, true); });
    if (!refreshed || !*refreshed) {
        doc->bytes = editor.base_bytes;
        doc->display_bytes = editor.base_bytes;
        show_released(*doc);
        return std::unexpected(refreshed ? refreshed->error() : EditError::reopen(refreshed.error()));
    }
    return {};
}

Result<void, OpenError> Session::reload(DocId id, SharedBuffer bytes) {
    auto at = std::find_if(documents.begin(), documents.end(),
                           [&](const auto& d) { return d->id == id; });
    if (at == documents.end())
        return std::unexpected(OpenError(OpenError::Unreadable{"the document is not open"}));
    Document& old = **at;
    std::optional<std::string> password = old.password;
    if (old.editor && old.editor->current_keys.permissions)
        password = old.editor->current_keys.permissions;
    const std::uint64_t counter = old.change_counter;
    auto prepared = prepare_open(old.name, old.path, std::move(bytes), password);
    if (!prepared) return std::unexpected(prepared.error());
    // The new reading takes the old one's place and identity; the id counter
    // moves on as for any open.
    ++last_id;
    std::unique_ptr<Document> fresh = std::move(prepared->document);
    const render::RenderConfig& was = old.render_config;
    render::RenderConfig& now = fresh->render_config;
    if (now.reading != was.reading || now.hide_comments != was.hide_comments ||
        now.paper != was.paper || now.exact_scale != was.exact_scale ||
        now.transparent != was.transparent) {
        now.reading = was.reading;
        now.hide_comments = was.hide_comments;
        now.paper = was.paper;
        now.exact_scale = was.exact_scale;
        now.transparent = was.transparent;
        fresh->pool = new_pool(fresh->display_bytes, now);
    }
    fresh->id = id;
    fresh->change_counter = counter + 1;
    fresh->snapshot_mark = counter + 1;
    *at = std::move(fresh);
    return {};
}

Result<DocId, std::string> Session::open_revision(DocId id, std::size_t revision) {
    const Document* doc = find(id);
    if (!doc) return std::unexpected(EditError::no_such_document().text());
    std::vector<std::uint64_t> ends;
    if (doc->editor) ends = doc->editor->store.revision_ends();
    if (revision == 0 || revision > ends.size())
        return std::unexpected(fmt::format("the document has {} revision(s)", ends.size()));
    const std::size_t end = std::min<std::size_t>(ends[revision - 1], doc->bytes->size());
    SharedBuffer bytes = base::share(base::ByteVector(doc->bytes->begin(), doc->bytes->begin() + end));
    std::string base_name = doc->name;
    while (base_name.ends_with(".pdf")) base_name.resize(base_name.size() - 4);
    std::string name = fmt::format("{} (revision {}).pdf", base_name, revision);
    auto opened = open(std::move(name), std::nullopt, std::move(bytes), doc->password);
    if (!opened) return std::unexpected(opened.error().text());
    return *opened;
}

namespace {

bool needs_unlock(const cos::Document& store) {
    const auto& handler = store.reading_handler();
    return handler && handler->opened_as_user();
}

} // namespace

Result<void, EditError> Session::unlock(DocId id, std::string_view password) {
    Document* doc = find(id);
    if (!doc) return std::unexpected(EditError::no_such_document());
    if (!doc->editor) return std::unexpected(EditError::not_editable(doc->edit_error.value_or("")));
    Editor& editor = *doc->editor;
    if (!needs_unlock(editor.store)) return {};
    auto unlocked = editor.store.unlock(password);
    if (!unlocked) {
        if (unlocked.error().kind() == cos::CosError::Kind::WrongPassword)
            return std::unexpected(EditError::message("the password is incorrect"));
        return std::unexpected(EditError::message(unlocked.error().text()));
    }
    if (!editor.store.security_changed()) editor.current_keys.permissions = std::string(password);
    auto unlock_entries = [&](std::vector<UndoEntry>& entries) {
        for (UndoEntry& entry : entries) {
            if (!needs_unlock(entry.store)) continue;
            if (entry.store.unlock(password) && !entry.store.security_changed())
                entry.keys.permissions = std::string(password);
        }
    };
    unlock_entries(editor.undo);
    unlock_entries(editor.redo);
    return {};
}

} // namespace quillery::engine
