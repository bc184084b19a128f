// One document tab's pages: each frame the finished rasters come in, the
// fit zoom and the view's scroll requests are resolved, the pages are laid
// out in a scroll area, the page pass decides what each page shows and the
// render pool is told what to render next, most urgent first.
#include "ui/doc_area/canvas_area.hpp"

#include <SDL.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "canvas/layout.hpp"
#include "canvas/page_pass.hpp"
#include "canvas/shortcuts.hpp"
#include "canvas/text_input.hpp"
#include "canvas/text_util.hpp"
#include "canvas/upkeep.hpp"
#include "cos/document.hpp"
#include "i18n/translate.hpp"
#include "model/page_tree.hpp"
#include "render/render_pool.hpp"
#include "ui/doc_area/gl_textures.hpp"
#include "ui/text.hpp"
#include "ui/widgets.hpp"

namespace quillery::ui::doc_area {

namespace {

using canvas::Point;
using canvas::Rect;

// How long to wait before looking at the render pool again while rasters
// are outstanding: about two frames.
constexpr std::uint32_t POLL_MS = 30;
constexpr double POLL_GIVE_UP_SECONDS = 30;
// The frame loop keeps at most this many page texts unless a find or the
// unified search needs them all.
constexpr std::size_t KEPT_TEXTS = 24;

ImVec2 im(Point p) {
    return {p.x, p.y};
}

canvas::PageList page_list(const cos::Document& doc) {
    canvas::PageList out;
    for (const model::Page& page : model::pages(doc)) {
        canvas::PageInfo info;
        const model::Rectangle box = page.crop(doc);
        info.x0 = static_cast<float>(std::min(box.x0, box.x1));
        info.y0 = static_cast<float>(std::min(box.y0, box.y1));
        info.x1 = static_cast<float>(std::max(box.x0, box.x1));
        info.y1 = static_cast<float>(std::max(box.y0, box.y1));
        const auto [w, h] = page.display_size(doc);
        info.width = static_cast<float>(w);
        info.height = static_cast<float>(h);
        info.rotation = canvas::normal_rotation(page.rotation(doc));
        out.push_back(info);
    }
    return out;
}

std::optional<float> parse_percent(std::string_view v) {
    return canvas::parse_zoom_percent(v);
}

// Timings of the canvas's own frames for the interface benchmark: the time
// each draw takes and the time between two draws.
struct FrameStats {
    static constexpr std::size_t KEPT = 8192;
    std::vector<double> draw_ms, interval_ms;
    std::optional<std::chrono::steady_clock::time_point> last;

    void add(std::chrono::steady_clock::time_point start,
             std::chrono::steady_clock::time_point end) {
        if (draw_ms.size() < KEPT) {
            draw_ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
            if (last)
                interval_ms.push_back(
                    std::chrono::duration<double, std::milli>(start - *last).count());
        }
        last = start;
    }
    static double percentile(std::vector<double> v, double q) {
        if (v.empty()) return 0;
        std::sort(v.begin(), v.end());
        return v[std::min(v.size() - 1,
                          static_cast<std::size_t>(q * static_cast<double>(v.size() - 1) + 0.5))];
    }
    nlohmann::json json() const {
        return {{"frames", draw_ms.size()},
                {"draw_median_ms", percentile(draw_ms, 0.5)},
                {"draw_p99_ms", percentile(draw_ms, 0.99)},
                {"interval_median_ms", percentile(interval_ms, 0.5)},
                {"interval_p99_ms", percentile(interval_ms, 0.99)}};
    }
};

// The process's peak resident memory, from the kernel's status file.
long peak_rss_kb() {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return 0;
    char line[256];
    long kb = 0;
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1) break;
    std::fclose(f);
    return kb;
}

class CanvasArea final : public DocumentArea {
public:
    explicit CanvasArea(const OpenDocument& doc)
        : doc_(doc) {
        if (doc_.document) {
            pages_ = page_list(*doc_.document);
            const base::SharedBuffer& bytes = doc_.document->file_bytes();
            render::RenderConfig config;
            if (doc_.password)
                config.password = std::make_shared<const std::string>(*doc_.password);
            if (bytes)
                pool_ = std::make_unique<render::RenderPool>(render::RenderPool::with_mode(
                    bytes, render::engine_render_threads(), std::move(config), false));
        }
        view_ = canvas::DocView::make(canvas::DocId{doc_.id}, pages_, canvas::ViewDefaults{});
    }

