#include "gui_text/atlas_gl.hpp"

#include <cstdint>

#include <GL/gl.h>

namespace quillery::gui_text {

AtlasTexture::~AtlasTexture() {
    if (texture_ != 0) {
        GLuint t = texture_;
        glDeleteTextures(1, &t);
    }
}

ImTextureID AtlasTexture::id() const {
    return reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(texture_));
}

void AtlasTexture::sync(TextureAtlas& atlas) {
    auto dirty = atlas.take_dirty();
    if (texture_ == 0) {
        GLuint t = 0;
        glGenTextures(1, &t);
        texture_ = t;
        dirty = AtlasDirty{0, atlas.height(), true};
    }
    if (!dirty) return;
    GLint last = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &last);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    if (dirty->resized || width_ != atlas.width() || height_ != atlas.height()) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, atlas.width(), atlas.height(), 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, atlas.pixels());
        width_ = atlas.width();
        height_ = atlas.height();
    } else if (dirty->y1 > dirty->y0) {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, dirty->y0, atlas.width(), dirty->y1 - dirty->y0,
                        GL_RGBA, GL_UNSIGNED_BYTE,
                        atlas.pixels() + static_cast<std::size_t>(dirty->y0) * atlas.width() * 4);
    }
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(last));
}

} // namespace quillery::gui_text
