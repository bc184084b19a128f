// The session: every open engine document, addressed by DocId. Documents are
// opened in two phases (preparation on any thread, commit on the thread that
// owns the session), changed through apply with undo and redo, refreshed
// after every change, saved as bytes that the caller writes, reverted,
// reloaded and unlocked.
//
//   Session session;
//   auto id = session.open("a.pdf", "/path/a.pdf", bytes, std::nullopt);
//   session.apply(*id, Edit::change_info("Title", "Report"));
//   auto out = session.save_bytes(*id);          // then check_save, write, mark_saved
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "annot/annotations.hpp"
#include "base/bytes.hpp"
#include <exception>
#include <functional>
#include "cos/document.hpp"
#include "edit/added.hpp"
#include "engine/edit.hpp"
#include "forms/fields.hpp"
#include "render/doc_record.hpp"
#include "render/render_pool.hpp"
#include "sign/signatures.hpp"

namespace quillery::engine {

using base::SharedBuffer;
using render::OpenError;
using render::inspect::DocInfo;

// Every internal reopening of bytes uses this decode limit.
inline constexpr std::uint64_t OPEN_DECODE_LIMIT = 1'073'741'824;
// Undo keeps at most this many entries; the oldest is dropped.
inline constexpr std::size_t UNDO_LIMIT = 100;
// A warnings list holds at most this many entries.
inline constexpr std::size_t WARNINGS_LIMIT = 50;

struct DocId {
    std::uint64_t value = 0;
    bool operator==(const DocId&) const = default;
};
// "DocId(7)".
std::string debug_form(DocId id);

struct UndoEntry {
    Label label;
    cos::Document store;
    Keys keys;
    Scope scope = Scope::Document;
};

struct Editor {
    cos::Document store;
    SharedBuffer base_bytes;
    Keys saved_keys;
    std::vector<UndoEntry> undo;
    std::vector<UndoEntry> redo;
    Keys current_keys;
    annot::AppearanceCache appearances;
    forms::FieldAppearanceCache field_appearances;
    bool created = false;
};

// A text that a comment or field shows with a character its font cannot draw.
struct TextNotice {
    std::optional<std::string> field;
    std::size_t page = 0;
    char32_t character = 0;
    bool viewer_redraws = false;
};

struct SecuritySummary {
    std::string method;
    std::uint32_t permissions = 0;
    bool owner_access = false;
    bool full_access = false;
    bool pending = false;
};

class Document {
public:
    std::string name;
    std::optional<std::string> path;
    SharedBuffer bytes;
    SharedBuffer display_bytes;
    DocInfo info;
    std::unique_ptr<render::RenderPool> pool;
    std::optional<std::string> password;
    std::optional<std::string> edit_error;
    std::shared_ptr<const std::vector<forms::Field>> fields;
    std::shared_ptr<const std::vector<sign::SignatureInfo>> signatures;
    sign::SharedTrust trust;
    std::shared_ptr<sign::DigestCache> digests;
    std::optional<Editor> editor;
    render::RenderConfig render_config;
    JsOutput js_output;
    std::vector<std::string> warnings;
    std::vector<TextNotice> notices;
    DocId id;
    std::uint64_t change_counter = 0;
    std::uint64_t snapshot_mark = 0;
    bool modified = false;
    bool scripts_off = false;
    bool fonts_stale = false;
    // A fixed placement was applied since the last save (none exist yet).
    bool placement_applied = false;

    // ---- Queries (read only; the two caches aside) ----
    bool allows_modification() const;
    bool allows_annotation() const;
    bool allows_assembly() const;
    bool allows_copying() const;
    Result<void, EditError> check_copying() const;
    bool can_unlock() const;
    std::optional<SecuritySummary> security_summary() const;
    std::string display_name() const;
    bool has_info(std::string_view key) const;
    std::vector<std::string> repair_log() const;
    std::size_t redaction_marks() const;
    std::size_t page_count() const { return info.pages.size(); }
    bool has_fields() const { return fields && !fields->empty(); }
    bool is_signed() const;
    // A nudge of (dx, dy) view units on a page, in page units.
    Result<std::array<double, 2>, std::string> object_move_offset(std::size_t page, double dx,
                                                                  double dy) const;
    // The two caches: filled on first use, emptied by refreshes.
    const std::vector<annot::links::LinkItem>& links() const;
    const edit::added::MarkerScan& marks() const;

    // The caches are emptied by refreshes.
    void forget_links() { links_.reset(); }
    void forget_marks() { marks_.reset(); }

private:
    mutable std::optional<std::vector<annot::links::LinkItem>> links_;
    mutable std::optional<edit::added::MarkerScan> marks_;
};

// What preparation needs of the session.
struct OpenContext {
    std::optional<std::int64_t> now;
    sign::SharedTrust trust;
    bool javascript_off = true;