    void draw(ImVec2 min, ImVec2 max) override {
        const auto started = std::chrono::steady_clock::now();
        draw_pages(min, max);
        stats_.add(started, std::chrono::steady_clock::now());
    }

    void draw_pages(ImVec2 min, ImVec2 max) {
        ImGuiIO& io = ImGui::GetIO();
        const float ppp = io.DisplayFramebufferScale.x > 0 ? io.DisplayFramebufferScale.x : 1.0f;
        const double now = ImGui::GetTime();
        const Rect canvas_rect{{min.x, min.y}, {max.x, max.y}};
        if (pages_.empty()) {
            text::draw(ImGui::GetWindowDrawList(), ImVec2(min.x + 16, min.y + 16), colour_text(),
                       i18n::t("This document has no pages."));
            return;
        }
        if (pool_)
            view_.receive(
                host_, [&] { return pool_->try_recv(); }, false);
        keyboard();

        // Zoom: the fit modes, then Ctrl and the wheel around the pointer.
        const auto sizes = canvas::rotated_sizes(pages_, view_.rotation);
        const bool hovered = ImGui::IsMouseHoveringRect(min, max) &&
                             ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows);
        const bool ctrl_wheel = io.KeyCtrl && io.MouseWheel != 0 && hovered;
        if (ctrl_wheel)
            view_.zoom_at(view_.zoom * std::pow(1.1f, io.MouseWheel),
                          {io.MousePos.x, io.MousePos.y});
        if (view_.fit != canvas::Fit::None)
            canvas::apply_fit_zoom(view_,
                                   canvas::fit_zoom(view_, sizes, max.x - min.x, max.y - min.y),
                                   positions_, canvas_rect);
        view_.view_rect = canvas_rect;
        view_.area_size = {max.x - min.x, max.y - min.y};

        canvas::Layout layout = canvas::lay_out_pages(view_, sizes, max.x - min.x, ppp);
        const Point viewport{max.x - min.x, max.y - min.y};
        // Page-by-page display turns pages with the wheel; then lay out again.
        const bool wheel_paged = !ctrl_wheel && hovered && wheel_paging(layout, viewport, now);
        if (wheel_paged) layout = canvas::lay_out_pages(view_, sizes, max.x - min.x, ppp);
        // Middle-button panning moves the pages with the pointer.
        canvas::MiddleInput middle;
        if (io.MousePos.x > -1e30f) middle.latest_pos = Point{io.MousePos.x, io.MousePos.y};
        if (io.MouseClicked[2])
            middle.first_press = Point{io.MouseClickedPos[2].x, io.MouseClickedPos[2].y};
        middle.released = io.MouseReleased[2];
        middle.down = io.MouseDown[2];
        middle.text_input_wanted = io.WantTextInput;
        middle.press_layer_on_top = hovered;
        const Point pan = view_.autoscroll.update(middle, canvas_rect);
        canvas::ScrollTarget target =
            canvas::resolve_scroll(view_, layout, scroll_, viewport, first_frame_);
        canvas::resolve_dest_target(view_, layout, viewport, target);
        const float scale = canvas::render_scale(ppp, view_.zoom);
        const std::uint64_t key = canvas::scale_key(scale);
        if (const double after = canvas::note_render_scale(view_, scale, now); after > 0)
            wake_after(static_cast<std::uint32_t>(after * 1000));

