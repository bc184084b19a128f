// Edits: the engine's description of one user operation, the error of
// applying one, its undo label and scope, and run_edit, the one place where
// an Edit becomes changes to PDF objects.
//
// Most operations need feature libraries that are not built yet (page
// organisation, comments, forms, content editing, redaction, security...).
// Their variants exist so that the order, scopes and permissions are fixed,
// but they carry no payload yet and run_edit refuses them with a clear
// error, changing nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/result.hpp"
#include "cos/document.hpp"
#include "crypt/create.hpp"
#include "forms/fields.hpp"
#include "organize/organize.hpp"

namespace quillery::engine {

// The variants in their fixed order; scope, label and permission key on it.
enum class EditKind : std::uint8_t {
    ResizePages,
    MakeRotationPermanent,
    MergeFrontBackScans,
    LetterheadOverlay,
    AddDocumentAttachments,
    RemoveDocumentAttachment,
    SetPageTransitions,
    RotatePages,
    DeletePages,
    MovePages,
    ReversePages,
    InsertBlankPage,
    DuplicatePages,
    ReplaceWithPages,
    CropPages,
    SetTransitionSpec,
    ChangeInfo,
    InsertPagesFrom,
    AddBookmark,
    RenameBookmark,
    DeleteBookmark,
    MoveBookmark,
    SetBookmarkDestination,
    SetBookmarkColour,
    SetBookmarkStyle,
    BookmarksFromStructure,
    LabelPages,
    AddMeasurement,
    SetMeasurementScale,
    AddAnnotation,
    ConfirmPlacement,
    AddStamp,
    ApplyStampToPages,
    AddPictureStamp,
    AddSignature,
    DeleteComment,
    EditComment,
    ReplyToComment,
    SetReviewStatus,
    EraseInk,
    ReplaceText,
    SetCheckmark,
    SetSaveBehavior,
    LockComment,
    MoveComment,
    ReshapeComment,
    ResizeComment,
    SetCommentStyle,
    SetCommentFill,
    SetCommentFontSize,
    SetCommentInfo,
    FillField,
    ClearForm,
    AddField,
    SetFieldProperties,
    SetFieldImage,
    DuplicateField,
    DeleteField,
    SetTabOrder,
    SetInitialView,
    AttachFile,
    DeleteAttachment,
    AutoTagText,
    SetAltText,
    TagFormFields,
    SetTagProperty,
    MoveTag,
    AddTag,
    ReparentTag,
    NormalizeInlineTags,
    MarkDecorative,
    MarkArtifact,
    SetDocumentAction,
    SetDocumentScript,
    SetFieldScript,
    ConvertToStandard,
    RemoveStandardId,
    RunJavaScript,
    RunFormScript,
    AddTextLayer,
    ReplaceLine,
    EditImage,
    MoveObjects,
    DeleteObjects,
    RewriteBlock,
    LoadDocumentFont,
    MoveInTabOrder,
    SetCalculationOrder,
    SetHeaderFooter,
    SetWatermark,
    SetBackground,
    PlaceBackground,
    RemovePageBackground,
    RemoveImageBackground,
    RemoveMarks,
    AddText,
    AddImage,
    UpdateContent,
    DeleteAddedContent,
    ReplaceAddedImage,
    PasteContent,
    ApplyRedactions,
    ClearRedactionMarks,
    AddLink,
    SetLinkProperties,
    DeleteLink,
    RemoveAllLinks,
    CreateLinks,
    ImportFormData,
    RemoveHiddenInformation,
    SanitizeDocument,
    ConvertToStaticForm,
    Flatten,
    FlattenFillSign,
    ProtectWithPassword,
    RemoveSecurity,
    Batch,
};
inline constexpr std::size_t EDIT_KIND_COUNT = 117;

// The variant's name ("RotatePages").
std::string_view kind_name(EditKind kind);

// What an edit touches; decides which derived state is rebuilt after it.
enum class Scope : std::uint8_t { Document, Info, Comments, FormValues, Links, PageContent };

// An undo label or notice text: the English text, the values put into its
// template, and the catalogue key the interface translates.
struct Label {
    std::string text;
    std::vector<std::pair<std::string, std::string>> values;
    std::string key;

