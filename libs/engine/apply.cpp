// Applying edits with undo and redo.
#include <fmt/format.h>

#include "engine/internal.hpp"
#include "engine/session.hpp"

namespace quillery::engine {

namespace {

Result<Document*, EditError> editable(Session& session, DocId id) {
    Document* doc = session.find(id);
    if (!doc) return std::unexpected(EditError::no_such_document());
    if (!doc->editor) return std::unexpected(EditError::not_editable(doc->edit_error.value_or("")));
    return doc;
}

// Whether the document differs from its saved file.
bool differs_from_saved(const Document& doc) {
    const Editor& e = *doc.editor;
    return e.created || has_pending(e.store) || e.store.file_bytes() != e.base_bytes;
}

} // namespace

Result<void, EditError> Session::apply(DocId id, const Edit& edit) {
    Document* doc = QTRY(editable(*this, id));
    Editor& editor = *doc->editor;
    QTRY_VOID(check_permission(edit, permission_flags(editor.store)));

    const Label label = edit.label();
    const Scope scope = scope_of(edit);
    EditCtx ctx;
    ctx.mod_date = mod_date();
    if (fixed_stream) {
        ctx.seed = fixed_stream->seed;
        ctx.keys = fixed_stream->keys;
    } else {
        const std::optional<std::int64_t> secs =
            clock ? std::optional<std::int64_t>(clock()) : std::optional<std::int64_t>(now_secs());
        ctx.seed = EditCtx::mix_seed((id.value << 48) ^ doc->change_counter, secs);
    }
    cos::Document working = editor.store;
    auto ran = guard([&] { return run_edit(working, edit, ctx); });
    if (!ran)
        return std::unexpected(EditError::message(fmt::format(
            "{} failed unexpectedly ({}); the document was not changed", label.text, ran.error())));
    if (!*ran) return std::unexpected(ran->error());

    // The swap, with the state before it kept for undo.
    const Keys keys_before = editor.current_keys;
    editor.undo.push_back(UndoEntry{label, std::move(editor.store), keys_before, scope});
    if (editor.undo.size() > UNDO_LIMIT) editor.undo.erase(editor.undo.begin());
    std::vector<UndoEntry> redo_before = std::move(editor.redo);
    editor.redo.clear();
    editor.store = std::move(working);
    if (auto keys = keys_after(edit)) editor.current_keys = *keys;
    adopt_keys(*doc);

    auto refreshed = guard([&] { return refresh_scoped(*doc, scope, &edit); });
    if (!refreshed || !*refreshed) {
        const EditError error = refreshed ? refreshed->error()
                                          : EditError::reopen(refreshed.error());
        // Roll back: the entry just pushed holds the state before the edit.
        UndoEntry entry = std::move(editor.undo.back());
        editor.undo.pop_back();
        editor.store = std::move(entry.store);
        editor.current_keys = entry.keys;
        editor.redo = std::move(redo_before);
        adopt_keys(*doc);
        auto back = guard([&] { return refresh_with_indexes(*doc, true); });
        if (!back || !*back) show_released(*doc);
        return std::unexpected(error);
    }
    doc->js_output.append(ctx.js);
    note_warnings(doc->warnings, ctx.notices);
    doc->modified = true;
    ++doc->change_counter;
    return {};
}

namespace {

Result<void, EditError> step(Session& session, DocId id, bool is_undo) {
    Document* doc = QTRY(editable(session, id));
    Editor& editor = *doc->editor;
    std::vector<UndoEntry>& from = is_undo ? editor.undo : editor.redo;
    std::vector<UndoEntry>& to = is_undo ? editor.redo : editor.undo;
    if (from.empty()) return {};
    UndoEntry entry = std::move(from.back());
    from.pop_back();
    to.push_back(UndoEntry{entry.label, std::move(editor.store), editor.current_keys, entry.scope});
    editor.store = std::move(entry.store);
    editor.current_keys = entry.keys;
    Session::adopt_keys(*doc);
    ++doc->change_counter;
    doc->modified = differs_from_saved(*doc);
    auto refreshed = guard([&] { return Session::refresh_scoped(*doc, entry.scope, nullptr); });
    if (!refreshed || !*refreshed) {
        Session::show_released(*doc);
        return std::unexpected(refreshed ? refreshed->error() : EditError::reopen(refreshed.error()));
    }
    return {};
}

} // namespace

Result<void, EditError> Session::undo(DocId id) {
    return step(*this, id, true);
}

Result<void, EditError> Session::redo(DocId id) {
    return step(*this, id, false);
}

} // namespace quillery::engine
