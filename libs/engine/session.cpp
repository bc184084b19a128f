#include "engine/session.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <chrono>

#include "organize/organize.hpp"
#include "engine/internal.hpp"
#include "render/render_pool.hpp"

namespace quillery::engine {

std::string debug_form(DocId id) {
    return fmt::format("DocId({})", id.value);
}

std::size_t render_workers_for(std::optional<unsigned> processors) {
    if (!processors || *processors == 0) return 3;
    return std::clamp<std::size_t>(*processors - 1, 1, 7);
}

std::size_t render_workers() {
    const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    return render_workers_for(online > 0 ? std::optional<unsigned>(unsigned(online)) : std::nullopt);
}

std::string panic_text(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return e.what();
    } catch (const std::string& s) {
        return s;
    } catch (const char* s) {
        return s ? std::string(s) : std::string("unknown error");
    } catch (...) {
        return "unknown error";
    }
}

void note_warnings(std::vector<std::string>& list, const std::vector<std::string>& add) {
    for (const std::string& text : add) {
        if (list.size() >= WARNINGS_LIMIT) return;
        if (std::find(list.begin(), list.end(), text) == list.end()) list.push_back(text);
    }
}

Document* Session::find(DocId id) {
    for (auto& doc : documents)
        if (doc->id == id) return doc.get();
    return nullptr;
}

const Document* Session::find(DocId id) const {
    for (const auto& doc : documents)
        if (doc->id == id) return doc.get();
    return nullptr;
}

void Session::close(DocId id) {
    std::erase_if(documents, [&](const auto& doc) { return doc->id == id; });
}

// ---- Time ----

namespace {

std::optional<std::int64_t> system_now() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(since).count();
    if (secs < 0) return std::nullopt;
    return secs;
}

} // namespace

std::int64_t Session::now_secs() const {
    if (clock) return clock();
    return system_now().value_or(0);
}

std::optional<std::string> Session::mod_date() const {
    if (clock) return cos::pdf_date(clock());
    auto now = system_now();
    if (!now) return std::nullopt;
    return cos::pdf_date(*now);
}

// ---- Opening ----

OpenContext Session::open_context() const {
    OpenContext ctx;
    ctx.now = clock ? std::optional<std::int64_t>(clock()) : system_now();
    ctx.trust = trust;
    ctx.javascript_off = javascript_off;
    return ctx;
}

namespace {

constexpr std::string_view CERTIFICATE_NEEDED =
    "this PDF requires the matching certificate and private key";

cos::Credentials credentials_of(const std::optional<std::string>& password) {
    return password ? cos::Credentials::password(*password) : cos::Credentials::none();
}

// Text from password bytes: UTF-8 when valid, else PDFDocEncoding.
std::string password_text(const std::string& bytes) {
    return cos::PdfString{bytes, false}.to_text();
}

const std::string* ptr(const std::optional<std::string>& s) {
    return s ? &*s : nullptr;
}

} // namespace

