#include "workspace/view.hpp"

#include "i18n/translate.hpp"
#include "widgets/buttons.hpp"
#include "widgets/context.hpp"
#include "widgets/text.hpp"

#include <imgui_internal.h>

namespace quillery::workspace {

namespace {

std::string title_of(Panel p) {
    switch (p) {
    case Panel::canvas: return std::string(i18n::t("Document"));
    case Panel::tools: return std::string(i18n::t("Toolbox"));
    case Panel::inspector: return std::string(i18n::t("Inspector"));
    }
    return {};
}

PanelLimits limits_of(Panel p, const ViewState& v) {
    constexpr float big = docking::max_extent;
    bool rail = !v.tool_active && v.toolbox_rail;
    switch (p) {
    case Panel::canvas: return {{160, 160}, {big, big}};
    case Panel::tools:
        return {{v.tool_active ? 240.0F : (rail ? 72.0F : 160.0F), 120}, {rail ? 72.0F : 520.0F, big}};
    case Panel::inspector: return {{260, 120}, {520, big}};
    }
    return {};
}

// The application's content: text through the interface text layer.
class BodyContent final : public DockContent<Panel> {
  public:
    BodyContent(const PanelBodies& b, ViewState& v) : bodies_(b), view_(v) {}

    void body(const Panel& p) override {
        const std::function<void()>* f = p == Panel::canvas ? &bodies_.canvas
                                       : p == Panel::tools  ? &bodies_.tools
                                                            : &bodies_.inspector;
        if (p == Panel::canvas) {
            ImGuiWindow* w = ImGui::GetCurrentWindow();
            w->DrawList->AddRectFilled(w->Pos, {w->Pos.x + w->Size.x, w->Pos.y + w->Size.y},
                                       widgets::to_imgui(widgets::current_tokens().bg));
        }
        if (p == Panel::tools && !view_.tool_active && !view_.toolbox_rail) {
            // The drawn width is what the workspace already holds: recording it
            // as applied keeps the next frame from writing it back over a
            // resize the user is dragging (which would undo every other step).
            view_.toolbox_width = std::clamp(ImGui::GetWindowWidth(), 160.0F, 520.0F);
            view_.applied_toolbox = std::pair<bool, float>{false, view_.toolbox_width};
        }
        if (*f) {
            (*f)();
            return;
        }
        // Until the panel's own subsystem is built it says so.
        ImVec2 at = ImGui::GetCursorScreenPos();
        widgets::Tokens t = widgets::current_tokens();
        auto r = widgets::draw_text(*ImGui::GetWindowDrawList(), {at.x + 12, at.y + 12},
                                    i18n::t("Not available yet"), {13.0F}, t.text_muted);
        ImGui::Dummy({r.max.x - at.x, r.max.y - at.y});
    }
    float label_width(const Panel&, const std::string& title, const DockStyle& s) override {
        return widgets::text_size(title, {s.font_size, widgets::Weight::Medium}).x;
    }
    void draw_label(ImDrawList& list, const Panel&, const std::string& title, ImVec2 centre,
                    widgets::Color32 color, const DockStyle& s) override {
        widgets::draw_text(list, centre, title, {s.font_size, widgets::Weight::Medium}, color,
                           widgets::Align::Center);
    }
    bool menu_row(const std::string& text, const DockStyle&) override {
        return widgets::menu_item(text, "").clicked;
    }

