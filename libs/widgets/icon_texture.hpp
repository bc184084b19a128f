// The icon atlas pages as OpenGL textures (OpenGL 3.3 core and 2.1 alike).
// Attach once the GL context exists; call sync once per frame after every
// widget drew and before the draw data is rendered: it uploads the pages
// whose pixels changed.
#pragma once

#include "widgets/icons.hpp"

#include <vector>

namespace quillery::widgets {

class IconTextures {
  public:
    IconTextures() = default;
    ~IconTextures();
    IconTextures(const IconTextures&) = delete;
    IconTextures& operator=(const IconTextures&) = delete;

    void attach(IconAtlas& atlas);
    void sync(IconAtlas& atlas);

  private:
    std::vector<unsigned> textures_;
    std::vector<std::uint64_t> uploaded_; // generation per page
};

} // namespace quillery::widgets