        if (!target.y && view_.scroll_nudge != 0 && std::isfinite(view_.scroll_nudge))
            target.y = std::max(0.0f, scroll_.y + view_.scroll_nudge);
        view_.scroll_nudge = 0;
        if (!target.x && !target.y && (pan.x != 0 || pan.y != 0)) {
            target.x = std::max(0.0f, scroll_.x - pan.x);
            target.y = std::max(0.0f, scroll_.y - pan.y);
        }
        if (target.x || target.y)
            ImGui::SetNextWindowScroll(ImVec2(target.x.value_or(-1.0f), target.y.value_or(-1.0f)));
        ImGui::SetCursorScreenPos(min);
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
        ImGui::PushStyleColor(ImGuiCol_ChildBg, IM_COL32(236, 238, 242, 255));
        ImGuiWindowFlags flags = ImGuiWindowFlags_HorizontalScrollbar | ImGuiWindowFlags_NoMove;
        if (ctrl_wheel || wheel_paged || view_.autoscroll.active)
            flags |= ImGuiWindowFlags_NoScrollWithMouse;
        ImGui::BeginChild(ImGui::GetID("page-view"), ImVec2(max.x - min.x, max.y - min.y), false,
                          flags);
        // The pages' interaction region: presses, drags and clicks on pages.
        ImGui::InvisibleButton("pages", ImVec2(std::max(layout.content_width, 1.0f),
                                               std::max(layout.content_height, 1.0f)));
        const canvas::TextPointer pointer = read_pointer(now);
        ImGuiWindow* window = ImGui::GetCurrentWindow();
        scroll_ = {window->Scroll.x, window->Scroll.y};
        const Point origin{window->Pos.x - scroll_.x,
                           window->Pos.y - scroll_.y - layout.content_top};
        const Rect inner{{window->InnerRect.Min.x, window->InnerRect.Min.y},
                         {window->InnerRect.Max.x, window->InnerRect.Max.y}};
        canvas::PagePassInput in;
        in.visible = Rect{inner.min - origin, inner.max - origin};
        in.origin = origin;
        in.pixels_per_point = ppp;
        in.scale = scale;
        in.key = key;
        in.max_texture_side = host_.max_texture_side();
        in.now = now;
        if (ImGui::IsWindowHovered() && ImGui::IsMouseClicked(ImGuiMouseButton_Left))
            in.pressed_at = Point{io.MousePos.x, io.MousePos.y};
        const canvas::PagePassResult pass = canvas::run_page_pass(view_, layout, pages_, in);
        paint(window->DrawList, pass, ppp, pointer.dragged);
        text_input(pass, pointer);
        ImGui::EndChild();
        ImGui::PopStyleColor();
        ImGui::PopStyleVar();
        if (view_.find) find_bar(min, max);

        positions_.clear();
        for (const auto& p : pass.paints)
            if (p.visible) positions_.push_back({p.page, p.rect.min.y, p.rect.max.y});
        paints_ = pass.paints;

        canvas::UpkeepInput up;
        up.wishes = pass.wishes;
        up.handled = pass.visible;
        for (const canvas::PageInfo& p : pages_) up.page_sizes.emplace_back(p.width, p.height);
        up.scale = scale;
        up.key = key;
        up.max_texture_side = in.max_texture_side;
        up.now = now;
        up.scroll_offset = scroll_;
        up.content_height = layout.content_height;
        up.viewport_height = inner.height();
        if (const double after = canvas::finish_requests(view_, std::move(up)).repaint_after;
            after > 0)
            wake_after(static_cast<std::uint32_t>(after * 1000));
        finish_frame();
        first_frame_ = false;
        view_.laid_out = true;
    }

