#include "ui/doc_area/gl_textures.hpp"

#include <GL/gl.h>
#include <SDL.h>

namespace quillery::ui::doc_area {

namespace {

class GlTexture final : public canvas::Texture {
public:
    GlTexture(GLuint id, std::uint32_t w, std::uint32_t h)
        : id_(id)
        , w_(w)
        , h_(h) {}
    ~GlTexture() override { glDeleteTextures(1, &id_); }
    GlTexture(const GlTexture&) = delete;
    GlTexture& operator=(const GlTexture&) = delete;
    std::uint32_t width() const override { return w_; }
    std::uint32_t height() const override { return h_; }
    std::uintptr_t handle() const override { return id_; }

private:
    GLuint id_;
    std::uint32_t w_, h_;
};

std::atomic<bool> g_wake_armed = false;
Uint32 g_wake_type = 0;

Uint32 push_wake(Uint32, void*) {
    g_wake_armed = false;
    SDL_Event e{};
    e.type = g_wake_type;
    SDL_PushEvent(&e);
    return 0;
}

} // namespace

std::uint32_t GlTextureHost::max_texture_side() const {
    if (max_side_ == 0) {
        GLint v = 0;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &v);
        max_side_ = v > 0 ? static_cast<std::uint32_t>(v) : 2048;
    }
    return max_side_;
}

canvas::SharedTexture GlTextureHost::load(const std::string&, canvas::ColorImage image) {
    GLuint id = 0;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    // Pixels meet texels one to one at the exact zoom; a stretched texture
    // (another zoom, until the new raster comes) is smoothed when shrunk.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, static_cast<GLsizei>(image.width),
                 static_cast<GLsizei>(image.height), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 image.rgba.data());
    return std::make_shared<GlTexture>(id, image.width, image.height);
}

void wake_after(std::uint32_t milliseconds) {
    if (g_wake_type == 0) {
        g_wake_type = SDL_RegisterEvents(1);
        SDL_InitSubSystem(SDL_INIT_TIMER);
    }
    if (g_wake_type == static_cast<Uint32>(-1) || g_wake_armed.exchange(true)) return;
    if (SDL_AddTimer(milliseconds, push_wake, nullptr) == 0) g_wake_armed = false;
}

} // namespace quillery::ui::doc_area
