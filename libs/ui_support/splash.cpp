#include "ui_support/splash.hpp"

#include <algorithm>
#include <cmath>
#include <imgui_internal.h>
#include <numbers>

#include "i18n/translate.hpp"
#include "ui_support/bidi_widgets.hpp"

namespace quillery::ui_support::splash {
namespace {

using gui_text::Color32;
using gui_text::Vec2;

constexpr double SHOW_SECONDS = 1.4;
constexpr double FADE_SECONDS = 0.35;
constexpr double STATUS_MIN_SECONDS = 0.1;

ImU32 col(Color32 c, float o) {
    const Color32 p = premultiply(c, o);
    return IM_COL32(p.r, p.g, p.b, p.a);
}

bool holds_arabic(std::string_view s) {
    bool any = false;
    std::size_t p = 0;
    while (p < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[p]);
        // U+0600..U+06FF are encoded as D8 80 .. DB BF.
        if (c >= 0xD8 && c <= 0xDB) any = true;
        ++p;
    }
    return any;
}

// The splash's two type families: Inter SemiBold for the title, the interface's
// proportional family (Inter with the Arabic fallback) for everything else.
gui_text::FontId title_font(float size) { return {size, gui_text::strong_family()}; }
gui_text::FontId text_font(float size) { return {size, gui_text::FontFamily::proportional()}; }

std::shared_ptr<const gui_text::Galley> one_row(std::string_view text, const gui_text::FontId& font, Color32 c,
                                                float width) {
    gui_text::LayoutJob job = gui_text::LayoutJob::simple(std::string(text), font, c, std::max(1.0F, width));
    job.wrap.max_rows = 1;
    job.break_on_newline = false;
    return current_ui_text().system->layout(job);
}

void single_line(ImDrawList& list, gui_text::Rect box, std::string_view text, const gui_text::FontId& font,
                 Color32 color, bool rtl) {
    list.PushClipRect(ImVec2(box.min.x, box.min.y), ImVec2(box.max.x, box.max.y), true);
    const float cy = (box.min.y + box.max.y) / 2.0F;
    if (!rtl) {
        const auto g = one_row(text, font, color, box.width());
        paint_text(list, {box.min.x, cy - g->rect.height() / 2.0F}, g);
    } else {
        std::string t(text);
        auto layout = bidi::BidiLayout::create(*current_ui_text().system, t, true, font, INFINITY);
        std::size_t chars = 0;
        for (unsigned char c : t) chars += (c & 0xC0) != 0x80;
        while (layout.size.x > box.width() && chars >= 2) {
            if (t.ends_with("\u2026")) t.resize(t.size() - 3);
            std::size_t cut = t.size();
            while (cut > 0 && (static_cast<unsigned char>(t[cut - 1]) & 0xC0) == 0x80) --cut;
            if (cut > 0) --cut;
            t.resize(cut);
            t += "\u2026";
            chars = 0;
            for (unsigned char c : t) chars += (c & 0xC0) != 0x80;
            layout = bidi::BidiLayout::create(*current_ui_text().system, t, true, font, INFINITY);
        }
        layout.paint(list, {{box.min.x, cy - layout.size.y / 2.0F}, {box.max.x, cy + layout.size.y / 2.0F}},
                     bidi::Align::Right, color);
    }
    list.PopClipRect();
}

void gradient(ImDrawList& list, gui_text::Rect r, float fraction, float o) {
    static constexpr Color32 STOPS[4] = {{245, 158, 11, 255}, {251, 113, 133, 255}, {216, 238, 115, 255},
                                         {6, 182, 212, 255}};
    if (fraction <= 0.0F) return;
    const ImVec2 uv = list._Data->TexUvWhitePixel;
    list.PrimReserve(60 * 6, 61 * 2);
    const auto base = static_cast<ImDrawIdx>(list._VtxCurrentIdx);
    for (int f = 0; f <= 60; ++f) {
        const float u = static_cast<float>(f) / 60.0F;
        const int k = std::min(static_cast<int>(std::floor(3.0F * u)), 2);
        const float t = std::clamp(3.0F * u - static_cast<float>(k), 0.0F, 1.0F);
        auto mix = [&](std::uint8_t a, std::uint8_t b) {
            return static_cast<std::uint8_t>(std::round(a + (static_cast<float>(b) - a) * t));
        };
        const Color32 c{mix(STOPS[k].r, STOPS[k + 1].r), mix(STOPS[k].g, STOPS[k + 1].g),
                        mix(STOPS[k].b, STOPS[k + 1].b), 255};
        const float x = r.min.x + u * fraction * r.width();
        list.PrimWriteVtx(ImVec2(x, r.min.y), uv, col(c, o));
        list.PrimWriteVtx(ImVec2(x, r.max.y), uv, col(c, o));
        if (f < 60) {
            const auto v = static_cast<ImDrawIdx>(base + 2 * f);
            list.PrimWriteIdx(v);
            list.PrimWriteIdx(static_cast<ImDrawIdx>(v + 1));
            list.PrimWriteIdx(static_cast<ImDrawIdx>(v + 2));
            list.PrimWriteIdx(static_cast<ImDrawIdx>(v + 2));
            list.PrimWriteIdx(static_cast<ImDrawIdx>(v + 1));
            list.PrimWriteIdx(static_cast<ImDrawIdx>(v + 3));
        }
    }
}

void background(ImDrawList& list, gui_text::Rect r, float o) {
    const ImVec2 uv = list._Data->TexUvWhitePixel;
    constexpr int COLS = 49, ROWS = 33;
    list.PrimReserve((COLS - 1) * (ROWS - 1) * 6, COLS * ROWS);
    const auto base = static_cast<ImDrawIdx>(list._VtxCurrentIdx);
    for (int j = 0; j < ROWS; ++j)
        for (int i = 0; i < COLS; ++i) {
            const float u = static_cast<float>(i) / 48.0F, v = static_cast<float>(j) / 32.0F;
            const float dx = (u - 0.2F) * 1200.0F / 900.0F, dy = (v - 0.1F) * 700.0F / 600.0F;
            const float k = std::min(1.0F, std::sqrt(dx * dx + dy * dy) / 0.7F);
            const Color32 c{static_cast<std::uint8_t>(std::round(44 - 22 * k)),
                            static_cast<std::uint8_t>(std::round(56 - 28 * k)),
                            static_cast<std::uint8_t>(std::round(61 - 30 * k)), 255};
            list.PrimWriteVtx(ImVec2(r.min.x + u * r.width(), r.min.y + v * r.height()), uv, col(c, o));
        }
    for (int j = 0; j + 1 < ROWS; ++j)
        for (int i = 0; i + 1 < COLS; ++i) {
            const auto a = static_cast<ImDrawIdx>(base + j * COLS + i);
            const auto b = static_cast<ImDrawIdx>(a + 1), c = static_cast<ImDrawIdx>(a + COLS),
                       d = static_cast<ImDrawIdx>(a + COLS + 1);
            for (ImDrawIdx idx : {a, b, c, c, b, d}) list.PrimWriteIdx(idx);
        }
}

void marker(ImDrawList& list, const LiveStepState& state, ImVec2 c, float s, double t, const LiveProgress& live,
            float o) {
    const float w = 1.8F * s;
    switch (state.kind) {
    case LiveStepState::Kind::Pending:
        list.AddCircleFilled(c, 3.0F * s, col({125, 125, 125, 255}, o));
        break;
    case LiveStepState::Kind::Running:
        if (live.paused) {
            const ImU32 y = col({245, 186, 89, 255}, o);
            list.AddLine(ImVec2(c.x - 2.5F * s, c.y - 5 * s), ImVec2(c.x - 2.5F * s, c.y + 5 * s), y, w);
            list.AddLine(ImVec2(c.x + 2.5F * s, c.y - 5 * s), ImVec2(c.x + 2.5F * s, c.y + 5 * s), y, w);
        } else if (live.reduce_motion) {
            list.AddTriangleFilled(ImVec2(c.x - 3.5F * s, c.y - 5 * s), ImVec2(c.x + 5 * s, c.y),
                                   ImVec2(c.x - 3.5F * s, c.y + 5 * s), col({8, 145, 178, 255}, o));
        } else {
            ImVec2 pts[13];
            const double start = 2.0 * std::numbers::pi * t;
            for (int i = 0; i < 13; ++i) {
                const double a = start + 0.37699 * i;
                pts[i] = ImVec2(c.x + 6 * s * static_cast<float>(std::cos(a)), c.y + 6 * s * static_cast<float>(std::sin(a)));
            }
            list.AddPolyline(pts, 13, col({8, 145, 178, 255}, o), 0, w);
        }
        break;
    case LiveStepState::Kind::Done: {
        const ImVec2 pts[3] = {ImVec2(c.x - 5 * s, c.y), ImVec2(c.x - 1 * s, c.y + 4 * s), ImVec2(c.x + 6 * s, c.y - 5 * s)};
        list.AddPolyline(pts, 3, col({92, 214, 140, 255}, o), 0, w);
        break;
    }
    case LiveStepState::Kind::Failed: {
        const ImU32 r = col({244, 117, 117, 255}, o);
        list.AddCircle(c, 6 * s, r, 0, w);
        list.AddLine(ImVec2(c.x - 2.5F * s, c.y + 2.5F * s), ImVec2(c.x + 2.5F * s, c.y - 2.5F * s), r, w);
        list.AddLine(ImVec2(c.x - 2.5F * s, c.y - 2.5F * s), ImVec2(c.x + 2.5F * s, c.y + 2.5F * s), r, w);
        break;
    }
    case LiveStepState::Kind::Skipped: {
        const ImU32 y = col({245, 186, 89, 255}, o);
        list.AddCircle(c, 6 * s, y, 0, w);
        list.AddLine(ImVec2(c.x - 3 * s, c.y), ImVec2(c.x + 3 * s, c.y), y, w);
        break;
    }
    }
}

void paint_rows(ImDrawList& list, gui_text::Rect rect, const LiveProgress& live, float size, Color32 color,
                float s, double t, float o) {
    const std::size_t n = live.steps.size();
    const float h = std::min(46.0F * s, rect.height() / static_cast<float>(std::max<std::size_t>(n, 1)));
    const gui_text::FontId font = text_font(size);
    for (std::size_t i = 0; i < n; ++i) {
        const LiveStep& step = live.steps[i];
        const float top = rect.min.y + static_cast<float>(i) * h;
        const ImVec2 mp(live.rtl ? rect.max.x - 7 * s : rect.min.x + 7 * s, top + 16 * s);
        marker(list, step.state, mp, s, t, live, o);
        gui_text::Rect box = live.rtl ? gui_text::Rect{{rect.min.x, top}, {rect.max.x - 23 * s, top + 32 * s}}
                                      : gui_text::Rect{{rect.min.x + 23 * s, top}, {rect.max.x, top + 32 * s}};
        const gui_text::Rect full = box;
        const Color32 c = premultiply(color, o);
        if (step.counts && step.counts->second > 0) {
            const std::string counts =
                std::to_string(step.counts->first) + " / " + std::to_string(step.counts->second);
            const auto g = current_ui_text().system->layout_text(counts, font, c);
            const float cy = (box.min.y + box.max.y) / 2.0F - g->rect.height() / 2.0F;
            if (live.rtl) {
                paint_text(list, {box.min.x, cy}, g);
                box.min.x += g->rect.width() + 12 * s;
            } else {
                paint_text(list, {box.max.x - g->rect.width(), cy}, g);
                box.max.x -= g->rect.width() + 12 * s;
            }
        }
        std::string label = step.label;
        if ((step.state.kind == LiveStepState::Kind::Failed || step.state.kind == LiveStepState::Kind::Skipped) &&
            !step.state.message.empty())
            label += " \u2014 " + step.state.message;
        single_line(list, box, label, font, c, live.rtl);
        if (step.counts && step.counts->second > 0) {
            const float y0 = top + 36 * s, y1 = top + 39 * s;
            Color32 track = color;
            list.AddRectFilled(ImVec2(full.min.x, y0), ImVec2(full.max.x, y1), col(track, o * 0.12F), std::round(s));
            const float f = static_cast<float>(std::min(step.counts->first, step.counts->second)) /
                            static_cast<float>(step.counts->second);
            const float w = full.width() * f;
            const float x0 = live.rtl ? full.max.x - w : full.min.x;
            list.AddRectFilled(ImVec2(x0, y0), ImVec2(x0 + w, y1), col({8, 145, 178, 255}, o), std::round(s));
        }
    }
}

} // namespace

