// The application object: open document tabs, the notification, prompts,
// preferences and the one entry through which every command runs.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/store.hpp"
#include "engine/commands.hpp"
#include "engine/session.hpp"
#include "ui/doc_area/file_watch.hpp"
#include "ui/control.hpp"
#include "ui/document_area.hpp"
#include "ui/preferences.hpp"
#include "widgets/tokens.hpp"

namespace quillery::ui {

struct DocTab {
    engine::DocId id;
    OpenDocument doc; // what the document area shows
    std::unique_ptr<DocumentArea> area;
};

enum class Dialog : std::uint8_t { None, About, OpenFile, SaveAs, Preferences, Properties };
std::string_view dialog_name(Dialog d);

// The result of one open, made on the open worker and taken by the frame.
struct OpenResult {
    std::uint64_t token = 0;
    std::string path;
    std::string name;
    std::unique_ptr<engine::Document> document;
    std::string error;
    bool needs_password = false;
    bool wrong_password = false;
    std::optional<std::string> password;
};

struct PasswordPrompt {
    std::string path;
    std::string name;
    std::string password;
    std::string error;
    bool focus = true;
};

// Services of the window that the application uses.
class Window {
public:
    virtual ~Window() = default;
    virtual void request_frame() = 0;
    virtual void close() = 0;
    virtual void set_clipboard(const std::string& text) = 0;
};

class QuilleryApp final : public control::Host {
public:
    QuilleryApp(platform::Store store, Window* window);
    ~QuilleryApp() override;

    // One frame: the logic pass, then the drawing pass, each with its
    // failures contained.
    void frame(control::Toolkit& toolkit, std::vector<std::pair<std::uint64_t, control::Image>> images);
    void logic(control::Toolkit& toolkit, std::vector<std::pair<std::uint64_t, control::Image>>& images);
    void draw();
    // Reports a failure that stopped a pass; the next frame runs as usual.
    void contain_frame_panic(const std::string& message);

    // Opens files: inline before the first frame, on the open worker after.
    void open_files(const std::vector<std::string>& paths);
    // The files of the command line, or the last session's when there are none.
    void start_up(const std::vector<std::string>& files);
    // Files handed over by another start or dropped on the window (any thread).
    void post_files(std::vector<std::string> paths);
    void attach_control(std::unique_ptr<control::Control> control) { control_ = std::move(control); }
    void apply_options(const std::vector<std::pair<std::string, std::string>>& options);
    void key_pressed(int scancode, bool ctrl, bool shift, bool alt);
    bool wants_frame() const;
    bool quit_requested() const { return quit_now_; }
    // Writes the preferences and the window geometry to the store.
    void save(float width, float height);
    const Preferences& preferences() const { return prefs_; }
    const std::optional<WindowGeometry>& geometry() const { return geometry_; }
    double notice_deadline() const;
    void set_notice(std::string text);

    // Commands: one entry for menus, shortcuts, buttons and scripts.
    bool execute(std::string_view id);
    // Why a command may not run now; nothing when it may.
    std::optional<std::string> refusal(const engine::commands::CommandSpec& spec) const;
    bool command_enabled(const engine::commands::CommandSpec& spec) const;
    std::optional<engine::DocId> active_doc() const;
    engine::Session& session() { return session_; }

    // control::Host
    control::Json state() override;
    control::Answer command(const std::string& id) override;
    control::Json commands() override;
    control::Answer set(const std::string& key, const std::string& value) override;
    control::Answer open(const std::string& path) override;
    control::Answer drop_files(const control::Json& params) override;
    control::Answer dock(const control::Json& params, bool reset) override;
    control::Answer import(const control::Json& params) override;
    bool request_quit() override;

    std::optional<std::string> set_option(const std::string& name, const std::string& value);

private:
    void start_open(std::string path, std::optional<std::string> password);
    bool save_active(std::optional<std::string> path);
    bool run_action(std::string_view id);
    void finish_open(OpenResult result);
    void drain_opens();
    void close_tab(std::size_t index);
    // Shows a tab's document as the engine holds it after a change to its pages.
    void document_changed(DocTab& tab);
    void draw_menu_bar();
    void draw_tabs();
    void draw_document_region();
    void draw_home();
    void draw_dialogs();
    void draw_notice();
    void worker_loop();
    void remember_recent(const std::string& path);

    platform::Store store_;
    Window* window_;
    engine::Session session_;
    // Stamps of the documents' files as the application last read or wrote them.
    file_watch::FileWatch file_watch_;
    std::string save_as_path_;
    std::vector<std::string> drop_preview_;
    bool palette_open_ = false;
    std::string palette_query_;
    std::string palette_selected_query_;
    std::size_t palette_selected_ = 0;
    bool palette_focus_ = false;
    void draw_palette();
    void draw_folder_list();
    std::string open_dialog_folder_;
    std::optional<widgets::ThemeKind> applied_theme_;

public:
    // The look the theme preference gives now.
    widgets::ThemeKind theme_in_effect() const;

private:
    bool drop_cancelled_ = false;
    std::string title_field_;
    Preferences prefs_;
    std::optional<WindowGeometry> geometry_;
    std::vector<DocTab> tabs_;
    std::optional<std::size_t> active_;
    DocId next_doc_ = 1;
    std::string notice_;
    double notice_shown_ = 0; // 0: not shown yet
    std::optional<std::string> last_panic_;
    Dialog dialog_ = Dialog::None;
    std::string open_dialog_path_;
    std::optional<PasswordPrompt> password_prompt_;
    bool close_prompt_ = false;
    bool quit_now_ = false;
    bool first_frame_done_ = false;
    std::string mode_ = "AllTools";
    std::optional<std::string> right_panel_;
    std::unique_ptr<control::Control> control_;
    std::deque<std::pair<int, int>> keys_; // (scancode, modifier bits) of this frame
    std::string open_menu_;

    // The open worker: jobs in, results out; the frame drains the results.
    struct Job {
        std::uint64_t token;
        std::string path;
        std::optional<std::string> password;
        engine::OpenContext context;
    };
    std::mutex jobs_mutex_;
    std::condition_variable jobs_ready_;
    std::deque<Job> jobs_;
    std::vector<Job> in_flight_;
    std::vector<OpenResult> results_;
    std::vector<std::string> incoming_;
    bool stopping_ = false;
    std::thread worker_;
    std::uint64_t next_token_ = 1;
};

// Prepares one file for the session (any thread): the document, or why not.
OpenResult open_document(const engine::OpenContext& context, const std::string& path,
                         const std::optional<std::string>& password);
// The reason shown when a command's enabling rule says no.
std::string refusal_text(const engine::commands::CommandSpec& spec, bool has_document,
                         std::string_view document_name);

} // namespace quillery::ui
