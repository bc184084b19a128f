#include "engine/edit.hpp"

#include <bit>
#include <chrono>

#include "base/siphash.hpp"
#include "organize/pages.hpp"

#include <fmt/format.h>

#include <array>
#include <cctype>

namespace quillery::engine {

namespace {

constexpr std::array<std::string_view, EDIT_KIND_COUNT> KIND_NAMES = {
    "ResizePages",
    "MakeRotationPermanent",
    "MergeFrontBackScans",
    "LetterheadOverlay",
    "AddDocumentAttachments",
    "RemoveDocumentAttachment",
    "SetPageTransitions",
    "RotatePages",
    "DeletePages",
    "MovePages",
    "ReversePages",
    "InsertBlankPage",
    "DuplicatePages",
    "ReplaceWithPages",
    "CropPages",
    "SetTransitionSpec",
    "ChangeInfo",
    "InsertPagesFrom",
    "AddBookmark",
    "RenameBookmark",
    "DeleteBookmark",
    "MoveBookmark",
    "SetBookmarkDestination",
    "SetBookmarkColour",
    "SetBookmarkStyle",
    "BookmarksFromStructure",
    "LabelPages",
    "AddMeasurement",
    "SetMeasurementScale",
    "AddAnnotation",
    "ConfirmPlacement",
    "AddStamp",
    "ApplyStampToPages",
    "AddPictureStamp",
    "AddSignature",
    "DeleteComment",
    "EditComment",
    "ReplyToComment",
    "SetReviewStatus",
    "EraseInk",
    "ReplaceText",
    "SetCheckmark",
    "SetSaveBehavior",
    "LockComment",
    "MoveComment",
    "ReshapeComment",
    "ResizeComment",
    "SetCommentStyle",
    "SetCommentFill",
    "SetCommentFontSize",
    "SetCommentInfo",
    "FillField",
    "ClearForm",
    "AddField",
    "SetFieldProperties",
    "SetFieldImage",
    "DuplicateField",
    "DeleteField",
    "SetTabOrder",
    "SetInitialView",
    "AttachFile",
    "DeleteAttachment",
    "AutoTagText",
    "SetAltText",
    "TagFormFields",
    "SetTagProperty",
    "MoveTag",
    "AddTag",
    "ReparentTag",
    "NormalizeInlineTags",
    "MarkDecorative",
    "MarkArtifact",
    "SetDocumentAction",
    "SetDocumentScript",
    "SetFieldScript",
    "ConvertToStandard",
    "RemoveStandardId",
    "RunJavaScript",
    "RunFormScript",
    "AddTextLayer",
    "ReplaceLine",
    "EditImage",
    "MoveObjects",
    "DeleteObjects",
    "RewriteBlock",
    "LoadDocumentFont",
    "MoveInTabOrder",
    "SetCalculationOrder",
    "SetHeaderFooter",
    "SetWatermark",
    "SetBackground",
    "PlaceBackground",
    "RemovePageBackground",
    "RemoveImageBackground",
    "RemoveMarks",
    "AddText",
    "AddImage",
    "UpdateContent",
    "DeleteAddedContent",
    "ReplaceAddedImage",
    "PasteContent",
    "ApplyRedactions",
    "ClearRedactionMarks",
    "AddLink",
    "SetLinkProperties",
    "DeleteLink",
    "RemoveAllLinks",
    "CreateLinks",
    "ImportFormData",
    "RemoveHiddenInformation",
    "SanitizeDocument",
    "ConvertToStaticForm",
    "Flatten",
    "FlattenFillSign",
    "ProtectWithPassword",
    "RemoveSecurity",
    "Batch",
};

std::size_t index_of(EditKind kind) {
    return static_cast<std::size_t>(kind);
}

// "RotatePages" -> "rotate pages".
std::string words_of(std::string_view name) {
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (std::isupper(static_cast<unsigned char>(c))) {
            if (i > 0) out += ' ';
            out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

std::string_view kind_name(EditKind kind) {
    return KIND_NAMES.at(index_of(kind));
}

// ---- Labels ----

Label Label::plain(std::string text) {
    Label label;
    label.key = text;
    label.text = std::move(text);
    return label;
}

namespace {

// The first "{...}" of a template: [open, close] positions.
std::optional<std::pair<std::size_t, std::size_t>> placeholder(std::string_view t) {
    const std::size_t open = t.find('{');
    if (open == std::string_view::npos) return std::nullopt;
    const std::size_t close = t.find('}', open);
    if (close == std::string_view::npos) return std::nullopt;
    return std::pair{open, close};
}

std::string fill(std::string_view t, std::string_view value) {
    auto at = placeholder(t);
    if (!at) return std::string(t);
    std::string out(t.substr(0, at->first));
    out += value;
    out += t.substr(at->second + 1);
    return out;
}

} // namespace

Label Label::with(std::string_view template_text, std::string value) {
    Label label;
    label.key = std::string(template_text);
    label.text = fill(template_text, value);
    std::string name = "value";
    if (auto at = placeholder(template_text))
        name = std::string(template_text.substr(at->first + 1, at->second - at->first - 1));
    label.values.emplace_back(std::move(name), std::move(value));
    return label;
}

std::string Label::said(std::string_view template_text) const {
    if (values.empty()) return std::string(template_text);
    return fill(template_text, values.front().second);
}

Label plural(std::string_view singular, std::string_view plural_text, std::uint64_t count) {
    return Label::plain(std::string(count == 1 ? singular : plural_text));
}

// ---- Errors ----

EditError EditError::unavailable(EditKind kind) {
    return {Kind::Unavailable, words_of(kind_name(kind))};
}

std::string EditError::text() const {
    switch (kind_) {
    case Kind::NoSuchDocument: return "no such document";
    case Kind::NotEditable: return "this document can't be edited: " + payload_;
    case Kind::Forbidden:
        return fmt::format("the document's security settings don't allow {}; open it with the "
                           "owner password to make this change",
                           payload_);
    case Kind::Write: return "the edited document could not be written: " + payload_;
    case Kind::Reopen: return "the edited document could not be reopened: " + payload_;
    case Kind::Signed:
        return "this document is signed: rewriting it would invalidate its signatures (save it "
               "incrementally instead)";
    case Kind::Source: return "couldn't use " + payload_;
    case Kind::Unavailable:
        return fmt::format("\"{}\" is not available in this version yet; the document was not "
                           "changed",
                           payload_);
    default: return payload_;
    }
}

// ---- Edits ----

Edit Edit::change_info(std::string key, std::string value) {
    return Edit(EditKind::ChangeInfo, ChangeInfo{std::move(key), std::move(value)});
}

Edit Edit::batch(std::string label, std::vector<Edit> edits) {
    return Edit(EditKind::Batch, Batch{std::move(label), std::move(edits)});
}

Edit Edit::protect_with_password(Protection protection) {
    return Edit(EditKind::ProtectWithPassword, std::move(protection));
}

Edit Edit::remove_security() {
    return Edit(EditKind::RemoveSecurity, std::monostate{});
}

Edit Edit::rotate_pages(std::vector<std::size_t> pages, std::int64_t degrees) {
    return Edit(EditKind::RotatePages, RotatePages{std::move(pages), degrees});
}

Edit Edit::delete_pages(std::vector<std::size_t> pages) {
    return Edit(EditKind::DeletePages, DeletePages{std::move(pages)});
}

Edit Edit::move_pages(std::vector<std::size_t> pages, std::size_t target) {
    return Edit(EditKind::MovePages, MovePages{std::move(pages), target});
}

Edit Edit::reverse_pages(std::vector<std::size_t> pages) {
    return Edit(EditKind::ReversePages, ReversePages{std::move(pages)});
}

Edit Edit::insert_blank_page(std::size_t position, double width, double height) {
    return Edit(EditKind::InsertBlankPage, InsertBlankPage{position, width, height});
}

Edit Edit::pending(EditKind kind) {
    return Edit(kind, std::monostate{});
}

Label Edit::label() const {
    if (const ChangeInfo* c = change_info()) {
        if (c->key == "Title" || c->key == "Author" || c->key == "Subject" ||
            c->key == "Keywords")
            return Label::plain("Change " + c->key);
        return Label::with("Change {key}", c->key);
    }
    if (const Batch* b = batch()) return Label::plain(b->label);
    if (kind_ == EditKind::ProtectWithPassword) return Label::plain("Protect with password");
    if (kind_ == EditKind::RemoveSecurity) return Label::plain("Remove security");
    if (const auto* r = payload<RotatePages>())
        return plural("Rotate page", "Rotate pages", r->pages.size());
    if (const auto* d = payload<DeletePages>())
        return plural("Delete page", "Delete pages", d->pages.size());
    if (const auto* m = payload<MovePages>())
        return plural("Move page", "Move pages", m->pages.size());
    if (payload<ReversePages>()) return Label::plain("Reverse pages");
    if (payload<InsertBlankPage>()) return Label::plain("Insert blank page");
    // A variant without its library: its name in words, so that a refusal
    // still reads naturally if it ever reaches a list.
    std::string text = words_of(kind_name(kind_));
    if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    return Label::plain(std::move(text));
}

void JsOutput::append(const JsOutput& other) {
    auto add = [](std::vector<std::string>& to, const std::vector<std::string>& from) {
        to.insert(to.end(), from.begin(), from.end());
    };
    add(alerts, other.alerts);
    add(console, other.console);
    add(requests, other.requests);
    add(xfa_messages, other.xfa_messages);
    add(notices, other.notices);
}

namespace {

// Changing the protection needs owner rights (or no protection at all).
Result<void, EditError> require_owner(const cos::Document& store) {
    const auto& handler = store.reading_handler();
    if (handler && handler->opened_as_user())
        return std::unexpected(EditError::forbidden("changing security"));
    return {};
}

bool plain_ascii(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

} // namespace

namespace {

// The thread's SipHash key pair, drawn from the operating system once.
Result<std::pair<std::uint64_t, std::uint64_t>, EditError> thread_keys() {
    thread_local std::optional<std::pair<std::uint64_t, std::uint64_t>> keys;
    if (!keys) {
        auto random = crypt::random_seed();
        if (!random)
            return std::unexpected(EditError::of(EditError::Kind::Protection, random.error().text()));
        std::uint64_t k0 = 0, k1 = 0;
        for (int i = 7; i >= 0; --i) {
            k0 = (k0 << 8) | (*random)[std::size_t(i)];
            k1 = (k1 << 8) | (*random)[std::size_t(8 + i)];
        }
        keys.emplace(k0, k1);
    }
    auto out = *keys;
    keys->first += 4; // one raise per hasher made from the pair
    return out;
}

void put_le(std::uint8_t* out, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) out[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

} // namespace

std::uint64_t EditCtx::mix_seed(std::uint64_t seed, std::optional<std::int64_t> secs) {
    std::uint64_t state = seed ^ 0x9E3779B97F4A7C15ull;
    if (secs) {
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        const auto nanos = now.count() >= 0
                               ? std::uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() %
                                               1'000'000'000)
                               : 0;
        state ^= std::rotl(static_cast<std::uint64_t>(*secs), 17) ^ (nanos << 32);
    }
    return state;
}

Result<crypt::Seed, EditError> EditCtx::entropy() {
    const auto [k0, k1] = keys ? *keys : QTRY(thread_keys());
    const std::uint64_t c = counter;
    crypt::Seed out{};
    for (std::uint64_t j = 0; j < 4; ++j) {
        std::array<std::uint8_t, 16> message{};
        put_le(message.data(), seed ^ j);
        put_le(message.data() + 8, c + j);
        base::SipKey key{};
        put_le(key.data(), k0 + j);
        put_le(key.data() + 8, k1);
        put_le(out.data() + 8 * j, base::siphash13_64(base::ByteSpan(message.data(), message.size()), key));
        counter = c + 1 + j;
    }
    return out;
}

Result<void, EditError> Protection::validate() const {
    auto refuse = [](const char* text) {
        return std::unexpected(EditError::of(EditError::Kind::Protection, text));
    };
    const bool has_open = open_password && !open_password->empty();
    const bool has_perm = permissions_password && !permissions_password->empty();
    if (!has_open && !has_perm)
        return refuse("enter a password to open the document, a permissions password, or both");
    for (const auto* given : {&open_password, &permissions_password})
        if (*given && !(*given)->empty() &&
            crypt::effective_password(crypt::EncryptionLevel::Aes256, **given).empty())
            return refuse("passwords can't be empty or made only of characters that passwords "
                          "ignore, such as soft hyphens");
    if (level != crypt::EncryptionLevel::Aes256 &&
        ((has_open && !plain_ascii(*open_password)) || (has_perm && !plain_ascii(*permissions_password))))
        return refuse("this compatibility level supports only plain ASCII passwords; use AES-256");
    // RC4-40 files have no bits for form filling, accessibility, assembly and
    // high-quality print of their own: they follow the other bits.
    const std::uint32_t extended = permissions & 0xF00;
    if (level == crypt::EncryptionLevel::Rc4_40 && has_perm && extended != 0 && extended != 0xF00)
        return refuse("individual modification permissions require AES-256, AES-128 or RC4-128");
    if (has_open && has_perm) {
        if (*open_password == *permissions_password)
            return refuse("the open password and the permissions password must be different");
        if (crypt::effective_password(level, *open_password) ==
            crypt::effective_password(level, *permissions_password))
            return refuse("the open password and the permissions password must be different (PDF "
                          "readers treat these two as the same password)");
    }
    return {};
}

std::uint32_t Protection::permission_bits() const {
    const bool has_perm = permissions_password && !permissions_password->empty();
    return has_perm ? permissions : 0xFFFFFFFFu;
}

namespace {

Result<void, EditError> organized(Result<void, organize::OrganizeError> done) {
    if (!done) return std::unexpected(EditError::organize(done.error()));
    return {};
}

} // namespace

Result<void, EditError> run_edit(cos::Document& store, const Edit& edit, EditCtx& ctx) {
    switch (edit.kind()) {
    case EditKind::ChangeInfo: {
        const ChangeInfo* c = edit.change_info();
        if (!c) return std::unexpected(EditError::unavailable(edit.kind()));
        auto done = organize::set_info(store, c->key, c->value);
        if (!done) return std::unexpected(EditError::organize(done.error()));
        return {};
    }
    case EditKind::Batch: {
        const Batch* b = edit.batch();
        if (!b) return {};
        for (const Edit& inner : b->edits) QTRY_VOID(run_edit(store, inner, ctx));
        return {};
    }
    case EditKind::ProtectWithPassword: {
        const Protection* p = edit.protection();
        if (!p) return std::unexpected(EditError::unavailable(edit.kind()));
        QTRY_VOID(require_owner(store));
        QTRY_VOID(p->validate());
        const crypt::Seed seed = QTRY(ctx.entropy());
        const bool has_open = p->open_password && !p->open_password->empty();
        const bool has_perm = p->permissions_password && !p->permissions_password->empty();
        if (!has_open && !has_perm)
            return std::unexpected(EditError::of(EditError::Kind::Protection,
                                                 "enter an opening password or an owner password"));
        crypt::EncryptionRequest request;
        request.seed = seed;
        request.user_password = has_open ? *p->open_password : std::string();
        request.owner_password = has_perm ? *p->permissions_password : request.user_password;
        request.permissions = p->permission_bits();
        request.level = p->level;
        request.encrypt_metadata = p->encrypt_metadata;
        auto done = store.set_encryption(request);
        if (!done) return std::unexpected(EditError::of(EditError::Kind::Protection, done.error().text()));
        return {};
    }
    case EditKind::RemoveSecurity: {
        QTRY_VOID(require_owner(store));
        const bool secured = store.security_changed() ? store.writing_handler() != nullptr
                                                      : store.reading_handler() != nullptr;
        if (!secured)
            return std::unexpected(EditError::of(EditError::Kind::Protection, "the document isn't protected"));
        auto done = store.remove_encryption();
        if (!done) return std::unexpected(EditError::of(EditError::Kind::Protection, done.error().text()));
        return {};
    }
    case EditKind::RotatePages:
        if (const auto* r = edit.payload<RotatePages>())
            return organized(organize::rotate_pages(store, r->pages, r->degrees));
        break;
    case EditKind::DeletePages:
        if (const auto* d = edit.payload<DeletePages>())
            return organized(organize::delete_pages(store, d->pages));
        break;
    case EditKind::MovePages:
        if (const auto* m = edit.payload<MovePages>())
            return organized(organize::move_pages(store, m->pages, m->target));
        break;
    case EditKind::ReversePages:
        if (const auto* r = edit.payload<ReversePages>())
            return organized(organize::reverse_pages(store, r->pages));
        break;
    case EditKind::InsertBlankPage:
        if (const auto* b = edit.payload<InsertBlankPage>())
            return organized(organize::insert_blank_page(store, b->position, b->width, b->height));
        break;
    default: break;
    }
    return std::unexpected(EditError::unavailable(edit.kind()));
}

Scope scope_of(const Edit& edit) {
    const std::size_t k = index_of(edit.kind());
    if (edit.kind() == EditKind::Batch) {
        const Batch* b = edit.batch();
        if (!b || b->edits.empty()) return Scope::Document;
        const Scope first = scope_of(b->edits.front());
        for (const Edit& inner : b->edits)
            if (scope_of(inner) != first) return Scope::Document;
        return first;
    }
    if (edit.kind() == EditKind::ChangeInfo) return Scope::Info;
    // A new file attachment annotation changes the attachment lists too; the
    // annotation payload is not built yet, so AddAnnotation counts as a comment.
    if (k == 27 || k == 29 || (k >= 31 && k <= 50)) return Scope::Comments;
    if (k == 51 || k == 52 || k == 55 || k == 77) return Scope::FormValues;
    if ((k >= 80 && k <= 84) || (k >= 88 && k <= 100)) return Scope::PageContent;
    if (k >= 103 && k <= 107) return Scope::Links;
    return Scope::Document;
}

std::optional<Keys> keys_after(const Edit& edit) {
    if (edit.kind() == EditKind::RemoveSecurity) return Keys{};
    if (const Protection* p = edit.protection()) {
        auto given = [](const std::optional<std::string>& s) {
            return s && !s->empty() ? s : std::nullopt;
        };
        Keys keys{given(p->open_password), given(p->permissions_password)};
        if (!keys.permissions) keys.permissions = keys.open;
        return keys;
    }
    if (const Batch* b = edit.batch())
        for (auto it = b->edits.rbegin(); it != b->edits.rend(); ++it)
            if (auto keys = keys_after(*it)) return keys;
    return std::nullopt;
}

// ---- Permissions ----

namespace {

constexpr std::uint32_t PRINT = 4, MODIFY = 8, COPY = 16, ANNOTATE = 32, FILL = 256,
                        ACCESSIBILITY = 512, ASSEMBLE = 1024, PRINT_HIGH = 2048;

struct Rule {
    std::string_view action;
    std::uint32_t any_of;   // allowed when any of these bits is set
    std::uint32_t all_of;   // ... or all of these
};

Rule rule_of(EditKind kind) {
    const std::size_t k = index_of(kind);
    if (kind == EditKind::ResizePages) return {"resizing pages", MODIFY, 0};
    if (k == 2 || (k >= 7 && k <= 15) || (k >= 17 && k <= 26))
        return {"page changes", MODIFY | ASSEMBLE, 0};
    if (k >= 27 && k <= 50) return {"comments", ANNOTATE, 0};
    if (k == 51 || k == 52 || k == 55 || k == 77 || k == 78)
        return {"filling in form fields", ANNOTATE | FILL, 0};
    if (kind == EditKind::ConvertToStandard)
        return {"removing the encryption, which PDF/A forbids", 0,
                PRINT | MODIFY | COPY | ANNOTATE | FILL | ACCESSIBILITY | ASSEMBLE | PRINT_HIGH};
    if (kind == EditKind::ProtectWithPassword || kind == EditKind::RemoveSecurity)
        return {"changing security", 0, 0};
    return {"changes to the document", MODIFY, 0};
}

} // namespace

std::string_view permission_action(EditKind kind) {
    return rule_of(kind).action;
}

PermissionFlags permission_flags(const cos::Document& store) {
    PermissionFlags flags;
    const auto& handler = store.reading_handler();
    if (!handler) return flags;
    flags.secured = true;
    const crypt::Permissions p = handler->permissions();
    flags.bits = p.bits;
    flags.owner = !handler->opened_as_user();
    return flags;
}

Result<void, EditError> check_permission(const Edit& edit, const PermissionFlags& flags) {
    if (const Batch* b = edit.batch()) {
        for (const Edit& inner : b->edits) QTRY_VOID(check_permission(inner, flags));
        return {};
    }
    if (!flags.secured || flags.owner) return {};
    const Rule rule = rule_of(edit.kind());
    const bool any = (flags.bits & rule.any_of) != 0;
    const bool all = rule.all_of != 0 && (flags.bits & rule.all_of) == rule.all_of;
    if (any || all) return {};
    return std::unexpected(EditError::forbidden(std::string(rule.action)));
}

} // namespace quillery::engine
