// The window: SDL with OpenGL 3.3 core (OpenGL 2.1 as the fallback), the
// toolkit, and the frame loop that sleeps while nothing happens.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/store.hpp"

namespace quillery::ui {

enum class Renderer { Gl3, Gl2 };

// What the process entry hands to the window.
struct Launch {
    std::vector<std::string> files;
    std::vector<std::pair<std::string, std::string>> options;
    std::optional<std::string> control_path;
    bool create_images = false;
};

// The renderer from LUMVO_RENDERER, then QUILLERY_RENDERER: "gl" or "opengl"
// picks the OpenGL 2.1 path; nothing set: OpenGL 3.3 core, falling back once.
struct RendererChoice {
    Renderer renderer = Renderer::Gl3;
    bool explicit_choice = false;
};
RendererChoice choose_renderer();

// Runs the window until it closes. `on_ready` is given a function that hands
// files to the running window from any thread (the single-instance listener).
// Returns the process exit status.
int run_window(const Launch& launch, platform::Store store,
               const std::function<void(std::function<void(std::vector<std::string>)>)>& on_ready);

} // namespace quillery::ui
