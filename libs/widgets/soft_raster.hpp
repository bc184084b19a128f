// A small CPU rasteriser of Dear ImGui draw data, so that widgets can be
// drawn and checked by their pixels without a window or an OpenGL context
// (tests and benchmarks). Textures are looked up through a callback; colours
// blend with straight alpha as the OpenGL back ends do.
#pragma once

#include "widgets/tokens.hpp"

#include <imgui.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace quillery::widgets {

struct SoftTexture {
    int width = 0;
    int height = 0;
    const std::uint8_t* rgba = nullptr; // straight alpha
};

class SoftCanvas {
  public:
    SoftCanvas(int width, int height, Color32 background);
    void draw(const ImDrawData& data, const std::function<const SoftTexture*(ImTextureID)>& textures);
    Color32 at(int x, int y) const;
    int width() const { return width_; }
    int height() const { return height_; }
    const std::vector<std::uint8_t>& pixels() const { return rgba_; }
    // Writes a binary PPM (for looking at a failing frame).
    bool save_ppm(const char* path) const;

  private:
    int width_, height_;
    std::vector<std::uint8_t> rgba_;
};

} // namespace quillery::widgets
