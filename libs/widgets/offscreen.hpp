// An interface context with no window: a Dear ImGui context, the text layer,
// the icon atlas and the widget state, driven frame by frame with simulated
// input and drawn into a SoftCanvas. Tests and benchmarks use it; the shell
// uses the same pieces with a real window.
#pragma once

#include "widgets/context.hpp"
#include "widgets/soft_raster.hpp"

#include <functional>
#include <memory>

namespace quillery::widgets {

class Offscreen {
  public:
    // Fails (returns null) when the interface fonts cannot be loaded.
    static std::unique_ptr<Offscreen> create(int width, int height);
    ~Offscreen();
    Offscreen(const Offscreen&) = delete;
    Offscreen& operator=(const Offscreen&) = delete;

    // One frame: input already set on io(); `body` runs inside a full-window
    // host window. Ends with ImGui::Render.
    void frame(const std::function<void()>& body);
    // The last frame's draw data drawn over the background.
    SoftCanvas render(Color32 background) const;

    ImGuiIO& io();
    WidgetContext& widgets() { return *widgets_; }
    ImGuiContext* context() const { return ctx_; }
    void press_key(ImGuiKey key, bool down);
    void mouse(float x, float y, bool down);

  private:
    Offscreen() = default;
    ImGuiContext* ctx_ = nullptr;
    WidgetContext* widgets_ = nullptr;
    std::unique_ptr<gui_text::TextSystem> text_;
    std::unique_ptr<IconAtlas> icons_;
    SoftTexture font_texture_;
    mutable SoftTexture text_texture_;
};

} // namespace quillery::widgets
