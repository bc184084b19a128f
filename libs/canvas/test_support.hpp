// Fixtures of the canvas tests: page lists, laid-out views, page texts and a
// texture host that keeps no GPU textures.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "canvas/doc_view.hpp"

namespace quillery::canvas::testing_support {

inline PageList letter_pages(std::size_t n) {
    PageList pages(n);
    for (std::size_t i = 0; i < n; ++i) pages[i].height = 792;
    return pages;
}

inline DocView view_of(std::size_t n, ViewDefaults d = {}) {
    return DocView::make(DocId{7}, letter_pages(n), d);
}

// Lays pages out one under another at `zoom` from the view's top-left corner.
inline void lay_out(DocView& v, std::vector<std::size_t> shown, float zoom = 1) {
    v.view_rect = Rect{{0, 0}, {1000, 800}};
    v.page_rects.clear();
    v.page_layout.clear();
    float y = 0;
    for (std::size_t p : shown) {
        const Rect r = Rect::from_min_size({100, y}, 612 * zoom * 4 / 3, 792 * zoom * 4 / 3);
        v.page_rects.emplace_back(p, r);
        v.page_layout.push_back({p, r, 612, 792, v.rotation});
        y = r.max.y + 10;
    }
}

// Words of one line each, glyph per character, boxes 10 wide and 12 high,
// lines 20 apart.
inline SharedPageText text_of_lines(const std::vector<std::string>& lines) {
    std::vector<render::TextGlyph> glyphs;
    std::vector<std::uint32_t> line_of;
    std::vector<std::uint8_t> space_before;
    for (std::size_t l = 0; l < lines.size(); ++l) {
        float x = 10;
        bool gap = false;
        for (char c : lines[l]) {
            if (c == ' ') {
                gap = true;
                x += 10;
                continue;
            }
            const float y = 20.0f * static_cast<float>(l) + 100;
            glyphs.push_back({std::string(1, c), {x, y, x + 10, y + 12}});
            line_of.push_back(static_cast<std::uint32_t>(l));
            space_before.push_back(gap ? 1 : 0);
            gap = false;
            x += 10;
        }
    }
    return make_glyph_text(std::move(glyphs), std::move(line_of), std::move(space_before));
}

inline Find searching(std::string query, std::string searched = {}) {
    Find f;
    f.query = std::move(query);
    f.searched = std::move(searched);
    return f;
}

inline Find found_x() {
    Find f = searching("x", "x");
    f.current = 0;
    f.matches = {{0, {0, 1}}};
    return f;
}

class FakeTexture final : public Texture {
public:
    FakeTexture(std::string name, std::uint32_t w, std::uint32_t h)
        : name_(std::move(name))
        , w_(w)
        , h_(h) {}
    std::uint32_t width() const override { return w_; }
    std::uint32_t height() const override { return h_; }
    std::uintptr_t handle() const override { return 0; }
    const std::string& name() const { return name_; }

private:
    std::string name_;
    std::uint32_t w_, h_;
};

class FakeHost final : public TextureHost {
public:
    std::uint32_t max_side = 16384;
    int repaints = 0;
    // The clock stands still unless a test moves it; each reading adds `tick`.
    mutable double clock = 0;
    double tick = 0;
    std::vector<std::string> loaded;
    std::vector<ColorImage> images;

    std::uint32_t max_texture_side() const override { return max_side; }
    SharedTexture load(const std::string& name, ColorImage image) override {
        loaded.push_back(name);
        auto t = std::make_shared<FakeTexture>(name, image.width, image.height);
        images.push_back(std::move(image));
        return t;
    }
    void request_repaint() override { ++repaints; }
    double seconds() const override {
        const double t = clock;
        clock += tick;
        return t;
    }
};

inline SharedTexture fake_texture(std::uint32_t w, std::uint32_t h) {
    return std::make_shared<FakeTexture>("fake", w, h);
}

} // namespace quillery::canvas::testing_support