gui_text::Color32 premultiply(gui_text::Color32 c, float o) {
    // The toolkit's back ends blend straight alpha, so the fade multiplies the
    // alpha; colour channels keep their values.
    auto m = [&](std::uint8_t v) { return static_cast<std::uint8_t>(std::clamp(v * o + 0.5F, 0.0F, 255.0F)); };
    return {c.r, c.g, c.b, m(c.a)};
}

float design_scale(float width, float height) { return std::min(width / 1200.0F, height / 700.0F); }

void LiveProgress::set_status_at(std::string text, double now) {
    for (char& c : text)
        if (c == '\r' || c == '\n') c = ' ';
    pending_status = std::move(text);
    if (!status_since || now - *status_since >= STATUS_MIN_SECONDS) {
        status = *pending_status;
        status_since = now;
    }
}

float LiveProgress::finished_fraction() const {
    if (steps.empty()) return 0.0F;
    std::size_t done = 0;
    for (const LiveStep& s : steps)
        done += s.state.kind == LiveStepState::Kind::Done || s.state.kind == LiveStepState::Kind::Failed ||
                s.state.kind == LiveStepState::Kind::Skipped;
    return static_cast<float>(done) / static_cast<float>(steps.size());
}

std::string Splash::version_line() const { return version_text ? *version_text : "Version " + version; }

