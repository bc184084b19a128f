// The questions the interface asks a document many times per frame.
#include <algorithm>
#include <cctype>

#include "engine/internal.hpp"
#include "engine/session.hpp"
#include "engine/support.hpp"
#include "organize/organize.hpp"

namespace quillery::engine {

namespace {

constexpr std::uint32_t MODIFY = 8, COPY = 16, ANNOTATE = 32, ASSEMBLE = 1024;

bool allowed(const Document& doc, std::uint32_t bits) {
    if (!doc.editor) return false;
    const PermissionFlags flags = permission_flags(doc.editor->store);
    return !flags.secured || flags.owner || (flags.bits & bits) != 0;
}

std::string trim(std::string_view s) {
    auto space = [](unsigned char c) { return std::isspace(c) != 0; };
    while (!s.empty() && space(s.front())) s.remove_prefix(1);
    while (!s.empty() && space(s.back())) s.remove_suffix(1);
    return std::string(s);
}

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

bool Document::allows_modification() const {
    return allowed(*this, MODIFY);
}
bool Document::allows_annotation() const {
    return allowed(*this, ANNOTATE);
}
bool Document::allows_assembly() const {
    return allowed(*this, ASSEMBLE | MODIFY);
}
bool Document::allows_copying() const {
    return !editor || allowed(*this, COPY);
}

Result<void, EditError> Document::check_copying() const {
    if (allows_copying()) return {};
    return std::unexpected(EditError::forbidden("copying text and images"));
}

bool Document::can_unlock() const {
    if (!editor) return false;
    const auto& handler = editor->store.reading_handler();
    return handler && handler->dict().filter != "Adobe.PubSec" && handler->opened_as_user();
}

std::optional<SecuritySummary> Document::security_summary() const {
    if (!editor) return std::nullopt;
    const cos::Document& store = editor->store;
    const auto& handler = store.security_changed() ? store.writing_handler() : store.reading_handler();
    if (!handler) return std::nullopt;
    const crypt::EncryptDict& dict = handler->dict();
    SecuritySummary s;
    const auto found = std::find_if(dict.crypt_filters.begin(), dict.crypt_filters.end(),
                                    [&](const auto& f) { return f.first == dict.stream_filter; });
    const bool found_filter = found != dict.crypt_filters.end();
    if (dict.v >= 1 && dict.v <= 3) {
        s.method = dict.length > 0 && dict.length <= 40 ? "RC4, 40-bit" : "RC4, 128-bit";
        if (dict.length == 0) s.method = "RC4, 40-bit";
    } else if (found_filter) {
        switch (found->second) {
        case crypt::Method::Identity: s.method = "Attachments only"; break;
        case crypt::Method::Rc4: s.method = "RC4, 128-bit"; break;
        case crypt::Method::AesV2: s.method = "AES, 128-bit"; break;
        case crypt::Method::AesV3: s.method = "AES, 256-bit"; break;
        }
    } else {
        s.method = "Attachments only";
    }
    s.permissions = handler->permissions().bits;
    s.owner_access = !handler->opened_as_user() && !store.security_changed();
    s.full_access = s.owner_access;
    s.pending = store.security_changed();
    return s;
}

std::string Document::display_name() const {
    if (editor && organize::view::displays_doc_title(editor->store)) {
        auto title = organize::info(editor->store, "Title");
        if (title && *title) {
            const std::string t = trim(**title);
            const std::string l = lower(t);
            const bool has_space = std::any_of(t.begin(), t.end(), [](unsigned char c) {
                return std::isspace(c) != 0;
            });
            const bool scheme = !has_space && (l.starts_with("about:") || l.starts_with("blob:") ||
                                               l.starts_with("data:"));
            if (!t.empty() && l != "untitled" && !scheme) return t;
        }
    }
    return name;
}

bool Document::has_info(std::string_view key) const {
    if (!editor) return false;
    const cos::Object* entry = editor->store.trailer().get("Info");
    if (!entry) return false;
    auto dict = editor->store.dict(*entry);
    return dict && dict->contains(key);
}

std::vector<std::string> Document::repair_log() const {
    if (!editor) return {};
    return editor->store.repair_notes();
}

std::size_t Document::redaction_marks() const {
    return static_cast<std::size_t>(std::count_if(info.annotations.begin(), info.annotations.end(),
                                                  [](const auto& a) { return a.subtype == "Redact"; }));
}

Result<std::array<double, 2>, std::string> Document::object_move_offset(std::size_t page, double dx,
                                                                        double dy) const {
    return engine::object_move_offset(info.pages, page, dx, dy);
}

bool Document::is_signed() const {
    if (!signatures) return false;
    return std::any_of(signatures->begin(), signatures->end(),
                       [](const sign::SignatureInfo& s) { return s.is_signed; });
}

const std::vector<annot::links::LinkItem>& Document::links() const {
    if (!links_) links_ = editor ? annot::links::list(editor->store) : std::vector<annot::links::LinkItem>{};
    return *links_;
}

const edit::added::MarkerScan& Document::marks() const {
    if (!marks_) marks_ = editor ? edit::added::scan_markers(editor->store) : edit::added::MarkerScan{};
    return *marks_;
}

} // namespace quillery::engine
