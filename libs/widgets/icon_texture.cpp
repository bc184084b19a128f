#include "widgets/icon_texture.hpp"

#include <GL/gl.h>

#include <cstdint>

namespace quillery::widgets {

IconTextures::~IconTextures() {
    for (unsigned t : textures_) {
        GLuint name = t;
        glDeleteTextures(1, &name);
    }
}

void IconTextures::attach(IconAtlas& atlas) {
    atlas.new_texture = [this]() -> void* {
        GLuint name = 0;
        glGenTextures(1, &name);
        textures_.push_back(name);
        uploaded_.push_back(0);
        return reinterpret_cast<void*>(static_cast<std::intptr_t>(name));
    };
}

void IconTextures::sync(IconAtlas& atlas) {
    GLint last = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &last);
    for (std::size_t i = 0; i < atlas.pages().size() && i < textures_.size(); ++i) {
        IconAtlas::Page& page = atlas.pages()[i];
        if (uploaded_[i] == page.generation)
            continue;
        glBindTexture(GL_TEXTURE_2D, textures_[i]);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        if (uploaded_[i] == 0) {
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        }
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, IconAtlas::page_side, IconAtlas::page_side, 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, page.pixels.data());
        uploaded_[i] = page.generation;
    }
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(last));
}

} // namespace quillery::widgets
