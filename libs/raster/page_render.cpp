#include "raster/page_render.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "graphics/budgets.hpp"
#include "interpreter/context.hpp"
#include "interpreter/interpret.hpp"
#include "interpreter/x_object.hpp"

namespace quillery::raster {

namespace {

Matrix translate(double x, double y) {
    return Matrix{1, 0, 0, 1, x, y};
}
Matrix scale(double x, double y) {
    return Matrix{x, 0, 0, y, 0, 0};
}

// The page box of the page with its sides raised to the smallest size a
// page has (A4 for a degenerate box), in pixels before scaling: width and
// height after user unit and rotation.
std::pair<float, float> page_size(const graphics::PageView& page) {
    const Rect box = page.page_box();
    float width = static_cast<float>(box.x1 - box.x0);
    float height = static_cast<float>(box.y1 - box.y0);
    const float unit = static_cast<float>(page.user_unit());
    if (!(std::abs(width) > degenerate_page_side) || !(std::abs(height) > degenerate_page_side)) {
        width = a4_width;
        height = a4_height;
    } else {
        float m = 1.0f / unit;
        if (std::isfinite(m) && m * unit < 1.0f) m = std::nextafter(m, INFINITY);
        width = std::max(width, m);
        height = std::max(height, m);
    }
    width *= unit;
    height *= unit;
    if (page.quarter_turns() % 2 == 1) std::swap(width, height);
    return {width, height};
}

std::uint16_t pixels(float size, float scale) {
    const double v = std::floor(double(size) * double(scale));
    if (!(v > 0)) return 0;
    return static_cast<std::uint16_t>(std::min(v, 65535.0));
}

} // namespace

std::pair<std::uint16_t, std::uint16_t> render_size(const graphics::PageView& page,
                                                    const PageRasterSettings& raster) {
    const auto [width, height] = page_size(page);
    return {raster.width ? *raster.width : pixels(width, raster.scale_x),
            raster.height ? *raster.height : pixels(height, raster.scale_y)};
}

RasterResult<void> render_into(const graphics::PageView& page, RenderCache& cache,
                               const InterpreterSettings& settings,
                               const PageRasterSettings& raster, std::span<std::uint8_t> buffer) {
    const Matrix page_transform = page.initial_transform()
                                      .then(scale(raster.scale_x, raster.scale_y))
                                      .then(translate(-raster.origin[0], -raster.origin[1]));
    const auto [width, height] = render_size(page, raster);
    if (buffer.size() != std::size_t(width) * height * 4)
        return std::unexpected(RasterError(
            fmt::format("a {}x{} page raster needs {} bytes; the buffer holds {}", width, height,
                        std::size_t(width) * height * 4, buffer.size())));

    Context context(page.document(), page_transform, Rect{0, 0, double(width), double(height)},
                    cache.interpreter, settings);
    // The canvas draws in the caller's buffer.
    Renderer renderer(width, height, &context, cache.glyph_outlines, raster.replacement,
                      settings.small_image_flag, {}, buffer);
    renderer.set_glyph_stamps(cache.glyph_stamps);
    raster::Canvas& canvas = renderer.canvas();

    const bool replacing = raster.replacement.has_value();
    auto push_page_layer = [&] {
        const bool top = renderer.translucent_top();
        canvas.push_layer(BlendMode::Normal, 1.0f, nullptr);
        renderer.push_translucent(top);
        renderer.push_knockout(false);
    };
    if (replacing) push_page_layer();

    const auto& bg = raster.background;
    const Rgba8 background = quantize({bg[0], bg[1], bg[2], bg[3]});
    canvas.set_paint(raster::SolidPaint{background[0] / 255.0f, background[1] / 255.0f,
                                        background[2] / 255.0f, background[3] / 255.0f});
    canvas.fill_all();

    Rect box = page.page_box();
    box.x1 = std::max(box.x1, box.x0);
    box.y1 = std::max(box.y1, box.y0);
    canvas.set_transform(Matrix{});
    canvas.set_fill_rule(FillRule::NonZero);
    canvas.push_clip(Path::rectangle(box).transformed(page_transform));

    if (!replacing) push_page_layer();

    {
        graphics::ContentReader reader = page.content(graphics::thread_budgets().content_left);
        const graphics::Resources resources = page.resources();
        interpret_content(reader, resources, context, renderer);
    }

    if (settings.render_annotations) {
        renderer.set_annotation_pass(true);
        annotation_pass(page, settings, context, renderer);
        renderer.set_annotation_pass(false);
    }

    if (!replacing) {
        renderer.pop_translucent();
        renderer.pop_knockout();
        canvas.pop_layer();
        canvas.pop_clip();
    } else {
        canvas.pop_clip();
        renderer.pop_translucent();
        renderer.pop_knockout();
        canvas.pop_layer();
    }
    renderer.finish(buffer);
    return {};
}

} // namespace quillery::raster
