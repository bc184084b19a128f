#include "ui/png_encode.hpp"

#include <png.h>

#include <csetjmp>

namespace quillery::ui {

namespace {
struct Sink {
    std::vector<std::uint8_t> bytes;
    std::string error;
};
void write_bytes(png_structp png, png_bytep data, png_size_t size) {
    auto* sink = static_cast<Sink*>(png_get_io_ptr(png));
    sink->bytes.insert(sink->bytes.end(), data, data + size);
}
void flush(png_structp) {}
void on_error(png_structp png, png_const_charp message) {
    auto* sink = static_cast<Sink*>(png_get_error_ptr(png));
    sink->error = message ? message : "PNG encoding failed";
    png_longjmp(png, 1);
}
void on_warning(png_structp, png_const_charp) {}
} // namespace

std::expected<std::vector<std::uint8_t>, std::string> encode_png(const std::uint8_t* rgba,
                                                                 std::uint32_t width,
                                                                 std::uint32_t height) {
    if (width == 0 || height == 0 || width > 1u << 16 || height > 1u << 16)
        return std::unexpected(std::string("image size out of range"));
    Sink sink;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, on_error, on_warning);
    if (!png) return std::unexpected(std::string("PNG encoder unavailable"));
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return std::unexpected(std::string("PNG encoder unavailable"));
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return std::unexpected(sink.error.empty() ? std::string("PNG encoding failed") : sink.error);
    }
    png_set_write_fn(png, &sink, write_bytes, flush);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 3);
    png_write_info(png, info);
    for (std::uint32_t y = 0; y < height; ++y)
        png_write_row(png, const_cast<png_bytep>(rgba + std::size_t(y) * width * 4));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return std::move(sink.bytes);
}

} // namespace quillery::ui
