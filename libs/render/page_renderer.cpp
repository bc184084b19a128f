#include "render/page_renderer.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "base/guard.hpp"
#include "graphics/page.hpp"
#include "text/extract.hpp"

namespace quillery::render {

namespace {

// A box edge: the larger (lower edges) or smaller (upper edges) of the two,
// an edge that is not a number giving way to the other box's.
double pick(double a, double b, bool larger) {
    if (std::isnan(a)) return b;
    if (std::isnan(b)) return a;
    return larger ? std::max(a, b) : std::min(a, b);
}

bool usable_scale(float s) {
    return std::isfinite(s) && s > 0;
}

std::uint32_t raster_side(float points, float scale) {
    const float product = points * scale;
    if (!std::isfinite(product)) return 1;
    const float side = std::ceil(product - 0.01f);
    if (!(side >= 1)) return 1;
    if (side >= float(MAX_PAGE_SIDE)) return MAX_PAGE_SIDE;
    return static_cast<std::uint32_t>(side);
}

std::uint32_t floor_side(float points, float scale) {
    const float side = std::floor(points * scale);
    if (!(side >= 1)) return 1;
    if (side >= float(MAX_PAGE_SIDE)) return MAX_PAGE_SIDE;
    return static_cast<std::uint32_t>(side);
}

std::uint32_t tile_side(std::uint32_t side) {
    return std::clamp<std::uint32_t>(side, 1, MAX_TILE_SIDE);
}

std::array<float, 4> unit_color(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    return {float(r) / 255.0f, float(g) / 255.0f, float(b) / 255.0f, float(a) / 255.0f};
}

std::string does_not_exist(std::uint64_t index) {
    return fmt::format("page {} does not exist", page_number(index));
}

RenderOutcome failure(std::string message) {
    return std::unexpected(RenderFailure{std::move(message), false});
}

} // namespace

std::uint64_t page_number(std::uint64_t index) {
    return index == std::numeric_limits<std::uint64_t>::max() ? index : index + 1;
}

std::string format_float(float value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    // The shortest digits that read back the same float, written out
    // positionally (1e20 is "100000000000000000000", not its exact value).
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const std::string sci(buffer, result.ptr);
    const std::size_t e = sci.find('e');
    std::string sign;
    std::string mantissa = sci.substr(0, e);
    if (mantissa.front() == '-') {
        sign = "-";
        mantissa.erase(0, 1);
    }
    std::string digits;
    for (char c : mantissa)
        if (c != '.') digits += c;
    const int exponent = std::stoi(sci.substr(e + 1));
    // The decimal point goes after digit number exponent + 1.
    const int point = exponent + 1;
    std::string out;
    if (point <= 0) {
        out = "0." + std::string(std::size_t(-point), '0') + digits;
    } else if (std::size_t(point) >= digits.size()) {
        out = digits + std::string(std::size_t(point) - digits.size(), '0');
    } else {
        out = digits.substr(0, std::size_t(point)) + "." + digits.substr(std::size_t(point));
    }
    if (out == "0") sign.clear();
    return sign + out;
}

PageSize page_size_points(const graphics::Rect& media, const graphics::Rect& crop, double user_unit,
                          int quarter_turns) {
    const double lower_x = pick(crop.x0, media.x0, true);
    const double upper_x = pick(crop.x1, media.x1, false);
    const double lower_y = pick(crop.y0, media.y0, true);
    const double upper_y = pick(crop.y1, media.y1, false);
    float w = static_cast<float>(std::max(upper_x - lower_x, 0.0));
    float h = static_cast<float>(std::max(upper_y - lower_y, 0.0));
    const float unit = static_cast<float>(user_unit);
    if (!(w > raster::degenerate_page_side) || !(h > raster::degenerate_page_side)) {
        // A page with no area (boxes that miss each other, zero-width boxes)
        // is shown as A4 rather than refused.
        if (!std::isnan(w) && !std::isnan(h)) {
            w = raster::a4_width;
            h = raster::a4_height;
        }
    } else {
        // Every side is at least one unit of the page after the user unit.
        float m = 1.0f / unit;
        if (m * unit < 1.0f) m = std::nextafter(m, std::numeric_limits<float>::infinity());
        if (!(w >= m)) w = m;
        if (!(h >= m)) h = m;
    }
    w *= unit;
    h *= unit;
    if (quarter_turns % 2 != 0) std::swap(w, h);
    return {w, h};
}

std::expected<RasterPlan, std::string> plan_raster(PageSize size, const RenderConfig& config,
                                                   const RenderRequest& request) {
    const std::uint64_t n = page_number(request.page);
    if (!std::isfinite(size.width) || !std::isfinite(size.height) || size.width < 0.5f ||
        size.height < 0.5f)
        return std::unexpected(
            fmt::format("page {} has an empty or invalid page box ({}\u00d7{} pt)", n,
                        format_float(size.width), format_float(size.height)));

    RasterPlan plan;
    const bool own_colors = (request.tag & TAG_OWN_COLORS) != 0;
    if (config.reading.params && !own_colors) {
        plan.replacement = *config.reading.params;
        const Rgb8& bg = config.reading.params->background;
        plan.background = unit_color(bg[0], bg[1], bg[2], 255);
    } else if (config.paper) {
        const Rgba8& p = *config.paper;
        plan.background = unit_color(p[0], p[1], p[2], p[3]);
    }
    if (config.transparent) plan.background = {0, 0, 0, 0};

    if (request.tile) {
        const Tile& t = *request.tile;
        plan.scale = std::isnan(request.scale)
                         ? MIN_TILE_SCALE
                         : std::clamp(request.scale, MIN_TILE_SCALE, MAX_TILE_SCALE);
        plan.width = tile_side(t.width);
        plan.height = tile_side(t.height);
        plan.origin = {float(t.x), float(t.y)};
    } else {
        const float w1 = std::max(size.width, 1.0f);
        const float h1 = std::max(size.height, 1.0f);
        const float bound = std::min(float(MAX_PAGE_SIDE) / std::max(w1, h1),
                                     std::sqrt(float(MAX_RASTER_PIXELS) / (w1 * h1)));
        float s = usable_scale(request.scale) ? std::min(request.scale, bound) : bound;
        if (!usable_scale(s)) s = std::max(bound, std::numeric_limits<float>::min());
        if (config.exact_scale && (!usable_scale(request.scale) || request.scale > s))
            return std::unexpected(fmt::format(
                "requested page {} raster scale {} exceeds renderer limits (maximum scale {})", n,
                format_float(request.scale), format_float(s)));
        plan.scale = s;
        plan.width = raster_side(size.width, s);
        plan.height = raster_side(size.height, s);
        // Rounding both sides up can carry a page held to the pixel budget
        // just past it (7000 x 7000.53 pt gives 8000 x 8001); rounding down
        // then stays within it, so the renderer never refuses a size it chose.
        if (std::uint64_t(plan.width) * plan.height > MAX_RASTER_PIXELS) {
            plan.width = floor_side(size.width, s);
            plan.height = floor_side(size.height, s);
        }
    }
    if (std::uint64_t(plan.width) * plan.height > MAX_RASTER_PIXELS)
        return std::unexpected(fmt::format("page {} raster size {}x{} exceeds renderer pixel limit",
                                           n, plan.width, plan.height));
    return plan;
}

std::expected<SharedDocument, OpenError> open_document(base::SharedBuffer bytes,
                                                       const std::string* password) {
    const cos::Credentials credentials =
        password ? cos::Credentials::password(*password) : cos::Credentials::none();
    auto doc = cos::Document::open_as(std::move(bytes), credentials, cos::max_decoded_size);
    if (!doc) return std::unexpected(OpenError::from(doc.error()));
    std::vector<model::Page> pages = model::pages(*doc);
    return std::make_shared<const OpenedDocument>(
        OpenedDocument{std::move(*doc), std::move(pages)});
}

SharedDocument parse(base::SharedBuffer bytes, const std::string* password) {
    auto doc = open_document(std::move(bytes), password);
    return doc ? std::move(*doc) : nullptr;
}

RenderOutcome render_page(const OpenedDocument& document, raster::RenderCache& cache,
                          const interpreter::InterpreterSettings& settings,
                          const RenderConfig& config, const RenderRequest& request) {
    if (request.page >= document.pages.size()) return failure(does_not_exist(request.page));
    if (request.text) {
        auto text = text::extract_page_filtered(document.doc, document.pages, request.page,
                                                settings, {}, &cache.interpreter);
        if (!text) return failure(does_not_exist(request.page));
        return RenderOutput{0, 0, {}, std::make_shared<const PageText>(std::move(*text))};
    }

    const graphics::PageView page(document.doc, document.pages[request.page]);
    const PageSize size =
        page_size_points(page.media_box(), page.crop_box(), page.user_unit(), page.quarter_turns());
    auto plan = plan_raster(size, config, request);
    if (!plan) return failure(std::move(plan.error()));

    raster::PageRasterSettings raster;
    raster.width = static_cast<std::uint16_t>(plan->width);
    raster.height = static_cast<std::uint16_t>(plan->height);
    raster.replacement = plan->replacement;
    raster.scale_x = plan->scale;
    raster.scale_y = plan->scale;
    raster.background = plan->background;
    raster.origin = plan->origin;
    const auto [width, height] = raster::render_size(page, raster);
    if (std::uint64_t(width) * height > MAX_RASTER_PIXELS)
        return failure(fmt::format("page {} raster size {}x{} exceeds renderer pixel limit",
                                   page_number(request.page), width, height));

    Pixels pixels(std::size_t(width) * height * 4);
    interpreter::InterpreterSettings job = settings;
    job.small_image_flag = request.small_image_flag;
    const bool own_colors = (request.tag & TAG_OWN_COLORS) != 0;
    job.view_zoom = 1;
    if (!own_colors && request.view_zoom && std::isfinite(*request.view_zoom) &&
        *request.view_zoom > 0)
        job.view_zoom = *request.view_zoom;
    if (auto drawn = raster::render_into(page, cache, job, raster, pixels); !drawn)
        return failure(drawn.error().text());
    return RenderOutput{width, height, std::move(pixels), nullptr};
}

interpreter::InterpreterSettings warning_settings(const interpreter::InterpreterSettings& settings,
                                                  const SharedWarningList& list) {
    interpreter::InterpreterSettings out = settings;
    out.warning_sink = std::make_shared<const interpreter::WarningSink>(
        [list](interpreter::InterpreterWarning warning) {
            RenderWarning kind;
            switch (warning) {
            case interpreter::InterpreterWarning::ImageDecodeFailure: return;
            case interpreter::InterpreterWarning::ContentTruncated:
                kind = RenderWarning::ContentTruncated;
                break;
            default: kind = RenderWarning::ColourFallback; break;
            }
            std::lock_guard lock(list->mutex);
            if (std::find(list->warnings.begin(), list->warnings.end(), kind) ==
                list->warnings.end())
                list->warnings.push_back(kind);
        });
    return out;
}

std::vector<RenderWarning> take_warnings(const SharedWarningList& list) {
    std::lock_guard lock(list->mutex);
    return std::exchange(list->warnings, {});
}

RenderedPage finish_at(const RenderRequest& request, Clock::time_point started,
                       Clock::time_point now, RenderOutcome outcome,
                       std::vector<RenderWarning> warnings) {
    RenderedPage page;
    page.request = request;
    page.warnings = std::move(warnings);
    if (now > started) {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - started);
        page.elapsed_ms = static_cast<std::uint32_t>(static_cast<std::uint64_t>(ms.count()));
    }
    if (outcome) {
        page.pixels = std::move(outcome->pixels);
        page.width = outcome->width;
        page.height = outcome->height;
        page.text = std::move(outcome->text);
    } else {
        page.error = std::move(outcome.error().message);
    }
    return page;
}

