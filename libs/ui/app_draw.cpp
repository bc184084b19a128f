// The drawing pass: menu bar, document tabs, the active tab's document area,
// dialogs, prompts and the notification.
#include <imgui.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "ui/app.hpp"
#include "platform/launch.hpp"
#include "ui/control.hpp"
#include "widgets/tokens.hpp"
#include "ui/palette.hpp"
#include "ui/text.hpp"
#include "ui/widgets.hpp"

namespace quillery::ui {

namespace {
constexpr ImGuiWindowFlags kFullWindow = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                         ImGuiWindowFlags_NoSavedSettings |
                                         ImGuiWindowFlags_NoBringToFrontOnFocus;
constexpr ImGuiWindowFlags kDialog = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings |
                                     ImGuiWindowFlags_AlwaysAutoResize;

// A centred dialog window with a title drawn through the text layer.
bool begin_dialog(const char* id, std::string_view title) {
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(ImVec2(vp->WorkPos.x + vp->WorkSize.x / 2, vp->WorkPos.y + vp->WorkSize.y / 3),
                            ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowFocus();
    if (!ImGui::Begin(id, nullptr, kDialog)) {
        ImGui::End();
        return false;
    }
    push_group(id, a11y::Role::Dialog, title);
    label(title);
    ImGui::Spacing();
    return true;
}
void end_dialog() {
    pop_group();
    ImGui::End();
}

enum class Answer { None, Ok, Cancel };

// A dialog with one text field, a confirming button and Cancel. Enter in the
// field confirms; an empty field confirms nothing.
Answer field_dialog(const char* id, std::string_view title, std::string_view field_label,
                    std::string& value, std::string_view ok_label, bool allow_empty = false,
                    const std::function<void()>& below_field = {}) {
    if (!begin_dialog(id, title)) return Answer::None;
    ImGui::SetNextItemWidth(480);
    const std::string base(id);
    const bool entered = text_field((base + ".field").c_str(), field_label, value);
    if (below_field) below_field();
    const bool ok = button((base + ".ok").c_str(), ok_label);
    ImGui::SameLine();
    const bool cancel = button((base + ".cancel").c_str(), "Cancel");
    end_dialog();
    if ((ok || entered) && (allow_empty || !value.empty())) return Answer::Ok;
    return cancel ? Answer::Cancel : Answer::None;
}
} // namespace

namespace {
ImVec4 colour(widgets::Color32 c) { return ImGui::ColorConvertU32ToFloat4(widgets::to_imgui(c)); }

// The toolkit's colours from the design tokens of the look in effect.
void apply_tokens(const widgets::Tokens& t) {
    ImGuiStyle& style = ImGui::GetStyle();
    ImVec4* c = style.Colors;
    c[ImGuiCol_WindowBg] = colour(t.bg);
    c[ImGuiCol_ChildBg] = colour(t.surface);
    c[ImGuiCol_PopupBg] = colour(t.card);
    c[ImGuiCol_Border] = colour(t.border);
    c[ImGuiCol_Separator] = colour(t.divider);
    c[ImGuiCol_Text] = colour(t.text);
    c[ImGuiCol_TextDisabled] = colour(t.text_faint);
    c[ImGuiCol_Button] = colour(t.surface_muted);
    c[ImGuiCol_ButtonHovered] = colour(t.hover);
    c[ImGuiCol_ButtonActive] = colour(t.accent);
    c[ImGuiCol_FrameBg] = colour(t.input);
    c[ImGuiCol_FrameBgHovered] = colour(t.input);
    c[ImGuiCol_FrameBgActive] = colour(t.input);
    c[ImGuiCol_TextSelectedBg] = colour(t.selection);
    c[ImGuiCol_NavHighlight] = colour(t.focus);
    style.FrameRounding = static_cast<float>(t.radius) / 2;
    style.WindowRounding = static_cast<float>(t.radius);
}
} // namespace

widgets::ThemeKind QuilleryApp::theme_in_effect() const {
    const auto pref = prefs_.theme == "Dark"    ? widgets::ThemePreference::Dark
                      : prefs_.theme == "Light" ? widgets::ThemePreference::Light
                                                : widgets::ThemePreference::System;
    return widgets::resolve(pref, std::nullopt);
}

void QuilleryApp::draw() {
    if (const auto kind = theme_in_effect(); !applied_theme_ || *applied_theme_ != kind) {
        apply_tokens(widgets::Tokens::of(kind));
        applied_theme_ = kind;
    }
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(vp->WorkPos);
    ImGui::SetNextWindowSize(vp->WorkSize);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0);
    ImGui::Begin("##main", nullptr, kFullWindow);
    ImGui::PopStyleVar(2);
    draw_menu_bar();
    draw_tabs();
    if (active_)
        draw_document_region();
    else
        draw_home();
    ImGui::End();
    if (palette_open_) draw_palette();
    draw_dialogs();
    draw_notice();
}

void QuilleryApp::draw_folder_list() {
    namespace fs = std::filesystem;
    if (open_dialog_folder_.empty()) {
        const char* home = std::getenv("HOME");
        open_dialog_folder_ = home && *home ? home : "/";
    }
    // The folder is read again each frame the dialog shows: small folders are
    // cheap, and a listing never goes stale while the dialog is open.
    std::vector<std::pair<std::string, bool>> entries; // name, is folder
    std::error_code ec;
    for (fs::directory_iterator it(open_dialog_folder_, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end && entries.size() < 500; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.starts_with('.')) continue;
        std::error_code e;
        const bool folder = it->is_directory(e);
        std::string lower = name;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (folder || lower.ends_with(".pdf")) entries.emplace_back(name, folder);
    }
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        return a.second != b.second ? a.second : a.first < b.first;
    });
    label(open_dialog_folder_, colour_weak());
    ImGui::BeginChild("##folder", ImVec2(480, 240), true);
    std::optional<std::string> go;
    ButtonStyle row;
    row.role = a11y::Role::MenuItem;
    row.width = 440;
    row.description = "Folder";
    if (fs::path(open_dialog_folder_).has_parent_path() && open_dialog_folder_ != "/" &&
        button("folder.up", "..", row))
        go = fs::path(open_dialog_folder_).parent_path().string();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto& [name, folder] = entries[i];
        row.description = folder ? "Folder" : "PDF document";
        if (!button(("entry." + name).c_str(), folder ? name + "/" : name, row)) continue;
        const std::string full = (fs::path(open_dialog_folder_) / name).string();
        if (folder)
            go = full;
        else
            open_dialog_path_ = full;
    }
    if (entries.empty()) label(ec ? "This folder can't be read" : "No PDF documents here", colour_weak());
    ImGui::EndChild();
    if (go) open_dialog_folder_ = *go;
}

