// The glyph atlas as an OpenGL texture (works with the OpenGL 3.3 core and
// 2.1 back ends). Create it after the GL context; call `sync` once per frame
// after all text of the frame is laid out and before the draw data is
// rendered: it uploads only the rows that changed.
#pragma once

#include <imgui.h>

#include "gui_text/atlas.hpp"

namespace quillery::gui_text {

class AtlasTexture {
public:
    AtlasTexture() = default;
    ~AtlasTexture();
    AtlasTexture(const AtlasTexture&) = delete;
    AtlasTexture& operator=(const AtlasTexture&) = delete;

    void sync(TextureAtlas& atlas);
    // The texture for ImGui draw commands (valid after the first sync).
    ImTextureID id() const;
    // Forgets the texture without deleting it (the GL context is gone).
    void release() { texture_ = 0; }

private:
    unsigned texture_ = 0;
    int width_ = 0;
    int height_ = 0;
};

} // namespace quillery::gui_text