RenderedPage finish(const RenderRequest& request, Clock::time_point started, RenderOutcome outcome,
                    std::vector<RenderWarning> warnings) {
    return finish_at(request, started, Clock::now(), std::move(outcome), std::move(warnings));
}

std::string panic_message(const std::exception_ptr& failure) {
    if (!failure) return "unknown panic";
    try {
        std::rethrow_exception(failure);
    } catch (const char* text) {
        return text ? text : "unknown panic";
    } catch (const std::string& text) {
        return text;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown panic";
    }
}

PageRenderer::PageRenderer(base::SharedBuffer bytes, RenderConfig config)
    : bytes_(std::move(bytes))
    , config_(std::move(config))
    , settings_(config_.settings()) {
    // Opening is contained: a damaged file must not end the caller.
    auto opened = base::guard([&] { return parse(bytes_, config_.password.get()); });
    if (opened) document_ = std::move(*opened);
}

RenderedPage PageRenderer::render(const RenderRequest& request) {
    const Clock::time_point started = Clock::now();
    if (!document_) return finish(request, started, failure(std::string(NOT_PARSED)), {});
    auto warnings = std::make_shared<WarningList>();
    const interpreter::InterpreterSettings settings = warning_settings(settings_, warnings);
    // A failure inside the interpreter or the rasteriser becomes the
    // result's error: nothing thrown leaves this component.
    RenderOutcome outcome;
    try {
        raster::RenderCache cache;
        outcome = render_page(*document_, cache, settings, config_, request);
    } catch (...) {
        outcome = std::unexpected(
            RenderFailure{fmt::format("renderer crashed on page {}: {}", page_number(request.page),
                                      panic_message(std::current_exception())),
                          true});
    }
    return finish(request, started, std::move(outcome), take_warnings(warnings));
}

std::expected<PageText, std::string> PageRenderer::filtered_text(std::uint64_t page,
                                                                 TextFilter filter) {
    if (!document_) return std::unexpected(std::string(NOT_PARSED));
    return text::extract_page_filtered(document_->doc, document_->pages, page, settings_,
                                       std::move(filter));
}

} // namespace quillery::render