  private:
    const PanelBodies& bodies_;
    ViewState& view_;
};

std::string not_applied(const std::string& error) {
    return i18n::fmt(i18n::t("Panel move was not applied: {error}"), {{"error", error}});
}

const docking::Node<Panel>* at_path(const Layout& l, const std::vector<bool>& path) {
    if (!l.root)
        return nullptr;
    const docking::Node<Panel>* n = &*l.root;
    for (bool second : path) {
        auto* s = n->as_split();
        if (!s)
            return nullptr;
        n = second ? &*s->second : &*s->first;
    }
    return n->as_split() ? n : nullptr;
}

bool find_split(const docking::Node<Panel>& n, const docking::Node<Panel>& target,
                std::vector<bool>& path) {
    auto* s = n.as_split();
    if (!s)
        return false;
    auto holds_other = [](const docking::Node<Panel>& c) {
        std::vector<Panel> m;
        docking::node_members(c, m);
        return std::ranges::any_of(m, [](Panel p) { return p != Panel::inspector; });
    };
    if (holds_other(*s->first) && holds_other(*s->second)) {
        Layout alone{n, {}};
        (void)docking::apply(alone, Action{Action::Close{Panel::inspector}});
        if (alone.root && *alone.root == target)
            return true;
    }
    path.push_back(false);
    if (find_split(*s->first, target, path))
        return true;
    path.back() = true;
    if (find_split(*s->second, target, path))
        return true;
    path.pop_back();
    return false;
}

} // namespace

std::optional<std::vector<bool>> saved_split_path(const Layout& drawn, const Layout& real,
                                                  const std::vector<bool>& path) {
    const docking::Node<Panel>* target = at_path(drawn, path);
    if (!target || !real.root)
        return std::nullopt;
    std::vector<bool> found;
    if (find_split(*real.root, *target, found))
        return found;
    return std::nullopt;
}

void drain_reveals(Workspace& w, DockState& app) {
    std::vector<Panel> queue;
    queue.swap(app.reveal_queue);
    for (Panel p : queue)
        if (docking::contains(w.layout, p))
            (void)w.apply(Action{Action::Activate{p}});
}

std::optional<std::string> show(DockState& app, ViewState& view, DockMemory<Panel>& memory,
                                const PanelBodies& bodies, const ViewFrame& frame) {
    std::optional<std::string> note;
    widgets::Tokens t = widgets::current_tokens();
    Workspace w = std::exchange(app.workspace, Workspace::make_default());
    WsResult check = w.validate();
    if (check)
        check = w.set_visible(Panel::tools, app.toolbox_open);
    if (check)
        check = w.set_visible(Panel::inspector, app.right_page_chosen);
    if (!check) {
        note = i18n::fmt(i18n::t("Panel layout could not be restored: {error}"),
                         {{"error", check.error().text()}});
        w = Workspace::make_default();
        (void)w.set_visible(Panel::tools, app.toolbox_open);
        (void)w.set_visible(Panel::inspector, app.right_page_chosen);
    }
    if (!view.tool_active) {
        std::pair<bool, float> wanted{view.toolbox_rail, view.toolbox_width};
        if (view.applied_toolbox != wanted) {
            if (w.layout.root)
                visit(*w.layout.root, view.toolbox_rail ? 72.0F : view.toolbox_width);
            view.applied_toolbox = wanted;
        }
    }
    DockStyle style = DockStyle::from_tokens(t);
    style.float_label = i18n::t("Float panel");
    style.close_label = i18n::t("Close panel");
    style.move_label = i18n::t("Move to group");
    style.panels_label = i18n::t("Panels");
    style.resize_label = i18n::t("Resize panels");
    style.resize_window_label = i18n::t("Resize panel window");
    style.min_size = !view.tool_active && view.toolbox_rail ? 72.0F : 96.0F;
    drain_reveals(w, app);

    Layout drawn = w.layout;
    bool on_document = view.document_open && view.on_document_page && view.nav_shell;
    if (!on_document && view.nav_shell && !view.tool_active && !app.direction.customized &&
        docking::contains(drawn, Panel::tools))
        (void)docking::apply(drawn, Action{Action::Close{Panel::tools}});
    if (!view.document_open && docking::contains(drawn, Panel::inspector))
        (void)docking::apply(drawn, Action{Action::Close{Panel::inspector}});
    bool locked = false;
    if (auto loc = docking::location(drawn, Panel::tools))
        locked = !loc->floating && loc->placement.kind == Placement::Kind::Split;

    DockCallbacks<Panel> cb{
        title_of,
        [locked](const Panel& p) {
            if (p == Panel::tools && locked)
                return docking::Permissions{false, false, false, false};
            return permissions(p);
        },
        [&view](const Panel& p) { return limits_of(p, view); }};
    BodyContent content(bodies, view);
    DockRenderer<Panel> renderer(ImHashStr("quillery-docking"), style, cb, content, drawn, memory);
    DockOutput<Panel> out = renderer.run(frame.area, frame.window);

    (void)w.set_visible(Panel::tools, app.toolbox_open);
    (void)w.set_visible(Panel::inspector, app.right_page_chosen);
    drain_reveals(w, app);
    publish_visibility(app, w);
    app.workspace = std::move(w);

    for (Action& a : out.actions) {
        if (!view.document_open && std::holds_alternative<Action::ResizeSplit>(a.v)) {
            auto& rs = std::get<Action::ResizeSplit>(a.v);
            auto translated = saved_split_path(drawn, app.workspace.layout, rs.path);
            if (!translated)
                continue;
            rs.path = *translated;
        }
        auto r = command(app, DockRequest{false, Json{{"action", to_json(a)}}, false});
        if (!r)
            note = not_applied(r.error().text());
    }
    return note;
}

} // namespace quillery::workspace