    static Label plain(std::string text);
    // The template with its first "{...}" replaced by the value.
    static Label with(std::string_view template_text, std::string value);
    // The given template with its first placeholder replaced by this label's
    // value; unchanged without a value or a placeholder.
    std::string said(std::string_view template_text) const;
    bool operator==(const Label&) const = default;
};

// The label of a counted operation: singular for 1, plural otherwise.
Label plural(std::string_view singular, std::string_view plural_text, std::uint64_t count);

class EditError {
public:
    enum class Kind : std::uint8_t {
        NoSuchDocument,
        NotEditable,
        Forbidden,
        Organize,
        Outline,
        Annot,
        Measure,
        Form,
        Redact,
        Data,
        Content,
        Create,
        Protection,
        Accessibility,
        Write,
        Reopen,
        Signed,
        Source,
        Message,
        Unavailable,
    };

    static EditError no_such_document() { return {Kind::NoSuchDocument, {}}; }
    static EditError not_editable(std::string reason) { return {Kind::NotEditable, std::move(reason)}; }
    static EditError forbidden(std::string action) { return {Kind::Forbidden, std::move(action)}; }
    static EditError organize(const organize::OrganizeError& e) { return {Kind::Organize, e.text()}; }
    static EditError form(const forms::FormError& e) { return {Kind::Form, e.text()}; }
    static EditError write(std::string cause) { return {Kind::Write, std::move(cause)}; }
    static EditError reopen(std::string cause) { return {Kind::Reopen, std::move(cause)}; }
    static EditError signed_document() { return {Kind::Signed, {}}; }
    static EditError source(std::string text) { return {Kind::Source, std::move(text)}; }
    static EditError message(std::string text) { return {Kind::Message, std::move(text)}; }
    // An operation whose library is not built yet.
    static EditError unavailable(EditKind kind);
    static EditError of(Kind kind, std::string payload) { return {kind, std::move(payload)}; }

    Kind kind() const { return kind_; }
    const std::string& payload() const { return payload_; }
    std::string text() const;
    bool operator==(const EditError&) const = default;

private:
    EditError(Kind kind, std::string payload)
        : kind_(kind)
        , payload_(std::move(payload)) {}
    Kind kind_;
    std::string payload_;
};

// The passwords with which a document is written: open (user) and
// permissions (owner). With only an open password it stands in both places.
struct Keys {
    std::optional<std::string> open;
    std::optional<std::string> permissions;
    bool operator==(const Keys&) const = default;
};

class Edit;

// The record of the password-protection dialog.
struct Protection {
    std::optional<std::string> open_password;
    std::optional<std::string> permissions_password;
    std::uint32_t permissions = 0; // requested bits, laid out as /P
    crypt::EncryptionLevel level = crypt::EncryptionLevel::Aes256;
    bool encrypt_metadata = true;

    // The refusals of the dialog's checks, or success.
    Result<void, EditError> validate() const;
    // All bits when there is no permissions password.
    std::uint32_t permission_bits() const;
};

// Payloads of the variants that run today.
struct ChangeInfo {
    std::string key;
    std::string value;
};
// Page lists are zero-based page indices in the order the interface gave them.
struct RotatePages {
    std::vector<std::size_t> pages;
    std::int64_t degrees = 0;
};
struct DeletePages {
    std::vector<std::size_t> pages;
};
struct MovePages {
    std::vector<std::size_t> pages;
    std::size_t target = 0;
};
struct ReversePages {
    std::vector<std::size_t> pages;
};
struct InsertBlankPage {
    std::size_t position = 0;
    double width = 612;
    double height = 792;
};
struct Batch {
    std::string label;
    std::vector<Edit> edits;
};

class Edit {
public:
    // Change a document information entry ("Title", "Author"...).
    static Edit change_info(std::string key, std::string value);
    static Edit batch(std::string label, std::vector<Edit> edits);
    static Edit protect_with_password(Protection protection);
    static Edit remove_security();
    static Edit rotate_pages(std::vector<std::size_t> pages, std::int64_t degrees);
    static Edit delete_pages(std::vector<std::size_t> pages);
    static Edit move_pages(std::vector<std::size_t> pages, std::size_t target);
    static Edit reverse_pages(std::vector<std::size_t> pages);
    static Edit insert_blank_page(std::size_t position, double width, double height);
    // A variant whose library is not built yet: it is refused when run.
    static Edit pending(EditKind kind);