    Result<std::unique_ptr<Document>, OpenError> prepare_open(std::string name,
                                                               std::optional<std::string> path,
                                                               SharedBuffer bytes,
                                                               std::optional<std::string> password) const;
};

// A document built off the session's thread, waiting for commit.
struct PreparedDocument {
    std::unique_ptr<Document> document;
};

// The outcome of opening the object store while building a document.
struct StoreOutcome {
    std::optional<cos::Document> store;
    std::optional<cos::CosError> error; // when there is no store and it was no panic
};

struct RecoverySnapshot {
    DocId id;
    std::string name;
    std::optional<std::string> path;
    SharedBuffer bytes;
    bool encrypted = false;
};

// The render worker count for a number of online processors (none: unknown).
std::size_t render_workers_for(std::optional<unsigned> processors);
std::size_t render_workers();

// Runs document code; a panic inside becomes its text: the message of an
// exception or a thrown text, "unknown error" for anything else.
std::string panic_text(const std::exception_ptr& failure);

template <class F>
auto guard(F&& f) -> std::expected<std::invoke_result_t<F>, std::string> {
    try {
        if constexpr (std::is_void_v<std::invoke_result_t<F>>) {
            std::invoke(std::forward<F>(f));
            return {};
        } else {
            return std::invoke(std::forward<F>(f));
        }
    } catch (...) {
        return std::unexpected(panic_text(std::current_exception()));
    }
}

// The store written with every password field value blanked, or the store
// itself when it has none.
Result<cos::Document, EditError> writable(const cos::Document& store);

// note_warnings: appends the texts not yet held while the list is short.
void note_warnings(std::vector<std::string>& list, const std::vector<std::string>& add);

class Session {
public:
    Session() = default;

    std::vector<std::unique_ptr<Document>> documents;
    sign::SharedTrust trust = std::make_shared<const sign::TrustStore>();
    std::optional<std::string> date_format;
    std::optional<std::string> date_language;
    std::optional<std::string> stamp_token;
    std::uint64_t last_id = 0;
    std::function<std::int64_t()> clock;
    std::function<std::int64_t()> utc_offset;
    bool javascript_off = true;
    bool keep_signatures_editable = false;
    // Tests only: every batch draws its identifiers and key material from
    // this seed and SipHash key pair (no clock, no system randomness), so
    // equal edits give equal bytes.
    struct FixedStream {
        std::uint64_t seed = 0;
        std::pair<std::uint64_t, std::uint64_t> keys;
    };
    std::optional<FixedStream> fixed_stream;

    Document* find(DocId id);
    const Document* find(DocId id) const;
    void close(DocId id);

    // ---- Opening ----
    OpenContext open_context() const;
    Result<PreparedDocument, OpenError> prepare_open(std::string name, std::optional<std::string> path,
                                                     SharedBuffer bytes,
                                                     std::optional<std::string> password) const;
    DocId commit_open(PreparedDocument prepared);
    DocId commit_new(PreparedDocument prepared);
    Result<DocId, OpenError> open(std::string name, std::optional<std::string> path,
                                  SharedBuffer bytes, std::optional<std::string> password);
    static std::unique_ptr<Document> build_document(sign::SharedTrust trust, std::string name,
                                                    std::optional<std::string> path,
                                                    SharedBuffer bytes, DocInfo info,
                                                    StoreOutcome store,
                                                    std::optional<std::string> kept_password,
                                                    std::optional<std::string> store_password);

    // ---- Edits ----
    Result<void, EditError> apply(DocId id, const Edit& edit);
    Result<void, EditError> undo(DocId id);
    Result<void, EditError> redo(DocId id);

    // ---- Refresh and display settings ----
    static void release_working(Document& doc);
    static void show_released(Document& doc);
    static Result<void, EditError> refresh_content(Document& doc, const Edit* edit);
    static std::pair<bool, bool> content_refresh_lists(const Edit* edit);
    static Result<void, EditError> refresh_with_indexes(Document& doc, bool marks_changed);
    static Result<void, EditError> refresh_scoped(Document& doc, Scope scope, const Edit* edit);
    void refresh_fonts(DocId id);
    bool set_reading_colors(DocId id, const render::ReadingColors& colors);
    bool set_hide_comments(DocId id, bool hide);
    bool set_layer_visible(DocId id, std::size_t position, bool visible);
    enum class LayerOp : std::uint8_t { On, Off, Toggle };
    struct LayerChange {
        LayerOp op = LayerOp::On;
        cos::ObjRef layer;
    };
    bool set_layer_state(DocId id, const std::vector<LayerChange>& changes, bool preserve_radio);
    static void use_layer_choices(Document& doc);

    // ---- Saving ----
    Result<SharedBuffer, EditError> save_bytes(DocId id) const;
    Result<SharedBuffer, EditError> save_full_bytes(DocId id) const;
    Result<void, EditError> check_save(DocId id, const SharedBuffer& bytes) const;
    Result<void, EditError> mark_saved(DocId id, SharedBuffer bytes, std::optional<std::string> path);
    static Result<SharedBuffer, EditError> write_unchecked(const std::function<std::int64_t()>& clock,
                                                           const cos::Document& store);
    static void adopt_keys(Document& doc);
    Result<SharedBuffer, EditError> write_new(const cos::Document& store) const;
    std::vector<RecoverySnapshot> autosave_snapshots();

    // ---- Revert, reload, revisions, unlock ----
    Result<void, EditError> revert(DocId id);
    Result<void, OpenError> reload(DocId id, SharedBuffer bytes);
    Result<DocId, std::string> open_revision(DocId id, std::size_t revision);
    Result<void, EditError> unlock(DocId id, std::string_view password);

    // ---- Time ----
    // Seconds since 1970 from the clock, or the system clock (0 before 1970).
    std::int64_t now_secs() const;
    std::optional<std::string> mod_date() const;
};

} // namespace quillery::engine