Result<std::unique_ptr<Document>, OpenError>
OpenContext::prepare_open(std::string name, std::optional<std::string> path, SharedBuffer bytes,
                          std::optional<std::string> password) const {
    auto run = [&]() -> Result<std::unique_ptr<Document>, OpenError> {
        // 1. The object store.
        StoreOutcome outcome;
        auto opened = guard([&] {
            return cos::Document::open_as(bytes, credentials_of(password), OPEN_DECODE_LIMIT);
        });
        if (opened && *opened) {
            outcome.store = std::move(**opened);
        } else if (opened) {
            const cos::CosError& error = opened->error();
            if (error.kind() == cos::CosError::Kind::UnsupportedSecurity &&
                error.message() == CERTIFICATE_NEEDED)
                return std::unexpected(OpenError(OpenError::Unreadable{std::string(CERTIFICATE_NEEDED)}));
            outcome.error = error;
        }

        // 2. Inspection for display.
        std::optional<std::string> kept = password;
        auto info = render::inspect::inspect(bytes, ptr(password));
        if (!info) {
            const bool needs = std::holds_alternative<OpenError::NeedsPassword>(info.error().value());
            if (!needs) return std::unexpected(info.error());
            const crypt::SecurityHandler* handler =
                outcome.store ? outcome.store->reading_handler().get() : nullptr;
            if (!handler || !handler->user_password())
                return std::unexpected(info.error());
            kept = password_text(*handler->user_password());
            info = render::inspect::inspect(bytes, ptr(kept));
            if (!info) return std::unexpected(info.error());
        } else if (outcome.store) {
            // Opened with the owner password: pages are drawn with the user
            // password the handler worked out, as the file would be by others.
            if (const auto& handler = outcome.store->reading_handler();
                handler && !handler->opened_as_user() && handler->user_password() && password &&
                *handler->user_password() != *password)
                kept = password_text(*handler->user_password());
        }

        // 3-6. XFA data, layout and opening scripts: XFA forms are not read
        // yet (the inspection says so in its warnings), and no script runs.

        // 7. Page-tree repair: rebuilding is not available yet, so a store
        // whose tree cannot be walked keeps its state (pages still render
        // from what inspection found).

        // 8. Build.
        std::unique_ptr<Document> doc =
            Session::build_document(trust, std::move(name), std::move(path), bytes,
                                    std::move(*info), std::move(outcome), kept, password);
        return doc;
    };
    auto result = guard(run);
    if (!result)
        return std::unexpected(OpenError(OpenError::Unreadable{
            fmt::format("reading it failed unexpectedly ({})", result.error())}));
    return std::move(*result);
}

Result<PreparedDocument, OpenError> Session::prepare_open(std::string name,
                                                          std::optional<std::string> path,
                                                          SharedBuffer bytes,
                                                          std::optional<std::string> password) const {
    auto doc = open_context().prepare_open(std::move(name), std::move(path), std::move(bytes),
                                           std::move(password));
    if (!doc) return std::unexpected(doc.error());
    return PreparedDocument{std::move(*doc)};
}

DocId Session::commit_open(PreparedDocument prepared) {
    ++last_id;
    prepared.document->id = DocId{last_id};
    // Document JavaScript does not run yet: with it switched on there is
    // still no open action to run, and the script output says so once.
    if (!javascript_off && prepared.document->editor)
        prepared.document->js_output.notices.emplace_back(
            "Document JavaScript is not available in this version yet; the document's open "
            "action did not run");
    documents.push_back(std::move(prepared.document));
    return DocId{last_id};
}

DocId Session::commit_new(PreparedDocument prepared) {
    const DocId id = commit_open(std::move(prepared));
    Document* doc = find(id);
    doc->modified = true;
    if (doc->editor) doc->editor->created = true;
    ++doc->change_counter;
    return id;
}

Result<DocId, OpenError> Session::open(std::string name, std::optional<std::string> path,
                                       SharedBuffer bytes, std::optional<std::string> password) {
    auto prepared = prepare_open(std::move(name), std::move(path), std::move(bytes),
                                 std::move(password));
    if (!prepared) return std::unexpected(prepared.error());
    return commit_open(std::move(*prepared));
}

// ---- Building ----

namespace {

// The six information entries of the store, trimmed; none when empty.
std::array<std::optional<std::string>, 6> info_fields(const cos::Document& store) {
    std::array<std::optional<std::string>, 6> out;
    for (std::size_t i = 0; i < out.size(); ++i) {
        auto value = organize::info(store, render::inspect::INFO_KEYS[i]);
        if (!value || !*value) continue;
        std::string text = **value;
        while (!text.empty() && text.front() == '\0') text.erase(text.begin());
        while (!text.empty() && text.back() == '\0') text.pop_back();
        auto is_space = [](unsigned char c) { return std::isspace(c) != 0; };
        while (!text.empty() && is_space(text.front())) text.erase(text.begin());
        while (!text.empty() && is_space(text.back())) text.pop_back();
        if (!text.empty()) out[i] = std::move(text);
    }
    return out;
}

} // namespace

void fill_info(DocInfo& info, const cos::Document& store, bool replace) {
    auto fields = info_fields(store);
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (replace || !info.info[i]) info.info[i] = fields[i];
}

