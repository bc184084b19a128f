// Page rasters as OpenGL textures for the canvas view model.
#pragma once

#include <atomic>

#include "canvas/textures.hpp"

namespace quillery::ui::doc_area {

class GlTextureHost final : public canvas::TextureHost {
public:
    std::uint32_t max_texture_side() const override;
    canvas::SharedTexture load(const std::string& name, canvas::ColorImage image) override;
    void request_repaint() override { repaint_ = true; }
    // Whether a repaint was asked since the last call.
    bool take_repaint() { return repaint_.exchange(false); }

private:
    std::atomic<bool> repaint_ = false;
    mutable std::uint32_t max_side_ = 0;
};

// Asks the frame loop for a frame after `milliseconds`, once at a time.
void wake_after(std::uint32_t milliseconds);

} // namespace quillery::ui::doc_area