    bool run(std::string_view command) override {
        auto rotate = [&](int step) {
            view_.rotation = static_cast<std::uint16_t>((view_.rotation + step) % 360);
            view_.scroll_to = std::pair{view_.page, 0.0f};
        };
        if (command == "view.next_page")
            view_.step_page(true);
        else if (command == "view.previous_page")
            view_.step_page(false);
        else if (command == "view.first_page")
            view_.go_to_page(0);
        else if (command == "view.last_page")
            view_.go_to_page(view_.page_count == 0 ? 0 : view_.page_count - 1);
        else if (command == "view.zoom_in")
            view_.zoom_step(true);
        else if (command == "view.zoom_out")
            view_.zoom_step(false);
        else if (command == "view.actual_size")
            view_.set_zoom(1.0f);
        else if (command == "view.fit_width" || command == "view.fit_width_scrolling")
            view_.fit = canvas::Fit::Width;
        else if (command == "view.fit_page" || command == "view.fit_one_page")
            view_.fit = canvas::Fit::Page;
        else if (command == "view.previous_view")
            view_.view_history(false);
        else if (command == "view.next_view")
            view_.view_history(true);
        else if (command == "view.rotate_cw")
            rotate(90);
        else if (command == "view.rotate_ccw")
            rotate(270);
        else if (command == "view.layout.single")
            view_.set_display(canvas::PageLayout::Single, view_.continuous);
        else if (command == "view.layout.two_up")
            view_.set_display(canvas::PageLayout::TwoUp, view_.continuous);
        else if (command == "view.continuous")
            view_.set_display(view_.layout, !view_.continuous);
        else if (command == "view.page_gaps")
            view_.set_page_gaps(!view_.page_gaps);
        else if (command == "view.layout.cover") {
            view_.cover = !view_.cover;
            view_.scroll_to = std::pair{view_.page, 0.0f};
        } else if (command == "edit.find") {
            if (!view_.find) view_.find = canvas::Find{};
            view_.find->focus = true;
        } else if (command == "edit.copy") {
            const auto text = view_.selected_text();
            if (!text) return false;
            SDL_SetClipboardText(text->c_str());
        } else if (command == "edit.select_all") {
            return view_.select_all();
        } else
            return false;
        return true;
    }

    bool set_option(std::string_view name, std::string_view value, std::string* error) override {
        if (name == "page") {
            std::vector<std::string> labels;
            for (const auto& p : pages_) labels.push_back(p.label.value_or(""));
            if (!view_.go_to_typed(value, labels)) {
                *error = "page must be a page number from 1 to " +
                         std::to_string(view_.page_count) + " or a page label";
                return false;
            }
            return true;
        }
        if (name == "zoom") {
            const std::string v = canvas::ascii_lower(canvas::trim(value));
            if (v == "fit-width" || v == "fit-page") {
                view_.fit = v == "fit-width" ? canvas::Fit::Width : canvas::Fit::Page;
                return true;
            }
            const auto z = parse_percent(value);
            if (!z) {
                *error = "zoom must be fit-width, fit-page or a percentage above 0";
                return false;
            }
            view_.set_zoom(*z);
            return true;
        }
        if (name == "layout") {
            const auto d = canvas::parse_display_token(value);
            if (!d) {
                *error = "layout must be single, continuous, two-up, two-page or two-up-single";
                return false;
            }
            view_.set_display(d->layout, d->continuous);
            return true;
        }
        if (name == "rotation") {
            const std::string v(canvas::trim(value));
            if (v != "0" && v != "90" && v != "180" && v != "270") {
                *error = "rotation must be 0, 90, 180 or 270";
                return false;
            }
            view_.rotation = static_cast<std::uint16_t>(std::stoi(v));
            view_.scroll_to = std::pair{view_.page, 0.0f};
            return true;
        }
        if (name == "frame_stats" && value == "reset") {
            stats_ = FrameStats{};
            return true;
        }
        *error = "unknown option " + std::string(name);
        return false;
    }

