// Verbs of the page render entry: pages rendered to PNG files.
#include "qbench.hpp"

#include <cairo.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "cos/document.hpp"
#include "graphics/page.hpp"
#include "model/page_tree.hpp"
#include "raster/page_render.hpp"

namespace {

using namespace quillery;

struct Options {
    std::string file;
    std::optional<long> page;
    bool all = false;
    double dpi = 150;
    std::string out;
    std::string out_dir;
};

std::optional<Options> parse(qbench::Args args) {
    Options o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= args.size()) return std::nullopt;
            return args[++i];
        };
        if (a == "--all") {
            o.all = true;
        } else if (a == "--page" || a == "--dpi" || a == "--out" || a == "--out-dir") {
            const auto v = value();
            if (!v) {
                qbench::fail(a + " needs a value");
                return std::nullopt;
            }
            if (a == "--page") {
                char* end = nullptr;
                const long n = std::strtol(v->c_str(), &end, 10);
                if (end == v->c_str() || *end != '\0' || n < 1) {
                    qbench::fail("--page must be a page number from 1");
                    return std::nullopt;
                }
                o.page = n;
            } else if (a == "--dpi") {
                char* end = nullptr;
                o.dpi = std::strtod(v->c_str(), &end);
                if (end == v->c_str() || *end != '\0' || !(o.dpi > 0) || !std::isfinite(o.dpi)) {
                    qbench::fail("--dpi must be a positive number");
                    return std::nullopt;
                }
            } else if (a == "--out") {
                o.out = *v;
            } else {
                o.out_dir = *v;
            }
        } else if (a.starts_with("--")) {
            qbench::fail("unknown option " + a);
            return std::nullopt;
        } else if (o.file.empty()) {
            o.file = a;
        } else {
            qbench::fail("unexpected argument " + a);
            return std::nullopt;
        }
    }
    if (o.file.empty() || o.all == o.page.has_value() || (o.all && o.out_dir.empty()) ||
        (!o.all && o.out.empty())) {
        qbench::fail("usage: qbench render FILE --page N --dpi D --out OUT.png | FILE --all --dpi "
                     "D --out-dir DIR");
        return std::nullopt;
    }
    return o;
}

// Writes premultiplied RGBA rows as a PNG: RGB when every pixel is opaque.
bool write_png(const std::string& path, const std::vector<std::uint8_t>& rgba, int width,
               int height) {
    bool opaque = true;
    for (std::size_t i = 3; i < rgba.size(); i += 4)
        if (rgba[i] != 255) {
            opaque = false;
            break;
        }
    const cairo_format_t format = opaque ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32;
    cairo_surface_t* s =
        cairo_image_surface_create(format, std::max(1, width), std::max(1, height));
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return false;
    }
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + std::size_t(y) * std::size_t(stride));
        const std::uint8_t* src = rgba.data() + std::size_t(y) * std::size_t(width) * 4;
        for (int x = 0; x < width; ++x, src += 4)
            row[x] = std::uint32_t(src[3]) << 24 | std::uint32_t(src[0]) << 16 |
                     std::uint32_t(src[1]) << 8 | src[2];
    }
    cairo_surface_mark_dirty(s);
    const bool ok = cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(s);
    return ok;
}

int render(qbench::Args args) {
    const auto options = parse(args);
    if (!options) return 1;
    auto data = qbench::read_input(options->file);
    if (!data) return 1;
    auto doc = cos::Document::open(base::share(std::move(*data)));
    if (!doc) return qbench::fail(doc.error().text());
    const auto pages = model::pages(*doc);
    if (pages.empty()) return qbench::fail("the document has no pages");
    std::vector<std::size_t> wanted;
    if (options->all) {
        for (std::size_t i = 0; i < pages.size(); ++i) wanted.push_back(i);
        std::error_code ec;
        std::filesystem::create_directories(options->out_dir, ec);
        if (ec) return qbench::fail("cannot create " + options->out_dir);
    } else {
        if (static_cast<std::size_t>(*options->page) > pages.size())
            return qbench::fail(fmt::format("the document has {} pages", pages.size()));
        wanted.push_back(static_cast<std::size_t>(*options->page - 1));
    }

    raster::RenderCache cache;
    raster::InterpreterSettings settings;
    raster::PageRasterSettings raster;
    raster.scale_x = raster.scale_y = static_cast<float>(options->dpi / 72.0);
    std::uint64_t render_ns = 0;
    int first_width = 0, first_height = 0;
    std::vector<std::uint8_t> buffer;
    for (std::size_t index : wanted) {
        const graphics::PageView page(*doc, pages[index]);
        const auto start = std::chrono::steady_clock::now();
        const auto [w, h] = raster::render_size(page, raster);
        buffer.assign(std::size_t(w) * h * 4, 0);
        raster::render_into(page, cache, settings, raster, buffer);
        render_ns +=
            static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                           std::chrono::steady_clock::now() - start)
                                           .count());
        if (first_width == 0) first_width = w, first_height = h;
        const std::string path = options->all
                                     ? fmt::format("{}/page-{}.png", options->out_dir, index + 1)
                                     : options->out;
        if (!write_png(path, buffer, w, h)) return qbench::fail("cannot write " + path);
    }
    fmt::print("pages={} ms={:.1f} width={} height={}\n", wanted.size(), render_ns / 1e6,
               first_width, first_height);
    return 0;
}

QBENCH_VERB("render",
            "FILE --page N --dpi D --out OUT.png | FILE --all --dpi D --out-dir DIR  (pages as "
            "PNG)",
            render);

} // namespace
