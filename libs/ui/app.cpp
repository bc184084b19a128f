#include "ui/app.hpp"

#include <imgui.h>

#include <algorithm>

#include "base/atomic_file.hpp"
#include "base/bytes.hpp"
#include "base/guard.hpp"
#include "base/log.hpp"
#include "cos/document.hpp"
#include "model/page_tree.hpp"
#include "platform/launch.hpp"
#include "platform/private_file.hpp"
#include "ui/keys.hpp"
#include "ui/control_input.hpp"

namespace quillery::ui {

namespace {
constexpr std::string_view kTarget = "quillery::ui";
constexpr std::size_t kMaxWaitingOpens = 16;
} // namespace

std::string_view dialog_name(Dialog d) {
    switch (d) {
    case Dialog::None: return "None";
    case Dialog::About: return "About";
    case Dialog::OpenFile: return "OpenFile";
    case Dialog::SaveAs: return "SaveAs";
    case Dialog::Preferences: return "Preferences";
    case Dialog::Properties: return "Properties";
    }
    return "None";
}

OpenResult open_document(const engine::OpenContext& context, const std::string& path,
                         const std::optional<std::string>& password) {
    OpenResult r;
    r.path = path;
    r.name = std::filesystem::path(path).filename().string();
    r.password = password;
    auto bytes = platform::read_file(path, std::size_t(4) << 30);
    if (!bytes) {
        r.error = "Couldn't open " + r.name + ": " + bytes.error().text();
        return r;
    }
    auto shared = base::share(std::vector<std::uint8_t>(bytes->begin(), bytes->end()));
    auto doc = context.prepare_open(r.name, path, shared, password);
    if (!doc) {
        const auto& v = doc.error().value();
        if (std::holds_alternative<render::OpenError::NeedsPassword>(v)) {
            r.needs_password = true;
        } else if (std::holds_alternative<render::OpenError::WrongPassword>(v)) {
            r.needs_password = true;
            r.wrong_password = true;
        } else {
            r.error = "Couldn't open " + r.name + ": " + doc.error().text();
        }
        return r;
    }
    r.document = std::move(*doc);
    return r;
}

std::string refusal_text(const engine::commands::CommandSpec& spec, bool has_document,
                         std::string_view name) {
    using engine::commands::EnableRule;
    const EnableRule rule = spec.enable.rule;
    if (rule == EnableRule::Undo) return "Nothing to undo";
    if (rule == EnableRule::Redo) return "Nothing to redo";
    if (!has_document) return "Open a document first";
    switch (rule) {
    case EnableRule::HasMark: {
        using engine::commands::MarkKind;
        const char* kind = spec.enable.mark == MarkKind::HeaderFooter ? "header or footer"
                           : spec.enable.mark == MarkKind::Watermark  ? "watermark"
                                                                      : "background";
        return std::string("This document has no ") + kind + " to change";
    }
    case EnableRule::Assemble:
    case EnableRule::Modify:
    case EnableRule::Annotate: return "The document's security settings don't allow this change";
    case EnableRule::Copy: return "The document's security settings don't allow copying text and images";
    case EnableRule::Print: return "The document's security settings don't allow printing";
    case EnableRule::FillForm: return "This document has no form fields you can fill in";
    case EnableRule::HasComments: return "This document has no comments to flatten";
    case EnableRule::HasFields: return "This document has no form fields to flatten";
    case EnableRule::HasRedactionMarks: return "There are no redaction marks (mark text, areas or pages first)";
    case EnableRule::SetPassword: return std::string(name) + " is read-only";
    case EnableRule::RemoveSecurity: return "This document isn't password-protected";
    case EnableRule::Unlock: return "This document has no restrictions to lift";
    case EnableRule::CoverPage: return "Switch to two-page view first to show the cover page";
    default: return "Open a document first";
    }
}

QuilleryApp::QuilleryApp(platform::Store store, Window* window)
    : store_(std::move(store)), window_(window) {
    if (auto text = store_.get("quillery")) prefs_ = Preferences::restore(*text);
    if (auto text = store_.get("window")) geometry_ = WindowGeometry::restore(*text);
}

QuilleryApp::~QuilleryApp() {
    {
        std::lock_guard lock(jobs_mutex_);
        stopping_ = true;
        jobs_.clear();
    }
    jobs_ready_.notify_all();
    if (worker_.joinable()) worker_.join();
}

// --- open flow -------------------------------------------------------------

void QuilleryApp::open_files(const std::vector<std::string>& paths) {
    for (const auto& p : paths) {
        // A file that is already open is brought to the front, not opened twice.
        bool found = false;
        for (std::size_t i = 0; i < tabs_.size(); ++i)
            if (tabs_[i].doc.path && tabs_[i].doc.path->string() == p) {
                active_ = i;
                found = true;
            }
        if (found) continue;
        if (!first_frame_done_)
            finish_open(open_document(session_.open_context(), p, std::nullopt));
        else
            start_open(p, std::nullopt);
    }
}

void QuilleryApp::start_up(const std::vector<std::string>& files) {
    // With nothing asked for, the last session's files come back when the
    // preference says so; a file that is gone is skipped quietly.
    if (files.empty() && prefs_.reopen_last_session) {
        std::vector<std::string> existing;
        std::error_code ec;
        for (const auto& f : prefs_.last_session)
            if (std::filesystem::is_regular_file(f, ec)) existing.push_back(f);
        open_files(existing);
        return;
    }
    open_files(files);
}

void QuilleryApp::post_files(std::vector<std::string> paths) {
    {
        std::lock_guard lock(jobs_mutex_);
        for (auto& p : paths) incoming_.push_back(std::move(p));
    }
    if (window_) window_->request_frame();
}

void QuilleryApp::start_open(std::string path, std::optional<std::string> password) {
    std::lock_guard lock(jobs_mutex_);
    if (jobs_.size() >= kMaxWaitingOpens) {
        notice_ = "Too many files are waiting to open; try again in a moment";
        notice_shown_ = 0;
        return;
    }
    if (!worker_.joinable()) worker_ = std::thread([this] { worker_loop(); });
    jobs_.push_back(Job{next_token_++, std::move(path), std::move(password), session_.open_context()});
    jobs_ready_.notify_one();
}

void QuilleryApp::worker_loop() {
    pthread_setname_np(pthread_self(), "quillery-open");
    for (;;) {
        Job job;
        {
            std::unique_lock lock(jobs_mutex_);
            jobs_ready_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
            if (stopping_) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
            in_flight_.push_back(job);
        }
        auto result = base::guard([&] { return open_document(job.context, job.path, job.password); });
        OpenResult r;
        if (result) {
            r = std::move(*result);
        } else {
            r.path = job.path;
            r.name = std::filesystem::path(job.path).filename().string();
            r.error = "Couldn't open " + r.name + ": " + result.error().text();
        }
        r.token = job.token;
        {
            std::lock_guard lock(jobs_mutex_);
            std::erase_if(in_flight_, [&](const Job& j) { return j.token == job.token; });
            results_.push_back(std::move(r));
        }
        if (window_) window_->request_frame();
    }
}

void QuilleryApp::drain_opens() {
    std::vector<OpenResult> done;
    std::vector<std::string> incoming;
    {
        std::lock_guard lock(jobs_mutex_);
        incoming.swap(incoming_);
        // Finished opens wait while a prompt is up, so a new tab never
        // appears behind the user's answer.
        if (!password_prompt_ && !close_prompt_) done.swap(results_);
    }
    if (!incoming.empty()) open_files(incoming);
    for (auto& r : done) finish_open(std::move(r));
}

void QuilleryApp::finish_open(OpenResult r) {
    if (r.needs_password) {
        PasswordPrompt prompt;
        prompt.path = r.path;
        prompt.name = r.name;
        if (r.wrong_password) prompt.error = "That password is not correct. Try again.";
        password_prompt_ = std::move(prompt);
        return;
    }
    if (!r.document) {
        set_notice(r.error);
        base::log::warn(kTarget, "{}", r.error);
        return;
    }
    const engine::DocId id = session_.commit_open(engine::PreparedDocument{std::move(r.document)});
    const engine::Document* doc = session_.find(id);
    DocTab tab;
    tab.id = id;
    tab.doc.id = id.value;
    tab.doc.name = doc->display_name();
    tab.doc.path = doc->path ? std::optional(std::filesystem::path(*doc->path)) : std::nullopt;
    tab.doc.pages = doc->page_count();
    tab.doc.password = doc->password;
    if (doc->path)
        file_watch_.known_as(id.value, file_watch::Stamp::at(*doc->path));
    if (doc->editor) {
        tab.doc.document = std::make_shared<const cos::Document>(doc->editor->store);
    } else {
        auto store = r.password ? cos::Document::open_as(doc->bytes, cos::Credentials::password(*r.password),
                                                         engine::OPEN_DECODE_LIMIT)
                                : cos::Document::open(doc->bytes);
        if (store) tab.doc.document = std::make_shared<const cos::Document>(std::move(*store));
    }
    tab.area = make_document_area(tab.doc);
    tabs_.push_back(std::move(tab));
    active_ = tabs_.size() - 1;
    remember_recent(r.path);
    base::log::info(kTarget, "opened {} ({} pages)", r.path, tabs_.back().doc.pages);
}

void QuilleryApp::remember_recent(const std::string& path) {
    auto& recent = prefs_.recent_files;
    std::erase(recent, path);
    recent.insert(recent.begin(), path);
    if (recent.size() > 20) recent.resize(20);
}

void QuilleryApp::document_changed(DocTab& tab) {
    const engine::Document* doc = session_.find(tab.id);
    if (!doc) return;
    // The engine's display bytes hold the document as it now stands; the view is
    // built anew over them and put back on the page it showed.
    auto store = tab.doc.password ? cos::Document::open_as(doc->display_bytes,
                                                           cos::Credentials::password(*tab.doc.password),
                                                           engine::OPEN_DECODE_LIMIT)
                                  : cos::Document::open(doc->display_bytes);
    if (!store) {
        set_notice("Couldn't show the changed pages: " + store.error().text());
        return;
    }
    const std::size_t page = tab.area ? tab.area->current_page() : 0;
    tab.doc.document = std::make_shared<const cos::Document>(std::move(*store));
    tab.doc.pages = doc->page_count();
    tab.area = make_document_area(tab.doc);
    if (tab.doc.pages > 0) {
        std::string error;
        tab.area->set_option("page", std::to_string(std::min(page, tab.doc.pages - 1) + 1), &error);
    }
}

void QuilleryApp::close_tab(std::size_t index) {
    if (index >= tabs_.size()) return;
    session_.close(tabs_[index].id);
    tabs_.erase(tabs_.begin() + static_cast<std::ptrdiff_t>(index));
    if (tabs_.empty())
        active_.reset();
    else if (active_ && *active_ >= tabs_.size())
        active_ = tabs_.size() - 1;
    else if (active_ && *active_ > index)
        --*active_;
}

// --- notices ---------------------------------------------------------------

void QuilleryApp::set_notice(std::string text) {
    notice_ = std::move(text);
    notice_shown_ = 0;
}

double QuilleryApp::notice_deadline() const {
    if (notice_.empty()) return -1;
    if (notice_shown_ == 0) return 0;
    return notice_shown_ + 3.5;
}

void QuilleryApp::contain_frame_panic(const std::string& message) {
    base::log::error("quillery_ui", "a frame stopped on an internal error and was skipped: {}", message);
    if (!last_panic_ || *last_panic_ != message) {
        last_panic_ = message;
        set_notice("That didn't work: an internal error stopped it (" + message + ").");
    }
    if (window_) window_->request_frame();
}

// --- commands ----------------------------------------------------------------

std::optional<engine::DocId> QuilleryApp::active_doc() const {
    if (!active_) return std::nullopt;
    return tabs_[*active_].id;
}

bool QuilleryApp::command_enabled(const engine::commands::CommandSpec& spec) const {
    return engine::commands::is_enabled(spec, session_, active_doc());
}

std::optional<std::string> QuilleryApp::refusal(const engine::commands::CommandSpec& spec) const {
    if (command_enabled(spec)) return std::nullopt;
    const auto id = active_doc();
    const engine::Document* doc = id ? session_.find(*id) : nullptr;
    return refusal_text(spec, doc != nullptr, doc ? doc->display_name() : std::string());
}

bool QuilleryApp::execute(std::string_view id) {
    const auto* spec = engine::commands::command(id);
    if (!spec) {
        set_notice("Unknown command " + std::string(id));
        return false;
    }
    if (auto why = refusal(*spec)) {
        set_notice(*why);
        return false;
    }
    return run_action(id);
}

bool QuilleryApp::save_active(std::optional<std::string> path) {
    const auto id = active_doc();
    engine::Document* doc = id ? session_.find(*id) : nullptr;
    if (!doc) return false;
    const std::string target = path ? *path : doc->path.value_or("");
    if (target.empty()) {
        dialog_ = Dialog::SaveAs;
        save_as_path_.clear();
        return true;
    }
    // Saving over the document's own file that another program changed since
    // it was read would lose that program's work: refuse, nothing written.
    std::error_code same_error;
    const bool own_file = doc->path && std::filesystem::equivalent(*doc->path, target, same_error);
    // The bytes the document was read from or last written as.
    const base::SharedBuffer& read_bytes = doc->editor && doc->editor->base_bytes ? doc->editor->base_bytes : doc->bytes;
    if (own_file && read_bytes &&
        file_watch_.disk_differs(id->value, target, base::ByteSpan(read_bytes->data(), read_bytes->size()))) {
        set_notice(doc->display_name() +
                   " was changed by another program since it was opened; nothing was saved. Save a copy "
                   "with Save As to keep both.");
        return false;
    }
    auto bytes = session_.save_bytes(*id);
    if (!bytes) {
        set_notice("Couldn't save " + doc->display_name() + ": " + bytes.error().text());
        return false;
    }
    if (auto checked = session_.check_save(*id, *bytes); !checked) {
        set_notice("Couldn't save " + doc->display_name() + ": " + checked.error().text());
        return false;
    }
    // Written beside the target, flushed and renamed over it, so a failed
    // write never leaves half a file where the document was; the target's
    // permissions and extended attributes carry over.
    if (auto written = base::write_atomically(target, base::ByteSpan((*bytes)->data(), (*bytes)->size()));
        !written) {
        set_notice("Couldn't save " + doc->display_name() + ": " + written.error().text());
        return false;
    }
    file_watch_.known_as(id->value, file_watch::Stamp::at(target));
    if (auto marked = session_.mark_saved(*id, *bytes, target); !marked) {
        set_notice(marked.error().text());
        return false;
    }
    DocTab& tab = tabs_[*active_];
    tab.doc.path = std::filesystem::path(target);
    tab.doc.name = session_.find(*id)->display_name();
    set_notice("Saved " + tab.doc.name);
    return true;
}

bool QuilleryApp::run_action(std::string_view id) {
    DocTab* tab = active_ ? &tabs_[*active_] : nullptr;
    const auto doc_id = active_doc();
    auto report = [&](const auto& result) {
        if (!result) set_notice(result.error().text());
        return bool(result);
    };
    if (id == "file.open") {
        dialog_ = Dialog::OpenFile;
        open_dialog_path_.clear();
        return true;
    }
    if (id == "file.close") {
        close_tab(*active_);
        return true;
    }
    if (id == "file.close_all") {
        while (!tabs_.empty()) close_tab(tabs_.size() - 1);
        return true;
    }
    if (id == "file.save") return save_active(std::nullopt);
    if (id == "file.save_as") {
        dialog_ = Dialog::SaveAs;
        save_as_path_ = tab && tab->doc.path ? tab->doc.path->string() : std::string();
        return true;
    }
    // Each of these may change what the pages look like, so the view follows.
    auto changed = [&](const auto& result) {
        if (!report(result)) return false;
        if (tab) document_changed(*tab);
        return true;
    };
    if (id == "edit.undo") return changed(session_.undo(*doc_id));
    if (id == "edit.redo") return changed(session_.redo(*doc_id));
    if (id == "file.revert") return changed(session_.revert(*doc_id));
    if ((id == "page.rotate" || id == "page.rotate_ccw" || id == "page.delete") && tab && tab->area) {
        const std::vector<std::size_t> pages{tab->area->current_page()};
        auto edit = id == "page.delete"   ? engine::Edit::delete_pages(pages)
                    : id == "page.rotate" ? engine::Edit::rotate_pages(pages, 90)
                                          : engine::Edit::rotate_pages(pages, -90);
        return changed(session_.apply(*doc_id, std::move(edit)));
    }
    if (id == "file.properties") {
        dialog_ = Dialog::Properties;
        const engine::Document* doc = session_.find(*doc_id);
        const auto& title = doc ? doc->info.slot(render::inspect::InfoSlot::Title) : std::optional<std::string>();
        title_field_ = title.value_or(std::string());
        return true;
    }
    if (id == "app.preferences") {
        dialog_ = Dialog::Preferences;
        return true;
    }
    if (id == "help.about") {
        dialog_ = Dialog::About;
        return true;
    }
    if (id == "view.palette") {
        palette_open_ = !palette_open_;
        palette_focus_ = palette_open_;
        return true;
    }
    if (id == "view.next_tab" || id == "view.previous_tab") {
        if (tabs_.empty()) return false;
        const std::size_t n = tabs_.size();
        const std::size_t cur = active_.value_or(0);
        active_ = id == "view.next_tab" ? (cur + 1) % n : (cur + n - 1) % n;
        return true;
    }
    if (id == "view.theme.system" || id == "view.theme.light" || id == "view.theme.dark") {
        prefs_.theme = id == "view.theme.dark" ? "Dark" : id == "view.theme.light" ? "Light" : "System";
        return true;
    }
    if ((id.starts_with("view.") || id == "edit.find" || id == "edit.copy" || id == "edit.select_all") && tab &&
        tab->area && tab->area->run(id))
        return true;
    set_notice(std::string(id) + " is not available in this build");
    return false;
}

void QuilleryApp::key_pressed(int scancode, bool ctrl, bool shift, bool alt) {
    keys_.emplace_back(scancode, (ctrl ? 1 : 0) | (shift ? 2 : 0) | (alt ? 4 : 0));
    if (window_) window_->request_frame();
}

// --- frame -------------------------------------------------------------------

void QuilleryApp::frame(control::Toolkit& toolkit,
                        std::vector<std::pair<std::uint64_t, control::Image>> images) {
    if (auto r = base::guard([&] { logic(toolkit, images); }); !r) contain_frame_panic(r.error().text());
    if (auto r = base::guard([&] { draw(); }); !r) contain_frame_panic(r.error().text());
    first_frame_done_ = true;
}

void QuilleryApp::logic(control::Toolkit& toolkit,
                        std::vector<std::pair<std::uint64_t, control::Image>>& images) {
    drain_opens();
    if (control_) {
        auto control = std::move(control_);
        control->handle(*this, toolkit, std::move(images));
        if (!control_) control_ = std::move(control);
    }
    // Keyboard: shortcuts of the command table; the one with the most
    // modifiers wins when several match.
    const bool typing = ImGui::GetIO().WantTextInput;
    while (!keys_.empty()) {
        const auto [code, mods] = keys_.front();
        keys_.pop_front();
        if (palette_open_) {
            // The palette keeps its query for the next opening when Escape closes it.
            if (code == keys::scancode_named("Escape")) palette_open_ = false;
            else if (code == keys::scancode_named("ArrowDown")) ++palette_selected_;
            else if (code == keys::scancode_named("ArrowUp") && palette_selected_ > 0) --palette_selected_;
            continue;
        }
        if (password_prompt_ || close_prompt_ || dialog_ != Dialog::None) {
            if (code == keys::scancode_named("Escape")) {
                dialog_ = Dialog::None;
                close_prompt_ = false;
                password_prompt_.reset();
            }
            continue;
        }
        const bool ctrl = mods & 1, shift = mods & 2;
        // Quitting is not a command of the table: Ctrl+Q asks to quit.
        if (ctrl && !shift && code == keys::scancode_named("Q")) {
            request_quit();
            continue;
        }
        const engine::commands::CommandSpec* best = nullptr;
        for (const auto& c : engine::commands::all()) {
            if (!c.shortcut) continue;
            const auto want = keys::scancode_named(c.shortcut->key);
            if (!want || *want != code) continue;
            const bool need_ctrl = c.shortcut->command || c.shortcut->ctrl;
            if ((need_ctrl && !ctrl) || (c.shortcut->shift && !shift)) continue;
            const int count = int(c.shortcut->command || c.shortcut->ctrl) + int(c.shortcut->shift);
            if (typing && (!c.in_text_fields || count == 0)) continue;
            const int best_count = best ? int(best->shortcut->command || best->shortcut->ctrl) + int(best->shortcut->shift) : -1;
            if (count > best_count) best = &c;
        }
        if (best) execute(best->id);
    }
}

bool QuilleryApp::wants_frame() const {
    if (!keys_.empty()) return true;
    if (control_ && control_->pending_count() > 0) return true;
    return notice_shown_ == 0 && !notice_.empty();
}

void QuilleryApp::save(float width, float height) {
    WindowGeometry g;
    g.width = std::clamp(width, 320.0f, 8192.0f);
    g.height = std::clamp(height, 320.0f, 8192.0f);
    prefs_.last_session.clear();
    for (const auto& t : tabs_)
        if (t.doc.path) prefs_.last_session.push_back(t.doc.path->string());
    store_.set("window", g.persist());
    store_.set("quillery", prefs_.persist());
    if (auto r = store_.save(); !r) base::log::warn(kTarget, "settings not saved: {}", r.error().text());
}

// --- control channel -----------------------------------------------------------

control::Json QuilleryApp::state() {
    using control::Json;
    Json documents = Json::array();
    for (std::size_t i = 0; i < tabs_.size(); ++i) {
        const auto& t = tabs_[i];
        const engine::Document* d = session_.find(t.id);
        if (!d) continue;
        documents.push_back({{"active", active_ == i},
                             {"dirty", d->modified},
                             {"doc", t.id.value},
                             {"name", d->display_name()},
                             {"pages", d->page_count()},
                             {"path", d->path ? Json(*d->path) : Json(nullptr)},
                             {"tab", i}});
    }
    Json pending = Json::array();
    {
        std::lock_guard lock(jobs_mutex_);
        auto add = [&](const Job& j) {
            pending.push_back({{"name", std::filesystem::path(j.path).filename().string()},
                               {"path", j.path},
                               {"token", j.token}});
        };
        for (const auto& j : in_flight_) add(j);
        for (const auto& j : jobs_) add(j);
    }
    Json active = nullptr;
    if (active_) {
        const auto& t = tabs_[*active_];
        active = t.area ? t.area->state() : Json::object();
        active["doc"] = t.doc.id;
    }
    return Json{{"active", active},
                {"close_prompt", close_prompt_},
                {"default_mode", prefs_.default_mode},
                {"dialog", dialog_ == Dialog::None ? Json(nullptr) : Json(dialog_name(dialog_))},
                {"documents", documents},
                {"home", !active_.has_value()},
                {"language", prefs_.language},
                {"mode", mode_},
                {"notice", notice_.empty() ? Json(nullptr) : Json(notice_)},
                {"palette_open", palette_open_},
                {"password_prompt", password_prompt_.has_value()},
                {"pending_opens", pending},
                {"right_panel", right_panel_ ? Json(*right_panel_) : Json(nullptr)},
                {"theme", theme_in_effect() == widgets::ThemeKind::Dark ? "Dark" : "Light"},
                {"theme_preference", prefs_.theme}};
}

control::Answer QuilleryApp::command(const std::string& id) {
    const auto* spec = engine::commands::command(id);
    if (!spec) return control::ErrorText{"unknown command " + control::json_quoted(id) + " (see ui.commands)"};
    if (!command_enabled(*spec)) return control::ErrorText{id + " is disabled right now"};
    if (!execute(id)) return control::ErrorText{id + " did not run (see ui.state.notice)"};
    return control::Json{{"ran", id}};
}

control::Json QuilleryApp::commands() {
    control::Json list = control::Json::array();
    for (const auto& c : engine::commands::all()) {
        list.push_back({{"id", c.id},
                        {"label", c.label},
                        {"enabled", command_enabled(c)},
                        {"menu", c.menu ? control::Json(*c.menu) : control::Json(nullptr)},
                        {"shortcut", c.shortcut ? control::Json(c.shortcut->label(true)) : control::Json(nullptr)}});
    }
    list.push_back({{"enabled", true},
                    {"id", "ui.dock"},
                    {"label", "Arrange Panel"},
                    {"params", "action, or operation/panel; move: target/zone/before; float/moveFloating: rect; "
                               "resizeSplit: path/size; setStackOpen: open; resizeStack: height"}});
    return {{"commands", list}};
}

control::Answer QuilleryApp::set(const std::string& key, const std::string& value) {
    if (auto error = set_option(key, value)) return control::ErrorText{*error};
    return control::Json{{"set", key}, {"value", value}};
}

control::Answer QuilleryApp::open(const std::string& path) {
    for (std::size_t i = 0; i < tabs_.size(); ++i)
        if (tabs_[i].doc.path && tabs_[i].doc.path->string() == path) {
            active_ = i;
            return control::Json{{"focused", true}, {"opened", path}};
        }
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return control::ErrorText{"couldn't open " + path};
    start_open(path, std::nullopt);
    return control::Json{{"accepted", path}, {"pending", true}};
}

control::Answer QuilleryApp::drop_files(const control::Json& params) {
    const std::string phase =
        params.is_object() && params.contains("phase") && params["phase"].is_string() ? params["phase"].get<std::string>()
                                                                                      : "drop";
    if (phase == "cancel") {
        drop_preview_.clear();
        drop_cancelled_ = true;
        return control::Json{{"cancelled", true}};
    }
    if (!params.is_object() || !params.contains("paths") || !params["paths"].is_array())
        return control::ErrorText{"ui.drop needs paths"};
    const auto& list = params["paths"];
    if (list.empty() || list.size() > 512) return control::ErrorText{"ui.drop accepts 1 to 512 paths"};
    std::vector<std::string> paths;
    for (const auto& p : list) {
        if (!p.is_string()) return control::ErrorText{"ui.drop paths must be strings"};
        paths.push_back(p.get<std::string>());
    }
    if (phase == "hover") {
        drop_cancelled_ = false;
        drop_preview_ = paths;
    } else if (phase == "drop") {
        drop_preview_.clear();
        if (!drop_cancelled_) open_files(paths);
    } else {
        return control::ErrorText{"ui.drop phase must be hover, drop or cancel"};
    }
    if (window_) window_->request_frame();
    return control::Json{{"accepted", paths.size()}, {"phase", phase}};
}

control::Answer QuilleryApp::dock(const control::Json&, bool) {
    return control::ErrorText{"the docking layout is not available in this build"};
}

control::Answer QuilleryApp::import(const control::Json&) {
    return control::ErrorText{"the import panel is not available in this build"};
}

bool QuilleryApp::request_quit() {
    const bool unsaved = std::any_of(tabs_.begin(), tabs_.end(), [&](const DocTab& t) {
        const engine::Document* d = session_.find(t.id);
        return d && d->modified;
    });
    if (unsaved || close_prompt_ || password_prompt_) {
        close_prompt_ = close_prompt_ || unsaved;
        return false;
    }
    quit_now_ = true;
    if (window_) window_->close();
    return true;
}

void QuilleryApp::apply_options(const std::vector<std::pair<std::string, std::string>>& options) {
    for (const auto& [name, value] : options)
        if (auto error = set_option(name, value))
            base::log::warn(kTarget, "option --{} {}: {}", name, value, *error);
}

std::optional<std::string> QuilleryApp::set_option(const std::string& name, const std::string& value) {
    if (name == "page" || name == "zoom" || name == "layout" || name == "rotation" || name == "frame_stats") {
        if (!active_) return "`" + name + "` needs an open document";
        std::string error;
        if (!tabs_[*active_].area->set_option(name, value, &error)) return error;
        return std::nullopt;
    }
    if (name == "mode") {
        static const std::pair<const char*, const char*> modes[] = {
            {"read", "Read"}, {"edit", "Edit"}, {"convert", "Convert"}, {"sign", "Sign"}};
        mode_ = "AllTools";
        for (auto [k, v] : modes)
            if (value == k) mode_ = v;
        return std::nullopt;
    }
    if (name == "palette") {
        palette_open_ = true;
        palette_focus_ = true;
        palette_query_ = value;
        return std::nullopt;
    }
    if (name == "home") {
        active_.reset();
        return std::nullopt;
    }
    if (name == "panel") {
        static const std::pair<const char*, const char*> panels[] = {
            {"comments", "Comments"}, {"bookmarks", "Bookmarks"}, {"pages", "Pages"},
            {"fields", "Fields"}, {"layers", "Layers"}, {"attachments", "Attachments"},
            {"signatures", "Signatures"}, {"accessibility", "Accessibility"}, {"tags", "Tags"},
            {"search", "Search"}, {"compare", "Compare"}};
        if (value == "none") {
            right_panel_.reset();
            return std::nullopt;
        }
        for (auto [k, v] : panels)
            if (value == k) {
                right_panel_ = v;
                return std::nullopt;
            }
        return "unknown panel " + value;
    }
    if (name == "theme") {
        if (value == "dark") prefs_.theme = "Dark";
        else if (value == "light") prefs_.theme = "Light";
        else if (value == "system") prefs_.theme = "System";
        else return "theme must be light, dark or system";
        return std::nullopt;
    }
    if (name == "language") {
        prefs_.language = value.empty() ? "auto" : value;
        return std::nullopt;
    }
    if (name == "dialog") {
        if (value == "about") dialog_ = Dialog::About;
        else if (value == "open") dialog_ = Dialog::OpenFile;
        else if (value == "preferences") dialog_ = Dialog::Preferences;
        else dialog_ = Dialog::None;
        return std::nullopt;
    }
    return "unknown option " + name;
}

} // namespace quillery::ui