float Splash::opacity(double now) {
    if (finished) return 0.0F;
    if (!first_paint) first_paint = now;
    const double fade = fade_at ? *fade_at : *first_paint + SHOW_SECONDS;
    if (now < fade) return 1.0F;
    if (live && live->reduce_motion) {
        finished = true;
        return 0.0F;
    }
    const double x = (now - fade) / FADE_SECONDS;
    if (x < 1.0) return static_cast<float>(1.0 - x);
    finished = true;
    return 0.0F;
}

std::pair<bool, float> Splash::paint_at(double now) {
    const float o = opacity(now);
    if (o <= 0.0F) return {false, 0.0F};
    const ImGuiIO& io = ImGui::GetIO();
    ImDrawList& list = *ImGui::GetForegroundDrawList();
    const gui_text::Rect R{{0, 0}, {io.DisplaySize.x, io.DisplaySize.y}};
    const double t = std::max(0.0, now - *first_paint);
    const float s = design_scale(R.width(), R.height());
    const Vec2 origin{(R.min.x + R.max.x) / 2.0F - 600.0F * s, (R.min.y + R.max.y) / 2.0F - 350.0F * s};
    auto at = [&](float x, float y) { return Vec2{origin.x + x * s, origin.y + y * s}; };
    const Color32 cream{255, 248, 232, 255};

    background(list, R, o);
    const bool has_live = live.has_value();
    const float icon_side = has_live ? 190.0F : 300.0F;
    const Vec2 icon_c = has_live ? at(600, 130) : at(600, 215);
    const float half = icon_side * s / 2.0F;
    const float drop = std::min(127.0F, std::round(20.0F * s));
    const float radius = std::min(255.0F, std::round(65.625F * s));
    // The icon's shadow: a soft dark square below it.
    for (int k = 3; k >= 1; --k) {
        const float spread = std::min(255.0F, std::round(52.0F * s)) * static_cast<float>(k) / 6.0F;
        list.AddRectFilled(ImVec2(icon_c.x - half - spread, icon_c.y - half + drop - spread),
                           ImVec2(icon_c.x + half + spread, icon_c.y + half + drop + spread),
                           col({0, 0, 0, static_cast<std::uint8_t>(140 / 3)}, o), radius + spread);
    }
    if (icon)
        list.AddImage(icon, ImVec2(icon_c.x - half, icon_c.y - half), ImVec2(icon_c.x + half, icon_c.y + half),
                      ImVec2(0, 0), ImVec2(1, 1), col({255, 255, 255, 255}, o));

    gui_text::TextSystem& text = *current_ui_text().system;
    const auto title = text.layout_text(name, title_font(84.0F * s), premultiply(cream, o));
    const Vec2 tc = has_live ? at(600, 265) : at(600, 429);
    paint_text(list, {tc.x - title->rect.width() / 2.0F, tc.y - title->rect.height() / 2.0F}, title);

    const Color32 lime{216, 238, 115, 255};
    const Vec2 tag_c = has_live ? at(600, 327) : at(600, 510);
    const std::string vline = version_line();
    if (bidi_text) {
        const bool tag_rtl = holds_arabic(tagline);
        const auto tl = bidi::BidiLayout::create(text, tagline, tag_rtl, text_font(34.0F * s), 1100.0F * s);
        tl.paint(list, {{tag_c.x - 550.0F * s, tag_c.y - tl.size.y / 2.0F}, {tag_c.x + 550.0F * s, tag_c.y + tl.size.y / 2.0F}},
                 bidi::Align::Center, premultiply(lime, o));
        const auto vl = bidi::BidiLayout::create(text, vline, holds_arabic(vline), text_font(18.0F * s), 300.0F * s);
        const Vec2 v0 = at(870, 30), v1 = at(1170, 30);
        vl.paint(list, {{v0.x, v0.y - vl.size.y / 2.0F}, {v1.x, v1.y + vl.size.y / 2.0F}}, bidi::Align::Right,
                 premultiply(cream, o));
    } else {
        const auto tg = text.layout_text(tagline, text_font(34.0F * s), premultiply(lime, o));
        paint_text(list, {tag_c.x - tg->rect.width() / 2.0F, tag_c.y}, tg);
        const auto vg = text.layout_text(vline, text_font(18.0F * s), premultiply(cream, o));
        const Vec2 v = at(1170, 30);
        paint_text(list, {v.x - vg->rect.width(), v.y - vg->rect.height() / 2.0F}, vg);
    }
    if (has_live) {
        const Vec2 r0 = at(339, 366), r1 = at(861, 642);
        paint_rows(list, {r0, r1}, *live, 20.0F * s, cream, s, t, o);
        const Vec2 s0 = at(289, 645), s1 = at(911, 674);
        single_line(list, {s0, s1}, live->status, text_font(18.0F * s), premultiply(cream, o * 0.85F), live->rtl);
    }
    const Vec2 track_c = has_live ? at(600, 686) : at(600, 593);
    const gui_text::Rect track{{track_c.x - 210.0F * s, track_c.y - 3.0F * s}, {track_c.x + 210.0F * s, track_c.y + 3.0F * s}};
    list.AddRectFilled(ImVec2(track.min.x, track.min.y), ImVec2(track.max.x, track.max.y),
                       IM_COL32(255, 255, 255, static_cast<int>(std::round(31.0F * o))), std::round(3.0F * s));
    gradient(list, track, has_live ? live->finished_fraction() : 0.0F, o);
    gradient(list, {{R.min.x, R.max.y - 6.0F * s}, R.max}, 1.0F, o);

    // A click or a key before the automatic fade starts the fade at once.
    bool key = io.InputQueueCharacters.Size > 0;
    for (int k = 0; k < IM_ARRAYSIZE(io.KeysDown) && !key; ++k)
        key = io.KeysDown[k] && io.KeysDownDuration[k] == 0.0F;
    if ((ImGui::IsMouseClicked(ImGuiMouseButton_Left) || key) && !fade_at && now < *first_paint + SHOW_SECONDS)
        fade_at = now;
    return {true, o};
}

