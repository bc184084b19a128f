// Image decoding over an image dictionary and its data: the input is the
// dictionary's entries (without << >>), a line "stream", then the data. The
// image is decoded as a raster and as a mask, with and without a target size,
// and drawn on a small canvas by the rasterising device. The document also
// holds a soft mask (11), a JPX-free mask stream (12) and a lookup table (13)
// that the dictionary may refer to.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "cos/document.hpp"
#include "interpreter/context.hpp"
#include "interpreter/decoded_image_cache.hpp"
#include "interpreter/x_object.hpp"
#include "raster/renderer.hpp"

#include "pdf_builder.hpp"

namespace {

using namespace quillery;

// Images of more pixels decode slowly without finding more (the limit
// itself, 2^28, is still tried: it is refused before anything is decoded).
constexpr std::uint64_t max_fuzz_pixels = 1u << 22;

std::string document(std::string_view entries, std::string_view data) {
    fuzzing::PdfBuilder pdf;
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    pdf.stream(10, entries, data);
    // Sizes given: the data hold zero bytes.
    pdf.stream(11, "/Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceGray",
               std::string_view("\x00\x40\x80\xFF", 4));
    pdf.stream(12, "/Width 3 /Height 1 /ImageMask true", "\xA0");
    pdf.stream(13, "", std::string_view("\xFF\x00\x00\x00\x00\xFF", 6));
    return pdf.finish(14);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 1 << 16) return 0;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find("\nstream\n");
    if (split == std::string_view::npos) return 0;
    const std::string pdf = document(input.substr(0, split), input.substr(split + 8));
    auto doc = cos::Document::open(base::share(base::ByteVector(pdf.begin(), pdf.end())));
    if (!doc) return 0;
    cos::SharedObject stream = doc->get(10);
    if (!stream || !stream->as_stream()) return 0;

    interpreter::Context context(*doc, graphics::Matrix{}, graphics::Rect{0, 0, 64, 64},
                                 interpreter::InterpreterCache::make(),
                                 interpreter::InterpreterSettings{});
    graphics::Resources resources;
    interpreter::DeviceSpaces spaces(*doc, resources, context.objects().get());
    auto image = interpreter::ImageXObject::make(*doc, stream, context, spaces);
    if (!image) return 0;
    image->reference = cos::ObjRef{10, 0};
    const std::uint64_t pixels = static_cast<std::uint64_t>(image->width) * image->height;
    if (pixels > max_fuzz_pixels && pixels <= interpreter::max_image_pixels) return 0;

    const interpreter::Target targets[] = {std::nullopt, interpreter::TargetSize{7, 5}};
    for (const interpreter::Target& target : targets) {
        if (auto r = interpreter::decode_raster(*image, target)) {
            const std::size_t n = r->is_luma ? 1 : 3;
            if (r->data.size() < static_cast<std::size_t>(r->width) * r->height * n)
                __builtin_trap();
            if (r->mask &&
                r->mask->data.size() != static_cast<std::size_t>(r->mask->width) * r->mask->height)
                __builtin_trap();
        }
        interpreter::ImageXObject as_mask = *image;
        as_mask.is_mask = true;
        if (auto m = interpreter::decode_mask(as_mask, target)) {
            if (m->data.size() % m->width != 0) __builtin_trap();
        }
    }

    // Drawn twice through the cache: the second time is a hit.
    raster::Renderer renderer(64, 64, nullptr, nullptr, std::nullopt, false);
    const graphics::Matrix transform{64.0 / image->width, 0, 0, 64.0 / image->height, 0, 0};
    interpreter::ImageDraw draw;
    draw.image = &*image;
    if (image->is_mask) {
        draw.kind = interpreter::ImageDraw::Kind::Stencil;
        draw.paint.space = graphics::ColorSpace::device_rgb();
        draw.paint.count = 3;
        draw.paint.components = {1, 0, 0};
        draw.paint.alpha = 0.5f;
    }
    renderer.draw_image(draw, transform);
    renderer.draw_image(draw, transform);
    (void)renderer.finish();
    return 0;
}
