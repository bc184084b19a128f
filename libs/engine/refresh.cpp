// Refreshing a document after a change, and the display settings that only
// need a new render pool.
#include <fmt/format.h>

#include <unordered_map>

#include "engine/internal.hpp"
#include "engine/session.hpp"

namespace quillery::engine {

bool has_pending(const cos::Document& store) {
    return !store.edits().empty() || store.security_changed() || store.full_rewrite_required();
}

bool certificate_protected(const cos::Document& store) {
    const auto& handler = store.writing_handler() ? store.writing_handler() : store.reading_handler();
    return handler && handler->dict().filter == "Adobe.PubSec";
}

Result<SharedBuffer, std::string> certificate_render_bytes(const cos::Document& store) {
    // The objects as the handler decrypts them, copied into a store without
    // protection: removing the protection itself would need owner rights,
    // which a recipient's certificate need not give.
    cos::Document plain = cos::Document::new_empty();
    const auto encrypt = store.trailer().reference("Encrypt");
    cos::ObjectReader reader = store.object_reader();
    for (std::uint32_t num : store.object_numbers()) {
        if (encrypt && num == encrypt->num) continue;
        auto object = reader.try_get(num);
        if (!object) continue;
        plain.set(num, store.generation(num), **object);
    }
    cos::Dict trailer;
    for (const char* key : {"Root", "Info"})
        if (const cos::Object* value = store.trailer().get(key)) trailer.set(key, *value);
    plain.trailer_mut() = std::move(trailer);
    cos::WriteOptions options;
    options.object_streams = false;
    auto written = cos::write_full_with_flate_level(plain, options, cos::default_flate_level);
    if (!written) return std::unexpected(written.error().text());
    return base::share(std::move(*written));
}

namespace {

const std::string* ptr(const std::optional<std::string>& s) {
    return s ? &*s : nullptr;
}

// The store's current bytes: its file bytes, or an update with its edits.
Result<SharedBuffer, EditError> current_bytes(const cos::Document& store) {
    if (!has_pending(store)) return store.file_bytes();
    cos::WriteOptions options;
    auto written = cos::write_incremental(store, options);
    if (!written) return std::unexpected(EditError::write(written.error().text()));
    return base::share(std::move(*written));
}

void rebuild_pool(Document& doc) {
    doc.pool = new_pool(doc.display_bytes, doc.render_config);
}

} // namespace

void Session::release_working(Document& doc) {
    if (!doc.editor) return;
    doc.pool = std::make_unique<render::RenderPool>(render::RenderPool::with_mode(
        base::share({}), 0, doc.render_config, true));
    doc.bytes = doc.editor->store.file_bytes();
    doc.display_bytes = doc.bytes;
}

void Session::show_released(Document& doc) {
    rebuild_pool(doc);
}

std::pair<bool, bool> Session::content_refresh_lists(const Edit* edit) {
    if (!edit) return {true, true};
    if (const Batch* b = edit->batch()) {
        std::pair<bool, bool> any{false, false};
        for (const Edit& inner : b->edits) {
            auto [added, marks] = content_refresh_lists(&inner);
            any.first = any.first || added;
            any.second = any.second || marks;
        }
        return any;
    }
    switch (edit->kind()) {
    case EditKind::AddText:
    case EditKind::AddImage:
    case EditKind::UpdateContent:
    case EditKind::DeleteAddedContent:
    case EditKind::ReplaceAddedImage:
    case EditKind::PasteContent: return {true, false};
    // Their targets are not built yet; any of them may be added content.
    case EditKind::MoveObjects:
    case EditKind::DeleteObjects: return {true, false};
    case EditKind::SetHeaderFooter:
    case EditKind::SetWatermark:
    case EditKind::SetBackground:
    case EditKind::PlaceBackground:
    case EditKind::RemovePageBackground:
    case EditKind::RemoveImageBackground:
    case EditKind::RemoveMarks: return {false, true};
    default: return {false, false};
    }
}

Result<void, EditError> Session::refresh_content(Document& doc, const Edit* edit) {
    release_working(doc);
    if (!doc.editor) return {};
    Editor& editor = *doc.editor;
    SharedBuffer bytes = QTRY(current_bytes(editor.store));
    SharedBuffer readable = bytes;
    const std::string* password = ptr(doc.password);
    if (certificate_protected(editor.store)) {
        // The renderer's reader has no certificate: it checks the plain copy.
        auto plain = certificate_render_bytes(editor.store);
        if (!plain) return std::unexpected(EditError::reopen(plain.error()));
        readable = *plain;
        password = nullptr;
    }
    auto checked = render::inspect::check_pages(readable, password, doc.info.pages.size());
    if (!checked) return std::unexpected(EditError::reopen(checked.error().text()));
    auto [added, marks] = content_refresh_lists(edit);
    if (added || marks) doc.forget_marks();
    doc.info.file_size = bytes->size();
    if (doc.signatures && !doc.signatures->empty())
        doc.signatures = std::make_shared<const std::vector<sign::SignatureInfo>>(
            sign::pdf::list_cached(editor.store, bytes, *doc.trust, *doc.digests));
    doc.display_bytes = display_bytes(&editor, bytes);
    rebuild_pool(doc);
    doc.bytes = std::move(bytes);
    doc.fonts_stale = true;
    return {};
}

Result<void, EditError> Session::refresh_with_indexes(Document& doc, bool marks_changed) {
    if (doc.editor) doc.editor->appearances = {};
    release_working(doc);
    if (!doc.editor) return {};
    Editor& editor = *doc.editor;
    SharedBuffer bytes = QTRY(current_bytes(editor.store));
    std::expected<DocInfo, OpenError> info = std::unexpected(OpenError(OpenError::Other{""}));
    if (certificate_protected(editor.store)) {
        auto plain = certificate_render_bytes(editor.store);
        if (!plain) return std::unexpected(EditError::reopen(plain.error()));
        info = render::inspect::inspect(*plain, nullptr);
    } else {
        info = render::inspect::inspect(bytes, ptr(doc.password));
    }
    if (!info) return std::unexpected(EditError::reopen(info.error().text()));
    for (render::inspect::Layer& layer : info->layers)
        for (const render::inspect::Layer& old : doc.info.layers)
            if (old.reference == layer.reference) {
                layer.visible = old.visible;
                break;
            }
    note_warnings(info->warnings, doc.warnings);
    fill_info(*info, editor.store, false);
    doc.info = std::move(*info);
    doc.fonts_stale = false;
    doc.fields = read_fields(&editor);
    if (marks_changed) doc.forget_marks();
    doc.forget_links();
    doc.signatures = std::make_shared<const std::vector<sign::SignatureInfo>>(
        sign::pdf::list_cached(editor.store, bytes, *doc.trust, *doc.digests));
    doc.display_bytes = display_bytes(&editor, bytes);
    rebuild_pool(doc);
    doc.bytes = std::move(bytes);
    return {};
}

Result<void, EditError> Session::refresh_scoped(Document& doc, Scope scope, const Edit* edit) {
    switch (scope) {
    case Scope::PageContent: return refresh_content(doc, edit);
    case Scope::Info:
        // Only the information entries changed: the content refresh with the
        // six entries read again, instead of a new inspection of every page.
        QTRY_VOID(refresh_content(doc, edit));
        if (doc.editor) fill_info(doc.info, doc.editor->store, true);
        return {};
    case Scope::Links:
        QTRY_VOID(refresh_content(doc, edit));
        doc.forget_links();
        return {};
    default: return refresh_with_indexes(doc, true);
    }
}

void Session::refresh_fonts(DocId id) {
    Document* doc = find(id);
    if (!doc || !doc->fonts_stale) return;
    auto info = render::inspect::inspect(doc->bytes, ptr(doc->password));
    if (info) doc->info.fonts = std::move(info->fonts);
    doc->fonts_stale = false;
}

bool Session::set_reading_colors(DocId id, const render::ReadingColors& colors) {
    Document* doc = find(id);
    if (!doc || doc->render_config.reading == colors) return false;
    doc->render_config.reading = colors;
    rebuild_pool(*doc);
    ++doc->change_counter;
    return true;
}

bool Session::set_hide_comments(DocId id, bool hide) {
    Document* doc = find(id);
    if (!doc || doc->render_config.hide_comments == hide) return false;
    doc->render_config.hide_comments = hide;
    rebuild_pool(*doc);
    ++doc->change_counter;
    return true;
}

void Session::use_layer_choices(Document& doc) {
    std::vector<graphics::LayerState> choices;
    choices.reserve(doc.info.layers.size());
    for (const render::inspect::Layer& layer : doc.info.layers)
        choices.push_back({static_cast<std::int32_t>(layer.reference.num),
                           static_cast<std::int32_t>(layer.reference.generation), layer.visible});
    doc.render_config.layers =
        std::make_shared<const std::vector<graphics::LayerState>>(std::move(choices));
    rebuild_pool(doc);
}

bool Session::set_layer_visible(DocId id, std::size_t position, bool visible) {
    Document* doc = find(id);
    if (!doc || position >= doc->info.layers.size() ||
        doc->info.layers[position].visible == visible)
        return false;
    doc->info.layers[position].visible = visible;
    use_layer_choices(*doc);
    return true;
}

bool Session::set_layer_state(DocId id, const std::vector<LayerChange>& changes,
                              bool preserve_radio) {
    Document* doc = find(id);
    if (!doc) return false;
    auto& layers = doc->info.layers;
    std::vector<bool> before;
    for (const auto& l : layers) before.push_back(l.visible);
    std::unordered_map<cos::ObjRef, std::size_t> by_ref;
    for (std::size_t i = 0; i < layers.size(); ++i) by_ref[layers[i].reference] = i;
    auto hide_others = [&](cos::ObjRef shown) {
        for (const auto& group : doc->info.radio_groups) {
            if (std::find(group.begin(), group.end(), shown) == group.end()) continue;
            for (cos::ObjRef member : group)
                if (member != shown)
                    if (auto it = by_ref.find(member); it != by_ref.end())
                        layers[it->second].visible = false;
        }
    };
    for (const LayerChange& change : changes) {
        auto it = by_ref.find(change.layer);
        if (it == by_ref.end()) continue;
        auto& layer = layers[it->second];
        switch (change.op) {
        case LayerOp::Off: layer.visible = false; break;
        case LayerOp::On:
            layer.visible = true;
            if (preserve_radio) hide_others(change.layer);
            break;
        case LayerOp::Toggle:
            layer.visible = !layer.visible;
            if (layer.visible && preserve_radio) hide_others(change.layer);
            break;
        }
    }
    for (std::size_t i = 0; i < layers.size(); ++i)
        if (layers[i].visible != before[i]) {
            use_layer_choices(*doc);
            return true;
        }
    return false;
}

} // namespace quillery::engine
