#include "ui/shell.hpp"

#include <SDL.h>
#include <backends/imgui_impl_opengl2.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <unistd.h>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>

#include "base/guard.hpp"
#include "base/log.hpp"
#include "platform/private_file.hpp"
#include "ui/app.hpp"
#include "ui/control.hpp"
#include "ui/control_input.hpp"
#include "ui/control_server.hpp"
#include "ui/keys.hpp"
#include "ui/text.hpp"
#include "ui/widgets.hpp"

namespace quillery::ui {

namespace {
constexpr std::string_view kTarget = "quillery::ui";

Uint32 g_wake_event = 0;

void wake() {
    SDL_Event e{};
    e.type = g_wake_event;
    SDL_PushEvent(&e);
}

// Pointer, buttons and modifiers as the control channel last set them. They
// hold until the real mouse moves, so injected input is not undone by the
// platform's idea of where the pointer is.
struct Injected {
    bool pointer = false;
    ImVec2 pos{0, 0};
    bool down[3] = {false, false, false};
    control::Modifiers modifiers;
    bool have_modifiers = false;
    float wheel_x = 0, wheel_y = 0;
    // A release that came in the same batch as its press waits one frame, so
    // that the toolkit sees both.
    std::vector<control::InputEvent> carried;
};

class SdlToolkit final : public control::Toolkit, public Window {
public:
    SdlToolkit(SDL_Window* w) : window_(w) {}
    control::WindowFacts window() override {
        int w = 0, h = 0, dw = 0, dh = 0;
        SDL_GetWindowSize(window_, &w, &h);
        SDL_GL_GetDrawableSize(window_, &dw, &dh);
        return {float(w), float(h), w > 0 ? float(dw) / float(w) : 1.0f};
    }
    void request_frame() override { wake(); }
    void request_inner_size(float width, float height) override {
        SDL_SetWindowSize(window_, int(std::lround(width)), int(std::lround(height)));
    }
    void request_screenshot(std::uint64_t number) override { screenshots.push_back(number); }
    std::optional<int> key_named(std::string_view name) override { return keys::scancode_named(name); }
    void close() override { closing = true; }
    void set_clipboard(const std::string& text) override { SDL_SetClipboardText(text.c_str()); }