    nlohmann::json state() const override {
        nlohmann::json on_screen = nlohmann::json::array();
        for (const auto& p : paints_) {
            if (!p.visible) continue;
            const auto held = view_.pages.find(p.page);
            const bool current = held != view_.pages.end() && held->second.key == key_of_frame();
            on_screen.push_back({{"page", p.page + 1},
                                 {"rect", {p.rect.min.x, p.rect.min.y, p.rect.max.x, p.rect.max.y}},
                                 {"rendered", current},
                                 {"error", p.error ? nlohmann::json(*p.error) : nlohmann::json()}});
        }
        const canvas::RasterMemory m = view_.raster_memory();
        return {{"page", view_.page + 1},
                {"page_count", view_.page_count},
                {"zoom_percent", std::round(static_cast<double>(view_.zoom) * 1000.0) / 10.0},
                {"fit", std::string(canvas::name(view_.fit))},
                {"layout", std::string(canvas::name(view_.layout))},
                {"continuous", view_.continuous},
                {"rotation", view_.rotation},
                {"viewport",
                 {view_.view_rect.min.x, view_.view_rect.min.y, view_.view_rect.max.x,
                  view_.view_rect.max.y}},
                {"scroll", {scroll_.x, scroll_.y}},
                {"pages_on_screen", on_screen},
                {"back", view_.back.size()},
                {"forward", view_.forward.size()},
                {"raster_memory",
                 {{"thumbnail_count", m.thumbnail_count},
                  {"thumbnail_bytes", m.thumbnail_bytes},
                  {"page_count", m.page_count},
                  {"page_bytes", m.page_bytes},
                  {"tile_count", m.tile_count},
                  {"tile_bytes", m.tile_bytes},
                  {"thumbnail_demand", m.thumbnail_demand},
                  {"pending_requests", m.pending_requests}}},
                {"page_errors", view_.page_errors()},
                {"texts", view_.texts.size()},
                {"text_failed", view_.text_failed.size()},
                {"selected_text",
                 view_.selected_text() ? nlohmann::json(*view_.selected_text()) : nlohmann::json()},
                {"find", find_state()},
                {"frame_stats", stats_.json()},
                {"peak_rss_kb", peak_rss_kb()}};
    }

    std::size_t current_page() const override { return view_.page; }

    nlohmann::json find_state() const {
        if (!view_.find) return nullptr;
        nlohmann::json matches = nlohmann::json::array();
        for (const auto& [page, span] : view_.find->matches)
            matches.push_back({page + 1, span.start, span.end});
        return {{"query", view_.find->query},
                {"searched", view_.find->searched},
                {"current",
                 view_.find->current ? nlohmann::json(*view_.find->current) : nlohmann::json()},
                {"matches", matches}};
    }

private:
    std::uint64_t key_of_frame() const { return canvas::scale_key(view_.last_scale); }

