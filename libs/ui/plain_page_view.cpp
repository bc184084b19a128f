// The plain page view: the current page rendered at the view's zoom into one
// texture and drawn centred. It serves until the page canvas is installed.
#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "cos/document.hpp"
#include "graphics/page.hpp"
#include "model/page_tree.hpp"
#include "raster/page_render.hpp"
#include "ui/document_area.hpp"
#include "ui/text.hpp"
#include "ui/widgets.hpp"

namespace quillery::ui {

namespace {

DocumentAreaFactory& factory() {
    static DocumentAreaFactory f;
    return f;
}

class PlainPageView final : public DocumentArea {
public:
    explicit PlainPageView(const OpenDocument& doc) : doc_(doc) {
        if (doc_.document) pages_ = model::pages(*doc_.document);
    }
    ~PlainPageView() override { drop_texture(); }

    void draw(ImVec2 min, ImVec2 max) override {
        viewport_ = {min.x, min.y, max.x, max.y};
        const float ppp = ImGui::GetIO().DisplayFramebufferScale.x;
        if (pages_.empty()) {
            ImGui::SetCursorScreenPos(ImVec2(min.x + 16, min.y + 16));
            label("This document has no pages");
            return;
        }
        if (texture_ == 0 || drawn_page_ != page_ || drawn_zoom_ != zoom_) render(ppp > 0 ? ppp : 1);
        ImDrawList* list = ImGui::GetWindowDrawList();
        if (!error_.empty()) {
            ImGui::SetCursorScreenPos(ImVec2(min.x + 16, min.y + 16));
            label(error_);
            return;
        }
        const float w = float(tex_w_) / (ppp > 0 ? ppp : 1), h = float(tex_h_) / (ppp > 0 ? ppp : 1);
        // Whole points so that the texture lands on whole pixels and is copied 1:1.
        const float x = std::floor(std::max(min.x, min.x + (max.x - min.x - w) / 2));
        const float y = std::floor(min.y + 12);
        page_rect_ = {x, y, x + w, y + h};
        list->PushClipRect(min, max, true);
        list->AddImage(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(texture_)), ImVec2(x, y),
                       ImVec2(x + w, y + h));
        list->PopClipRect();
        a11y::Node node;
        node.id = 0x200000000ull | doc_.id;
        node.role = a11y::Role::Canvas;
        node.label = "Page " + std::to_string(page_ + 1);
        node.bounds = a11y::Rect{x, y, x + w, y + h};
        tree().add(std::move(node));
    }

    bool run(std::string_view command) override {
        const std::size_t n = pages_.size();
        if (command == "view.next_page") {
            if (page_ + 1 < n) ++page_;
        } else if (command == "view.previous_page") {
            if (page_ > 0) --page_;
        } else if (command == "view.first_page") {
            page_ = 0;
        } else if (command == "view.last_page") {
            page_ = n ? n - 1 : 0;
        } else if (command == "view.zoom_in") {
            zoom_ = std::min(64.0f, zoom_ * 1.25f);
        } else if (command == "view.zoom_out") {
            zoom_ = std::max(0.1f, zoom_ / 1.25f);
        } else if (command == "view.actual_size") {
            zoom_ = 1.0f;
        } else {
            return false;
        }
        return true;
    }

    bool set_option(std::string_view name, std::string_view value, std::string* error) override {
        if (name == "page") {
            std::string_view v = value;
            if (v.starts_with('+')) v.remove_prefix(1);
            unsigned long long n = 0;
            auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
            if (v.empty() || ec != std::errc() || p != v.data() + v.size()) {
                *error = v.empty() ? "cannot parse integer from empty string"
                         : ec == std::errc::result_out_of_range ? "number too large to fit in target type"
                                                                : "invalid digit found in string";
                return false;
            }
            page_ = pages_.empty() ? 0 : std::min<std::size_t>(n == 0 ? 0 : n - 1, pages_.size() - 1);
            return true;
        }
        if (name == "zoom") {
            std::string v(value);
            while (!v.empty() && (v.back() == '%' || std::isspace(static_cast<unsigned char>(v.back())))) v.pop_back();
            while (!v.empty() && std::isspace(static_cast<unsigned char>(v.front()))) v.erase(v.begin());
            char* end = nullptr;
            const double pct = v.empty() ? 0 : std::strtod(v.c_str(), &end);
            if (v.empty() || end != v.c_str() + v.size() || !(pct > 0) || !std::isfinite(pct)) {
                *error = "zoom must be a percentage above 0";
                return false;
            }
            zoom_ = std::clamp(static_cast<float>(pct / 100.0), 0.1f, 64.0f);
            return true;
        }
        *error = "unknown option " + std::string(name);
        return false;
    }

    nlohmann::json state() const override {
        nlohmann::json on_screen = nlohmann::json::array();
        if (texture_ && error_.empty())
            on_screen.push_back({{"page", page_ + 1},
                                 {"rect", {page_rect_[0], page_rect_[1], page_rect_[2], page_rect_[3]}}});
        return {{"page", page_ + 1},
                {"zoom_percent", std::round(static_cast<double>(zoom_) * 100.0)},
                {"fit", "None"},
                {"layout", "Single"},
                {"continuous", false},
                {"viewport", {viewport_[0], viewport_[1], viewport_[2], viewport_[3]}},
                {"pages_on_screen", on_screen}};
    }

    std::size_t current_page() const override { return page_; }

private:
    void drop_texture() {
        if (texture_) {
            const GLuint t = texture_;
            glDeleteTextures(1, &t);
        }
        texture_ = 0;
    }

    void render(float ppp) {
        drawn_page_ = page_;
        drawn_zoom_ = zoom_;
        error_.clear();
        const graphics::PageView page(*doc_.document, pages_[page_]);
        raster::RenderCache cache;
        raster::InterpreterSettings settings;
        raster::PageRasterSettings raster;
        raster.scale_x = raster.scale_y = zoom_ * ppp;
        const auto [w, h] = raster::render_size(page, raster);
        if (w <= 0 || h <= 0 || std::int64_t(w) * h > (std::int64_t(1) << 28)) {
            error_ = "This page is too large to show at this zoom";
            drop_texture();
            return;
        }
        std::vector<std::uint8_t> pixels(std::size_t(w) * h * 4, 0);
        raster::render_into(page, cache, settings, raster, pixels);
        drop_texture();
        GLuint t = 0;
        glGenTextures(1, &t);
        glBindTexture(GL_TEXTURE_2D, t);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        texture_ = t;
        tex_w_ = w;
        tex_h_ = h;
    }

    OpenDocument doc_;
    std::vector<model::Page> pages_;
    std::size_t page_ = 0;
    float zoom_ = 1.0f;
    std::size_t drawn_page_ = SIZE_MAX;
    float drawn_zoom_ = 0;
    unsigned texture_ = 0;
    int tex_w_ = 0, tex_h_ = 0;
    std::string error_;
    std::array<float, 4> viewport_{};
    std::array<float, 4> page_rect_{};
};

} // namespace

void set_document_area_factory(DocumentAreaFactory f) { factory() = std::move(f); }

std::unique_ptr<DocumentArea> make_document_area(const OpenDocument& doc) {
    if (factory()) return factory()(doc);
    return std::make_unique<PlainPageView>(doc);
}

} // namespace quillery::ui