void QuilleryApp::draw_palette() {
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(ImVec2(vp->WorkPos.x + vp->WorkSize.x / 2, vp->WorkPos.y + 96), ImGuiCond_Always,
                            ImVec2(0.5f, 0.0f));
    ImGui::SetNextWindowSize(ImVec2(560, 0));
    if (!ImGui::Begin("##palette", nullptr, kDialog & ~ImGuiWindowFlags_AlwaysAutoResize)) {
        ImGui::End();
        return;
    }
    push_group("palette", a11y::Role::Dialog, "Command palette");
    ImGui::SetNextItemWidth(-1);
    const bool entered = text_field("palette.query", "Search commands", palette_query_, false, palette_focus_);
    palette_focus_ = false;
    const auto hits = palette_hits(palette_query_, [&](const engine::commands::CommandSpec& c) { return command_enabled(c); });
    // The selection belongs to the query it was made for.
    if (palette_selected_query_ != palette_query_) palette_selected_ = 0;
    palette_selected_query_ = palette_query_;
    if (!hits.empty()) palette_selected_ = std::min(palette_selected_, hits.size() - 1);
    std::optional<std::string> chosen;
    for (std::size_t i = 0; i < hits.size(); ++i) {
        ButtonStyle row;
        row.role = a11y::Role::MenuItem;
        row.enabled = hits[i].available;
        row.selected = i == palette_selected_;
        row.shortcut = hits[i].secondary;
        row.width = ImGui::GetContentRegionAvail().x;
        if (button(("hit." + hits[i].id).c_str(), hits[i].label, row)) chosen = hits[i].id;
    }
    if (hits.empty()) label("No commands match", colour_weak());
    if (entered && !hits.empty() && hits[palette_selected_].available) chosen = hits[palette_selected_].id;
    // A press outside the palette closes it and forgets the query.
    const bool outside = ImGui::IsMouseClicked(ImGuiMouseButton_Left) &&
                         !ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
    pop_group();
    ImGui::End();
    if (chosen) {
        palette_open_ = false;
        palette_query_.clear();
        execute(*chosen);
    } else if (outside) {
        palette_open_ = false;
        palette_query_.clear();
    }
}