LiveProgress splash_progress(const std::vector<StartupTask>& tasks, std::string_view code, bool reduce_motion) {
    const bool ar = code == "ar";
    LiveProgress p;
    const StartupTask* running = nullptr;
    const StartupTask* waiting = nullptr;
    std::size_t finished = 0;
    bool problem = false;
    for (const StartupTask& t : tasks) {
        if (t.state == StartupTask::State::Running && !running) running = &t;
        if (t.state == StartupTask::State::Waiting && !waiting) waiting = &t;
        if (t.state == StartupTask::State::Finished || t.state == StartupTask::State::Problem) ++finished;
        problem = problem || t.state == StartupTask::State::Problem;
    }
    const StartupTask* busy = running ? running : waiting;
    std::string label;
    if (busy)
        label = busy->name == "OCR languages" ? (ar ? "قراءة لغات التعرّف الضوئي…" : "Reading OCR languages…")
                                              : (ar ? "تجهيز محرّك التعرّف الضوئي…" : "Preparing the OCR engine…");
    else if (problem)
        label = ar ? "تجهيز التعرّف الضوئي يحتاج إلى انتباه" : "OCR preparation needs attention";
    else
        label = ar ? "جاهز" : "Ready";
    LiveStep step;
    step.label = std::move(label);
    step.counts = std::pair<std::uint64_t, std::uint64_t>{finished, tasks.size()};
    step.state.kind = finished == tasks.size() ? LiveStepState::Kind::Done : LiveStepState::Kind::Running;
    p.steps.push_back(std::move(step));
    p.rtl = ar;
    p.reduce_motion = reduce_motion;
    return p;
}

