// Image drawing of the rasterising device: stencils painted with the fill
// paint and raster images with their own alpha, culled, decoded at their
// device size, checked against fixed limits, resampled when minified,
// snapped to whole device pixels when that keeps them sharp, converted to
// premultiplied RGBA and drawn as an image-filled rectangle. Every refusal
// is a warning and the page renders on without the image.
#include <cmath>

#include "graphics/color_space.hpp"
#include "interpreter/decoded_image_cache.hpp"
#include "interpreter/x_object.hpp"
#include "raster/image_draw.hpp"
#include "raster/renderer.hpp"

namespace quillery::raster {

using interpreter::Target;
using interpreter::TargetSize;

namespace {

Matrix scale(double sx, double sy) {
    return Matrix{sx, 0, 0, sy, 0, 0};
}

Matrix translate(double x, double y) {
    return Matrix{1, 0, 0, 1, x, y};
}

bool finite_matrix(const Matrix& m) {
    return std::isfinite(m.a) && std::isfinite(m.b) && std::isfinite(m.c) && std::isfinite(m.d) &&
           std::isfinite(m.e) && std::isfinite(m.f);
}

bool valid_column(double length) {
    const float f = static_cast<float>(length);
    return std::isfinite(f) && f > 0;
}

// Sets the aliasing threshold for the image rectangle and clears it on
// every way out.
class ImageEdges {
public:
    explicit ImageEdges(raster::Canvas& canvas)
        : canvas_(canvas) {
        canvas_.set_aliasing_threshold(1);
    }
    ~ImageEdges() { canvas_.set_aliasing_threshold(std::nullopt); }
    ImageEdges(const ImageEdges&) = delete;
    ImageEdges& operator=(const ImageEdges&) = delete;

private:
    raster::Canvas& canvas_;
};

// An RGB raster of `pixels` pixels of one colour, or none when the memory
// cannot be had.
std::optional<base::ByteVector> uniform_rgb(std::uint64_t pixels, std::uint8_t r, std::uint8_t g,
                                            std::uint8_t b) {
    auto buffer = image_buffer(pixels * 3);
    if (!buffer) return std::nullopt;
    for (std::uint64_t p = 0; p < pixels; ++p) {
        buffer->push_back(r);
        buffer->push_back(g);
        buffer->push_back(b);
    }
    return buffer;
}

} // namespace

std::optional<std::pair<std::uint32_t, std::uint32_t>>
Renderer::image_draw_size(std::uint32_t width, std::uint32_t height,
                          const Matrix& transform) const {
    return raster::image_draw_size(width, height, transform, canvas_.width(), canvas_.height(),
                                   small_image_);
}

bool Renderer::image_decodes(const ImageXObject& image,
                             std::pair<std::uint32_t, std::uint32_t> size) {
    return decoded_raster(image, TargetSize{size.first, size.second}).has_value();
}

void Renderer::draw_image(const ImageDraw& request, const Matrix& transform) {
    if (shape_pass_ || !request.image) return;
    const ImageXObject& image = *request.image;
    const auto size = image_draw_size(image.width, image.height, transform);
    if (!size) return;
    canvas_.set_paint_transform(Matrix{});
    const ImageEdges edges(canvas_);
    const Target target = TargetSize{size->first, size->second};

    if (request.kind == ImageDraw::Kind::Raster) {
        auto decoded = decoded_raster(image, target);
        if (!decoded) return;
        canvas_.set_transform(scale(decoded->scale[0], decoded->scale[1]).then(transform));
        ImageRaster raster{std::move(decoded->data), decoded->width, decoded->height,
                           decoded->is_luma, decoded->interpolate};
        std::optional<AlphaRaster> alpha;
        if (decoded->mask)
            alpha = AlphaRaster{std::move(decoded->mask->data), decoded->mask->width,
                                decoded->mask->height, decoded->mask->interpolate};
        draw_image(std::move(raster), std::move(alpha));
        return;
    }

    auto mask = decoded_mask(image, target);
    if (!mask) return;
    const Matrix t = scale(mask->scale[0], mask->scale[1]).then(transform);
    const Paint paint = replaced(request.paint, false);
    const std::uint64_t pixels = static_cast<std::uint64_t>(mask->width) * mask->height;
    if (pixels > max_buffer_pixels) {
        warn_image("Image has invalid or over-limit alpha dimensions/data and was skipped");
        return;
    }
    if (!paint.is_pattern()) {
        const graphics::SharedColorSpace& space =
            paint.space ? paint.space : graphics::ColorSpace::device_gray();
        const graphics::Rgba c = space->to_rgba(paint.color(), paint.alpha);
        const std::uint8_t r = graphics::channel_byte(c.r), g = graphics::channel_byte(c.g),
                           b = graphics::channel_byte(c.b), a = graphics::channel_byte(c.a);
        auto rgb = uniform_rgb(pixels, r, g, b);
        if (!rgb) {
            warn_image("Image RGBA buffer could not be allocated and the image was skipped");
            return;
        }
        const raster::Blend blend = canvas_.blend();
        const bool layer = a != 255 || !blend.normal();
        if (layer) {
            canvas_.push_layer(blend.mix, static_cast<float>(a) / 255.0f, nullptr);
            canvas_.set_blend({});
        }
        canvas_.set_transform(t);
        draw_image(
            ImageRaster{std::move(*rgb), mask->width, mask->height, false, mask->interpolate},
            AlphaRaster{std::move(mask->data), mask->width, mask->height, mask->interpolate});
        if (layer) {
            canvas_.pop_layer();
            canvas_.set_blend(blend);
        }
        return;
    }

    // A pattern or shading paint: the stencil becomes a luminosity mask
    // drawn at the canvas size, through which the paint fills the image's
    // rectangle.
    auto white = uniform_rgb(pixels, 255, 255, 255);
    if (!white) {
        warn_image("Image RGBA buffer could not be allocated and the image was skipped");
        return;
    }
    auto staging = nested(width(), height());
    if (staging->canvas().failed()) return;
    staging->canvas().set_transform(t);
    staging->draw_image(
        ImageRaster{std::move(*white), mask->width, mask->height, false, mask->interpolate},
        AlphaRaster{std::move(mask->data), mask->width, mask->height, mask->interpolate});
    const raster::Pixmap drawn = staging->finish();
    staging.reset();
    if (!drawn.valid()) return;
    auto luminosity = std::make_shared<const raster::Mask>(
        raster::Mask::from_pixmap(drawn, raster::MaskKind::Luminosity));
    const raster::Blend blend = canvas_.blend();
    canvas_.push_layer(blend.mix, 1.0f, std::move(luminosity));
    canvas_.set_blend({});
    fill_path(Path::rectangle(Rect{0, 0, double(mask->width), double(mask->height)}), t, paint,
              FillRule::NonZero, false);
    canvas_.pop_layer();
    canvas_.set_blend(blend);
}

void Renderer::draw_image(ImageRaster raster, std::optional<AlphaRaster> alpha) {
    const Matrix t = canvas_.transform();
    const double sx = column_x(t), sy = column_y(t);
    if (!finite_matrix(t) || !valid_column(sx) || !valid_column(sy)) {
        warn_image("Image has an invalid transform and was skipped");
        return;
    }
    const std::uint32_t w = raster.width, h = raster.height;
    const PixelFormat color_format = raster.is_luma ? PixelFormat::Gray : PixelFormat::Rgb;
    const std::size_t n = bytes_per_pixel(color_format);
    const std::uint64_t pixels = static_cast<std::uint64_t>(w) * h;
    if (w == 0 || h == 0 || pixels > max_buffer_pixels || raster.data.size() != n * pixels) {
        warn_image("Image has invalid or over-limit source dimensions/data and was skipped");
        return;
    }
    if (alpha) {
        const std::uint64_t alpha_pixels = static_cast<std::uint64_t>(alpha->width) * alpha->height;
        if (alpha->width == 0 || alpha->height == 0 || alpha_pixels > max_buffer_pixels ||
            alpha->data.size() != alpha_pixels) {
            warn_image("Image has invalid or over-limit alpha dimensions/data and was skipped");
            return;
        }
        if (alpha->width != w || alpha->height != h || alpha->interpolate != raster.interpolate) {
            draw_image_with_alpha_mask(std::move(raster), std::move(*alpha));
            return;
        }
    }
    bool translucent =
        alpha || current_soft_mask_ || translucent_top() || !canvas_.blend().normal();

    const auto minified = minified_target(t, w, h);
    std::uint32_t tw = minified ? minified->first : w;
    std::uint32_t th = minified ? minified->second : h;
    if (!resampling_byte_len(w, h, tw, th, n, raster.data.size(), raster.interpolate).fits) {
        if (w > max_backend_side || h > max_backend_side) {
            warn_image("Image resampling exceeded its buffer limit and the original resolution "
                       "cannot fit the backend; image skipped");
            return;
        }
        warn_image("Image resampling exceeded its buffer limit; retaining the original resolution");
        tw = w;
        th = h;
    }
    const bool interpolate = raster.interpolate;
    raster::Quality quality = raster::Quality::Low;
    if (type3_glyph_ && interpolate && minified) {
        quality = raster::Quality::High;
    } else if (interpolate) {
        quality = raster::Quality::Medium;
    }

    std::optional<SnapRect> snap;
    if (minified && interpolate && !type3_glyph_ && (tw != w || th != h)) {
        snap = snap_minified_image(t, w, h, tw, th);
        if (snap) {
            tw = snap->width;
            th = snap->height;
        }
    }

    base::ByteVector bytes;
    std::uint32_t fw = w, fh = h;
    bool premultiplied_already = false;
    PixelFormat format = color_format;
    if (alpha && !interpolate && (tw != w || th != h)) {
        if (auto direct = direct_nearest(raster.data, n, alpha->data, w, h, tw, th)) {
            bytes = std::move(*direct);
            fw = tw;
            fh = th;
            premultiplied_already = true;
            format = PixelFormat::Rgba;
        }
    }
    if (!premultiplied_already) {
        if (alpha) {
            auto merged = merge_alpha(raster.data, n, alpha->data, pixels);
            if (!merged) {
                warn_image("Image RGBA buffer could not be allocated and the image was skipped");
                return;
            }
            bytes = std::move(*merged);
            format = PixelFormat::Rgba;
        } else {
            bytes = std::move(raster.data);
        }
        alpha.reset();
        if (tw != w || th != h) {
            Resized resized = resize_image_data(resampler_.interpolating, std::move(bytes), w, h,
                                                tw, th, format, interpolate);
            bytes = std::move(resized.bytes);
            fw = resized.width;
            fh = resized.height;
        }
    }
    if (fw > max_backend_side || fh > max_backend_side) {
        warn_image("Image resampling failed and the original resolution cannot fit the backend; "
                   "image skipped");
        return;
    }
    // A snap only holds for the size it was made for.
    if (snap && (fw != snap->width || fh != snap->height)) snap.reset();
    Matrix correction = scale(double(w) / fw, double(h) / fh);

    if (!premultiplied_already) {
        auto rgba = to_premultiplied_rgba(bytes, format, static_cast<std::uint64_t>(fw) * fh);
        if (!rgba) {
            warn_image("Image RGBA buffer could not be allocated and the image was skipped");
            return;
        }
        bytes = std::move(*rgba);
    }

    if (type3_glyph_) {
        auto padded = pad_for_glyph(bytes, fw, fh);
        if (!padded) return;
        bytes = std::move(*padded);
        fw += 2 * glyph_padding;
        fh += 2 * glyph_padding;
        correction = translate(-double(glyph_padding), -double(glyph_padding)).then(correction);
        translucent = true;
    }

    auto pixmap = std::make_shared<raster::Pixmap>();
    pixmap->width = fw;
    pixmap->height = fh;
    pixmap->data = std::move(bytes);
    pixmap->may_be_translucent = translucent;
    const Matrix placed = snap ? translate(snap->x, snap->y) : correction.then(t);
    draw_pixmap(std::move(pixmap), quality, placed);
    canvas_.set_transform(t);
}

void Renderer::draw_image_with_alpha_mask(ImageRaster raster, AlphaRaster alpha) {
    const std::uint64_t alpha_pixels = static_cast<std::uint64_t>(alpha.width) * alpha.height;
    auto staging = image_buffer(alpha_pixels * 3);
    if (!staging) {
        warn_image("Image alpha-mask staging buffer could not be allocated; image skipped");
        return;
    }
    staging->resize(static_cast<std::size_t>(alpha_pixels * 3));
    const Matrix t = canvas_.transform();
    const Matrix ta =
        scale(double(raster.width) / alpha.width, double(raster.height) / alpha.height).then(t);
    if (column_x(ta) < 1 || column_y(ta) < 1) alpha.interpolate = true;

    auto nested_renderer = nested(width(), height());
    if (nested_renderer->canvas().failed()) return;
    nested_renderer->canvas().set_transform(ta);
    const bool interpolate = alpha.interpolate;
    const std::uint32_t aw = alpha.width, ah = alpha.height;
    nested_renderer->draw_image(ImageRaster{std::move(*staging), aw, ah, false, interpolate},
                                std::move(alpha));
    const raster::Pixmap drawn = nested_renderer->finish();
    nested_renderer.reset();
    if (!drawn.valid()) return;
    auto mask = std::make_shared<const raster::Mask>(
        raster::Mask::from_pixmap(drawn, raster::MaskKind::Alpha));

    canvas_.push_layer(BlendMode::Normal, 1.0f, std::move(mask));
    push_translucent(true);
    canvas_.set_transform(t);
    draw_image(std::move(raster), std::nullopt);
    pop_translucent();
    canvas_.pop_layer();
}

} // namespace quillery::raster
