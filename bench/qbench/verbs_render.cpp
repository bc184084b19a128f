// Verbs of the page render entry: pages rendered to PNG files.
#include "qbench.hpp"

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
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

// PNG chunk: length, type, data, CRC of type and data.
void chunk(std::string& out, const char* type, const std::uint8_t* data, std::size_t size) {
    const std::uint32_t n = static_cast<std::uint32_t>(size);
    const std::uint8_t length[4] = {std::uint8_t(n >> 24), std::uint8_t(n >> 16),
                                    std::uint8_t(n >> 8), std::uint8_t(n)};
    out.append(reinterpret_cast<const char*>(length), 4);
    out.append(type, 4);
    out.append(reinterpret_cast<const char*>(data), size);
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
    crc = crc32(crc, data, static_cast<uInt>(size));
    const std::uint8_t c[4] = {std::uint8_t(crc >> 24), std::uint8_t(crc >> 16),
                               std::uint8_t(crc >> 8), std::uint8_t(crc)};
    out.append(reinterpret_cast<const char*>(c), 4);
}

// Writes premultiplied RGBA rows as a PNG: 8-bit RGB when every pixel is
// opaque, else RGBA with straight alpha. Rows use the Sub filter and fast
// deflate, streamed row by row: the file is a by-product, not what is
// measured.
bool write_png(const std::string& path, const std::vector<std::uint8_t>& rgba, int width,
               int height) {
    bool opaque = true;
    for (std::size_t i = 3; i < rgba.size(); i += 4)
        if (rgba[i] != 255) {
            opaque = false;
            break;
        }
    const int channels = opaque ? 3 : 4;
    // Rows are filtered and deflated one at a time.
    z_stream z{};
    if (deflateInit(&z, 1) != Z_OK) return false;
    std::vector<std::uint8_t> row(std::size_t(width) * channels);
    std::vector<std::uint8_t> filtered(row.size() + 1);
    std::vector<std::uint8_t> packed;
    std::uint8_t chunk_out[65536];
    bool ok = true;
    for (int y = 0; y <= height && ok; ++y) {
        const bool last = y == height;
        if (!last) {
            const std::uint8_t* src = rgba.data() + std::size_t(y) * std::size_t(width) * 4;
            for (int x = 0; x < width; ++x, src += 4) {
                std::uint8_t* d = row.data() + std::size_t(x) * channels;
                const unsigned a = src[3];
                for (int c = 0; c < 3; ++c)
                    d[c] = opaque || a == 255 ? src[c]
                           : a == 0           ? 0
                                    : std::uint8_t(std::min(255u, (src[c] * 255u + a / 2) / a));
                if (!opaque) d[3] = std::uint8_t(a);
            }
            filtered[0] = 1; // Sub
            for (std::size_t i = 0; i < row.size(); ++i)
                filtered[1 + i] =
                    std::uint8_t(row[i] - (i >= std::size_t(channels) ? row[i - channels] : 0));
            z.next_in = filtered.data();
            z.avail_in = static_cast<uInt>(filtered.size());
        }
        int status = Z_OK;
        do {
            z.next_out = chunk_out;
            z.avail_out = sizeof chunk_out;
            status = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            if (status == Z_STREAM_ERROR) ok = false;
            packed.insert(packed.end(), chunk_out, chunk_out + (sizeof chunk_out - z.avail_out));
        } while (ok && (z.avail_out == 0 || (last && status != Z_STREAM_END)));
    }
    deflateEnd(&z);
    if (!ok) return false;
    std::string png("\x89PNG\r\n\x1a\n", 8);
    const std::uint32_t w = static_cast<std::uint32_t>(width),
                        h = static_cast<std::uint32_t>(height);
    const std::uint8_t header[13] = {std::uint8_t(w >> 24),
                                     std::uint8_t(w >> 16),
                                     std::uint8_t(w >> 8),
                                     std::uint8_t(w),
                                     std::uint8_t(h >> 24),
                                     std::uint8_t(h >> 16),
                                     std::uint8_t(h >> 8),
                                     std::uint8_t(h),
                                     8,
                                     std::uint8_t(opaque ? 2 : 6),
                                     0,
                                     0,
                                     0};
    chunk(png, "IHDR", header, sizeof header);
    chunk(png, "IDAT", packed.data(), packed.size());
    chunk(png, "IEND", nullptr, 0);
    return qbench::write_output(path, png);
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
    interpreter::InterpreterSettings settings;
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
        if (!write_png(path, buffer, w, h)) return 1;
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
