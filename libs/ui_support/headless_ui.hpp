// A headless ImGui frame with the interface's text system, for widget tests:
// widgets run, draw into draw lists and answer pointer input without a window.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <imgui.h>

#include "ui_support/rtl_wrap.hpp"
#include "ui_support/ui_text.hpp"

namespace quillery::ui_support::testing {

class HeadlessUi {
public:
    HeadlessUi() {
        ctx_ = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(800, 600);
        io.DeltaTime = 1.0F / 60.0F;
        io.IniFilename = nullptr;
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        auto text = gui_text::TextSystem::create();
        if (!text) ADD_FAILURE() << text.error().text();
        else system_ = std::move(*text);
        ui_.system = system_.get();
        set_current_ui_text(&ui_);
    }
    ~HeadlessUi() {
        set_current_ui_text(nullptr);
        ImGui::DestroyContext(ctx_);
    }

    // Runs one frame with `body` inside a full-screen window; returns the
    // window's draw list vertex count.
    int frame(const std::function<void()>& body, ImVec2 mouse = {-1, -1}, bool mouse_down = false,
              float width = 800.0F) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = mouse;
        io.MouseDown[0] = mouse_down;
        system_->begin_frame(1.0F);
        install_rtl_wrap(ui_, rtl_);
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(width, 600));
        ImGui::Begin("test", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        body();
        const int vertices = ImGui::GetWindowDrawList()->VtxBuffer.Size;
        ImGui::End();
        ImGui::Render();
        return vertices;
    }
    // Presses and releases the primary button at a point over two frames.
    void click(const std::function<void()>& body, ImVec2 at) {
        frame(body, at, false);
        frame(body, at, true);
        frame(body, at, false);
    }

    gui_text::TextSystem& text() { return *system_; }
    UiText& ui() { return ui_; }
    void set_rtl(bool rtl) { rtl_ = rtl; }

private:
    ImGuiContext* ctx_ = nullptr;
    std::unique_ptr<gui_text::TextSystem> system_;
    UiText ui_;
    bool rtl_ = false;
};

} // namespace quillery::ui_support::testing