    EditKind kind() const { return kind_; }
    const ChangeInfo* change_info() const { return std::get_if<ChangeInfo>(&payload_); }
    const Batch* batch() const { return std::get_if<Batch>(&payload_); }
    const Protection* protection() const { return std::get_if<Protection>(&payload_); }
    template <class P>
    const P* payload() const { return std::get_if<P>(&payload_); }
    // The English undo label.
    Label label() const;

private:
    using Payload = std::variant<std::monostate, ChangeInfo, Batch, Protection, RotatePages,
                                 DeletePages, MovePages, ReversePages, InsertBlankPage>;
    Edit(EditKind kind, Payload payload)
        : kind_(kind)
        , payload_(std::move(payload)) {}
    EditKind kind_;
    Payload payload_;
};

// The output of form scripts: alerts, console lines, requests and two lists
// of messages. Scripts do not run yet, so only notices are ever added.
struct JsOutput {
    std::vector<std::string> alerts;
    std::vector<std::string> console;
    std::vector<std::string> requests;
    std::vector<std::string> xfa_messages;
    std::vector<std::string> notices;

    void append(const JsOutput& other);
};

struct Date {
    std::int64_t year = 1970;
    std::uint8_t month = 1;
    std::uint8_t day = 1;
    bool operator==(const Date&) const = default;
};

// The context of one batch of edits.
struct EditCtx {
    JsOutput js;
    std::vector<std::string> notices;
    std::vector<std::pair<std::string, std::string>> field_name_changes;
    std::optional<std::string> mod_date;
    Date today;
    bool script_ran_too_long = false;
    // The identifier and key stream: its seed, the position in it, and the
    // SipHash key pair. Without a key pair the thread's pair is used, drawn
    // once from the operating system's random source; tests give a pair so
    // that the stream is a pure function of seed and keys.
    std::uint64_t seed = 0;
    std::uint64_t counter = 0;
    std::optional<std::pair<std::uint64_t, std::uint64_t>> keys;

    // The seed of a batch: the caller's seed (document and change count)
    // mixed, when a time is given, with that time and the clock's nanoseconds.
    static std::uint64_t mix_seed(std::uint64_t seed, std::optional<std::int64_t> secs);

    // 32 fresh bytes for key material; advances the counter by 4.
    Result<crypt::Seed, EditError> entropy();
};

// Carries out one edit on the store. A failure may leave earlier steps of
// the edit in the store; the caller works on a copy.
Result<void, EditError> run_edit(cos::Document& store, const Edit& edit, EditCtx& ctx);

Scope scope_of(const Edit& edit);

// The keys a document has after the edit, or none when it keeps its keys.
std::optional<Keys> keys_after(const Edit& edit);

// The permission word P, the owner flag, and whether the store has a
// security handler at all.
struct PermissionFlags {
    bool secured = false;
    bool owner = false;
    std::uint32_t bits = 0;
};
PermissionFlags permission_flags(const cos::Document& store);

// The permission test of every edit.
Result<void, EditError> check_permission(const Edit& edit, const PermissionFlags& flags);

// The action text of the permission refusal of a single (non-batch) edit
// kind, and whether the flags allow it.
std::string_view permission_action(EditKind kind);

} // namespace quillery::engine