SharedBuffer display_bytes(Editor* editor, const SharedBuffer& current) {
    if (!editor) return current;
    auto with_annots = annot::with_missing_appearances_cached(editor->store, editor->appearances);
    const cos::Document& after_annots = with_annots ? *with_annots : editor->store;
    auto with_fields =
        forms::with_field_appearances_cached(after_annots, editor->field_appearances);
    const cos::Document* display = with_fields ? &*with_fields : with_annots ? &*with_annots : nullptr;
    if (certificate_protected(editor->store)) {
        // The renderer has no certificate: it draws a plain copy.
        auto plain = certificate_render_bytes(display ? *display : editor->store);
        return plain ? *plain : base::share({});
    }
    if (!display) return current;
    cos::WriteOptions options;
    auto written = cos::write_incremental(*display, options);
    if (!written) {
        editor->store.note_repair(fmt::format(
            "missing comment or field appearances could not be drawn ({})", written.error().text()));
        return current;
    }
    return base::share(std::move(*written));
}

std::unique_ptr<render::RenderPool> new_pool(const SharedBuffer& bytes,
                                             const render::RenderConfig& config) {
    return std::make_unique<render::RenderPool>(
        render::RenderPool::with_mode(bytes, render_workers(), config, false));
}

std::shared_ptr<const std::vector<forms::Field>> read_fields(Editor* editor) {
    if (!editor) return std::make_shared<const std::vector<forms::Field>>();
    auto list = forms::fields_with_adopted(editor->store);
    if (!list) return std::make_shared<const std::vector<forms::Field>>();
    return std::make_shared<const std::vector<forms::Field>>(std::move(list->fields));
}

std::unique_ptr<Document> Session::build_document(sign::SharedTrust trust, std::string name,
                                                  std::optional<std::string> path,
                                                  SharedBuffer bytes, DocInfo info,
                                                  StoreOutcome outcome,
                                                  std::optional<std::string> kept_password,
                                                  std::optional<std::string> store_password) {
    auto doc = std::make_unique<Document>();
    if (kept_password)
        doc->render_config.password = std::make_shared<const std::string>(*kept_password);
    if (outcome.store) {
        Editor editor{std::move(*outcome.store), bytes, Keys{kept_password, store_password},
                      {}, {}, Keys{kept_password, store_password}, {}, {}, false};
        doc->editor.emplace(std::move(editor));
    } else if (outcome.error) {
        doc->edit_error = outcome.error->text();
    } else {
        doc->edit_error = "the document structure could not be read for editing";
    }
    doc->digests = std::make_shared<sign::DigestCache>();
    doc->trust = trust ? trust : std::make_shared<const sign::TrustStore>();
    Editor* editor = doc->editor ? &*doc->editor : nullptr;
    doc->signatures = std::make_shared<const std::vector<sign::SignatureInfo>>(
        editor ? sign::pdf::list_cached(editor->store, bytes, *doc->trust, *doc->digests)
               : std::vector<sign::SignatureInfo>{});
    if (editor) fill_info(info, editor->store, false);
    doc->display_bytes = display_bytes(editor, bytes);
    doc->pool = new_pool(doc->display_bytes, doc->render_config);
    if (editor) {
        auto list = forms::fields_with_adopted(editor->store);
        if (list) {
            if (list->adopted == 1)
                editor->store.note_repair(
                    "the form's /Fields list omits 1 field; it was read from the page annotations");
            else if (list->adopted > 1)
                editor->store.note_repair(fmt::format(
                    "the form's /Fields list omits {} fields; they were read from the page "
                    "annotations",
                    list->adopted));
            doc->fields = std::make_shared<const std::vector<forms::Field>>(std::move(list->fields));
        }
    }
    if (!doc->fields) doc->fields = std::make_shared<const std::vector<forms::Field>>();
    doc->name = std::move(name);
    doc->path = std::move(path);
    doc->bytes = std::move(bytes);
    doc->info = std::move(info);
    doc->password = std::move(kept_password);
    return doc;
}

} // namespace quillery::engine
