#include "widgets/offscreen.hpp"

#include "widgets/theme.hpp"

namespace quillery::widgets {

std::unique_ptr<Offscreen> Offscreen::create(int width, int height) {
    auto text = gui_text::TextSystem::create();
    if (!text)
        return nullptr;
    std::unique_ptr<Offscreen> o(new Offscreen());
    o->ctx_ = ImGui::CreateContext();
    ImGui::SetCurrentContext(o->ctx_);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = {float(width), float(height)};
    io.DeltaTime = 1.0F / 60.0F;
    for (int k = 0; k < ImGuiKey_COUNT; ++k)
        io.KeyMap[k] = k;
    // The toolkit's own font only serves its white texel for solid shapes;
    // every string is drawn by the text layer.
    io.Fonts->AddFontDefault();
    unsigned char* pixels = nullptr;
    int fw = 0, fh = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &fw, &fh);
    o->font_texture_ = {fw, fh, pixels};
    io.Fonts->SetTexID(&o->font_texture_);
    o->text_ = std::move(*text);
    o->icons_ = std::make_unique<IconAtlas>(white_icons());
    o->widgets_ = &widget_context();
    o->widgets_->text = o->text_.get();
    o->widgets_->text_texture = &o->text_texture_;
    o->widgets_->icons = o->icons_.get();
    apply(ThemeKind::Light);
    return o;
}

Offscreen::~Offscreen() {
    if (ctx_) {
        forget_context(ctx_);
        ImGui::DestroyContext(ctx_);
    }
}

ImGuiIO& Offscreen::io() {
    ImGui::SetCurrentContext(ctx_);
    return ImGui::GetIO();
}

void Offscreen::press_key(ImGuiKey key, bool down) { io().KeysDown[key] = down; }

void Offscreen::mouse(float x, float y, bool down) {
    io().MousePos = {x, y};
    io().MouseDown[0] = down;
}

void Offscreen::frame(const std::function<void()>& body) {
    ImGui::SetCurrentContext(ctx_);
    text_->begin_frame(1.0F);
    widgets_->dt = ImGui::GetIO().DeltaTime;
    ImGui::NewFrame();
    begin_frame();
    ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(vp->Pos);
    ImGui::SetNextWindowSize(vp->Size);
    ImGui::Begin("##host", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoBringToFrontOnFocus);
    body();
    ImGui::End();
    ImGui::Render();
}

SoftCanvas Offscreen::render(Color32 background) const {
    ImGui::SetCurrentContext(ctx_);
    SoftCanvas canvas(int(ImGui::GetIO().DisplaySize.x), int(ImGui::GetIO().DisplaySize.y),
                      background);
    auto& atlas = text_->atlas();
    text_texture_ = {atlas.width(), atlas.height(), atlas.pixels()};
    canvas.draw(*ImGui::GetDrawData(), [&](ImTextureID id) -> const SoftTexture* {
        if (id == &font_texture_)
            return &font_texture_;
        if (id == &text_texture_)
            return &text_texture_;
        thread_local SoftTexture page_texture;
        for (auto& page : icons_->pages())
            if (id == &page || id == page.texture) {
                page_texture = {IconAtlas::page_side, IconAtlas::page_side, page.pixels.data()};
                return &page_texture;
            }
        return nullptr;
    });
    return canvas;
}

} // namespace quillery::widgets