    // The canvas keys, when no text field and no popup has the keyboard.
    // Command shortcuts (find, history) come through the command table.
    void keyboard() {
        const ImGuiIO& io = ImGui::GetIO();
        if (io.WantTextInput ||
            ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel))
            return;
        canvas::KeyInput in;
        in.command_held = io.KeyCtrl;
        const std::pair<ImGuiKey, canvas::Key> map[] = {
            {ImGuiKey_Escape, canvas::Key::Escape},
            {ImGuiKey_Home, canvas::Key::Home},
            {ImGuiKey_End, canvas::Key::End},
            {ImGuiKey_LeftArrow, canvas::Key::ArrowLeft},
            {ImGuiKey_RightArrow, canvas::Key::ArrowRight},
            {ImGuiKey_UpArrow, canvas::Key::ArrowUp},
            {ImGuiKey_DownArrow, canvas::Key::ArrowDown},
            {ImGuiKey_PageUp, canvas::Key::PageUp},
            {ImGuiKey_PageDown, canvas::Key::PageDown},
            {ImGuiKey_Space, canvas::Key::Space},
            {ImGuiKey_Enter, canvas::Key::Enter},
            {ImGuiKey_Backspace, canvas::Key::Backspace}};
        for (const auto& [im_key, key] : map)
            if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(im_key)))
                in.pressed.push_back({key, io.KeyCtrl, io.KeyShift, io.KeyAlt});
        if (!in.pressed.empty()) canvas::shortcuts(view_, in, canvas::ScrollSpeed::Normal);
    }

    // Wheel page turns of page-by-page display: when the spread fits, every
    // wheel gesture turns; when it does not, only at the page's edge. True
    // when the wheel was taken for paging this frame.
    bool wheel_paging(const canvas::Layout& layout, Point viewport, double now) {
        const ImGuiIO& io = ImGui::GetIO();
        if (view_.continuous || io.MouseWheel == 0 || io.KeyShift || io.KeyCtrl || io.KeyAlt)
            return false;
        const bool fits = layout.content_height <= viewport.y + 1;
        bool at_edge = true;
        if (!fits) {
            at_edge = false;
            if (view_.page_edge && std::get<0>(*view_.page_edge) == view_.page && !view_.scroll_to)
                at_edge = io.MouseWheel > 0 ? std::get<1>(*view_.page_edge)
                                            : std::get<2>(*view_.page_edge);
        }
        const std::size_t before = view_.page;
        // The toolkit's wheel counts lines, negative towards the document's end.
        const auto turn = view_.wheel_pager.feed_inner(true, canvas::WheelPhase::Move, at_edge,
                                                       !fits, io.MouseWheel, now);
        if (turn) {
            view_.step_page(*turn);
            if (!*turn && view_.page != before) {
                view_.scroll_to = std::pair{view_.page, 1.0f};
                view_.page_edge.reset();
            }
        }
        return fits || turn.has_value();
    }

    // The frame's pointer on the pages' region, as the text layer reads it.
    canvas::TextPointer read_pointer(double now) {
        const ImGuiIO& io = ImGui::GetIO();
        canvas::TextPointer tp;
        const bool active = ImGui::IsItemActive();
        const bool activated = ImGui::IsItemActivated();
        const bool deactivated = ImGui::IsItemDeactivated();
        const bool dragging = active && ImGui::IsMouseDragging(ImGuiMouseButton_Left);
        if ((ImGui::IsItemHovered() || active || deactivated) && io.MousePos.x > -1e30f)
            tp.hover = Point{io.MousePos.x, io.MousePos.y};
        if (active || deactivated)
            tp.press_origin = Point{io.MouseClickedPos[0].x, io.MouseClickedPos[0].y};
        tp.pressed = activated && io.MouseClicked[0];
        if (tp.pressed) double_at_press_ = io.MouseDoubleClicked[0];
        tp.drag_started = dragging && !was_dragging_;
        tp.dragged = dragging;
        tp.drag_stopped = deactivated && was_dragging_;
        tp.clicked = deactivated && !was_dragging_;
        tp.double_clicked = tp.clicked && double_at_press_ && view_.click_count == 2;
        tp.triple_clicked = tp.clicked && view_.click_count >= 3;
        tp.shift = io.KeyShift;
        tp.alt = io.KeyAlt;
        tp.time = now;
        tp.double_click_delay = io.MouseDoubleClickTime;
        tp.max_click_distance = io.MouseDoubleClickMaxDist;
        was_dragging_ = dragging;
        if (!dragging) view_.selection_dragging = false;
        return tp;
    }

    void text_input(const canvas::PagePassResult& pass, const canvas::TextPointer& pointer) {
        canvas::TextCursor cursor = canvas::TextCursor::None;
        for (const canvas::PagePaint& p : pass.paints) {
            const auto it = view_.texts.find(p.page);
            if (!p.visible || it == view_.texts.end() || !it->second) continue;
            const auto c = canvas::page_text_input(view_, p.page, *it->second, p.xform, pointer);
            if (c != canvas::TextCursor::None) cursor = c;
        }
        if (cursor == canvas::TextCursor::Beam)
            ImGui::SetMouseCursor(ImGuiMouseCursor_TextInput);
        else if (cursor == canvas::TextCursor::Crosshair)
            ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeAll);
    }

    // The find bar over the top of the pages: the query, the match count and
    // the steps through the matches.
    void find_bar(ImVec2 min, ImVec2 max) {
        canvas::Find& find = *view_.find;
        const float width = std::min(520.0f, max.x - min.x - 16);
        ImGui::SetCursorScreenPos(ImVec2(max.x - width - 16, min.y + 8));
        ImGui::PushStyleColor(ImGuiCol_ChildBg, IM_COL32(255, 255, 255, 255));
        ImGui::BeginChild("find-bar", ImVec2(width, 44), true, ImGuiWindowFlags_NoScrollbar);
        const bool focus = std::exchange(find.focus, false);
        const bool enter = text_field("find-query", i18n::t("Find"), find.query, false, focus);
        ImGui::SameLine();
        std::string count;
        if (!find.matches.empty())
            count = i18n::fmt(i18n::t("{i} of {n}"),
                              {{"i", std::to_string(find.current.value_or(0) + 1)},
                               {"n", std::to_string(find.matches.size())}});
        else if (!canvas::trim(find.searched).empty())
            count = std::string(i18n::t("No matches"));
        label(count, colour_weak());
        ImGui::SameLine();
        const bool previous = button("find-previous", i18n::t("Previous"));
        ImGui::SameLine();
        const bool next = button("find-next", i18n::t("Next"));
        ImGui::SameLine();
        const bool close = button("find-close", i18n::t("Close"));
        ImGui::EndChild();
        ImGui::PopStyleColor();
        if (close) {
            view_.find.reset();
            return;
        }
        if (find.query != find.searched)
            view_.rerun_find();
        else if (enter || next)
            view_.find_step(true);
        else if (previous)
            view_.find_step(false);
    }

    void paint(ImDrawList* list, const canvas::PagePassResult& pass, float ppp, bool dragged) {
        for (const canvas::PagePaint& p : pass.paints) {
            if (view_.page_gaps)
                list->AddRectFilled(im(p.rect.min + Point{0, 3}), im(p.rect.max + Point{0, 3}),
                                    IM_COL32(0, 0, 0, 34), 0, 0);
            list->AddRectFilled(im(p.rect.min), im(p.rect.max), IM_COL32(255, 255, 255, 255));
            if (p.error) {
                list->AddRectFilled(im(p.rect.min), im(p.rect.max), IM_COL32(251, 244, 244, 255));
                const std::string message =
                    i18n::fmt(i18n::t("This page couldn't be displayed.\n{e}"), {{"e", *p.error}});
                draw_centred(list, p.rect, message, IM_COL32(106, 42, 42, 255));
                continue;
            }
            if (p.raster) add_quad(list, *p.raster);
            for (const auto& t : p.tiles) add_quad(list, t);
            if (const auto t = view_.texts.find(p.page); t != view_.texts.end() && t->second)
                for (const canvas::Highlight& h :
                     canvas::page_highlights(view_, p.page, *t->second, p.xform, dragged))
                    paint_highlight(list, h);
            if (p.placeholder)
                draw_centred(list, p.rect, std::string(i18n::t(*p.placeholder)),
                             IM_COL32(120, 120, 128, 255));
            if (view_.page_gaps) outline(list, p.rect, 1.0f / ppp);
        }
    }

    // A half-point border outside the page edge, drawn as four plain strips
    // one device pixel wide at half strength: a stroked outline would be
    // smoothed into the page's own edge pixels.
    static void outline(ImDrawList* list, const Rect& r, float px) {
        const ImU32 c = IM_COL32(141, 145, 152, 128); // the border colour at 80 %
        list->AddRectFilled(ImVec2(r.min.x - px, r.min.y - px), ImVec2(r.max.x + px, r.min.y), c);
        list->AddRectFilled(ImVec2(r.min.x - px, r.max.y), ImVec2(r.max.x + px, r.max.y + px), c);
        list->AddRectFilled(ImVec2(r.min.x - px, r.min.y), ImVec2(r.min.x, r.max.y), c);
        list->AddRectFilled(ImVec2(r.max.x, r.min.y), ImVec2(r.max.x + px, r.max.y), c);
    }

    // Highlight colours are premultiplied; the draw list blends straight alpha.
    static void paint_highlight(ImDrawList* list, const canvas::Highlight& h) {
        const auto straight = [&](std::uint8_t c) {
            return h.fill.a == 0 ? 0 : std::min(255, c * 255 / h.fill.a);
        };
        const ImU32 colour =
            IM_COL32(straight(h.fill.r), straight(h.fill.g), straight(h.fill.b), h.fill.a);
        if (h.outline)
            list->AddRect(im(h.rect.min), im(h.rect.max), colour, 0, 0, 1.0f);
        else
            list->AddRectFilled(im(h.rect.min), im(h.rect.max), colour, h.rounding);
    }

    static void add_quad(ImDrawList* list, const canvas::TexturePaint& t) {
        const auto& v = t.quad.v;
        list->AddImageQuad(reinterpret_cast<ImTextureID>(t.texture->handle()), im(v[0].pos),
                           im(v[1].pos), im(v[2].pos), im(v[3].pos), im(v[0].uv), im(v[1].uv),
                           im(v[2].uv), im(v[3].uv), IM_COL32_WHITE);
    }

    static void draw_centred(ImDrawList* list, const Rect& r, const std::string& s, ImU32 colour) {
        const ImVec2 size = text::measure(s);
        const Point c = r.center();
        text::draw(list, ImVec2(std::floor(c.x - size.x / 2), std::floor(c.y)), colour, s);
    }

    // The frame loop's part: hand the pool the new list when it changed,
    // release what is no longer wanted, and look again soon while rasters
    // are outstanding.
    void finish_frame() {
        std::vector<render::RenderRequest> list = std::move(view_.page_requests);
        view_.page_requests.clear();
        const bool changed =
            list.size() != view_.requested.size() ||
            !std::equal(list.begin(), list.end(), view_.requested.begin(),
                        [](const auto& a, const auto& b) { return canvas::same_request(a, b); });
        std::set<std::size_t> wanted;
        for (const auto& r : list)
            if (!r.text) wanted.insert(static_cast<std::size_t>(r.page));
        for (std::size_t p : view_.unwanted_page_textures(wanted)) view_.pages.erase(p);
        const bool finding = view_.find && !canvas::trim(view_.find->searched).empty();
        if (view_.texts.size() > KEPT_TEXTS && !view_.text_search_active && !finding) {
            const auto drop = view_.unwanted_texts(wanted);
            for (std::size_t i = 0; i < drop.size() && view_.texts.size() > KEPT_TEXTS; ++i)
                view_.texts.erase(drop[i]);
        }
        const double now = ImGui::GetTime();
        if (changed && pool_) {
            view_.requested = list;
            pool_->set_queue(std::move(list));
            last_activity_ = now;
        }
        if (host_.take_repaint()) last_activity_ = now;
        // A result the view dropped (too large for a texture, say) leaves its
        // request outstanding; the pool answers each request once, so stop
        // looking after its time limit has surely passed.
        if (outstanding() && now - last_activity_ < POLL_GIVE_UP_SECONDS) wake_after(POLL_MS);
    }

    bool outstanding() const {
        for (const auto& r : view_.requested) {
            const auto p = static_cast<std::size_t>(r.page);
            if (r.text) {
                if (!view_.texts.contains(p) && !view_.text_failed.contains(p)) return true;
            } else if (r.tile) {
                if (!view_.tiles.contains({p, r.tag, r.tile->x, r.tile->y}) &&
                    !view_.errors.contains(p))
                    return true;
            } else {
                const auto it = view_.pages.find(p);
                if ((it == view_.pages.end() || it->second.key != r.tag) &&
                    !view_.errors.contains(p))
                    return true;
            }
        }
        return false;
    }

    OpenDocument doc_;
    canvas::PageList pages_;
    canvas::DocView view_;
    std::unique_ptr<render::RenderPool> pool_;
    GlTextureHost host_;
    Point scroll_;
    bool first_frame_ = true;
    double last_activity_ = 0;
    bool was_dragging_ = false;
    FrameStats stats_;
    bool double_at_press_ = false;
    std::vector<canvas::PagePosition> positions_;
    std::vector<canvas::PagePaint> paints_;
};

} // namespace

std::unique_ptr<DocumentArea> make_canvas_area(const OpenDocument& doc) {
    return std::make_unique<CanvasArea>(doc);
}

void install() {
    set_document_area_factory(make_canvas_area);
}

} // namespace quillery::ui::doc_area