void QuilleryApp::draw_menu_bar() {
    push_group("menubar", a11y::Role::MenuBar, "Menu bar");
    ImGui::SetCursorPos(ImVec2(4, 2));
    static constexpr std::string_view kMenus[] = {"File", "Edit", "View", "Pages", "Help"};
    for (const auto menu : kMenus) {
        const std::string id = "menu:" + std::string(menu);
        ButtonStyle style;
        style.role = a11y::Role::Menu;
        style.selected = ImGui::IsPopupOpen(id.c_str());
        if (button(id.c_str(), menu, style)) ImGui::OpenPopup(id.c_str());
        const ImVec2 below(ImGui::GetItemRectMin().x, ImGui::GetItemRectMax().y);
        ImGui::SameLine();
        ImGui::SetNextWindowPos(below);
        if (ImGui::BeginPopup(id.c_str())) {
            push_group((id + ":items").c_str(), a11y::Role::Menu, menu);
            float width = 0;
            for (const auto& c : engine::commands::all())
                if (c.menu == menu) width = std::max(width, text::measure(c.label).x + 120);
            for (const auto& c : engine::commands::all()) {
                if (c.menu != menu) continue;
                ButtonStyle item;
                item.role = a11y::Role::MenuItem;
                item.enabled = command_enabled(c);
                const std::string shortcut = c.shortcut ? c.shortcut->label(false) : "";
                item.shortcut = shortcut;
                item.width = width;
                if (button(std::string(c.id).c_str(), c.label, item)) {
                    ImGui::CloseCurrentPopup();
                    execute(c.id);
                }
            }
            pop_group();
            ImGui::EndPopup();
        }
    }
    ImGui::NewLine();
    pop_group();
    ImDrawList* list = ImGui::GetWindowDrawList();
    const float y = ImGui::GetCursorScreenPos().y;
    list->AddLine(ImVec2(0, y), ImVec2(ImGui::GetWindowWidth(), y), ImGui::GetColorU32(ImGuiCol_Separator));
}

void QuilleryApp::draw_tabs() {
    if (tabs_.empty()) return;
    push_group("tabs", a11y::Role::TabList, "Documents");
    ImGui::SetCursorPosX(4);
    std::optional<std::size_t> close;
    for (std::size_t i = 0; i < tabs_.size(); ++i) {
        ImGui::PushID(static_cast<int>(tabs_[i].doc.id));
        ButtonStyle style;
        style.role = a11y::Role::Tab;
        style.selected = active_ == i;
        const engine::Document* d = session_.find(tabs_[i].id);
        const std::string name = d ? d->display_name() + (d->modified ? " •" : "") : tabs_[i].doc.name;
        const std::string path = tabs_[i].doc.path ? tabs_[i].doc.path->string() : std::string();
        style.description = path;
        if (button("tab", name, style)) active_ = i;
        // The tab's own menu: where the file is, and its path.
        if (ImGui::BeginPopupContextItem("tabmenu")) {
            push_group("tabmenu", a11y::Role::Menu, name);
            ButtonStyle item;
            item.role = a11y::Role::MenuItem;
            item.enabled = !path.empty();
            item.width = 220;
            if (button("reveal", "Show in Folder", item)) {
                if (auto r = platform::reveal(path); !r) set_notice(r.error().text());
                ImGui::CloseCurrentPopup();
            }
            if (button("copypath", "Copy File Path", item)) {
                if (window_) window_->set_clipboard(path);
                set_notice("Copied the file path");
                ImGui::CloseCurrentPopup();
            }
            item.enabled = true;
            if (button("closetab", "Close", item)) {
                close = i;
                ImGui::CloseCurrentPopup();
            }
            pop_group();
            ImGui::EndPopup();
        }
        ImGui::SameLine(0, 0);
        ButtonStyle x;
        x.description = "Close this document";
        if (button("close", "x", x)) close = i;
        ImGui::PopID();
        ImGui::SameLine();
    }
    ImGui::NewLine();
    pop_group();
    if (close) close_tab(*close);
}

void QuilleryApp::draw_document_region() {
    const ImVec2 min = ImGui::GetCursorScreenPos();
    const ImVec2 max(ImGui::GetWindowPos().x + ImGui::GetWindowSize().x,
                     ImGui::GetWindowPos().y + ImGui::GetWindowSize().y);
    DocTab& tab = tabs_[*active_];
    if (tab.area) tab.area->draw(min, max);
}

void QuilleryApp::draw_home() {
    ImGui::SetCursorPos(ImVec2(32, ImGui::GetCursorPosY() + 32));
    ImGui::BeginGroup();
    label("Velqo PDF");
    ImGui::Spacing();
    label("Open a PDF to start: drop it on the window, or choose Open.", colour_weak());
    ImGui::Spacing();
    if (button("home.open", "Open…")) execute("file.open");
    if (!prefs_.recent_files.empty()) {
        ImGui::Spacing();
        label("Recent files");
        for (std::size_t i = 0; i < prefs_.recent_files.size() && i < 10; ++i) {
            const std::string& path = prefs_.recent_files[i];
            ButtonStyle style;
            style.description = path;
            if (button(("recent" + std::to_string(i)).c_str(),
                       std::filesystem::path(path).filename().string(), style))
                open_files({path});
        }
    }
    ImGui::EndGroup();
}

