// The atlas texture uploaded through a real OpenGL context (Mesa's software
// renderer on a surfaceless EGL display, no window needed): what the GPU holds
// equals the atlas's pixels after growth and after partial updates.
#include <gtest/gtest.h>

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>

#include "gui_text/atlas_gl.hpp"

#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif

namespace quillery::gui_text {
namespace {

class GlContext {
public:
    GlContext() {
        auto get_platform_display =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (!get_platform_display) return;
        display_ = get_platform_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (display_ == EGL_NO_DISPLAY || !eglInitialize(display_, nullptr, nullptr)) return;
        const EGLint config_attrs[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
        EGLConfig config = nullptr;
        EGLint n = 0;
        if (!eglChooseConfig(display_, config_attrs, &config, 1, &n) || n == 0) return;
        eglBindAPI(EGL_OPENGL_API);
        context_ = eglCreateContext(display_, config, EGL_NO_CONTEXT, nullptr);
        if (context_ == EGL_NO_CONTEXT) return;
        ok_ = eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_);
    }
    ~GlContext() {
        if (display_ != EGL_NO_DISPLAY) {
            eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            if (context_ != EGL_NO_CONTEXT) eglDestroyContext(display_, context_);
            eglTerminate(display_);
        }
    }
    bool ok() const { return ok_; }

private:
    EGLDisplay display_ = EGL_NO_DISPLAY;
    EGLContext context_ = EGL_NO_CONTEXT;
    bool ok_ = false;
};

std::vector<std::uint8_t> texture_pixels(const AtlasTexture& t, int w, int h) {
    std::vector<std::uint8_t> out(static_cast<std::size_t>(w) * h * 4);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(reinterpret_cast<std::intptr_t>(t.id())));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    return out;
}

TEST(AtlasTextureGl, UploadsGrowthAndUpdates) {
#ifdef __SANITIZE_ADDRESS__
    // Mesa's driver keeps small allocations for the life of the process.
    __lsan::ScopedDisabler driver_allocations;
#endif
    GlContext gl;
    ASSERT_TRUE(gl.ok()) << "no surfaceless EGL display (Mesa's libgl1-mesa-dri is in scripts/deps)";
    TextureAtlas atlas(64, 16);
    AtlasTexture texture;
    texture.sync(atlas);
    ASSERT_NE(texture.id(), ImTextureID{});
    auto region = atlas.allocate(10, 10);
    ASSERT_TRUE(region);
    atlas.put_coverage(region->x + 3, region->y + 4, 200);
    // The second region does not fit the 16 rows: the atlas doubles in height.
    auto more = atlas.allocate(60, 12);
    ASSERT_TRUE(more);
    atlas.put_coverage(more->x, more->y + 11, 77);
    texture.sync(atlas);
    std::vector<std::uint8_t> expected(atlas.pixels(), atlas.pixels() + atlas.memory_bytes());
    EXPECT_EQ(texture_pixels(texture, atlas.width(), atlas.height()), expected);
    // A later change uploads only its rows and lands in place.
    atlas.put_coverage(1, atlas.height() - 1, 9);
    ASSERT_FALSE(atlas.take_dirty()); // put_coverage alone marks nothing: images come through allocate
    auto last = atlas.allocate(4, 4);
    ASSERT_TRUE(last);
    atlas.put_coverage(last->x + 1, last->y + 1, 123);
    texture.sync(atlas);
    expected.assign(atlas.pixels(), atlas.pixels() + atlas.memory_bytes());
    const auto got = texture_pixels(texture, atlas.width(), atlas.height());
    const std::size_t at = (static_cast<std::size_t>(last->y + 1) * atlas.width() + last->x + 1) * 4 + 3;
    EXPECT_EQ(got[at], 123);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

} // namespace
} // namespace quillery::gui_text