Splash ready_splash(ImTextureID icon, std::string version, bool rtl, bool reduce_motion, double now,
                    const std::function<const char*(const char*)>& getenv) {
    Splash s;
    s.icon = icon;
    s.name = "Quillery";
    const auto trim = [](std::string v) {
        const auto b = v.find_first_not_of(" \t\r\n");
        const auto e = v.find_last_not_of(" \t\r\n");
        return b == std::string::npos ? std::string() : v.substr(b, e - b + 1);
    };
    s.version = trim(std::move(version));
    if (s.version.empty()) s.version = "0.1.0";
    std::string vt = i18n::fmt(i18n::t("Version {version}"), {{"version", s.version}});
    if (!trim(vt).empty()) s.version_text = std::move(vt);
    s.tagline = std::string(i18n::t("Read, edit, and sign with ease"));
    s.bidi_text = true;
    const char* no_splash = getenv("QUILLERY_NO_SPLASH");
    s.finished = no_splash && *no_splash && std::string_view(no_splash) != "0";
    LiveProgress live;
    live.rtl = rtl;
    live.reduce_motion = reduce_motion;
    for (std::string_view label : {"Interface prepared", "Preferences applied", "Startup requests checked"}) {
        LiveStep step;
        step.label = std::string(i18n::t(label));
        step.state.kind = LiveStepState::Kind::Done;
        live.steps.push_back(std::move(step));
    }
    live.set_status_at(std::string(i18n::t("Ready")), now);
    s.live = std::move(live);
    return s;
}

} // namespace quillery::ui_support::splash