void QuilleryApp::draw_dialogs() {
    if (password_prompt_) {
        auto& p = *password_prompt_;
        if (begin_dialog("password", "Password required")) {
            label(p.name + " is protected. Enter its password to open it.");
            if (!p.error.empty()) label(p.error, IM_COL32(200, 40, 40, 255));
            ImGui::SetNextItemWidth(320);
            const bool entered = text_field("password.field", "Password", p.password, true, p.focus);
            p.focus = false;
            bool submit = entered;
            if (button("password.open", "Open")) submit = true;
            ImGui::SameLine();
            const bool cancel = button("password.cancel", "Cancel");
            end_dialog();
            if (submit) {
                auto path = p.path;
                auto password = p.password;
                password_prompt_.reset();
                start_open(std::move(path), std::move(password));
            } else if (cancel) {
                password_prompt_.reset();
            }
        }
        return;
    }
    if (close_prompt_) {
        if (begin_dialog("quit", "Quit with unsaved changes?")) {
            label("Some documents have changes that are not saved. They are lost if you quit now.");
            const bool discard = button("quit.discard", "Quit Without Saving");
            ImGui::SameLine();
            const bool cancel = button("quit.cancel", "Cancel");
            end_dialog();
            if (discard) {
                close_prompt_ = false;
                quit_now_ = true;
                if (window_) window_->close();
            } else if (cancel) {
                close_prompt_ = false;
            }
        }
        return;
    }
    switch (dialog_) {
    case Dialog::None: break;
    case Dialog::About:
        if (begin_dialog("about", "About Velqo PDF")) {
            label("A desktop PDF application.");
            const bool ok = button("about.ok", "OK");
            end_dialog();
            if (ok) dialog_ = Dialog::None;
        }
        break;
    case Dialog::OpenFile:
        if (auto a = field_dialog("open", "Open a file", "File path", open_dialog_path_, "Open", false,
                                  [&] { draw_folder_list(); });
            a == Answer::Ok) {
            dialog_ = Dialog::None;
            auto answer = open(open_dialog_path_);
            if (auto* err = std::get_if<control::ErrorText>(&answer)) set_notice(err->text);
        } else if (a == Answer::Cancel) {
            dialog_ = Dialog::None;
        }
        break;
    case Dialog::SaveAs:
        if (auto a = field_dialog("saveas", "Save a copy as", "File path", save_as_path_, "Save"); a == Answer::Ok) {
            dialog_ = Dialog::None;
            save_active(save_as_path_);
        } else if (a == Answer::Cancel) {
            dialog_ = Dialog::None;
        }
        break;
    case Dialog::Properties:
        if (auto a = field_dialog("properties", "Document properties", "Title", title_field_, "Apply", true);
            a == Answer::Ok) {
            dialog_ = Dialog::None;
            if (auto id = active_doc()) {
                auto r = session_.apply(*id, engine::Edit::change_info("Title", title_field_));
                if (!r) set_notice(r.error().text());
            }
        } else if (a == Answer::Cancel) {
            dialog_ = Dialog::None;
        }
        break;
    case Dialog::Preferences:
        if (begin_dialog("preferences", "Preferences")) {
            label("Theme: " + prefs_.theme);
            for (const char* theme : {"System", "Light", "Dark"}) {
                ButtonStyle s;
                s.selected = prefs_.theme == theme;
                if (button((std::string("theme.") + theme).c_str(), theme, s)) prefs_.theme = theme;
                ImGui::SameLine();
            }
            ImGui::NewLine();
            const bool done = button("preferences.done", "Done");
            end_dialog();
            if (done) dialog_ = Dialog::None;
        }
        break;
    }
}

void QuilleryApp::draw_notice() {
    if (notice_.empty()) return;
    const double now = control::now_secs();
    if (notice_shown_ == 0) notice_shown_ = now;
    if (now - notice_shown_ > 3.5) {
        notice_.clear();
        notice_shown_ = 0;
        return;
    }
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(ImVec2(vp->WorkPos.x + vp->WorkSize.x / 2, vp->WorkPos.y + vp->WorkSize.y - 24),
                            ImGuiCond_Always, ImVec2(0.5f, 1.0f));
    ImGui::SetNextWindowBgAlpha(0.9f);
    if (ImGui::Begin("##notice", nullptr, kDialog | ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoInputs)) {
        label(notice_);
    }
    ImGui::End();
}

} // namespace quillery::ui