    std::vector<std::uint64_t> screenshots;
    bool closing = false;

private:
    SDL_Window* window_;
};

struct GlWindow {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    Renderer renderer = Renderer::Gl3;
};

std::optional<GlWindow> create_window(Renderer renderer, int width, int height) {
    SDL_GL_ResetAttributes();
    if (renderer == Renderer::Gl3) {
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG);
    } else {
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    }
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    GlWindow w;
    w.renderer = renderer;
    w.window = SDL_CreateWindow("Velqo PDF", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!w.window) {
        base::log::warn(kTarget, "cannot create the window: {}", SDL_GetError());
        return std::nullopt;
    }
    w.context = SDL_GL_CreateContext(w.window);
    if (!w.context) {
        base::log::warn(kTarget, "cannot create an OpenGL {} context: {}",
                        renderer == Renderer::Gl3 ? "3.3" : "2.1", SDL_GetError());
        SDL_DestroyWindow(w.window);
        return std::nullopt;
    }
    SDL_GL_MakeCurrent(w.window, w.context);
    SDL_GL_SetSwapInterval(1);
    return w;
}

void apply_event(const control::InputEvent& e, Injected& in, QuilleryApp& app, a11y::Builder& tree,
                 ImGuiIO& io) {
    using K = control::InputEvent::Kind;
    switch (e.kind) {
    case K::PointerMoved:
        in.pointer = true;
        in.pos = ImVec2(e.x, e.y);
        break;
    case K::PointerButton:
        in.pointer = true;
        in.pos = ImVec2(e.x, e.y);
        in.down[static_cast<int>(e.button)] = e.pressed;
        break;
    case K::ModifiersChanged:
        in.modifiers = e.modifiers;
        in.have_modifiers = e.modifiers.any();
        break;
    case K::Wheel:
        in.wheel_x += e.x;
        in.wheel_y += e.y;
        break;
    case K::Text: io.AddInputCharactersUTF8(e.text.c_str()); break;
    case K::Key:
        if (e.key >= 0 && e.key < IM_ARRAYSIZE(io.KeysDown)) io.KeysDown[e.key] = e.pressed;
        in.modifiers = e.modifiers;
        in.have_modifiers = e.pressed && e.modifiers.any();
        if (e.pressed)
            app.key_pressed(e.key, e.modifiers.ctrl || e.modifiers.command, e.modifiers.shift,
                            e.modifiers.alt);
        break;
    case K::Action: tree.request(e.action, e.target); break;
    }
}

// Hands one batch to this frame, keeping a release for the next frame when
// the same batch pressed that button.
void apply_batch(control::Batch batch, Injected& in, QuilleryApp& app, a11y::Builder& tree, ImGuiIO& io) {
    bool pressed[3] = {false, false, false};
    for (auto& e : batch) {
        if (e.kind == control::InputEvent::Kind::PointerButton) {
            const int b = static_cast<int>(e.button);
            if (!e.pressed && pressed[b]) {
                in.carried.push_back(e);
                continue;
            }
            if (e.pressed) pressed[b] = true;
        }
        apply_event(e, in, app, tree, io);
    }
}

control::Image read_back_buffer(int width, int height) {
    control::Image image;
    image.width = static_cast<std::uint32_t>(width);
    image.height = static_cast<std::uint32_t>(height);
    std::vector<std::uint8_t> raw(std::size_t(width) * height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
    image.rgba.resize(raw.size());
    const std::size_t row = std::size_t(width) * 4;
    for (int y = 0; y < height; ++y)
        std::copy_n(raw.data() + std::size_t(height - 1 - y) * row, row, image.rgba.data() + std::size_t(y) * row);
    // The window is opaque: what a person sees has no transparency.
    for (std::size_t i = 3; i < image.rgba.size(); i += 4) image.rgba[i] = 255;
    return image;
}

void log_recover(void*, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    char buf[512];
    std::vsnprintf(buf, sizeof buf, fmt, args);
    va_end(args);
    base::log::debug(kTarget, "frame recovery: {}", buf);
}

} // namespace

RendererChoice choose_renderer() {
    for (const char* name : {"LUMVO_RENDERER", "QUILLERY_RENDERER"}) {
        const char* v = std::getenv(name);
        if (!v || !*v) continue;
        const std::string value(v);
        if (value == "gl" || value == "opengl") return {Renderer::Gl2, true};
        return {Renderer::Gl3, true};
    }
    return {};
}

int run_window(const Launch& launch, platform::Store store,
               const std::function<void(std::function<void(std::vector<std::string>)>)>& on_ready) {
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr, "Error: cannot start the window system: %s\n", SDL_GetError());
        return 1;
    }
    g_wake_event = SDL_RegisterEvents(1);

    WindowGeometry geometry;
    if (auto text = store.get("window")) geometry = WindowGeometry::restore(*text);
    const RendererChoice choice = choose_renderer();
    auto gl = create_window(choice.renderer, int(geometry.width), int(geometry.height));
    if (!gl && choice.renderer == Renderer::Gl3 && !choice.explicit_choice) {
        base::log::warn(kTarget, "OpenGL 3.3 is not available; using OpenGL 2.1");
        gl = create_window(Renderer::Gl2, int(geometry.width), int(geometry.height));
    }
    if (!gl) {
        std::fprintf(stderr, "Error: cannot open the window: %s\n", SDL_GetError());
        SDL_Quit();
        return 1;
    }
    base::log::info(kTarget, "renderer: OpenGL {} ({})", gl->renderer == Renderer::Gl3 ? "3.3 core" : "2.1",
                    reinterpret_cast<const char*>(glGetString(GL_RENDERER)));

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    ImGui::StyleColorsLight();
    ImGui_ImplSDL2_InitForOpenGL(gl->window, gl->context);
    if (gl->renderer == Renderer::Gl3)
        ImGui_ImplOpenGL3_Init("#version 330 core");
    else
        ImGui_ImplOpenGL2_Init();
    text::install();

    SdlToolkit toolkit(gl->window);
    int status = 0;
    {
        QuilleryApp app(std::move(store), &toolkit);
        std::shared_ptr<control::Shared> shared;
        if (launch.control_path) {
            auto channel = std::make_shared<control::RequestChannel>();
            shared = std::make_shared<control::Shared>();
            auto served = control::serve(control::ControlClient(channel, wake));
            if (!served) {
                std::fprintf(stderr, "Error: the control channel did not start: %s\n",
                             served.error().text().c_str());
                status = 1;
            } else {
                const std::string file = control::Json{{"pid", ::getpid()},
                                                       {"port", served->port},
                                                       {"token", served->token}}
                                             .dump();
                if (auto r = platform::write_private_file(*launch.control_path, file); !r) {
                    std::fprintf(stderr, "Error: %s\n", r.error().text().c_str());
                    status = 1;
                } else {
                    app.attach_control(std::make_unique<control::Control>(channel, shared));
                }
            }
        }
        if (status == 0) {
            app.start_up(launch.files);
            app.apply_options(launch.options);
            // Files from other starts may arrive on another thread until the
            // application is gone; the forwarder is cut before that.
            struct Forwarder {
                std::mutex mutex;
                QuilleryApp* app = nullptr;
            };
            auto forwarder = std::make_shared<Forwarder>();
            forwarder->app = &app;
            if (on_ready)
                on_ready([forwarder](std::vector<std::string> files) {
                    std::lock_guard lock(forwarder->mutex);
                    if (forwarder->app) forwarder->app->post_files(std::move(files));
                });
            struct Cut {
                std::shared_ptr<Forwarder> f;
                ~Cut() {
                    std::lock_guard lock(f->mutex);
                    f->app = nullptr;
                }
            } cut{forwarder};

            a11y::Builder builder;
            set_tree(&builder);
            Injected injected;
            std::vector<std::pair<std::uint64_t, control::Image>> images;
            int frames_due = 2;
            bool running = true;
            static const long panic_frame = [] {
                const char* v = std::getenv("QUILLERY_INJECT_PANIC_FRAME");
                return v ? std::atol(v) : -1L;
            }();
            long frame_number = 0;
            while (running) {
                // Sleep until something happens unless a frame is already due.
                SDL_Event event;
                bool have = false;
                if (frames_due <= 0) {
                    const double deadline = app.notice_deadline();
                    int timeout = -1;
                    if (deadline >= 0) timeout = std::max(0, int((deadline - control::now_secs()) * 1000) + 1);
                    have = timeout < 0 ? SDL_WaitEvent(&event) : SDL_WaitEventTimeout(&event, timeout);
                    frames_due = 1;
                } else {
                    have = SDL_PollEvent(&event);
                }
                while (have) {
                    if (event.type != g_wake_event) frames_due = std::max(frames_due, 2);
                    switch (event.type) {
                    case SDL_QUIT: app.request_quit(); break;
                    case SDL_WINDOWEVENT:
                        if (event.window.event == SDL_WINDOWEVENT_CLOSE) app.request_quit();
                        break;
                    case SDL_MOUSEMOTION:
                    case SDL_MOUSEBUTTONDOWN: injected.pointer = false; break;
                    case SDL_KEYDOWN: {
                        const SDL_Keymod m = SDL_GetModState();
                        app.key_pressed(event.key.keysym.scancode, m & KMOD_CTRL, m & KMOD_SHIFT, m & KMOD_ALT);
                        break;
                    }
                    case SDL_DROPFILE:
                        if (event.drop.file) {
                            app.post_files({event.drop.file});
                            SDL_free(event.drop.file);
                        }
                        break;
                    default: break;
                    }
                    if (event.type != SDL_DROPFILE) ImGui_ImplSDL2_ProcessEvent(&event);
                    have = SDL_PollEvent(&event);
                }

                // Input the control channel queued: what was carried over, then one batch.
                bool more = false;
                if (!injected.carried.empty()) {
                    auto carried = std::move(injected.carried);
                    injected.carried.clear();
                    for (auto& e : carried) apply_event(e, injected, app, builder, io);
                    more = true;
                }
                if (shared) {
                    bool queued = false;
                    if (auto batch = control::take_batch(*shared, &queued))
                        apply_batch(std::move(*batch), injected, app, builder, io);
                    more = more || queued || !injected.carried.empty();
                }

                if (gl->renderer == Renderer::Gl3)
                    ImGui_ImplOpenGL3_NewFrame();
                else
                    ImGui_ImplOpenGL2_NewFrame();
                ImGui_ImplSDL2_NewFrame();
                if (injected.pointer) {
                    io.MousePos = injected.pos;
                    for (int b = 0; b < 3; ++b) io.MouseDown[b] = injected.down[b];
                }
                if (injected.have_modifiers) {
                    io.KeyCtrl = injected.modifiers.ctrl || injected.modifiers.command;
                    io.KeyShift = injected.modifiers.shift;
                    io.KeyAlt = injected.modifiers.alt;
                }
                // Wheel deltas arrive in points; the toolkit counts lines of 40 points.
                io.MouseWheel += -injected.wheel_y / 40.0f;
                io.MouseWheelH += -injected.wheel_x / 40.0f;
                injected.wheel_x = injected.wheel_y = 0;
                ImGui::NewFrame();
                text::begin_frame(io.DisplayFramebufferScale.x);

                const control::WindowFacts facts = toolkit.window();
                builder.begin_frame({0, 0, facts.width, facts.height});
                ++frame_number;
                app.frame(toolkit, std::move(images));
                images.clear();
                if (frame_number == panic_frame) {
                    // A test's way to prove that a failing pass is contained.
                    if (auto r = base::guard([] { throw std::runtime_error("injected failure"); }); !r)
                        app.contain_frame_panic(r.error().text());
                }
                ImGui::ErrorCheckEndFrameRecover(log_recover, nullptr);
                ImGui::Render();
                text::sync_atlas();

                int fb_w = 0, fb_h = 0;
                SDL_GL_GetDrawableSize(gl->window, &fb_w, &fb_h);
                glViewport(0, 0, fb_w, fb_h);
                const ImVec4 bg = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
                glClearColor(bg.x, bg.y, bg.z, 1.0f);
                glClear(GL_COLOR_BUFFER_BIT);
                if (gl->renderer == Renderer::Gl3)
                    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
                else
                    ImGui_ImplOpenGL2_RenderDrawData(ImGui::GetDrawData());
                if (!toolkit.screenshots.empty()) {
                    const control::Image image = read_back_buffer(fb_w, fb_h);
                    for (auto n : toolkit.screenshots) images.emplace_back(n, image);
                    toolkit.screenshots.clear();
                    more = true;
                }
                SDL_GL_SwapWindow(gl->window);
                if (shared) control::frame_done(*shared, builder.end_frame());
                else builder.end_frame();

                --frames_due;
                if (more || app.wants_frame()) frames_due = std::max(frames_due, 1);
                if (app.quit_requested() || toolkit.closing) running = false;
            }
            int w = 0, h = 0;
            SDL_GetWindowSize(gl->window, &w, &h);
            app.save(float(w), float(h));
            set_tree(nullptr);
        }
    }
    control::flush_answers(std::chrono::milliseconds(2000));
    text::shutdown();
    if (gl->renderer == Renderer::Gl3)
        ImGui_ImplOpenGL3_Shutdown();
    else
        ImGui_ImplOpenGL2_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
    SDL_GL_DeleteContext(gl->context);
    SDL_DestroyWindow(gl->window);
    SDL_Quit();
    return status;
}

} // namespace quillery::ui
